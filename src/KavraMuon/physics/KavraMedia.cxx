#include "KavraMedia.h"

#include "KavraIon.h"
#include "KavraNearestName.h"
#include "KavraText.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

using namespace kavramuon;

namespace {

std::string Describe(const char *what, double value, const char *problem)
{
   std::ostringstream message;
   message << "KavraMuon: " << what << ' ' << value << ' ' << problem;
   return message.str();
}

// A density as written in the descriptions.
std::string Format(double value)
{
   std::ostringstream text;
   text << value;
   return text.str();
}

// Standard atomic weights (IUPAC, conventional values), g/mol: they turn the
// chemical formulas below into mass fractions.
constexpr double kWeightH = 1.008;
constexpr double kWeightO = 15.999;
constexpr double kWeightS = 32.06;
constexpr double kWeightNa = 22.990;
constexpr double kWeightCl = 35.45;

// Nuclide codes of the most abundant isotope of each element used here.
constexpr int kH1 = 1000010010;
constexpr int kC12 = 1000060120;
constexpr int kN14 = 1000070140;
constexpr int kO16 = 1000080160;
constexpr int kNa23 = 1000110230;
constexpr int kMg24 = 1000120240;
constexpr int kAl27 = 1000130270;
constexpr int kSi28 = 1000140280;
constexpr int kS32 = 1000160320;
constexpr int kCl35 = 1000170350;
constexpr int kAr40 = 1000180400;
constexpr int kK39 = 1000190390;
constexpr int kCa40 = 1000200400;
constexpr int kFe56 = 1000260560;
constexpr int kCu63 = 1000290630;
constexpr int kBr79 = 1000350790;
constexpr int kPb208 = 1000822080;
// The pseudo-nuclide of standard rock, Z 11 and A 22.
constexpr int kStandardRock = 1000110220;

using Parts = std::map<int, double>;

// Adds mass (any unit) of water to the parts, split between H and O.
void AddWater(Parts &parts, double mass)
{
   const double molar = 2 * kWeightH + kWeightO;
   parts[kH1] += mass * 2 * kWeightH / molar;
   parts[kO16] += mass * kWeightO / molar;
}

// Mass fractions summing to 1 from parts in any common unit.
std::map<int, double> Normalised(const Parts &parts)
{
   double sum = 0;
   for (const auto &entry : parts) sum += entry.second;
   std::map<int, double> fractions;
   for (const auto &entry : parts) fractions[entry.first] = entry.second / sum;
   return fractions;
}

KavraMedium Water(const std::string &name, double density, const std::string &description)
{
   Parts parts;
   AddWater(parts, 1);
   return {name, description, Normalised(parts), density, std::nullopt};
}

// Liquid water's own constants, as the PDG muon table for liquid water
// gives them in its header (Groom, Mokhov and Striganov, ADNDT 78 (2001)
// 183, 2010 edition; from Sternheimer, Berger and Seltzer, ADNDT 30 (1984)
// 261). None are published for ice or sea water, whose densities (and so
// density effects) differ: they keep the sum over their elements.
KavraIonConstants LiquidWaterConstants()
{
   return {75.0,   3.5017, 0.2400, 2.8004,
           0.0912, 3.4773, 0,      "liquid water, PDG muon table (Groom, Mokhov and Striganov, ADNDT 78 (2001) 183)"};
}

// Standard rock's own constants, as the PDG muon table for standard rock
// gives them (Groom, Mokhov and Striganov, ADNDT 78 (2001) 183). Its
// pseudo-nuclide already takes them in every ionization loss.
KavraIonConstants StandardRockConstants()
{
   return {136.4,  3.7738, 0.0492, 3.0549,
           0.0830, 3.412,  0,      "standard rock, PDG muon table (Groom, Mokhov and Striganov, ADNDT 78 (2001) 183)"};
}

KavraMedium SeaWater()
{
   // Reference composition of sea water at practical salinity 35, in g per kg
   // of solution: 35.16504 g of salt. Only the major constituents are kept;
   // the minor ones (carbonate, borate, strontium, fluoride) weigh about
   // 0.15 g/kg and are left out before normalising.
   const double salinity = 35.16504;
   Parts parts;
   AddWater(parts, 1000 - salinity);
   parts[kCl35] += 19.35271;
   parts[kNa23] += 10.78145;
   parts[kMg24] += 1.28372;
   parts[kCa40] += 0.41208;
   parts[kK39] += 0.39910;
   parts[kBr79] += 0.06728;
   const double sulfate = 2.71235; // SO4
   const double sulfateMolar = kWeightS + 4 * kWeightO;
   parts[kS32] += sulfate * kWeightS / sulfateMolar;
   parts[kO16] += sulfate * 4 * kWeightO / sulfateMolar;
   return {"sea-water",
           "sea water at salinity 35: water with the major ions of the reference composition "
           "(Millero et al., Deep-Sea Research I 55 (2008) 50), density 1.04 g/cm3 as at a few km depth",
           Normalised(parts), 1.04, std::nullopt};
}

KavraMedium StandardRock()
{
   return {"standard-rock",
           "standard rock as defined for muon energy-loss tables: Z 11, A 22, density 2.65 g/cm3 "
           "(Lohmann, Kopp and Voss, CERN 85-03)",
           {{kStandardRock, 1.0}},
           2.65,
           StandardRockConstants()};
}

// The sources of the compositions, densities and constants below: the
// NIST material compositions (as used for ICRU Report 37) and Sternheimer,
// Berger and Seltzer, ADNDT 30 (1984) 261, for the density-effect constants
// with the mean excitation energies of ICRU Report 37.
const char *const kSternheimer1984 = "Sternheimer, Berger and Seltzer, ADNDT 30 (1984) 261";

KavraMedium Air()
{
   // Dry air near sea level: mass fractions and density 1.20479e-3 g/cm3
   // (20 C, 1 atm) of the NIST composition.
   return {"air", "dry air near sea level (NIST composition: N, O, Ar, C), density 1.20479e-3 g/cm3",
           Normalised({{kC12, 0.000124}, {kN14, 0.755267}, {kO16, 0.231781}, {kAr40, 0.012827}}), 1.20479e-3,
           KavraIonConstants{85.7, 10.5961, 1.7418, 4.2759, 0.10914, 3.3994, 0, kSternheimer1984}};
}

KavraMedium Salt()
{
   // Halite NaCl by the standard atomic weights, at the density of rock salt.
   // No constants of its own among the transcribed Sternheimer tables: the
   // sum over Na and Cl.
   return {"salt",
           "rock salt (halite NaCl, IUPAC standard atomic weights), density 2.17 g/cm3 "
           "(CRC Handbook of Chemistry and Physics), as in salt mines",
           Normalised({{kNa23, kWeightNa}, {kCl35, kWeightCl}}), 2.17, std::nullopt};
}

KavraMedium Concrete()
{
   // Ordinary concrete of the NIST compositions, density 2.3 g/cm3.
   return {"concrete", "ordinary concrete (NIST composition: O, Si, Ca, Al, Na, Fe, K, H, Mg, C), density 2.3 g/cm3",
           Normalised({{kH1, 0.01},
                       {kC12, 0.001},
                       {kO16, 0.529107},
                       {kNa23, 0.016},
                       {kMg24, 0.002},
                       {kAl27, 0.033872},
                       {kSi28, 0.337021},
                       {kK39, 0.013},
                       {kCa40, 0.044},
                       {kFe56, 0.014}}),
           2.3, KavraIonConstants{135.2, 3.9464, 0.1301, 3.0466, 0.07515, 3.5467, 0, kSternheimer1984}};
}

// A pure metal, one nuclide of its most abundant isotope, with its own
// constants including the conductors' delta0.
KavraMedium Metal(const char *name, const char *symbol, int code, double density, const KavraIonConstants &constants)
{
   return {name,
           std::string(name) + " (" + symbol + "), density " + Format(density) +
              " g/cm3 (NIST), ionization constants of " + kSternheimer1984,
           {{code, 1.0}},
           density,
           constants};
}

} // namespace

