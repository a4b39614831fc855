// Internal: adaptive Gauss-Kronrod quadrature for the pair-production
// integrals, inlined on the integrand so that the millions of nested
// integrations of a table build carry no per-call setup. The error estimate
// and the acceptance test are the classic adaptive ones (the estimate
// |K - G| sharpened by the integrand's spread, resasc * min(1, (200 |K -
// G| / resasc)^1.5), bounded below by the round-off of the sum); the interval
// with the largest error is bisected until the summed error is at most the
// relative tolerance times |result|.
#ifndef KAVRAPAIRQUADRATURE_H
#define KAVRAPAIRQUADRATURE_H

#include <cfloat>
#include <cmath>

namespace kavramuon {
namespace pairkernel {

// Kronrod extension of the 3-point Gauss rule (7 points) and of the 7-point
// rule (15 points). Nodes on [0, 1) from the outside in, the centre last;
// the Gauss nodes are the Kronrod nodes of odd index.
struct KavraGK7 {
   static constexpr int kHalf = 3;
   static constexpr double kX[4] = {0.960491268708020283423507092629080, 0.774596669241483377035853079956480,
                                    0.434243749346802558002071502844628, 0.0};
   static constexpr double kWK[4] = {0.104656226026467265193823857192073, 0.268488089868333440728569280666710,
                                     0.401397414775962222905051818618432, 0.450916538658474142345110087045571};
   static constexpr double kWG[2] = {0.555555555555555555555555555555556, 0.888888888888888888888888888888889};
};

struct KavraGK15 {
   static constexpr int kHalf = 7;
   static constexpr double kX[8] = {0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
                                    0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
                                    0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
                                    0.207784955007898467600689403773245, 0.0};
   static constexpr double kWK[8] = {0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
                                     0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
                                     0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
                                     0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
   static constexpr double kWG[4] = {0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
                                     0.381830050505118944950369775488975, 0.417959183673469387755102040816327};
};

// One rule application on [a, b]: the Kronrod estimate and its error.
template <class Rule, class F>
void KavraGKApply(F &f, double a, double b, double &result, double &error)
{
   constexpr int n = Rule::kHalf;
   const double centre = 0.5 * (a + b);
   const double half = 0.5 * (b - a);
   double fv1[n], fv2[n];
   const double fc = f(centre);
   double resk = Rule::kWK[n] * fc;
   double resg = (n % 2 == 0) ? 0 : Rule::kWG[n / 2] * fc;
   double resabs = std::fabs(resk);
   for (int j = 0; j < n; ++j) {
      const double dx = half * Rule::kX[j];
      fv1[j] = f(centre - dx);
      fv2[j] = f(centre + dx);
      const double sum = fv1[j] + fv2[j];
      resk += Rule::kWK[j] * sum;
      resabs += Rule::kWK[j] * (std::fabs(fv1[j]) + std::fabs(fv2[j]));
      if (j % 2 == 1) resg += Rule::kWG[j / 2] * sum;
   }
   const double mean = 0.5 * resk;
   double resasc = Rule::kWK[n] * std::fabs(fc - mean);
   for (int j = 0; j < n; ++j) resasc += Rule::kWK[j] * (std::fabs(fv1[j] - mean) + std::fabs(fv2[j] - mean));
   const double h = std::fabs(half);
   result = resk * half;
   resabs *= h;
   resasc *= h;
   double err = std::fabs((resk - resg) * half);
   if (resasc != 0 && err != 0) err = resasc * std::fmin(1., std::pow(200 * err / resasc, 1.5));
   if (resabs > DBL_MIN / (50 * DBL_EPSILON)) err = std::fmax(50 * DBL_EPSILON * resabs, err);
   error = err;
}

// Integral of f over [points[0], points[n]], an increasing list of n + 1
// points at which the integrand may have kinks (the rule is never applied
// across one), to the relative tolerance relTol with at most kMaxIntervals
// subintervals; the evaluations are added to *nEval.
template <class Rule, class F>
double KavraGKIntegrate(F &&f, const double *points, int n, double relTol, unsigned long long *nEval)
{
   constexpr int kMaxIntervals = 128;
   double lo[kMaxIntervals], hi[kMaxIntervals], res[kMaxIntervals], err[kMaxIntervals];
   unsigned long long calls = 0;
   auto counted = [&](double x) {
      ++calls;
      return f(x);
   };
   int m = 0;
   for (int i = 0; i < n && m < kMaxIntervals; ++i) {
      if (!(points[i] < points[i + 1])) continue;
      lo[m] = points[i];
      hi[m] = points[i + 1];
      KavraGKApply<Rule>(counted, lo[m], hi[m], res[m], err[m]);
      ++m;
   }
   double total = 0, totalErr = 0;
   for (int i = 0; i < m; ++i) {
      total += res[i];
      totalErr += err[i];
   }
   while (totalErr > relTol * std::fabs(total) && m < kMaxIntervals) {
      int worst = 0;
      for (int i = 1; i < m; ++i)
         if (err[i] > err[worst]) worst = i;
      const double mid = 0.5 * (lo[worst] + hi[worst]);
      if (!(mid > lo[worst] && mid < hi[worst])) break; // no room left to bisect
      lo[m] = mid;
      hi[m] = hi[worst];
      hi[worst] = mid;
      KavraGKApply<Rule>(counted, lo[worst], hi[worst], res[worst], err[worst]);
      KavraGKApply<Rule>(counted, lo[m], hi[m], res[m], err[m]);
      ++m;
      total = 0;
      totalErr = 0;
      for (int i = 0; i < m; ++i) {
         total += res[i];
         totalErr += err[i];
      }
   }
   if (nEval) *nEval += calls;
   return total;
}

// The same over [a, b] in one piece.
template <class Rule, class F>
double KavraGKIntegrate(F &&f, double a, double b, double relTol, unsigned long long *nEval)
{
   const double points[2] = {a, b};
   return KavraGKIntegrate<Rule>(f, points, 1, relTol, nEval);
}

} // namespace pairkernel
} // namespace kavramuon

#endif
