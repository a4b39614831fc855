// Two-dimensional histogram base: contents per (binx, biny) cell including
// the underflow and overflow rows and columns, and bilinear interpolation.
#ifndef KAVRA_STANDIN_TH2_H
#define KAVRA_STANDIN_TH2_H

#include "TAxis.h"

#include <string>
#include <vector>

class TDirectory;

class TH2 {
public:
   TH2(const char *name, const char *title, int nbinsx, double xlow, double xup, int nbinsy, double ylow, double yup);
   virtual ~TH2() {}

   const char *GetName() const { return fName.c_str(); }
   const char *GetTitle() const { return fTitle.c_str(); }
   int GetNbinsX() const { return fXaxis.GetNbins(); }
   int GetNbinsY() const { return fYaxis.GetNbins(); }
   const TAxis *GetXaxis() const { return &fXaxis; }
   const TAxis *GetYaxis() const { return &fYaxis; }

   // Out-of-range bins are ignored by SetBinContent and read as 0.
   void SetBinContent(int binx, int biny, double content);
   double GetBinContent(int binx, int biny) const;

   // Bilinear interpolation between the contents at the centres of the four
   // bins around (x, y); in the outer half of an edge bin that bin's content
   // stands in for the missing neighbour, so the value is constant there.
   double Interpolate(double x, double y) const;

   // Histograms are never attached to a directory here: SetDirectory does
   // nothing, and is there for code that detaches them explicitly, as it
   // must with a real ROOT.
   void SetDirectory(TDirectory *) {}
   static void AddDirectory(bool = true) {}

private:
   int Cell(int binx, int biny) const { return biny * (fXaxis.GetNbins() + 2) + binx; }

   std::string fName;
   std::string fTitle;
   TAxis fXaxis;
   TAxis fYaxis;
   std::vector<double> fContent;
};

#endif
