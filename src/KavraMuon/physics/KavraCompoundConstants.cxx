#include "KavraCompoundConstants.h"

#include "KavraMedia.h"

#include <cmath>
#include <string>

namespace kavramuon {

namespace {

constexpr double kFractionTolerance = 1e-3; // relative, per nuclide
constexpr double kDensityTolerance = 1e-2;  // relative

bool Near(double value, double reference, double tolerance)
{
   return std::fabs(value - reference) <= tolerance * std::fabs(reference);
}

bool SameMedium(const std::map<int, double> &composition, double density, const KavraMedium &preset)
{
   if (composition.size() != preset.composition.size() || !Near(density, preset.density, kDensityTolerance))
      return false;
   auto it = preset.composition.begin();
   for (const auto &entry : composition) {
      if (entry.first != it->first || !Near(entry.second, it->second, kFractionTolerance)) return false;
      ++it;
   }
   return true;
}

} // namespace

std::optional<KavraIonConstants> PublishedIonConstants(const std::map<int, double> &composition, double density)
{
   for (const std::string &name : MediumPresetNames()) {
      const KavraMedium preset = MediumPreset(name);
      if (preset.ionization && SameMedium(composition, density, preset)) return preset.ionization;
   }
   return std::nullopt;
}

} // namespace kavramuon
