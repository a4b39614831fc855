// What the three radiative calculators (bremsstrahlung, pair production,
// photonuclear interaction) share: the upper kinematic limit of v, one
// converged integral of a cross-section integrand over v, and the loops over
// a composition that turn one-element results into medium values.
//
// Use from a calculator:
//   double lo = TMath::Max(vmin, vlo), hi = TMath::Min(vmax, RadiativeVMax(E, Z));
//   double s = RadiativeIntegral(integrand, lo, hi);          // 0 when lo >= hi
//   double b = RadiativeSum(E, composition, vlo, vmin, vmax,
//                           [&](double Z, double A, double lo, double hi) { return BCoeff(E, Z, A, lo, hi); });
//   double l = RadiativeLambda(E, composition, vlo, vmin, vmax,
//                              [&](double Z, double A, double lo, double hi) { return SigmaTot(E, Z, A, lo, hi); });
#ifndef KAVRARADIATIVE_H
#define KAVRARADIATIVE_H

#include "KavraUtils.h"
#include "Math/IFunction.h"
#include "TMath.h"

#include <map>

namespace kavramuon {

// Upper limit of v common to the three processes,
// 1 - Z^(1/3) * (sqrt(e) * 0.75 * (m_mu / E)), evaluated in that order.
double RadiativeVMax(double E, double Z);

// Variable the quadrature runs in. kLog integrates g(t) = f(e^t) e^t over
// [ln lo, ln hi], which makes the 1/v-like cross sections nearly flat; it is
// used only when lo > 0, a lower limit of 0 is always integrated in v.
enum class RadiativeVariable { kLinear, kLog };

// Integral of f over [lo, hi], adaptive Gauss-Kronrod converged to a
// relative tolerance of 1e-4 (absolute tolerance 0, workspace 100000).
// Returns 0 when lo >= hi: nothing is integrated outside the kinematic range.
// rule picks the Gauss-Kronrod pair: 0 = 31 points, 1..6 = 15, 21, 31, 41,
// 51, 61 points. From lo = 0 the range is bisected towards 0 at most 200
// times: convergent integrands need far fewer, and a divergent one (a 1/v
// cross section from 0) ends with the integrator's finite estimate.
double RadiativeIntegral(const ROOT::Math::IGenFunction &f, double lo, double hi,
                         RadiativeVariable variable = RadiativeVariable::kLog, int rule = 0);

// Integrand evaluations made by RadiativeIntegral on this thread so far
// (nested integrals included), for benchmarks and diagnostics.
unsigned long long RadiativeEvaluations();

// Integrals made by RadiativeIntegral on this thread so far that did not
// reach their tolerance (the integrator's status was not success; nested
// integrals included). A caller counts its own by the difference before and
// after.
unsigned long long RadiativeFailures();

namespace detail {
// The one composition loop. With limits, vmin is clamped once to vlo and
// vmax is narrowed in place by each entry's upper limit and carried on;
// without, every entry gets [vlo, RadiativeVMax(E, Z)]. Adds w * one(...),
// divided by A when perA is set.
template <class One>
double RadiativeLoop(double E, const std::map<int, double> &composition, double vlo, bool limits, double vmin,
                     double vmax, bool perA, One &&one)
{
   if (limits) vmin = TMath::Max(vmin, vlo);
   double sum = 0;
   for (const auto &entry : composition) {
      const double Z = PdgToZ(entry.first);
      const double A = PdgToA(entry.first);
      const double w = entry.second;
      double lo = vlo, hi = RadiativeVMax(E, Z);
      if (limits) {
         vmax = TMath::Min(vmax, hi);
         lo = vmin;
         hi = vmax;
      }
      const double value = one(Z, A, lo, hi);
      if (value != 0) sum += perA ? w * value / A : w * value; // an empty range adds nothing, also for A = 0
   }
   return sum;
}
} // namespace detail

// Sum over the composition of w * one(Z, A, lo, hi), one(...) a one-element
// BCoeff or SigmaTot with its limits already clamped. Empty composition: 0.
template <class One>
double RadiativeSum(double E, const std::map<int, double> &composition, double vlo, One &&one)
{
   return detail::RadiativeLoop(E, composition, vlo, false, 0, 0, false, one);
}
template <class One>
double RadiativeSum(double E, const std::map<int, double> &composition, double vlo, double vmin, double vmax, One &&one)
{
   return detail::RadiativeLoop(E, composition, vlo, true, vmin, vmax, false, one);
}

// Mean free path of the mixture, 1 / (kNA * sum of w * sigma / A) with
// sigma(Z, A, lo, hi) the one-element SigmaTot. Empty composition: +inf.
template <class Sigma>
double RadiativeLambda(double E, const std::map<int, double> &composition, double vlo, Sigma &&sigma)
{
   const double sum = detail::RadiativeLoop(E, composition, vlo, false, 0, 0, true, sigma);
   return 1 / (kNA * sum);
}
template <class Sigma>
double RadiativeLambda(double E, const std::map<int, double> &composition, double vlo, double vmin, double vmax,
                       Sigma &&sigma)
{
   const double sum = detail::RadiativeLoop(E, composition, vlo, true, vmin, vmax, true, sigma);
   return 1 / (kNA * sum);
}

} // namespace kavramuon

#endif
