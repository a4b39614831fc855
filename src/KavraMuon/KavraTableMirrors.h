// Internal: the flat mirrors of a propagator's tables that its propagation
// loop reads, built once from the curves and histograms and immutable
// afterwards. Every value read through them is bit for bit the value of
// TGraph::Eval or TH2::Interpolate on the table it mirrors.
#ifndef KAVRATABLEMIRRORS_H
#define KAVRATABLEMIRRORS_H

#include "KavraCurveMirror.h"
#include "KavraSamplingMirror.h"
#include "KavraUtils.h"

class TGraph;
class TH2D;

namespace kavramuon {

struct KavraTableMirrors {
   // The curves of the radiative grid, in their order in `radiative`: one
   // Locate gives the position for all five.
   enum RadiativeCurve { kTotalPath = 0, kB = 1, kFirstProcessPath = 2 };

   // Arguments as the propagator names its tables.
   KavraTableMirrors(const TGraph &lambdaTot, const TGraph &b, const TGraph &lambdaBrem, const TGraph &lambdaPair,
                     const TGraph &lambdaNucl, const TGraph &a, const TH2D &histBrem, const TH2D &histPair,
                     const TH2D &histNucl);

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

   KavraCurveMirror radiative;   // lambda_tot, b, lambda_brem, lambda_pair, lambda_nucl
   KavraCurveMirror ion;         // a, on the ionization grid from the muon mass
   KavraSamplingMirror sampling; // the sampling tables, in the order of KavraProcess
};

} // namespace kavramuon

#endif
