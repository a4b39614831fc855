// Internal: the flat tables of a medium that the propagation loop reads (and
// from which the ROOT curves and histograms of KavraTables are made), built
// once and immutable afterwards. Every value read through them is bit for
// bit the value of TGraph::Eval or TH2::Interpolate on the table they hold,
// and every target drawn the one the composition's running sums give.
#ifndef KAVRATABLEMIRRORS_H
#define KAVRATABLEMIRRORS_H

#include "KavraCurveMirror.h"
#include "KavraSamplingMirror.h"
#include "KavraUtils.h"

#include <cstdint>
#include <map>
#include <vector>

namespace kavramuon {

struct KavraTableMirrors {
   // The curves of the radiative grid, in their order in `radiative`: one
   // Locate gives the position for all of them.
   enum RadiativeCurve { kTotalPath = 0, kB = 1, kFirstProcessPath = 2 };
   static constexpr int kRadiativeCurves = kFirstProcessPath + kProcessCount;

   // The radiative curves (kRadiativeCurves, in the order above), a on the
   // ionization grid, one sampling table per process in the order of
   // KavraProcess, and the composition (nuclide code to weight fraction).
   // Throws std::invalid_argument for mirrors with other numbers of curves
   // or tables.
   KavraTableMirrors(KavraCurveMirror radiative, KavraCurveMirror ion, KavraSamplingMirror sampling,
                     const std::map<int, double> &composition);

   // The curve of a process's free path in `radiative`.
   static int PathCurve(KavraProcess process) { return kFirstProcessPath + static_cast<int>(process); }

   // a(energy), and b(energy) above the radiative tables (0 at or below
   // emin), at the energy's positions on the ionization and the radiative
   // grid.
   void LossCoefficients(double energy, const KavraCurvePosition &ionAt, const KavraCurvePosition &radiativeAt,
                         double emin, double &a, double &b) const
   {
      a = ion.Eval(0, ionAt);
      b = energy > emin ? radiative.Eval(kB, radiativeAt) : 0;
   }

   // The target nuclide drawn with u: the first whose running sum of the
   // weights, as they stand, lies above u (0 when none does).
   std::int32_t TargetOf(double u) const
   {
      for (const Target &t : targets)
         if (t.running > u) return t.pdg;
      return 0;
   }

   // A nuclide of the composition with the sum of the weights up to and
   // including its own, in the composition's order.
   struct Target {
      double running;
      std::int32_t pdg;
   };

   KavraCurveMirror radiative;   // lambda_tot, b, then the free path of each process
   KavraCurveMirror ion;         // a, on the ionization grid from the muon mass
   KavraSamplingMirror sampling; // the sampling tables, in the order of KavraProcess
   std::vector<Target> targets;
};

} // namespace kavramuon

#endif