namespace kavramuon {

std::vector<std::string> MediumPresetNames()
{
   return {"water", "ice", "standard-rock", "sea-water", "air", "salt", "concrete", "iron", "copper", "lead"};
}

KavraMedium MediumPreset(const std::string &name)
{
   if (name == "water") {
      KavraMedium water = Water(name, 1.0,
                                "liquid water H2O, mass fractions from the IUPAC standard atomic weights, "
                                "density 1.0 g/cm3 (PDG, Atomic and nuclear properties of materials: water, liquid)");
      water.ionization = LiquidWaterConstants();
      return water;
   }
   if (name == "ice")
      return Water(name, 0.917,
                   "ice Ih near 0 C: H2O as for water, density 0.917 g/cm3 "
                   "(CRC Handbook of Chemistry and Physics)");
   if (name == "standard-rock") return StandardRock();
   if (name == "sea-water") return SeaWater();
   if (name == "air") return Air();
   if (name == "salt") return Salt();
   if (name == "concrete") return Concrete();
   if (name == "iron")
      return Metal("iron", "Fe", kFe56, 7.874, {286, 4.2911, -0.0012, 3.1531, 0.1468, 2.9632, 0.12, kSternheimer1984});
   if (name == "copper")
      return Metal("copper", "Cu", kCu63, 8.96, {322, 4.419, -0.0254, 3.2792, 0.14339, 2.9044, 0.08, kSternheimer1984});
   if (name == "lead")
      return Metal("lead", "Pb", kPb208, 11.35, {823, 6.2018, 0.3776, 3.8073, 0.09359, 3.1608, 0.14, kSternheimer1984});

   std::string known;
   for (const std::string &preset : MediumPresetNames()) known += (known.empty() ? "" : ", ") + preset;
   const std::string nearest = KavraNearestName(name, MediumPresetNames());
   throw std::invalid_argument("unknown medium preset \"" + name + "\"" +
                               (nearest.empty() ? "" : ": did you mean " + nearest + "?") +
                               " (known presets: " + known + ")");
}

} // namespace kavramuon

