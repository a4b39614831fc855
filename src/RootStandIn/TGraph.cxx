#include "TGraph.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Straight line through (x1, y1) and (x2, y2), x1 < x2, evaluated at x. Both
// search paths end here with the same pair, so they agree to the last bit.
inline double Line(double x1, double y1, double x2, double y2, double x)
{
   // Between equal values the line is flat, also where both are infinite.
   if (y1 == y2) return y1;
   return y1 + (x - x1) * (y2 - y1) / (x2 - x1);
}

} // namespace

TGraph::TGraph(int n, const double *x, const double *y)
{
   for (int i = 0; i < n; ++i) SetPoint(i, x[i], y[i]);
}

void TGraph::SetPoint(int i, double x, double y)
{
   if (i < 0) return;
   const std::size_t idx = static_cast<std::size_t>(i);
   const std::size_t n = fX.size();
   if (idx == n) {
      // Appending keeps the order flag up to date in constant time.
      fIncreasing = fIncreasing && (n == 0 || fX[n - 1] < x);
      fX.push_back(x);
      fY.push_back(y);
      return;
   }
   if (idx > n) {
      fX.resize(idx + 1, 0.);
      fY.resize(idx + 1, 0.);
   }
   fX[idx] = x;
   fY[idx] = y;
   // Overwriting or jumping ahead may make or break the order anywhere.
   fIncreasing = true;
   for (std::size_t k = 1; k < fX.size(); ++k) {
      if (!(fX[k - 1] < fX[k])) {
         fIncreasing = false;
         break;
      }
   }
}

int TGraph::GetPoint(int i, double &x, double &y) const
{
   if (i < 0 || i >= GetN()) return -1;
   x = fX[i];
   y = fY[i];
   return i;
}

double TGraph::Eval(double x, TSpline *, const char *) const
{
   const std::size_t n = fX.size();
   if (n == 0) return 0;
   if (n == 1) return fY[0];
   if (std::isnan(x)) return x;
   if (!fIncreasing) return EvalUnordered(x);

   // Strictly increasing x: the first point above x bounds the interval.
   const std::size_t k = static_cast<std::size_t>(std::upper_bound(fX.begin(), fX.end(), x) - fX.begin());
   if (k > 0 && fX[k - 1] == x) return fY[k - 1];
   if (k == 0) return Line(fX[0], fY[0], fX[1], fY[1], x);
   if (k == n) return Line(fX[n - 2], fY[n - 2], fX[n - 1], fY[n - 1], x);
   return Line(fX[k - 1], fY[k - 1], fX[k], fY[k], x);
}

double TGraph::EvalUnordered(double x) const
{
   const std::size_t n = fX.size();
   const std::size_t kNone = n;
   std::size_t below = kNone, above = kNone; // nearest point below and above x
   std::size_t low1 = kNone, low2 = kNone;   // smallest and second-smallest distinct x
   std::size_t high1 = kNone, high2 = kNone; // largest and second-largest distinct x
   for (std::size_t i = 0; i < n; ++i) {
      const double xi = fX[i];
      if (xi == x) return fY[i]; // first set among equal x
      // Strict comparisons keep the first-set point among equal x.
      if (xi < x && (below == kNone || xi > fX[below])) below = i;
      if (xi > x && (above == kNone || xi < fX[above])) above = i;
      if (low1 == kNone || xi < fX[low1]) {
         low2 = low1;
         low1 = i;
      } else if (xi > fX[low1] && (low2 == kNone || xi < fX[low2])) {
         low2 = i;
      }
      if (high1 == kNone || xi > fX[high1]) {
         high2 = high1;
         high1 = i;
      } else if (xi < fX[high1] && (high2 == kNone || xi > fX[high2])) {
         high2 = i;
      }
   }
   if (below != kNone && above != kNone) return Line(fX[below], fY[below], fX[above], fY[above], x);
   if (low2 == kNone) return fY[low1]; // all points share one x
   if (above != kNone) return Line(fX[low1], fY[low1], fX[low2], fY[low2], x);
   return Line(fX[high2], fY[high2], fX[high1], fY[high1], x);
}
