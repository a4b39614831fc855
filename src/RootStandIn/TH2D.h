// Two-dimensional histogram with double contents.
#ifndef KAVRA_STANDIN_TH2D_H
#define KAVRA_STANDIN_TH2D_H

#include "TH2.h"

class TH2D : public TH2 {
public:
   TH2D(const char *name, const char *title, int nbinsx, double xlow, double xup, int nbinsy, double ylow, double yup)
      : TH2(name, title, nbinsx, xlow, xup, nbinsy, ylow, yup)
   {
   }
};

#endif
