// Internal: the quantile of the standard normal distribution, the x with
// Phi(x) = u, equal to sqrt(2) erfinv(2 u - 1). Wichura's algorithm AS241
// (PPND16), Applied Statistics 37 (1988) 477: a rational function of degree
// 7/7 in 0.180625 - (u - 1/2)^2 for |u - 1/2| <= 0.425, otherwise one of two
// rational functions of degree 7/7 in r = sqrt(-ln(min(u, 1 - u))), split
// at r = 5. Relative error a few 1e-16 over the whole double range (at
// most 7.6e-16 measured against 40-digit values).
#ifndef KAVRAGAUSSIANQUANTILE_H
#define KAVRAGAUSSIANQUANTILE_H

#include <cmath>
#include <limits>

namespace kavramuon {
namespace gaussianquantile {

// Coefficients of the published algorithm, constant term first.
constexpr double kCentralNum[8] = {3.3871328727963666080e+0, 1.3314166789178437745e+2, 1.9715909503065514427e+3,
                                   1.3731693765509461125e+4, 4.5921953931549871457e+4, 6.7265770927008700853e+4,
                                   3.3430575583588128105e+4, 2.5090809287301226727e+3};
constexpr double kCentralDen[8] = {1.0,
                                   4.2313330701600911252e+1,
                                   6.8718700749205790830e+2,
                                   5.3941960214247511077e+3,
                                   2.1213794301586595867e+4,
                                   3.9307895800092710610e+4,
                                   2.8729085735721942674e+4,
                                   5.2264952788528545610e+3};
constexpr double kNearNum[8] = {1.42343711074968357734e+0, 4.63033784615654529590e+0, 5.76949722146069140550e+0,
                                3.64784832476320460504e+0, 1.27045825245236838258e+0, 2.41780725177450611770e-1,
                                2.27238449892691845833e-2, 7.74545014278341407640e-4};
constexpr double kNearDen[8] = {1.0,
                                2.05319162663775882187e+0,
                                1.67638483018380384940e+0,
                                6.89767334985100004550e-1,
                                1.48103976427480074590e-1,
                                1.51986665636164571966e-2,
                                5.47593808499534494600e-4,
                                1.05075007164441684324e-9};
constexpr double kFarNum[8] = {6.65790464350110377720e+0, 5.46378491116411436990e+0, 1.78482653991729133580e+0,
                               2.96560571828504891230e-1, 2.65321895265761230930e-2, 1.24266094738807843860e-3,
                               2.71155556874348757815e-5, 2.01033439929228813265e-7};
constexpr double kFarDen[8] = {1.0,
                               5.99832206555887937690e-1,
                               1.36929880922735805310e-1,
                               1.48753612908506148525e-2,
                               7.86869131145613259100e-4,
                               1.84631831751005468180e-5,
                               1.42151175831644588870e-7,
                               2.04426310338993978564e-15};

constexpr double kCentralSplit = 0.425;    // |u - 1/2| up to which the central form applies
constexpr double kCentralShift = 0.180625; // kCentralSplit^2
constexpr double kTailSplit = 5;           // r up to which the near-tail form applies
constexpr double kNearShift = 1.6;
constexpr double kFarShift = 5;

// c[7] t^7 + ... + c[0] by Horner's rule, highest power first.
inline double Polynomial(const double (&c)[8], double t)
{
   double p = c[7];
   for (int k = 6; k >= 0; --k) p = p * t + c[k];
   return p;
}

inline double Rational(const double (&num)[8], const double (&den)[8], double t)
{
   return Polynomial(num, t) / Polynomial(den, t);
}

} // namespace gaussianquantile

// -inf at 0, +inf at 1, NaN outside [0, 1] and for NaN: the values of
// sqrt(2) erfinv(2 u - 1) there.
inline double GaussianQuantile(double u)
{
   using namespace gaussianquantile;
   const double q = u - 0.5;
   if (std::fabs(q) <= kCentralSplit) return q * Rational(kCentralNum, kCentralDen, kCentralShift - q * q);
   if (!(u > 0 && u < 1)) {
      if (u == 0) return -std::numeric_limits<double>::infinity();
      if (u == 1) return std::numeric_limits<double>::infinity();
      return std::numeric_limits<double>::quiet_NaN();
   }
   // The smaller tail probability, formed exactly (1 - u has no rounding for u > 1/2).
   const double r = std::sqrt(-std::log(q < 0 ? u : 1 - u));
   const double x =
      r <= kTailSplit ? Rational(kNearNum, kNearDen, r - kNearShift) : Rational(kFarNum, kFarDen, r - kFarShift);
   return q < 0 ? -x : x;
}

} // namespace kavramuon

#endif
