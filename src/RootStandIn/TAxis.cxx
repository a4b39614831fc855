#include "TAxis.h"

double TAxis::GetBinWidth(int) const { return (fXmax - fXmin) / fNbins; }

double TAxis::GetBinLowEdge(int bin) const { return fXmin + (bin - 1) * GetBinWidth(bin); }

double TAxis::GetBinUpEdge(int bin) const { return fXmin + bin * GetBinWidth(bin); }

double TAxis::GetBinCenter(int bin) const { return fXmin + (bin - 0.5) * GetBinWidth(bin); }

int TAxis::FindFixBin(double x) const
{
   if (!(x >= fXmin)) return 0; // below the axis, or NaN
   if (x >= fXmax) return fNbins + 1;
   const int bin = 1 + static_cast<int>(fNbins * ((x - fXmin) / (fXmax - fXmin)));
   // Rounding can push a value just below the upper edge into the overflow bin.
   return bin > fNbins ? fNbins : bin;
}
