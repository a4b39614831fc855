// The propagators the layer, survival and production tests share: water and
// standard rock from the presets, tables up to 1e7 GeV, each built once per
// test program. Tests copy them (Replicate, or a stack) rather than draw
// from them, so no test depends on another's use of a generator.
#ifndef KAVRAMUON_TESTS_OVERBURDEN_MEDIA_H
#define KAVRAMUON_TESTS_OVERBURDEN_MEDIA_H

#include "KavraLayers.h"
#include "KavraMedia.h"
#include "KavraMuon.h"

#include <memory>
#include <string>

namespace overburden {

constexpr double kEmax = 1e7;

inline const KavraMuon &Preset(const std::string &name)
{
   static std::unique_ptr<KavraMuon> water, rock;
   std::unique_ptr<KavraMuon> &m = name == "water" ? water : rock;
   if (!m) {
      const kavramuon::KavraMedium medium = kavramuon::MediumPreset(name);
      m = std::make_unique<KavraMuon>(medium.composition, medium.density, kEmax);
   }
   return *m;
}
inline const KavraMuon &Water() { return Preset("water"); }
inline const KavraMuon &Rock() { return Preset("standard-rock"); }
// Water under the precise physics set, tables up to 1e4 GeV.
inline const KavraMuon &PreciseWater()
{
   static const kavramuon::KavraMedium medium = kavramuon::MediumPreset("water");
   static const KavraMuon water(medium.composition, medium.density, 1e4, kavramuon::KavraPhysics::Precise());
   return water;
}

// Nuclide codes of the presets' targets.
constexpr int kH1 = 1000010010;
constexpr int kO16 = 1000080160;
constexpr int kRockNucleus = 1000110220;

} // namespace overburden

#endif
