// Photonuclear interaction of a muon: the differential cross section in v
// and its integrals.
#ifndef KAVRANUCL_H
#define KAVRANUCL_H

#include "KavraFunctionInterface.h"
#include "KavraUtils.h"

#include <map>

// d sigma / dv in cm2 per atom; E total energy (GeV), A mass number. Never
// negative nor NaN for a finite E and v that is not NaN: 0 for v outside
// [0, 1 - m_mu / E] (the muon keeps its rest energy), for E <= 0 and for A
// below 1. It diverges towards v = 0: +inf at v = 0 and below v ~ 1e-153.
double NuclXSecDiff(double E, double A, double v);

class KavraNuclBCoeff : public ROOT::Math::IBaseFunctionOneDim {
public:
   KavraNuclBCoeff(double E, double A) : fE(E), fA(A) {}
   ~KavraNuclBCoeff() override {}
   ROOT::Math::IBaseFunctionOneDim *Clone() const override { return new KavraNuclBCoeff(fE, fA); }
   unsigned int NDim() const { return 1; }

private:
   double DoEval(double v) const override;
   double fE, fA;
};

class KavraNuclXSec : public ROOT::Math::IBaseFunctionOneDim {
public:
   KavraNuclXSec(double E, double A) : fE(E), fA(A) {}
   ~KavraNuclXSec() override {}
   ROOT::Math::IBaseFunctionOneDim *Clone() const override { return new KavraNuclXSec(fE, fA); }
   unsigned int NDim() const { return 1; }

private:
   double DoEval(double v) const override;
   double fE, fA;
};

class KavraNucl {
public:
   KavraNucl() {}
   ~KavraNucl() {}

   // The named operations of every process's calculator (E total energy in
   // GeV; vmin, vmax narrow the fraction v of E handed over).
   double BCoeff(double E, double Z, double A);
   double BCoeff(double E, double Z, double A, double vmin, double vmax);
   double dE_dx(double E, double Z, double A);
   double dE_dx(double E, double Z, double A, double vmin, double vmax);
   double Lambda(double E, double Z, double A);
   double Lambda(double E, double Z, double A, double vmin, double vmax);
   double SigmaTot(double E, double Z, double A);
   double SigmaTot(double E, double Z, double A, double vmin, double vmax);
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
