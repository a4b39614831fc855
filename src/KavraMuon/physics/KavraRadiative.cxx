#include "KavraRadiative.h"

#include "Math/Integrator.h"

#include <cmath>

namespace kavramuon {

namespace {

constexpr double kRelTolerance = 1e-4;
constexpr double kAbsTolerance = 0; // the integrals are ~1e-26 cm2: only the relative tolerance may decide
constexpr unsigned int kWorkspace = 100000;
// From v = 0 the range is bisected towards 0 at most this often. Integrable
// cross sections converge within a few dozen subintervals; a divergent one
// (a 1/v cross section from 0, which never converges) stops with a finite
// estimate instead of bisecting down to v ~ 1e-308, where the formulas
// overflow.
constexpr unsigned int kWorkspaceFromZero = 200;

thread_local unsigned long long gEvaluations = 0;

// f in the variable of the quadrature, counting its evaluations: f itself
// (kLinear), or in t = ln v, g(t) = f(e^t) e^t (kLog).
template <RadiativeVariable kVariable>
class CountedIntegrand : public ROOT::Math::IGenFunction {
public:
   explicit CountedIntegrand(const ROOT::Math::IGenFunction &f) : fF(f) {}
   ROOT::Math::IGenFunction *Clone() const override { return new CountedIntegrand(fF); }
   unsigned long long Calls() const { return fCalls; }

private:
   double DoEval(double x) const override
   {
      ++fCalls;
      if (kVariable == RadiativeVariable::kLinear) return fF(x);
      const double v = std::exp(x);
      return fF(v) * v;
   }
   const ROOT::Math::IGenFunction &fF;
   mutable unsigned long long fCalls = 0;
};

template <RadiativeVariable kVariable>
double Integrate(const ROOT::Math::IGenFunction &f, double a, double b, unsigned int workspace, int rule,
                 KavraIntegralStatus *status)
{
   CountedIntegrand<kVariable> g(f);
   double result;
   {
      ROOT::Math::IntegratorOneDim integrator(g, ROOT::Math::IntegrationOneDim::kADAPTIVE, kAbsTolerance, kRelTolerance,
                                              workspace, rule);
      result = integrator.Integral(a, b);
      if (integrator.Status() != 0 && status) ++status->failed;
   }
   gEvaluations += g.Calls();
   return result;
}

} // namespace

double RadiativeVMax(double E, double Z) { return 1 - std::pow(Z, 1. / 3.) * (kSqrte * 0.75 * (kMuonMass / E)); }

double RadiativeIntegral(const ROOT::Math::IGenFunction &f, double lo, double hi, RadiativeVariable variable, int rule,
                         KavraIntegralStatus *status)
{
   if (!(lo < hi)) return 0; // crossed, equal or NaN limits: an empty range
   if (variable == RadiativeVariable::kLog && lo > 0)
      return Integrate<RadiativeVariable::kLog>(f, std::log(lo), std::log(hi), kWorkspace, rule, status);
   return Integrate<RadiativeVariable::kLinear>(f, lo, hi, lo <= 0 ? kWorkspaceFromZero : kWorkspace, rule, status);
}

unsigned long long RadiativeEvaluations() { return gEvaluations; }

} // namespace kavramuon