namespace kavramuon {

void CheckMassFractions(const std::map<int, double> &composition)
{
   double sum = 0;
   for (const auto &entry : composition) sum += entry.second;
   if (!(std::fabs(sum - 1) <= kMassFractionTolerance)) {
      std::ostringstream message;
      message << "the mass fractions sum to " << sum << ", not 1";
      throw std::invalid_argument(message.str());
   }
}

std::string DensityWarning(double density)
{
   if (!(density > kLikelyDensityLimit)) return "";
   std::ostringstream message;
   message << "density " << density << " g/cm3 is above " << kLikelyDensityLimit
           << " g/cm3, denser than any bulk matter (osmium: 22.6 g/cm3): is it in kg/m3 (1000 kg/m3 = 1 g/cm3)?";
   return message.str();
}

void CheckMedium(const std::map<int, double> &composition, double density)
{
   if (composition.empty()) throw std::invalid_argument("KavraMuon: empty composition");
   double total = 0;
   for (const auto &entry : composition) {
      const int code = entry.first;
      const double weight = entry.second;
      if (!std::isfinite(weight) || weight < 0) {
         std::ostringstream message;
         message << "KavraMuon: weight " << weight << " of nuclide " << code << " is negative or not finite";
         throw std::invalid_argument(message.str());
      }
      // A subnormal weight has lost its precision, and the radiation length
      // (the inverse of a sum of weights) overflows for it.
      if (weight > 0 && weight < DBL_MIN) {
         std::ostringstream message;
         message << "KavraMuon: weight " << weight << " of nuclide " << code << " is subnormal (below " << DBL_MIN
                 << "): give 0 or a usable mass fraction";
         throw std::invalid_argument(message.str());
      }
      const int Z = PdgToZ(code);
      const int A = PdgToA(code);
      if (Z < 1 || A < 1) {
         std::ostringstream message;
         message << "KavraMuon: nuclide code " << code << " decodes to Z = " << Z << ", A = " << A
                 << "; both must be at least 1";
         throw std::invalid_argument(message.str());
      }
      if (Z > A) {
         std::ostringstream message;
         message << "KavraMuon: nuclide code " << code << " decodes to Z = " << Z << " above A = " << A
                 << ": a nucleus has at least as many nucleons as protons";
         throw std::invalid_argument(message.str());
      }
      total += weight;
   }
   if (!(total > 0)) throw std::invalid_argument("KavraMuon: the composition weights sum to 0");
   if (!std::isfinite(total)) throw std::invalid_argument("KavraMuon: the composition weights sum to infinity");
   if (!std::isfinite(density) || density <= 0)
      throw std::invalid_argument(Describe("density", density, "g/cm3 is not a finite positive number"));
   KavraIon ion;
   for (const auto &entry : composition) {
      try {
         ion.CorrFactors(PdgToZ(entry.first));
      } catch (const std::invalid_argument &e) {
         std::ostringstream message;
         message << "KavraMuon: nuclide code " << entry.first << ": " << e.what();
         throw std::invalid_argument(message.str());
      }
   }
}

namespace {

// The form of a nuclear code, 10LZZZAAAI with strangeness 0: 100ZZZAAAI,
// with at least one proton and no more protons than nucleons.
int ParseCode(const std::string &text)
{
   bool digits = !text.empty() && text.size() <= 10;
   for (char c : text) digits = digits && c >= '0' && c <= '9';
   const long value = digits ? std::strtol(text.c_str(), nullptr, 10) : 0;
   const int code = static_cast<int>(value);
   if (!digits || value < 1000000000L || value > 1009999999L || PdgToZ(code) < 1 || PdgToA(code) < PdgToZ(code))
      throw std::invalid_argument("'" + text + "' is not a nuclear code 100ZZZAAA0 (e.g. 1000080160 for oxygen-16)");
   return code;
}

} // namespace

std::map<int, double> KavraParseComposition(const std::string &text)
{
   std::map<int, double> composition;
   double sum = 0;
   std::size_t start = 0;
   while (true) {
      const std::size_t comma = text.find(',', start);
      const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      const std::size_t colon = item.find(':');
      if (colon == std::string::npos) throw std::invalid_argument("'" + item + "' is not CODE:FRACTION");
      const int code = ParseCode(item.substr(0, colon));
      double fraction = 0;
      if (!KavraParseNumber(item.substr(colon + 1), fraction) || !(fraction > 0))
         throw std::invalid_argument("the fraction in '" + item + "' is not a positive number");
      if (!composition.emplace(code, fraction).second)
         throw std::invalid_argument("nuclide " + std::to_string(code) + " listed twice");
      sum += fraction;
      if (comma == std::string::npos) break;
      start = comma + 1;
   }
   CheckMassFractions(composition);
   for (auto &entry : composition) entry.second /= sum;
   return composition;
}

void CheckMaximumEnergy(double emax)
{
   if (!std::isfinite(emax) || emax < kTableEmin)
      throw std::invalid_argument(Describe("maximum energy", emax, "GeV is not finite or is below 1 GeV"));
   if (emax > kTableEmax) {
      std::ostringstream message;
      message << "KavraMuon: maximum energy " << emax << " GeV lies above " << kTableEmax
              << " GeV, the highest energy the tables are built and tested for";
      throw std::invalid_argument(message.str());
   }
}

} // namespace kavramuon
