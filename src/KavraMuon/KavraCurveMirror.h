// Internal: flat copies of curves that share their points' x, for reading in
// the propagation loop. Eval gives bit for bit the value of TGraph::Eval of
// the mirrored curve at every x. The interval is found from log10 x on the
// propagator's logarithmic energy grid (step kGridStep in log10 E) and
// confirmed against the neighbouring points, in place of a binary search;
// one Locate serves every curve on the grid. log10 x need not be exact: a
// caller who has it at hand passes it, otherwise a cheap estimate from the
// bits of x is used (std::log10 would cost more than the whole read).
#ifndef KAVRACURVEMIRROR_H
#define KAVRACURVEMIRROR_H

#include "KavraUtils.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

class TGraph;

namespace kavramuon {

// Where an x lies among the points of a grid, and how a curve is read there.
struct KavraCurvePosition {
   enum Kind : unsigned char {
      kLine,     // on the straight line through points lo and lo + 1
      kPoint,    // the value of point lo (x is that point's x, or the curve has one point)
      kUndefined // x is NaN: the value is x itself
   };
   int lo = 0;
   Kind kind = kLine;
   double x = 0;
};

class KavraCurveMirror {
public:
   // Curves with the same points' x (bit for bit), strictly increasing, at
   // least one point. Throws std::invalid_argument for anything else;
   // nothing is kept then.
   explicit KavraCurveMirror(std::initializer_list<const TGraph *> curves);

   int GetNCurves() const { return fCurves; }
   int GetN() const { return fN; }

   // log10x is log10 of x as the caller has it at hand: it only picks the
   // first interval to look at, so any value gives the right position (a
   // wrong one only costs time).
   KavraCurvePosition Locate(double x, double log10x) const;
   KavraCurvePosition Locate(double x) const { return Locate(x, Log10Estimate(x)); }
   // The same position, looked for from that of a nearby x (any position
   // of this grid gives the right one; a far one only costs time): the
   // remembered interval of a caller whose x moves little between reads.
   KavraCurvePosition LocateNear(double x, const KavraCurvePosition &near) const;

   // log10 |x| to within 2.2e-4 for normal x (a fiftieth of a grid step),
   // from the exponent and a cubic in the mantissa m: log2 m on [1, 2) by
   // least squares, error 7.3e-4.
   static double Log10Estimate(double x)
   {
      std::uint64_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      const int exponent = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
      const std::uint64_t one = 0x3ff0000000000000; // 1.0: the mantissa of x scaled into [1, 2)
      const std::uint64_t scaledBits = (bits & 0x000fffffffffffff) | one;
      double m;
      std::memcpy(&m, &scaledBits, sizeof m);
      const double t = m - 1;
      const double log2m = 7.25274007e-04 + t * (1.41729945 + t * (-5.72920597e-01 + t * 1.55445855e-01));
      return (exponent + log2m) * kLog10Of2;
   }

   // Value of curve `curve` (its place in the constructor's list) at a
   // position from Locate.
   double Eval(int curve, const KavraCurvePosition &at) const;
   double Eval(int curve, double x) const { return Eval(curve, Locate(x)); }

private:
   static constexpr double kLog10Of2 = 0.30102999566398120;

   // The position of x (not NaN, fN > 1) from a first guess k of the first
   // point above it, 0 <= k <= fN.
   KavraCurvePosition LocateFrom(double x, int k) const;

   int fN = 0;
   int fCurves = 0;
   double fLog10First = 0; // log10 of the first point's x
   std::vector<double> fX;
   std::vector<double> fY; // fY[i * fCurves + c]: curve c at point i
};

inline KavraCurvePosition KavraCurveMirror::Locate(double x, double log10x) const
{
   if (fN == 1) return {0, KavraCurvePosition::kPoint, x};
   if (std::isnan(x)) return {0, KavraCurvePosition::kUndefined, x};
   // k: the first point with x above, from the grid, then from its neighbours.
   const double guess = (log10x - fLog10First) * (1 / kGridStep) + 1;
   return LocateFrom(x, guess > 0 ? (guess < fN ? static_cast<int>(guess) : fN) : 0);
}

inline KavraCurvePosition KavraCurveMirror::LocateNear(double x, const KavraCurvePosition &near) const
{
   if (fN == 1) return {0, KavraCurvePosition::kPoint, x};
   if (std::isnan(x)) return {0, KavraCurvePosition::kUndefined, x};
   const int k = near.lo + 1;
   return LocateFrom(x, k < 0 ? 0 : (k > fN ? fN : k));
}

inline KavraCurvePosition KavraCurveMirror::LocateFrom(double x, int k) const
{
   const double *X = fX.data();
   while (k < fN && !(X[k] > x)) ++k;
   while (k > 0 && X[k - 1] > x) --k;
   if (k > 0 && X[k - 1] == x) return {k - 1, KavraCurvePosition::kPoint, x};
   // Below the first and above the last point the end intervals extrapolate.
   const int lo = k == 0 ? 0 : (k == fN ? fN - 2 : k - 1);
   return {lo, KavraCurvePosition::kLine, x};
}

inline double KavraCurveMirror::Eval(int curve, const KavraCurvePosition &at) const
{
   const double *y = &fY[static_cast<std::size_t>(at.lo) * fCurves + curve];
   if (at.kind == KavraCurvePosition::kPoint) return y[0];
   if (at.kind == KavraCurvePosition::kUndefined) return at.x;
   // The curve's straight line, in its order of operations.
   const double y1 = y[0], y2 = y[fCurves];
   if (y1 == y2) return y1;
   const double x1 = fX[at.lo], x2 = fX[at.lo + 1];
   return y1 + (at.x - x1) * (y2 - y1) / (x2 - x1);
}

} // namespace kavramuon

#endif
