// Tabulated curve y(x) with linear evaluation.
// Eval(x): the y of the first-set point whose x equals x; otherwise the linear
// interpolation between the nearest point below and the nearest point above x,
// whatever the order in which the points were set; outside all points, the
// linear extrapolation from the two nearest points of distinct x.
#ifndef KAVRA_STANDIN_TGRAPH_H
#define KAVRA_STANDIN_TGRAPH_H

#include <vector>

class TSpline;

class TGraph {
public:
   TGraph() {}
   TGraph(int n, const double *x, const double *y);
   virtual ~TGraph() {}

   void SetPoint(int i, double x, double y);
   double Eval(double x, TSpline *spline = nullptr, const char *option = "") const;

   int GetN() const { return static_cast<int>(fX.size()); }
   const double *GetX() const { return fX.data(); }
   const double *GetY() const { return fY.data(); }
   int GetPoint(int i, double &x, double &y) const;

private:
   std::vector<double> fX;
   std::vector<double> fY;
   bool fIncreasing = true; // x strictly increasing in the order set: binary search applies
};

#endif
