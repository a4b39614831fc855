#include "KavraPair.h"

#include "KavraPairKernel.h"
#include "KavraRadiative.h"
#include "KavraUtils.h"
#include "TMath.h"

#include <cmath>

using kavramuon::pairkernel::KavraPairAtV;
using kavramuon::pairkernel::KavraPairKernel;

namespace {

// A callable seen through the integrator's function interface.
template <class F>
class KavraCallable : public ROOT::Math::IBaseFunctionOneDim {
public:
   explicit KavraCallable(F &f) : fF(&f) {}
   ROOT::Math::IBaseFunctionOneDim *Clone() const override { return new KavraCallable(*fF); }

private:
   double DoEval(double x) const override { return (*fF)(x); }
   F *fF;
};

// Integral of f over [points[0], points[n]], each piece between break
// points on its own, with the radiative calculators' converged integral (in
// the variable f is written in; it also counts the evaluations).
template <class F>
double PiecewiseIntegral(F &f, const double *points, int n, int rule)
{
   const KavraCallable<F> callable(f);
   double sum = 0;
   for (int i = 0; i < n; ++i)
      sum +=
         kavramuon::RadiativeIntegral(callable, points[i], points[i + 1], kavramuon::RadiativeVariable::kLinear, rule);
   return sum;
}

// Scale of the tail variables (see RhoIntegral).
constexpr double kTailScale = 8;

// Above this v the outer integral runs in ln(1 - v) (see VIntegral).
constexpr double kVSplit = 0.5;

// Gauss-Kronrod rule of every pair integral: 15 points. In the variables
// below the integrands are smooth enough that it mostly converges at once.
constexpr int kRule = 1;

// y = 1 / (1 - u/c): folds an exponential tail exp(u) P(u), u in (-inf, 0],
// into a short, flat stretch near y = 0; du = c dy / y^2.
double TailY(double u) { return 1 / (1 - u / kTailScale); }
double TailU(double y) { return kTailScale * (1 - 1 / y); }

// I(v): the integral over rho from 0 to rho_max(E, v) of PairXSecDiff.
//
// Near |rho| = 1 the cross section grows like a power of ln(1 - rho) and, at
// high energy, rho_max lies within 1e-14 of 1. In u = ln(1 - rho) that edge
// becomes an exponential tail, folded by TailY. A second change of shape,
// where xi = (m_mu v / 2 m_e)^2 (1 - rho^2) / (1 - v) passes 1, is kept at a
// break between two rule applications. Each then mostly converges at once,
// where rho itself takes hundreds of points.
double RhoIntegral(const KavraPairKernel &kernel, double v)
{
   if (!kernel.InsideV(v)) return 0;
   const KavraPairAtV atv = kernel.AtV(v);
   if (!(atv.fRhoMax > 0)) return 0;
   const double umin = std::log1p(-atv.fRhoMax);
   const double uxi = -std::log(atv.fXiScale) - 1; // xi ~ 1 there
   double points[3];
   int n = 0;
   points[n++] = TailY(umin);
   if (uxi > umin && uxi < 0) points[n++] = TailY(uxi);
   points[n] = 1;
   auto integrand = [&](double y) {
      const double w = std::exp(TailU(y)); // 1 - rho
      const double rho = 1 - w;
      // drho = w du; 1 - rho^2 = w (2 - w) without cancellation.
      return kTailScale / (y * y) * w * kernel.Eval(atv, rho * rho, w * (2 - w));
   };
   return PiecewiseIntegral(integrand, points, n, kRule);
}

// Integral over v in [lo, hi] of v^power dsigma/dv, dsigma/dv = 2 I(v); 0
// for an empty range. lo >= v_lo and hi <= v_hi are the caller's clamped
// limits.
//
// Below kVSplit the variable is s = sqrt(ln(v / v_lo)), dv = 2 s v ds:
// towards v_lo, rho_max and with it I(v) vanish like sqrt(v - v_lo), an
// edge that is smooth in s; away from it s runs nearly like ln v, in which
// the cross section is almost flat. Above kVSplit dsigma/dv stays finite up
// to v_hi, within 1e-12 of 1 at the highest energies, and falls only in the
// last decades of 1 - v: there the variable is t = ln(1 - v), folded by
// TailY. The two pieces join at a break point and are integrated one after
// the other.
double VIntegral(double E, double Z, double lo, double hi, int power)
{
   if (!(lo < hi)) return 0;
   const KavraPairKernel kernel(E, Z);
   if (!kernel.Valid()) return 0;
   const double vlo = kernel.VLo();

   // z runs through s on [slo, sjoin], then through y shifted to start at sjoin.
   const double mid = TMath::Min(hi, kVSplit);
   const double top = TMath::Max(lo, kVSplit);
   const double slo = std::sqrt(std::fmax(0., std::log(TMath::Min(lo, kVSplit) / vlo)));
   const double sjoin = lo < kVSplit ? std::sqrt(std::log(mid / vlo)) : slo;
   const double ttop = std::log1p(-top);
   const double ymin = top < hi ? TailY(std::log1p(-hi) - ttop) : 1;
   const double points[3] = {slo, sjoin, sjoin + (1 - ymin)};
   auto integrand = [&](double z) {
      double v, jacobian;
      if (z <= sjoin) {
         v = vlo * std::exp(z * z);
         jacobian = 2 * z * v;
      } else {
         const double y = z - sjoin + ymin;
         const double w = std::exp(ttop + TailU(y)); // 1 - v
         v = 1 - w;
         jacobian = kTailScale / (y * y) * w;
      }
      return jacobian * (power == 0 ? 1 : v) * 2 * RhoIntegral(kernel, v);
   };
   return PiecewiseIntegral(integrand, points, 2, kRule);
}

// Pair production on the radiative frame: from v_lo = 4 m_e / E, with the
// double integral of VIntegral. The cross section per atom does not
// depend on A.
struct PairProcess {
   double VLo(double E) const { return kavramuon::pairkernel::PairVLo(E); }
   double Integral(double E, double Z, double, double lo, double hi, int power) const
   {
      return VIntegral(E, Z, lo, hi, power);
   }
};

kavramuon::KavraRadiative<PairProcess> Radiative() { return kavramuon::KavraRadiative<PairProcess>(PairProcess()); }

} // namespace

