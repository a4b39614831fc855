#include "TGraph.h"

#include "KavraGraphEval.h"

#include <cstddef>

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
   return kavramuon::KavraGraphEval(fX.data(), fY.data(), fX.size(), x, fIncreasing);
}
