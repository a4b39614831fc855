// Internal: flat copies of histograms on the same axes, for reading in the
// propagation loop. Interpolate gives bit for bit the value of
// TH2::Interpolate of the mirrored histogram at every (x, y): the same
// neighbouring bin centres, weights and order of operations.
#ifndef KAVRASAMPLINGMIRROR_H
#define KAVRASAMPLINGMIRROR_H

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <vector>

class TH2;

namespace kavramuon {

class KavraSamplingMirror {
public:
   // Histograms with equal axes (bin numbers and limits). Throws
   // std::invalid_argument for anything else; nothing is kept then.
   explicit KavraSamplingMirror(std::initializer_list<const TH2 *> tables);
   // Binning as a histogram's: the axes' bin numbers and limits; the cells of
   // `tables` tables, cells[(table * nx + binx) * ny + biny] with 0-based bins.
   struct Binning {
      int nx;
      double xmin, xmax;
      int ny;
      double ymin, ymax;
   };
   KavraSamplingMirror(const Binning &binning, int tables, std::vector<double> cells);

   int GetNTables() const { return fTables; }
   const Binning &GetBinning() const { return fBinning; }
   // Table `table` at the 0-based bins (binx, biny).
   double GetCell(int table, int binx, int biny) const
   {
      return fCells[(static_cast<std::size_t>(table) * fXAxis.n + binx) * fYAxis.n + biny];
   }

   // Value of table `table` (its place in the constructor's list) at (x, y).
   double Interpolate(int table, double x, double y) const;

private:
   // Neighbouring bin centres around t on one axis (0-based bins) and the
   // weight of the upper one; in the outer half of an edge bin and beyond
   // the axis both are that edge bin.
   struct Bracket {
      int lo;
      int hi;
      double w;
   };
   struct Axis {
      int n = 1;
      double min = 0;
      double scale = 1; // bins per unit, n / (max - min)
      Bracket Find(double t) const
      {
         const double u = (t - min) * scale - 0.5;
         if (!(u > 0.)) return {0, 0, 0.};
         if (!(u < n - 1)) return {n - 1, n - 1, 0.};
         const int lo = static_cast<int>(u);
         return {lo, lo + 1, u - lo};
      }
   };

   void Assign(const Binning &binning, int tables, std::vector<double> cells);

   Binning fBinning{1, 0, 1, 1, 0, 1};
   Axis fXAxis;
   Axis fYAxis;
   int fTables = 0;
   std::vector<double> fCells; // fCells[(table * nx + binx) * ny + biny], 0-based bins, no under/overflow
};

inline double KavraSamplingMirror::Interpolate(int table, double x, double y) const
{
   if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
   const Bracket bx = fXAxis.Find(x);
   const Bracket by = fYAxis.Find(y);
   const double *column = &fCells[static_cast<std::size_t>(table) * fXAxis.n * fYAxis.n];
   const double *lo = column + static_cast<std::size_t>(bx.lo) * fYAxis.n;
   const double *hi = column + static_cast<std::size_t>(bx.hi) * fYAxis.n;
   const double c00 = lo[by.lo], c01 = lo[by.hi], c10 = hi[by.lo], c11 = hi[by.hi];
   return (1 - bx.w) * (1 - by.w) * c00 + bx.w * (1 - by.w) * c10 + (1 - bx.w) * by.w * c01 + bx.w * by.w * c11;
}

} // namespace kavramuon

#endif
