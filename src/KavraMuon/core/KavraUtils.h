// Physical constants, nuclide-code decoding and the records shared by the
// propagator and its callers.
#ifndef KAVRAUTILS_H
#define KAVRAUTILS_H

#include <cstdint>
#include <map>
#include <string_view>

namespace kavramuon {

// Stored constants (GeV, cm, 1/mol). pi and e are the short values the
// whole library computes with.
constexpr double kProtonMass = 0.938272;
constexpr double kElectronMass = 0.0005109989;
constexpr double kMuonMass = 0.105658357;
constexpr double kTauMass = 1.77703;
constexpr double kMuonElectronMass = kMuonMass / kElectronMass;
constexpr double kAem = 0.007297352533285885;
constexpr double kPi = 3.1415927;
constexpr double ke = 2.7182818;
constexpr double kNA = 6.02214179e23;
constexpr double kLe = 3.8616e-11;
constexpr double kRe = 2.8179403267e-13;

// Constants derived from the stored ones at compile time (exact in binary:
// doubling only changes the exponent).
constexpr double kTwoElectronMass = 2 * kElectronMass; // GeV
constexpr double kTwoProtonMass = 2 * kProtonMass;     // GeV
constexpr double kTwoPi = 2 * kPi;
constexpr double kLn10 = 2.302585092994045684;        // ln 10, to the double nearest
constexpr double kInverseSqrt3 = 0.57735026918962576; // 1 / sqrt 3, to the double nearest

// Measured and conventional values used by the propagator.
constexpr double kLightSpeed = 0.299792458; // m/ns, exact by the definition of the metre
constexpr double kHighland = 13.6e-3;       // GeV, Highland's multiple-scattering constant
                                            // (Lynch and Dahl, NIM B58 (1991) 6, PDG review)

// The propagator's fixed configuration and grids.
constexpr double kVcut = 0.003;            // v below it is continuous, above it stochastic
constexpr double kTableEmin = 1.;          // GeV: lowest radiative table energy (fEmin)
constexpr double kTableEmax = 1e11;        // GeV: default and highest accepted maximum energy
constexpr double kDistanceDone = 0.01;     // m: a Propagate call ends once less than this is left
constexpr double kGridStep = 0.1;          // log10 E step of every energy grid
constexpr double kInverseStep = 0.05;      // log10 v step of the inverse (sampling) curves
constexpr int kSamplingCells = 100;        // u cells of a sampling column
constexpr double kCmPerM = 100.;           // the one conversion between the calculators' cm and the propagator's m
constexpr double kLnRadiationLength = 183; // Z^(1/3) scale in ln(183 Z^(-1/3)) of the radiation length

// Constants of the radiative cross sections.
constexpr double kScreeningScale = 189;         // Z^(1/3) scale of the atomic screening, 189 Z^(-1/3), in the
                                                // bremsstrahlung and pair-production formulas
constexpr double kAemOverTwoPi = kAem / kTwoPi; // alpha / (2 pi) of the photonuclear formula
constexpr double kCm2PerMicrobarn = 1e-30;      // the photoabsorption cross sections are in microbarn

// Derived constants, computed once when the library is loaded.
extern const double kElectronMass2;
extern const double kMuonMass2;
extern const double kTauMass2;
extern const double kMuonElectronMass2;
extern const double kAem2;
extern const double kAem3;
extern const double kAem4;
extern const double kSqrte;
extern const double kLe2;

// Nuclide codes 10LZZZAAAI: atomic number ZZZ and mass number AAA
// (integer division truncating toward zero).
int PdgToZ(int code);
int PdgToA(int code);

// A uniform number in the open interval (0, 1) from 64 random bits: the top
// 52 bits, centred in their cell. Every value is exact, so the result is
// never 0 nor 1 (53 bits plus a half would round to 1 for the top value).
inline double UniformFromBits(std::uint64_t bits) { return (static_cast<double>(bits >> 12) + 0.5) * 0x1p-52; }

} // namespace kavramuon

// The stochastic processes. Their names ("Brem", "Pair", "Nucl", "Ion") are
// the interface of the named operations; inside the library a process is
// this value. kIon is ionization above v_cut, the knock-on electrons: a
// stochastic process only in a physics set with knock-on electrons (in the
// specified physics all ionization is continuous). kProcessCount is the
// number of processes, not a process.
enum class KavraProcess : std::uint8_t { kBrem = 0, kPair = 1, kNucl = 2, kIon = 3 };
constexpr int kProcessCount = 4;

// "Brem", "Pair", "Nucl" or "Ion".
const char *KavraProcessName(KavraProcess process);
// The process of that name; throws std::invalid_argument for any other
// name.
KavraProcess KavraProcessFromName(std::string_view name);

// Nuclide code -> mass fraction, iterated in ascending code order.
typedef std::map<int, double> KavraComposition;

// One muon: labels, position (m), direction cosines, total energy (GeV),
// a caller's value carried through untouched, and time (ns).
struct KavraTrack {
   std::int32_t label1 = 0;
   std::int32_t label2 = 0;
   double x = 0;
   double y = 0;
   double z = 0;
   double ux = 0;
   double uy = 0;
   double uz = 1;
   double energy = 0;
   double aux = 0;
   double time = 0;
};

// One stochastic interaction: the fraction v of the total energy lost and
// the nuclide code of the target (0 when none was drawn).
struct StochasOut {
   double v = 0;
   std::int32_t pdg = 0;
};

#endif
