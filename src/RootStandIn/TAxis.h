// Regular binning of one histogram axis: bins 1..n, underflow 0, overflow n + 1.
#ifndef KAVRA_STANDIN_TAXIS_H
#define KAVRA_STANDIN_TAXIS_H

class TAxis {
public:
   TAxis() {}
   TAxis(int nbins, double xlow, double xup) : fNbins(nbins), fXmin(xlow), fXmax(xup) {}

   int GetNbins() const { return fNbins; }
   double GetXmin() const { return fXmin; }
   double GetXmax() const { return fXmax; }
   double GetBinWidth(int bin) const;
   double GetBinLowEdge(int bin) const;
   double GetBinUpEdge(int bin) const;
   double GetBinCenter(int bin) const;
   // Bin holding x: 0 below the axis, n + 1 at or above its upper edge.
   int FindFixBin(double x) const;
   int FindBin(double x) const { return FindFixBin(x); }

private:
   int fNbins = 1;
   double fXmin = 0;
   double fXmax = 1;
};

#endif
