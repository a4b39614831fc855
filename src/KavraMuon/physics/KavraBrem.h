// Bremsstrahlung of a muon on an atom: the differential cross section in v
// (two screening parameterisations, and the Kelner-Kokoulin-Petrukhin form
// with the atomic electrons' own term) and its integrals.
#ifndef KAVRABREM_H
#define KAVRABREM_H

#include "KavraFunctionInterface.h"
#include "KavraUtils.h"

#include <map>
#include <string_view>

// The bremsstrahlung cross sections a calculator can be built on.
//  kDefault: parameterisation 2, the one of the propagator's tables: the
//     screened nucleus with its finite size, the atomic electrons counted
//     like the nucleus, Z(Z + 1).
//  kKelnerKokoulinPetrukhin: the same nuclear term (radiation logarithm
//     B(Z), nuclear size 1.54 A^0.27) for Z^2, and the bremsstrahlung on
//     the Z atomic electrons with their own screening and their narrower
//     kinematic range (Kelner, Kokoulin and Petrukhin, Phys. Atom. Nucl. 60
//     (1997) 576): the form of the Particle Data Group's muon tables (Groom,
//     Mokhov and Striganov, At. Data Nucl. Data Tables 78 (2001) 183).
enum class KavraBremModel { kDefault, kKelnerKokoulinPetrukhin };
// "default" or "kkp"; and back (throws std::invalid_argument for another name).
const char *KavraBremModelName(KavraBremModel model);
KavraBremModel KavraBremModelFromName(std::string_view name);

// Radiation constant B(Z) of the type-2 screening function.
double B(double Z);
// d sigma / dv in cm2 per atom; E total energy (GeV), type 1 or 2. Never
// negative nor NaN for arguments that are not NaN: 0 for v outside
// [0, 1 - m_mu / E] (the muon keeps its rest energy), where the screening
// function turns negative (only beyond the integrals' upper limit
// 1 - (3/4) sqrt(e) (m_mu / E) Z^(1/3)), for E <= 0 and for Z or A below 1.
// It grows like 1/v towards v = 0: +inf at v = 0 and where that overflows.
double BremXSecDiff(double E, double Z, double A, double v, int type);
// d sigma / dv in cm2 per atom of that model, with the same domain (kDefault is
// type 2 to the last bit). The atomic-electron term of
// kKelnerKokoulinPetrukhin is 0 above v = 1 / (1 + m_mu^2 / (2 m_e E)), the
// most a muon can hand to a free electron's bremsstrahlung.
double BremXSecDiff(double E, double Z, double A, double v, KavraBremModel model);

class KavraBremBCoeff : public ROOT::Math::IBaseFunctionOneDim {
public:
   KavraBremBCoeff(double E, double Z, double A, int type) : fType(type), fE(E), fZ(Z), fA(A) {}
   ~KavraBremBCoeff() override {}
   ROOT::Math::IBaseFunctionOneDim *Clone() const override { return new KavraBremBCoeff(fE, fZ, fA, fType); }
   unsigned int NDim() const { return 1; }

private:
   double DoEval(double v) const override;
   int fType;
   double fE, fZ, fA;
};

class KavraBremXSec : public ROOT::Math::IBaseFunctionOneDim {
public:
   KavraBremXSec(double E, double Z, double A, int type) : fType(type), fE(E), fZ(Z), fA(A) {}
   ~KavraBremXSec() override {}
   ROOT::Math::IBaseFunctionOneDim *Clone() const override { return new KavraBremXSec(fE, fZ, fA, fType); }
   unsigned int NDim() const { return 1; }

private:
   double DoEval(double v) const override;
   int fType;
   double fE, fZ, fA;
};

class KavraBrem {
public:
   KavraBrem() : fType(1) {}
   explicit KavraBrem(int type) : fType(type) {}
   // kDefault is KavraBrem(2).
   explicit KavraBrem(KavraBremModel model);
   ~KavraBrem() {}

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

private:
   int fType;
   bool fAtomicElectrons = false; // the electrons' own term (Kelner-Kokoulin-Petrukhin)
};

#endif
