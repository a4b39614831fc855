#include "cli_medium.h"

#include <fmt/core.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace kavracli {

namespace {

std::string PresetList()
{
   std::string list;
   for (const std::string &name : kavramuon::MediumPresetNames()) list += (list.empty() ? "" : ", ") + name;
   return list;
}

// The form of a nuclear code, 10LZZZAAAI with strangeness 0: 100ZZZAAAI,
// with at least one proton and no more protons than nucleons. Whether the
// library can propagate through the element is its own check.
int ParseCode(const std::string &text, const std::string &option)
{
   bool digits = !text.empty() && text.size() <= 10;
   for (char c : text) digits = digits && c >= '0' && c <= '9';
   const long value = digits ? std::strtol(text.c_str(), nullptr, 10) : 0;
   const int code = static_cast<int>(value);
   if (!digits || value < 1000000000L || value > 1009999999L || kavramuon::PdgToZ(code) < 1 ||
       kavramuon::PdgToA(code) < kavramuon::PdgToZ(code))
      throw KavraUsageError(option + ": '" + text +
                            "' is not a nuclear code 100ZZZAAA0 (e.g. 1000080160 for oxygen-16)");
   return code;
}

} // namespace

void KavraMediumOptions::Add(CLI::App &command, bool withDensity)
{
   medium.Add(command, "--medium", "PRESET", "medium preset: " + PresetList(), Text());
   composition.Add(command, "--composition", "CODE:FRACTION,...",
                   "nuclide codes (100ZZZAAA0) with their mass fractions,\ne.g. 1000010010:0.1119,1000080160:0.8881",
                   Text());
   medium.Option()->excludes(composition.Option());
   if (withDensity)
      density.Add(command, "--density", "G_PER_CM3",
                  "density of the medium; needed with --composition,\noverrides a preset's", PositiveNumber());
}

std::map<int, double> ParseComposition(const std::string &text, const std::string &option)
{
   std::map<int, double> composition;
   double sum = 0;
   std::size_t start = 0;
   while (true) {
      const std::size_t comma = text.find(',', start);
      const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      const std::size_t colon = item.find(':');
      if (colon == std::string::npos) throw KavraUsageError(option + ": '" + item + "' is not CODE:FRACTION");
      const int code = ParseCode(item.substr(0, colon), option);
      double fraction = 0;
      if (!ParseDouble(item.substr(colon + 1), fraction) || !(fraction > 0))
         throw KavraUsageError(option + ": the fraction in '" + item + "' is not a positive number");
      if (!composition.emplace(code, fraction).second)
         throw KavraUsageError(option + ": nuclide " + std::to_string(code) + " listed twice");
      sum += fraction;
      if (comma == std::string::npos) break;
      start = comma + 1;
   }
   try {
      kavramuon::CheckMassFractions(composition);
   } catch (const std::invalid_argument &error) {
      throw KavraUsageError(option + ": " + error.what());
   }
   for (auto &entry : composition) entry.second /= sum;
   return composition;
}

void WarnUnlikelyDensity(double density, const std::string &option)
{
   const std::string warning = kavramuon::DensityWarning(density);
   if (!warning.empty()) fmt::print(stderr, "kavramuon: warning: {}: {}\n", option, warning);
}

kavramuon::KavraMedium KavraMediumOptions::Read(const std::string &command) const
{
   const bool withDensity = density.Option() != nullptr;
   kavramuon::KavraMedium medium;
   if (this->medium.Given()) {
      medium = kavramuon::MediumPreset(this->medium.Text());
   } else if (composition.Given()) {
      medium.name = "custom";
      medium.description = "composition given on the command line";
      medium.composition = ParseComposition(composition.Text());
      if (withDensity && !density.Given()) throw KavraUsageError("--composition needs --density (g/cm3)");
   } else {
      throw KavraUsageError(command + " needs --medium PRESET or --composition CODE:FRACTION,...");
   }
   if (density.Given()) {
      medium.density = density.Number();
      WarnUnlikelyDensity(medium.density, density.Name());
   }

   // Every element must be one the library can propagate through. Where no
   // density is read, the calculators work per unit mass and any density
   // passes.
   try {
      kavramuon::CheckMedium(medium.composition, withDensity ? medium.density : 1.0);
   } catch (const std::invalid_argument &error) {
      throw KavraUsageError(error.what());
   }
   return medium;
}

} // namespace kavracli
