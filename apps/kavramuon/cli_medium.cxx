#include "cli_medium.h"

#include <fmt/core.h>

#include <stdexcept>

namespace kavracli {

namespace {

std::string PresetList()
{
   std::string list;
   for (const std::string &name : kavramuon::MediumPresetNames()) list += (list.empty() ? "" : ", ") + name;
   return list;
}

} // namespace

void KavraMediumOptions::Add(CLI::App &command, bool withDensity)
{
   medium.Add(command, "--medium", "PRESET", "medium preset: " + PresetList() + "\n('kavramuon media' describes them)",
              Text());
   composition.Add(command, "--composition", "CODE:FRACTION,...",
                   "nuclide codes (100ZZZAAA0) with their mass fractions,\ne.g. 1000010010:0.1119,1000080160:0.8881",
                   Text());
   medium.Option()->excludes(composition.Option());
   if (withDensity)
      density.Add(command, "--density", "G_PER_CM3",
                  "density of the medium; needed with --composition,\noverrides a preset's", PositiveNumber());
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
      try {
         medium.composition = kavramuon::KavraParseComposition(composition.Text());
      } catch (const std::invalid_argument &error) {
         throw KavraUsageError(composition.Name() + ": " + error.what());
      }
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
