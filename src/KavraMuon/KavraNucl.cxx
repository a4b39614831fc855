#include "KavraNucl.h"

#include "KavraRadiative.h"
#include "KavraUtils.h"

#include <cfloat>
#include <cmath>

using namespace kavramuon;

namespace {

// 15-point Gauss-Kronrod: these integrands are smooth in ln v, and the
// lowest rule reaches the tolerance with the fewest evaluations.
constexpr int kRule = 1;

constexpr double kVLo = 0; // no lower limit of v

constexpr double kM1Sq = 0.54; // GeV2, first effective mass scale squared
constexpr double kM2Sq = 1.8;  // GeV2, second effective mass scale squared
constexpr double kAlphaOver2Pi = 0.0011614097099993078;

// The photonuclear cross section on a nucleus of mass number A at muon
// energy E, with the v-independent factors worked out once. Eval(v) is the
// formula evaluated in its own order, so it agrees to the last bit with a
// fresh evaluation of all terms.
class NuclKernel {
public:
   NuclKernel(double E, double A) : fE(E)
   {
      fNull = !(A >= 1) || !(E > 0);
      if (fNull) return;
      fShadow = 0.00282 * std::pow(A, 1. / 3.);
      fNorm = kAlphaOver2Pi * A;
   }

   double Eval(double v) const
   {
      // v = 1 (t infinite) and E = 0 (photon energy 0) are outside the
      // formula; the cross section vanishes there.
      if (v < 0 || v >= 1 || fNull) return 0;
      const double t = kMuonMass2 * v * v / (1 - v);
      // Where t underflows (v below ~1e-153) the terms overflow against each
      // other; the cross section diverges towards v = 0.
      if (!(t >= DBL_MIN) || !(v * fE > 0)) return HUGE_VAL;
      const double kappa = 2 / (v * v) + (1 - 2 / v);
      const double a1 = kM1Sq / t;
      const double a2 = kM2Sq / t;
      const double mu = kMuonMass2 / t;
      const double r1 = kM1Sq / (t + kM1Sq);

      // Photoabsorption cross section of a nucleon (microbarn) at the photon energy v E.
      const double L = std::log(0.0213 * (v * fE));
      const double sigma = 1.647 * L * L + 114.3;

      // Nuclear shadowing.
      const double x = fShadow * sigma;
      const double G = (0.5 * x * x - 1 + std::exp(-x) * (x + 1)) * 3 / (x * x * x);
      const double g = 0.75 * G;

      const double P = fNorm * sigma * v;
      const double T1 = (kappa * std::log(1 + a1) - kappa * r1 - 2 * mu) * g;
      const double T2 = (kappa * std::log(1 + a2) - 2 * mu) * 0.25;
      const double T3 = (0.5 * mu) * (0.25 * a2 * std::log(1 / a2 + 1) + g * r1);
      return (T1 + T2 + T3) * P * 1e-30; // microbarn -> cm2
   }

private:
   double fE;
   bool fNull = false;
   double fShadow = 0, fNorm = 0;
};

class NuclSigmaIntegrand : public ROOT::Math::IGenFunction {
public:
   explicit NuclSigmaIntegrand(const NuclKernel &k) : fK(k) {}
   ROOT::Math::IGenFunction *Clone() const override { return new NuclSigmaIntegrand(fK); }

private:
   double DoEval(double v) const override { return fK.Eval(v); }
   NuclKernel fK;
};

class NuclLossIntegrand : public ROOT::Math::IGenFunction {
public:
   explicit NuclLossIntegrand(const NuclKernel &k) : fK(k) {}
   ROOT::Math::IGenFunction *Clone() const override { return new NuclLossIntegrand(fK); }

private:
   double DoEval(double v) const override { return v * fK.Eval(v); }
   NuclKernel fK;
};

} // namespace

double NuclXSecDiff(double E, double A, double v)
{
   // No energy transfer leaves the muon below its rest energy. (The
   // integrals stop earlier, at the limit the three processes share.)
   if (v > 1 - kMuonMass / E) return 0;
   const double value = NuclKernel(E, A).Eval(v);
   return value < 0 ? 0 : value;
}

