#include "TH2.h"

#include <cmath>
#include <limits>

namespace {

// Neighbouring bin centres around t on one axis, and the weight of the upper
// one. In the outer half of an edge bin (and beyond the axis, which counts as
// that half) both neighbours are the edge bin itself, so the value is
// constant there.
struct Bracket {
   int lo;
   int hi;
   double w;
};

inline Bracket FindBracket(const TAxis &axis, double t)
{
   const int n = axis.GetNbins();
   // Position in units of bins from the lower edge; bin k has its centre at k - 1/2.
   const double u = (t - axis.GetXmin()) * (n / (axis.GetXmax() - axis.GetXmin())) - 0.5;
   if (!(u > 0.)) return {1, 1, 0.};
   if (!(u < n - 1)) return {n, n, 0.};
   const int lo = static_cast<int>(u); // centres of bins lo + 1 and lo + 2 bracket t
   return {lo + 1, lo + 2, u - lo};
}

} // namespace

TH2::TH2(const char *name, const char *title, int nbinsx, double xlow, double xup, int nbinsy, double ylow, double yup)
   : fName(name ? name : ""), fTitle(title ? title : ""), fXaxis(nbinsx < 1 ? 1 : nbinsx, xlow, xup),
     fYaxis(nbinsy < 1 ? 1 : nbinsy, ylow, yup),
     fContent(static_cast<std::size_t>(fXaxis.GetNbins() + 2) * static_cast<std::size_t>(fYaxis.GetNbins() + 2), 0.)
{
}

void TH2::SetBinContent(int binx, int biny, double content)
{
   if (binx < 0 || binx > fXaxis.GetNbins() + 1 || biny < 0 || biny > fYaxis.GetNbins() + 1) return;
   fContent[Cell(binx, biny)] = content;
}

double TH2::GetBinContent(int binx, int biny) const
{
   if (binx < 0 || binx > fXaxis.GetNbins() + 1 || biny < 0 || biny > fYaxis.GetNbins() + 1) return 0;
   return fContent[Cell(binx, biny)];
}

double TH2::Interpolate(double x, double y) const
{
   if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
   const Bracket bx = FindBracket(fXaxis, x);
   const Bracket by = FindBracket(fYaxis, y);
   const double c00 = fContent[Cell(bx.lo, by.lo)];
   const double c10 = fContent[Cell(bx.hi, by.lo)];
   const double c01 = fContent[Cell(bx.lo, by.hi)];
   const double c11 = fContent[Cell(bx.hi, by.hi)];
   return (1 - bx.w) * (1 - by.w) * c00 + bx.w * (1 - by.w) * c10 + (1 - bx.w) * by.w * c01 + bx.w * by.w * c11;
}
