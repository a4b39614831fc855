// Continuous losses along a step, dE/dx = -(a(E) + b(E) E). The frozen model
// (the default) holds a and b at the energy of the start of the step and
// solves in closed form; the integrated model follows the exact solution
// over the tables through the range table. Then stopping, pull-back of a
// step that would overshoot the distance left, and time.
#include "KavraMuon.h"

#include "KavraDirectionFrame.h"
#include "KavraRangeTable.h"
#include "KavraStepGeometry.h"
#include "KavraTables.h"
#include "KavraUniformDraws.h"

#include <cmath>

using namespace kavramuon;

const char *KavraContinuousModelName(KavraContinuousModel model)
{
   return model == KavraContinuousModel::kIntegrated ? "integrated" : "frozen";
}

namespace {

// A muon at the muon mass is at rest.
constexpr double kStopEnergy = kMuonMass;

// Path to stop from E0: with a and b, (1/b) ln((b E0 + a)/(m b + a)); at or
// below the radiative tables, with a alone, (E0 - m)/a.
inline double PathToStop(double E0, double a, double b, bool radiative)
{
   if (radiative) return (1 / b) * std::log((b * E0 + a) / (kStopEnergy * b + a));
   return (E0 - kStopEnergy) / a;
}

// The energy after `path` from E0 for dE/dx = -(a + b E) with a and b held
// (b only when `radiative`); a stop shortens `path` to the path to stop.
inline double FrozenEnergyAfter(double E0, double a, double b, bool radiative, double &path)
{
   double after = 0;
   if (radiative) {
      const double inverseB = 1 / b;
      after = inverseB * (std::exp(-b * path) * (b * E0 + a) - a);
      // A loss smaller than the rounding of b E0 + a (a, b of a medium of
      // 1e-300 g/cm3) could come out as a gain: the muon never gains energy.
      if (after > E0) after = E0;
      // Clearly above the stopping energy the step is certainly shorter than
      // the path to stop, and that path (a logarithm) is not needed. The
      // margin is far above the rounding of `after`, a few units in the last
      // place of E0 + a/b.
      if (after > kStopEnergy + 1e-9 * (E0 + a * inverseB)) return after;
   }
   const double range = PathToStop(E0, a, b, radiative);
   if (path >= range) {
      path = range; // the step ends where the muon stops
      return kStopEnergy;
   }
   if (!radiative) return E0 - path * a;
   return after;
}

// The continuous step of `path` from `energy`: over the range table of the
// integrated model when `integrated` is given, otherwise in the frozen model
// with a and b (b only when `radiative`). A stop shortens `path` to the
// path to stop.
inline KavraContinuousStep StepFrom(const KavraRangeTable *integrated, double energy, double a, double b,
                                    bool radiative, double &path)
{
   if (integrated) {
      const KavraContinuousStep step = integrated->Advance(energy, path);
      path = step.path; // the step ends where the muon stops
      return step;
   }
   KavraContinuousStep step;
   step.energyBefore = energy;
   step.energyAfter = FrozenEnergyAfter(energy, a, b, radiative, path);
   step.path = path;
   return step;
}

} // namespace

double KavraMuon::PathOnlyContinuous(double energy)
{
   if (fContinuousModel == KavraContinuousModel::kIntegrated) return fTables->Range().Range(energy);
   const KavraTableMirrors &mirrors = fTables->Mirrors();
   const double a = mirrors.ion.Eval(0, energy);
   const bool radiative = energy > fTables->LossEmin();
   const double b = radiative ? mirrors.radiative.Eval(KavraTableMirrors::kB, energy) : 0;
   return PathToStop(energy, a, b, radiative);
}

double KavraMuon::ContinuousEnergyLosses(double energy)
{
   if (fContinuousModel == KavraContinuousModel::kIntegrated)
      return StepFrom(&fTables->Range(), energy, 0, 0, energy > fTables->LossEmin(), fState.length).energyAfter;
   const KavraTableMirrors &mirrors = fTables->Mirrors();
   const bool radiative = energy > fTables->LossEmin();
   const double a = mirrors.ion.Eval(0, energy);
   const double b = radiative ? mirrors.radiative.Eval(KavraTableMirrors::kB, energy) : 0;
   return FrozenEnergyAfter(energy, a, b, radiative, fState.length);
}

KavraTrack KavraMuon::ContinuousLosses(KavraTrack track)
{
   double a = 0, b = 0;
   if (fContinuousModel == KavraContinuousModel::kFrozen) {
      const KavraTableMirrors &mirrors = fTables->Mirrors();
      mirrors.LossCoefficients(track.energy, mirrors.ion.Locate(track.energy), mirrors.radiative.Locate(track.energy),
                               fTables->LossEmin(), a, b);
   }
   KavraDirectionFrame after;
   KavraStep step = fState;
   step.track = track;
   WithDraws(fEngine, *fRandom, fMersenne, [&](auto &draw) { ContinuousStep(step, a, b, after, draw); });
   fState = step;
   return step.track;
}

template <class Draw>
void KavraMuon::ContinuousStep(KavraStep &step, double a, double b, KavraDirectionFrame &after, Draw &draw) const
{
   KavraTrack &track = step.track;
   const double E0 = track.energy, t0 = track.time;
   const double x0 = track.x, y0 = track.y, z0 = track.z, ux0 = track.ux, uy0 = track.uy, uz0 = track.uz;
   const KavraRangeTable *integrated =
      fContinuousModel == KavraContinuousModel::kIntegrated ? &fTables->Range() : nullptr;
   const bool radiative = E0 > fTables->LossEmin();
   KavraContinuousStep continuous = StepFrom(integrated, E0, a, b, radiative, step.length);
   Scatter(step, continuous, after, draw);
   // ComputeDepthDone of the track before and after the step.
   step.depthDone = Depth(x0, y0, z0, ux0, uy0, uz0, track);
   if (step.depthDone > step.distanceLeft) {
      // Scattering carried the muon past the end: pull it back along its new
      // direction and shorten the step by the excess.
      const double excess = step.depthDone - step.distanceLeft;
      track.x -= excess * track.ux;
      track.y -= excess * track.uy;
      track.z -= excess * track.uz;
      step.length -= excess;
      continuous = StepFrom(integrated, E0, a, b, radiative, step.length);
   }
   track.energy = continuous.energyAfter;
   step.path += step.length;
   // At the velocity of the mean energy over the step: 1 / beta = E / p.
   const double meanEnergy = (track.energy + E0) / 2;
   const double momentum = std::sqrt((meanEnergy - kStopEnergy) * (meanEnergy + kStopEnergy));
   track.time = step.length * meanEnergy / (momentum * kLightSpeed) + t0;
}

template void KavraMuon::ContinuousStep(KavraStep &, double, double, KavraDirectionFrame &, KavraBasicDraws &) const;
template void KavraMuon::ContinuousStep(KavraStep &, double, double, KavraDirectionFrame &, KavraMersenneDraws &) const;
