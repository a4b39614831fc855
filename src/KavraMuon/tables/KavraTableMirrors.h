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

   // The radiative curves (in the order above, then the free path of each
   // process), a on the ionization grid, one sampling table per process, and
   // the composition (nuclide code to weight fraction). The processes are
   // the first ones of KavraProcess, as many as there are sampling tables
   // (those of the physics set). Throws std::invalid_argument for mirrors
   // with no process, more processes than KavraProcess has, or numbers of
   // curves and tables that do not match.
   KavraTableMirrors(KavraCurveMirror radiative, KavraCurveMirror ion, KavraSamplingMirror sampling,
                     const std::map<int, double> &composition);

   // The curve of a process's free path in `radiative`.
   static int PathCurve(KavraProcess process) { return kFirstProcessPath + static_cast<int>(process); }

   // The number of processes the tables hold, and whether they hold one.
   int ProcessCount() const { return sampling.GetNTables(); }
   bool Holds(KavraProcess process) const { return static_cast<int>(process) < ProcessCount(); }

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
