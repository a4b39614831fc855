// The value of a curve through points (x[i], y[i]), i < n, at x, as a ROOT
// TGraph's Eval reads it without a spline: the y of the first-set point at x
// itself; otherwise the straight line through the nearest points below and
// above x, whatever the order in which the points were set; outside all
// points the line through the two nearest of distinct x (no points: 0; one
// point, or a single x: its y; x NaN: NaN).
//
// One home for that arithmetic, header-only and free of the library and of
// the ROOT stand-in: the stand-in's TGraph evaluates by it, and the table
// builder reads curves by it on its worker threads, where no ROOT object is
// made (a real ROOT's object constructors read its global state); against a
// real ROOT it is that TGraph's own reading, to the bit.
#ifndef KAVRAGRAPHEVAL_H
#define KAVRAGRAPHEVAL_H

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kavramuon {

// Straight line through (x1, y1) and (x2, y2), x1 < x2, at x. Between equal
// values it is flat, also where both are infinite. Both searches below end
// here with the same pair, so they agree to the last bit.
inline double KavraGraphLine(double x1, double y1, double x2, double y2, double x)
{
   if (y1 == y2) return y1;
   return y1 + (x - x1) * (y2 - y1) / (x2 - x1);
}

// The curve at x, for points in any order: one pass for the nearest points
// below and above x and for the two smallest and two largest distinct x.
inline double KavraGraphEvalUnordered(const double *px, const double *py, std::size_t n, double x)
{
   const std::size_t kNone = n;
   std::size_t below = kNone, above = kNone; // nearest point below and above x
   std::size_t low1 = kNone, low2 = kNone;   // smallest and second-smallest distinct x
   std::size_t high1 = kNone, high2 = kNone; // largest and second-largest distinct x
   for (std::size_t i = 0; i < n; ++i) {
      const double xi = px[i];
      if (xi == x) return py[i]; // first set among equal x
      // Strict comparisons keep the first-set point among equal x.
      if (xi < x && (below == kNone || xi > px[below])) below = i;
      if (xi > x && (above == kNone || xi < px[above])) above = i;
      if (low1 == kNone || xi < px[low1]) {
         low2 = low1;
         low1 = i;
      } else if (xi > px[low1] && (low2 == kNone || xi < px[low2])) {
         low2 = i;
      }
      if (high1 == kNone || xi > px[high1]) {
         high2 = high1;
         high1 = i;
      } else if (xi < px[high1] && (high2 == kNone || xi > px[high2])) {
         high2 = i;
      }
   }
   if (below != kNone && above != kNone) return KavraGraphLine(px[below], py[below], px[above], py[above], x);
   if (low2 == kNone) return py[low1]; // all points share one x
   if (above != kNone) return KavraGraphLine(px[low1], py[low1], px[low2], py[low2], x);
   return KavraGraphLine(px[high2], py[high2], px[high1], py[high1], x);
}

// The curve at x. `increasing`: the x are strictly increasing in the order
// set, so that a binary search finds the interval (the same value as the
// pass over points in any order).
inline double KavraGraphEval(const double *px, const double *py, std::size_t n, double x, bool increasing)
{
   if (n == 0) return 0;
   if (n == 1) return py[0];
   if (std::isnan(x)) return x;
   if (!increasing) return KavraGraphEvalUnordered(px, py, n, x);
   // The first point above x bounds the interval.
   const std::size_t k = static_cast<std::size_t>(std::upper_bound(px, px + n, x) - px);
   if (k > 0 && px[k - 1] == x) return py[k - 1];
   if (k == 0) return KavraGraphLine(px[0], py[0], px[1], py[1], x);
   if (k == n) return KavraGraphLine(px[n - 2], py[n - 2], px[n - 1], py[n - 1], x);
   return KavraGraphLine(px[k - 1], py[k - 1], px[k], py[k], x);
}

} // namespace kavramuon

#endif