double KavraNuclBCoeff::DoEval(double v) const { return v * NuclXSecDiff(fE, fA, v); }
double KavraNuclXSec::DoEval(double v) const { return NuclXSecDiff(fE, fA, v); }

// One element: Z enters only through the upper limit of v.

double KavraNucl::BCoeff(double E, double Z, double A) { return BCoeff(E, Z, A, kVLo, RadiativeVMax(E, Z)); }

double KavraNucl::BCoeff(double E, double Z, double A, double vmin, double vmax)
{
   const double lo = TMath::Max(vmin, kVLo);
   const double hi = TMath::Min(vmax, RadiativeVMax(E, Z));
   const double integral =
      RadiativeIntegral(NuclLossIntegrand(NuclKernel(E, A)), lo, hi, RadiativeVariable::kLog, kRule);
   return integral == 0 ? 0 : kNA / A * integral;
}

double KavraNucl::dE_dx(double E, double Z, double A) { return E * BCoeff(E, Z, A); }

double KavraNucl::dE_dx(double E, double Z, double A, double vmin, double vmax)
{
   return E * BCoeff(E, Z, A, vmin, vmax);
}

double KavraNucl::SigmaTot(double E, double Z, double A) { return SigmaTot(E, Z, A, kVLo, RadiativeVMax(E, Z)); }

double KavraNucl::SigmaTot(double E, double Z, double A, double vmin, double vmax)
{
   const double lo = TMath::Max(vmin, kVLo);
   const double hi = TMath::Min(vmax, RadiativeVMax(E, Z));
   return RadiativeIntegral(NuclSigmaIntegrand(NuclKernel(E, A)), lo, hi, RadiativeVariable::kLog, kRule);
}

double KavraNucl::Lambda(double E, double Z, double A) { return Lambda(E, Z, A, kVLo, RadiativeVMax(E, Z)); }

double KavraNucl::Lambda(double E, double Z, double A, double vmin, double vmax)
{
   const double sigma = SigmaTot(E, Z, A, vmin, vmax);
   return sigma == 0 ? HUGE_VAL : 1 / (kNA / A * sigma);
}

// Compositions.

double KavraNucl::BCoeff(double E, std::map<int, double> composition)
{
   return RadiativeSum(E, composition, kVLo,
                       [this, E](double Z, double A, double lo, double hi) { return BCoeff(E, Z, A, lo, hi); });
}

double KavraNucl::BCoeff(double E, std::map<int, double> composition, double vmin, double vmax)
{
   return RadiativeSum(E, composition, kVLo, vmin, vmax,
                       [this, E](double Z, double A, double lo, double hi) { return BCoeff(E, Z, A, lo, hi); });
}

double KavraNucl::dE_dx(double E, std::map<int, double> composition) { return E * BCoeff(E, composition); }

double KavraNucl::dE_dx(double E, std::map<int, double> composition, double vmin, double vmax)
{
   return E * BCoeff(E, composition, vmin, vmax);
}

double KavraNucl::SigmaTot(double E, std::map<int, double> composition)
{
   return RadiativeSum(E, composition, kVLo,
                       [this, E](double Z, double A, double lo, double hi) { return SigmaTot(E, Z, A, lo, hi); });
}

double KavraNucl::SigmaTot(double E, std::map<int, double> composition, double vmin, double vmax)
{
   return RadiativeSum(E, composition, kVLo, vmin, vmax,
                       [this, E](double Z, double A, double lo, double hi) { return SigmaTot(E, Z, A, lo, hi); });
}

double KavraNucl::Lambda(double E, std::map<int, double> composition)
{
   return RadiativeLambda(E, composition, kVLo,
                          [this, E](double Z, double A, double lo, double hi) { return SigmaTot(E, Z, A, lo, hi); });
}

double KavraNucl::Lambda(double E, std::map<int, double> composition, double vmin, double vmax)
{
   return RadiativeLambda(E, composition, kVLo, vmin, vmax,
                          [this, E](double Z, double A, double lo, double hi) { return SigmaTot(E, Z, A, lo, hi); });
}
