// Internal: flat copies of curves that share their points' x, for reading in
// the propagation loop. Eval gives bit for bit the value of TGraph::Eval of
// the mirrored curve at every x, and one Locate serves every curve.
//
// Locate replaces the binary search by an index computed from the logarithm
// of x, read off its bits: the binary exponent and the top four bits of the
// mantissa number a cell of 1/16 of a factor 2 (at most 4.4 %), and a table
// built with the mirror gives the first point above the cell's lower edge.
// On a grid whose points lie further apart than a cell (the propagator's
// grids: a factor 10^0.1, 26 %), a cell holds at most one point, so that a
// single comparison with that neighbour gives the interval. The cell never
// places x beyond its interval, and the points above are checked once more
// in any case, so that any increasing grid is read right (only slower).
#ifndef KAVRACURVEMIRROR_H
#define KAVRACURVEMIRROR_H

#include "KavraLogCells.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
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
   // least one and at most 65535 points. Throws std::invalid_argument for
   // anything else; nothing is kept then.
   explicit KavraCurveMirror(std::initializer_list<const TGraph *> curves);
   // The same from the points' x (n of them) and the n values of each curve.
   KavraCurveMirror(const double *x, int n, const std::vector<const double *> &curves);

   int GetNCurves() const { return fCurves; }
   int GetN() const { return fN; }
   // The points' x, and curve `curve`'s value at point i.
   const double *GetX() const { return fX.data(); }
   double GetY(int curve, int i) const { return fY[static_cast<std::size_t>(i) * fCurves + curve]; }

   KavraCurvePosition Locate(double x) const;
   // The same, looking first at the interval after the point of `near` (a
   // position from this mirror): where successive reads mostly fall in one
   // interval, as along a muon's steps, that test is a well-predicted branch
   // in place of a chain of dependent loads.
   KavraCurvePosition Locate(double x, const KavraCurvePosition &near) const
   {
      const int lo = near.lo;
      if (fX[lo] < x && x < fX[lo + 1]) return {lo, KavraCurvePosition::kLine, x}; // fX[fN] is NaN
      return Locate(x);
   }

   // Value of curve `curve` (its place in the constructor's list) at a
   // position from Locate.
   double Eval(int curve, const KavraCurvePosition &at) const;
   double Eval(int curve, double x) const { return Eval(curve, Locate(x)); }

private:
   void Assign(const double *x, int n, const std::vector<const double *> &curves);

   using Cells = KavraLogCells<4>; // 16 cells per factor 2
   static std::uint64_t Cell(double x) { return Cells::Of(x); }

   int fN = 0;
   int fCurves = 0;
   double fCellsFrom = std::numeric_limits<double>::infinity(); // lower edge of the first cell (+inf: no cells)
   std::uint64_t fFirstCell = 0;                                // Cell(fCellsFrom)
   std::vector<std::uint16_t> fAbove;                           // per cell: the first point above its lower edge
   std::vector<double> fX; // the points' x, and NaN after the last (no x is at or above it)
   std::vector<double> fY; // fY[i * fCurves + c]: curve c at point i
};

inline KavraCurvePosition KavraCurveMirror::Locate(double x) const
{
   if (fN == 1) return {0, KavraCurvePosition::kPoint, x};
   if (std::isnan(x)) return {0, KavraCurvePosition::kUndefined, x};
   const double *X = fX.data();
   // k: the first point above x, from the cell, never beyond it.
   int k = 0;
   if (x >= fCellsFrom) {
      const std::uint64_t cell = Cell(x) - fFirstCell;
      if (cell < fAbove.size()) {
         const int above = fAbove[cell];
         k = above + (X[above] <= x);
      } else {
         k = fN;
      }
   }
   while (k < fN && !(X[k] > x)) ++k; // cells holding several points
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
