#include "KavraNucl.h"

#include "KavraProcesses.h"
#include "KavraUtils.h"

#include <cfloat>
#include <cmath>

using namespace kavramuon;

namespace {

constexpr double kM1Sq = 0.54; // GeV2, first effective mass scale squared
constexpr double kM2Sq = 1.8;  // GeV2, second effective mass scale squared

// The photonuclear cross section on a nucleus of mass number A at muon
// energy E, with the v-independent factors worked out once. Eval(v) is the
// formula evaluated in its own order, so it agrees to the last bit with a
// fresh evaluation of all terms.
class NuclKernel {
public:
   NuclKernel(double E, double A) : fE(E)
   {
      fNull = !(A >= 1) || !(E > 0);
      if (fNull) return;
      fShadow = 0.00282 * std::pow(A, 1. / 3.);
      fNorm = kAemOverTwoPi * A;
   }

   double Eval(double v) const
   {
      // v = 1 (t infinite) and E = 0 (photon energy 0) are outside the
      // formula; the cross section vanishes there.
      if (v < 0 || v >= 1 || fNull) return 0;
      const double t = kMuonMass2 * v * v / (1 - v);
      // Where t underflows (v below ~1e-153) the terms overflow against each
      // other; the cross section diverges towards v = 0.
      if (!(t >= DBL_MIN) || !(v * fE > 0)) return HUGE_VAL;
      const double kappa = 2 / (v * v) + (1 - 2 / v);
      const double a1 = kM1Sq / t;
      const double a2 = kM2Sq / t;
      const double mu = kMuonMass2 / t;
      const double r1 = kM1Sq / (t + kM1Sq);

      // Photoabsorption cross section of a nucleon (microbarn) at the photon energy v E.
      const double L = std::log(0.0213 * (v * fE));
      const double sigma = 1.647 * L * L + 114.3;

      // Nuclear shadowing.
      const double x = fShadow * sigma;
      const double G = (0.5 * x * x - 1 + std::exp(-x) * (x + 1)) * 3 / (x * x * x);
      const double g = 0.75 * G;

      const double P = fNorm * sigma * v;
      const double T1 = (kappa * std::log(1 + a1) - kappa * r1 - 2 * mu) * g;
      const double T2 = (kappa * std::log(1 + a2) - 2 * mu) * 0.25;
      const double T3 = (0.5 * mu) * (0.25 * a2 * std::log(1 / a2 + 1) + g * r1);
      return (T1 + T2 + T3) * P * kCm2PerMicrobarn;
   }

private:
   double fE;
   bool fNull = false;
   double fShadow = 0, fNorm = 0;
};

KavraRadiative<KavraNuclProcess> Radiative() { return KavraRadiative<KavraNuclProcess>(KavraNuclProcess()); }

} // namespace

// The photonuclear interaction on the radiative frame: no lower limit of
// v; the cross section is smooth in ln v. Z enters only through the upper
// limit of v.
double KavraNuclProcess::Integral(double E, double, double A, double lo, double hi, int power,
                                  KavraIntegralStatus *status) const
{
   return RadiativeKernelIntegral(NuclKernel(E, A), lo, hi, power, RadiativeVariable::kLog, kGaussKronrod15, status);
}

double NuclXSecDiff(double E, double A, double v)
{
   // No energy transfer leaves the muon below its rest energy. (The
   // integrals stop earlier, at the limit the three processes share.)
   if (v > 1 - kMuonMass / E) return 0;
   const double value = NuclKernel(E, A).Eval(v);
   return value < 0 ? 0 : value;
}

double KavraNuclBCoeff::DoEval(double v) const { return v * NuclXSecDiff(fE, fA, v); }
double KavraNuclXSec::DoEval(double v) const { return NuclXSecDiff(fE, fA, v); }

// The named operations.

KAVRA_DEFINE_OPERATIONS(KavraNucl, KavraComposition, , Radiative())
KAVRA_DEFINE_ELEMENT_SIGMATOT(KavraNucl, , Radiative())
