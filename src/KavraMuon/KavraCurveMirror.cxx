#include "KavraCurveMirror.h"

#include "TGraph.h"

#include <cstring>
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
   if (n < 1) throw std::invalid_argument("KavraCurveMirror: a curve without points");
   const double *x = first->GetX();
   for (int i = 1; i < n; ++i) {
      if (!(x[i - 1] < x[i]))
         throw std::invalid_argument("KavraCurveMirror: the points' x are not strictly increasing at point " +
                                     std::to_string(i));
   }
   const int m = static_cast<int>(curves.size());
   std::vector<double> y(static_cast<std::size_t>(n) * m);
   int c = 0;
   for (const TGraph *curve : curves) {
      if (!curve) throw std::invalid_argument("KavraCurveMirror: null curve");
      if (curve->GetN() != n || std::memcmp(curve->GetX(), x, sizeof(double) * n) != 0)
         throw std::invalid_argument("KavraCurveMirror: curves on different points");
      for (int i = 0; i < n; ++i) {
         y[static_cast<std::size_t>(i) * m + c] = curve->GetY()[i];
      }
      ++c;
   }
   fN = n;
   fCurves = m;
   fLog10First = std::log10(x[0]);
   fX.assign(x, x + n);
   fY = std::move(y);
}

} // namespace kavramuon