double PairXSecDiff(double E, double Z, double v, double rho)
{
   const KavraPairKernel kernel(E, Z);
   if (!kernel.InsideV(v)) return 0;
   return kernel.EvalRho(kernel.AtV(v), rho);
}

double KavraPairXSecV::DoEval(double rho) const { return PairXSecDiff(fE, fZ, fV, rho); }

double KavraPairXSec::DoEval(double v) const { return 2 * RhoIntegral(KavraPairKernel(fE, fZ), v); }

double KavraPairBCoeff::DoEval(double v) const { return 2 * v * RhoIntegral(KavraPairKernel(fE, fZ), v); }

double KavraPairXSec2Dim::DoEval(const double *x) const { return PairXSecDiff(fE, fZ, x[0], x[1]); }

// The named operations. SigmaTot takes no A; the frame is given A = 0,
// which a cross section per atom does not use.

double KavraPair::BCoeff(double E, double Z, double A) { return Radiative().BCoeff(E, Z, A); }
double KavraPair::BCoeff(double E, double Z, double A, double vmin, double vmax)
{
   return Radiative().BCoeff(E, Z, A, vmin, vmax);
}
double KavraPair::dE_dx(double E, double Z, double A) { return Radiative().dE_dx(E, Z, A); }
double KavraPair::dE_dx(double E, double Z, double A, double vmin, double vmax)
{
   return Radiative().dE_dx(E, Z, A, vmin, vmax);
}
double KavraPair::SigmaTot(double E, double Z) { return Radiative().SigmaTot(E, Z, 0); }
double KavraPair::SigmaTot(double E, double Z, double vmin, double vmax)
{
   return Radiative().SigmaTot(E, Z, 0, vmin, vmax);
}
double KavraPair::Lambda(double E, double Z, double A) { return Radiative().Lambda(E, Z, A); }
double KavraPair::Lambda(double E, double Z, double A, double vmin, double vmax)
{
   return Radiative().Lambda(E, Z, A, vmin, vmax);
}

double KavraPair::BCoeff(double E, std::map<int, double> composition) { return Radiative().BCoeff(E, composition); }
double KavraPair::BCoeff(double E, std::map<int, double> composition, double vmin, double vmax)
{
   return Radiative().BCoeff(E, composition, vmin, vmax);
}
double KavraPair::dE_dx(double E, std::map<int, double> composition) { return Radiative().dE_dx(E, composition); }
double KavraPair::dE_dx(double E, std::map<int, double> composition, double vmin, double vmax)
{
   return Radiative().dE_dx(E, composition, vmin, vmax);
}
double KavraPair::SigmaTot(double E, std::map<int, double> composition) { return Radiative().SigmaTot(E, composition); }
double KavraPair::SigmaTot(double E, std::map<int, double> composition, double vmin, double vmax)
{
   return Radiative().SigmaTot(E, composition, vmin, vmax);
}
double KavraPair::Lambda(double E, std::map<int, double> composition) { return Radiative().Lambda(E, composition); }
double KavraPair::Lambda(double E, std::map<int, double> composition, double vmin, double vmax)
{
   return Radiative().Lambda(E, composition, vmin, vmax);
}
