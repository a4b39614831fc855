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
   int bin = axis.FindFixBin(t);
   if (bin < 1) bin = 1;
   if (bin > n) bin = n;
   const double centre = axis.GetBinCenter(bin);
   if (t < centre) {
      if (bin == 1) return {1, 1, 0.};
      const double c0 = axis.GetBinCenter(bin - 1);
      return {bin - 1, bin, (t - c0) / (centre - c0)};
   }
   if (bin == n) return {bin, bin, 0.};
   const double c1 = axis.GetBinCenter(bin + 1);
   return {bin, bin + 1, (t - centre) / (c1 - centre)};
}

} // namespace

TH2::TH2(const char *name, const char *title, int nbinsx, double xlow, double xup, int nbinsy, double ylow,
         double yup)
   : fName(name ? name : ""),
     fTitle(title ? title : ""),
     fXaxis(nbinsx < 1 ? 1 : nbinsx, xlow, xup),
     fYaxis(nbinsy < 1 ? 1 : nbinsy, ylow, yup),
     fContent(static_cast<std::size_t>(fXaxis.GetNbins() + 2) * static_cast<std::size_t>(fYaxis.GetNbins() + 2),
              0.)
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
