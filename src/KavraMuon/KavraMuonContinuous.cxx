// Continuous losses along a step, dE/dx = -(a(E) + b(E) E). The frozen model
// (the default) holds a and b at the energy of the start of the step and
// solves in closed form; the integrated model follows the exact solution
// over the tables through the range table. Then stopping, pull-back of a
// step that would overshoot the distance left, and time.
#include "KavraMuon.h"

#include "KavraRangeTable.h"
#include "TGraph.h"

#include <cmath>

using namespace kavramuon;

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

} // namespace

double KavraMuon::PathOnlyContinuous(double energy)
{
   if (fContinuousModel == KavraContinuousModel::kIntegrated) return fRangeTable->Range(energy);
   const double a = fGraphA->Eval(energy);
   const bool radiative = energy > fEmin;
   const double b = radiative ? fGraphB->Eval(energy) : 0;
   return PathToStop(energy, a, b, radiative);
}

KavraContinuousStep KavraMuon::ContinuousStep(double energy)
{
   if (fContinuousModel == KavraContinuousModel::kIntegrated) {
      const KavraContinuousStep step = fRangeTable->Advance(energy, fStep);
      fStep = step.path; // the step ends where the muon stops
      return step;
   }
   KavraContinuousStep step;
   step.energyBefore = energy;
   step.energyAfter = ContinuousEnergyLosses(energy);
   step.path = fStep;
   return step;
}

double KavraMuon::ContinuousEnergyLosses(double energy)
{
   if (fContinuousModel == KavraContinuousModel::kIntegrated) return ContinuousStep(energy).energyAfter;
   const double a = fGraphA->Eval(energy);
   const bool radiative = energy > fEmin;
   const double b = radiative ? fGraphB->Eval(energy) : 0;
   double after = 0;
   if (radiative) {
      after = (1 / b) * (std::exp(-b * fStep) * (b * energy + a) - a);
      // Clearly above the stopping energy the step is certainly shorter than
      // the path to stop, and that path (a logarithm) is not needed. The
      // margin is far above the rounding of `after`, a few units in the last
      // place of E0 + a/b.
      if (after > kStopEnergy + 1e-9 * (energy + a / b)) return after;
   }
   const double range = PathToStop(energy, a, b, radiative);
   if (fStep >= range) {
      fStep = range; // the step ends where the muon stops
      return kStopEnergy;
   }
   if (!radiative) return energy - fStep * a;
   return after;
}

KavraTrack KavraMuon::ContinuousLosses(KavraTrack track)
{
   KavraContinuousStep step = ContinuousStep(track.energy);
   KavraTrack out = MultipleScattering(track, step);
   ComputeDepthDone(track, out);
   if (fDepthDone > fDistanceLeft) {
      // Scattering carried the muon past the end: pull it back along its new
      // direction and shorten the step by the excess.
      const double excess = fDepthDone - fDistanceLeft;
      out.x -= excess * out.ux;
      out.y -= excess * out.uy;
      out.z -= excess * out.uz;
      fStep -= excess;
      step = ContinuousStep(track.energy);
   }
   out.energy = step.energyAfter;
   fTotPath += fStep;
   // Lorentz factor of the mean energy over the step.
   const double gamma = ((out.energy + track.energy) / 2) / kStopEnergy;
   const double beta = std::sqrt(gamma * gamma - 1) / gamma;
   out.time = fStep / (beta * kLightSpeed) + track.time;
   return out;
}
