// Reference integrals over v for the cross-section tests, by a method
// independent of the library's adaptive Gauss-Kronrod quadrature: fixed
// composite Simpson rules, in ln v below v = 1/2 (where the cross sections
// go like 1/v) and in ln(1 - v) above (where the screening logarithms vary
// on the scale 1 - v).
#ifndef KAVRAMUON_TESTS_REFERENCE_INTEGRAL_H
#define KAVRAMUON_TESTS_REFERENCE_INTEGRAL_H

#include <cmath>

namespace reference {

// Composite Simpson rule for g over [a, b] with n (even) panels.
template <class G>
double Simpson(const G &g, double a, double b, int n)
{
   const double h = (b - a) / n;
   double sum = g(a) + g(b);
   for (int i = 1; i < n; ++i) sum += (i % 2 ? 4 : 2) * g(a + i * h);
   return sum * h / 3;
}

// Integral of f(v) over [lo, hi], 0 <= lo < hi < 1. A lower limit of 0
// starts at 1e-15 hi: the integrands tested from 0 (v times the cross
// section) stay bounded up to logarithms there, so the part left out is
// below 1e-12 of the whole.
template <class F>
double IntegralOverV(const F &f, double lo, double hi, int n = 4000)
{
   if (lo <= 0) lo = 1e-15 * hi;
   double sum = 0;
   const double split = 0.5;
   if (lo < split) {
      const double top = hi < split ? hi : split;
      sum += Simpson(
         [&](double t) {
            const double v = std::exp(t);
            return f(v) * v;
         },
         std::log(lo), std::log(top), n);
   }
   if (hi > split) {
      const double bottom = lo > split ? lo : split;
      // v = 1 - e^u, dv = -e^u du
      sum += Simpson(
         [&](double u) {
            const double w = std::exp(u);
            return f(1 - w) * w;
         },
         std::log(1 - hi), std::log(1 - bottom), n);
   }
   return sum;
}

} // namespace reference

#endif
