// Direct electron-pair production by a muon in the field of a nucleus: the
// cross section doubly differential in v and the pair asymmetry rho, and its
// integrals. They cover muon energies up to 1e150 GeV; above, every cross
// section is 0 (and a free path infinite).
#ifndef KAVRAPAIR_H
#define KAVRAPAIR_H

#include "KavraFunctionInterface.h"
#include "KavraUtils.h"

#include <map>

// d2 sigma / (dv drho) in cm2 per atom; 0 outside the kinematic region.
double PairXSecDiff(double E, double Z, double v, double rho);

// 2 v I(v), I(v) the integral over rho from 0 to rho_max.
class KavraPairBCoeff : public ROOT::Math::IBaseFunctionOneDim {
public:
   KavraPairBCoeff(double E, double Z) : fE(E), fZ(Z) {}
   ~KavraPairBCoeff() override {}
   ROOT::Math::IBaseFunctionOneDim *Clone() const override { return new KavraPairBCoeff(fE, fZ); }
   unsigned int NDim() const { return 1; }

private:
   double DoEval(double v) const override;
   double fE, fZ;
};

// d sigma / dv = 2 I(v).
class KavraPairXSec : public ROOT::Math::IBaseFunctionOneDim {
public:
   KavraPairXSec(double E, double Z) : fE(E), fZ(Z) {}
   ~KavraPairXSec() override {}
   ROOT::Math::IBaseFunctionOneDim *Clone() const override { return new KavraPairXSec(fE, fZ); }
   unsigned int NDim() const { return 1; }

private:
   double DoEval(double v) const override;
   double fE, fZ;
};

// PairXSecDiff at fixed v as a function of rho.
class KavraPairXSecV : public ROOT::Math::IBaseFunctionOneDim {
public:
   KavraPairXSecV(double E, double Z, double v) : fE(E), fZ(Z), fV(v) {}
   ~KavraPairXSecV() override {}
   ROOT::Math::IBaseFunctionOneDim *Clone() const override { return new KavraPairXSecV(fE, fZ, fV); }
   unsigned int NDim() const { return 1; }

private:
   double DoEval(double rho) const override;
   double fE, fZ, fV;
};

// PairXSecDiff over (v, rho) = (x[0], x[1]).
class KavraPairXSec2Dim : public ROOT::Math::IBaseFunctionMultiDimTempl<double> {
public:
   KavraPairXSec2Dim(double E, double Z) : fE(E), fZ(Z) {}
   ~KavraPairXSec2Dim() override {}
   ROOT::Math::IBaseFunctionMultiDimTempl<double> *Clone() const override { return new KavraPairXSec2Dim(fE, fZ); }
   unsigned int NDim() const override { return 2; }

private:
   double DoEval(const double *x) const override;
   double fE, fZ;
};

class KavraPair {
public:
   KavraPair() {}
   ~KavraPair() {}

   // The named operations of every process's calculator (E total energy in
   // GeV; vmin, vmax narrow the fraction v of E handed over); SigmaTot of an
   // element takes no A.
   double BCoeff(double E, double Z, double A);
   double BCoeff(double E, double Z, double A, double vmin, double vmax);
   double dE_dx(double E, double Z, double A);
   double dE_dx(double E, double Z, double A, double vmin, double vmax);
   double Lambda(double E, double Z, double A);
   double Lambda(double E, double Z, double A, double vmin, double vmax);
   double SigmaTot(double E, double Z);
   double SigmaTot(double E, double Z, double vmin, double vmax);
   double BCoeff(double E, KavraComposition composition);
   double BCoeff(double E, KavraComposition composition, double vmin, double vmax);
   double dE_dx(double E, KavraComposition composition);
   double dE_dx(double E, KavraComposition composition, double vmin, double vmax);
   double SigmaTot(double E, KavraComposition composition);
   double SigmaTot(double E, KavraComposition composition, double vmin, double vmax);
   double Lambda(double E, KavraComposition composition);
   double Lambda(double E, KavraComposition composition, double vmin, double vmax);
};

#endif
