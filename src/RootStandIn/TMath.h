// Mathematical helpers: clamped inverse trigonometric functions, atan2 with
// exact axis values, the inverse error function and elementary wrappers.
#ifndef KAVRA_STANDIN_TMATH_H
#define KAVRA_STANDIN_TMATH_H

#include <cmath>

namespace TMath {

inline constexpr double Pi() { return 3.14159265358979323846; }

inline double ACos(double x)
{
   if (x < -1.) return Pi();
   if (x > 1.) return 0;
   return std::acos(x);
}
inline double ASin(double x)
{
   if (x < -1.) return -Pi() / 2;
   if (x > 1.) return Pi() / 2;
   return std::asin(x);
}
inline double ATan2(double y, double x)
{
   if (x != 0) return std::atan2(y, x);
   if (y == 0) return 0;
   if (y > 0) return Pi() / 2;
   return -Pi() / 2;
}

// Inverse of erf on (-1, 1); +-infinity at +-1.
double ErfInverse(double x);

inline double Sqrt(double x) { return std::sqrt(x); }
inline double Exp(double x) { return std::exp(x); }
inline double Log(double x) { return std::log(x); }
inline double Log10(double x) { return std::log10(x); }
inline double Power(double x, double y) { return std::pow(x, y); }
inline double Abs(double x) { return std::fabs(x); }
inline double Cos(double x) { return std::cos(x); }
inline double Sin(double x) { return std::sin(x); }
inline double Max(double a, double b) { return a >= b ? a : b; }
inline double Min(double a, double b) { return a <= b ? a : b; }

} // namespace TMath

#endif
