#include "KavraCurveMirror.h"

#include "TGraph.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace kavramuon {

KavraCurveMirror::KavraCurveMirror(std::initializer_list<const TGraph *> curves)
{
   if (curves.size() == 0) throw std::invalid_argument("KavraCurveMirror: no curve to mirror");
   const TGraph *first = *curves.begin();
   if (!first) throw std::invalid_argument("KavraCurveMirror: null curve");
   const int n = first->GetN();
   if (n < 1 || n > 65535) throw std::invalid_argument("KavraCurveMirror: a curve needs 1 to 65535 points");
   std::vector<const double *> y;
   for (const TGraph *curve : curves) {
      if (!curve) throw std::invalid_argument("KavraCurveMirror: null curve");
      if (curve->GetN() != n || std::memcmp(curve->GetX(), first->GetX(), sizeof(double) * n) != 0)
         throw std::invalid_argument("KavraCurveMirror: curves on different points");
      y.push_back(curve->GetY());
   }
   Assign(first->GetX(), n, y);
}

KavraCurveMirror::KavraCurveMirror(const double *x, int n, const std::vector<const double *> &curves)
{
   if (curves.empty()) throw std::invalid_argument("KavraCurveMirror: no curve to mirror");
   for (const double *curve : curves)
      if (!curve) throw std::invalid_argument("KavraCurveMirror: null curve");
   Assign(x, n, curves);
}

void KavraCurveMirror::Assign(const double *x, int n, const std::vector<const double *> &curves)
{
   if (n < 1 || n > 65535) throw std::invalid_argument("KavraCurveMirror: a curve needs 1 to 65535 points");
   for (int i = 1; i < n; ++i) {
      if (!(x[i - 1] < x[i]))
         throw std::invalid_argument("KavraCurveMirror: the points' x are not strictly increasing at point " +
                                     std::to_string(i));
   }
   const int m = static_cast<int>(curves.size());
   std::vector<double> y(static_cast<std::size_t>(n) * m);
   for (int c = 0; c < m; ++c)
      for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i) * m + c] = curves[c][i];
   // Cells from the power of 2 at or below the first point to the cell of
   // the last, where the points are positive and finite.
   std::vector<std::uint16_t> above;
   double from = std::numeric_limits<double>::infinity();
   std::uint64_t firstCell = 0;
   if (x[0] > 0 && std::isfinite(x[n - 1])) {
      int exponent;
      std::frexp(x[0], &exponent); // x[0] = f 2^exponent, f in [1/2, 1)
      from = std::ldexp(1., exponent - 1);
      firstCell = Cell(from);
      const std::uint64_t cells = Cell(x[n - 1]) - firstCell + 1;
      above.resize(cells);
      for (std::uint64_t k = 0; k < cells; ++k) {
         const double edge = Cells::Edge(firstCell + k);
         above[k] = static_cast<std::uint16_t>(std::upper_bound(x, x + n, edge) - x);
      }
   }

   fN = n;
   fCurves = m;
   fCellsFrom = from;
   fFirstCell = firstCell;
   fAbove = std::move(above);
   fX.assign(x, x + n);
   fX.push_back(std::numeric_limits<double>::quiet_NaN());
   fY = std::move(y);
}

} // namespace kavramuon
