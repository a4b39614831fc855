// Internal: what the radiative calculators (bremsstrahlung, pair production,
// photonuclear interaction) share. The upper kinematic limit of v, one
// converged integral over v, the loops over a composition that turn
// one-element results into medium values, and KavraRadiative, the sixteen
// named operations of a calculator written once over a process.
//
// A process is its formula, its lower limit of v and its integration
// variables (see KavraRadiative below); a calculator forwards to
//   KavraRadiative<Process>(process).BCoeff(E, Z, A, vmin, vmax)
// and the like. The integrals report to the caller whether they reached
// their tolerance, through the KavraIntegralStatus it hands in.
#ifndef KAVRARADIATIVE_H
#define KAVRARADIATIVE_H

#include "KavraUtils.h"
#include "Math/IFunction.h"
#include "TMath.h"

#include <cmath>
#include <map>

namespace kavramuon {

// Upper limit of v common to the radiative processes,
// 1 - Z^(1/3) * (sqrt(e) * 0.75 * (m_mu / E)), evaluated in that order.
double RadiativeVMax(double E, double Z);

// What the integrals of a computation report: how many of them did not
// reach their tolerance (the integrator's status was not success; nested
// integrals included). Each integral given the status adds its own; the
// caller sums what its computations return.
struct KavraIntegralStatus {
   unsigned long long failed = 0;
};

// Variable the quadrature runs in. kLog integrates g(t) = f(e^t) e^t over
// [ln lo, ln hi], which makes the 1/v-like cross sections nearly flat; it is
// used only when lo > 0, a lower limit of 0 is always integrated in v.
enum class RadiativeVariable { kLinear, kLog };

// Integral of f over [lo, hi], adaptive Gauss-Kronrod converged to a
// relative tolerance of 1e-4 (absolute tolerance 0, workspace 100000).
// Returns 0 when lo >= hi: nothing is integrated outside the kinematic range.
// rule picks the Gauss-Kronrod pair: 0 = 31 points, 1..6 = 15, 21, 31, 41,
// 51, 61 points. From lo = 0 the range is bisected towards 0 at most 200
// times: convergent integrands need far fewer, and a divergent one (a 1/v
// cross section from 0) ends with the integrator's finite estimate. An
// integral that misses its tolerance counts one in *status (none given: the
// caller does not ask).
double RadiativeIntegral(const ROOT::Math::IGenFunction &f, double lo, double hi,
                         RadiativeVariable variable = RadiativeVariable::kLog, int rule = 0,
                         KavraIntegralStatus *status = nullptr);

// Index of the 15-point Gauss-Kronrod pair for RadiativeIntegral's rule:
// for integrands smooth in the variable chosen, the lowest rule reaches
// the tolerance with the fewest evaluations.
constexpr int kGaussKronrod15 = 1;

// Integrand evaluations made by RadiativeIntegral on this thread so far
// (nested integrals included), for benchmarks and diagnostics.
unsigned long long RadiativeEvaluations();

// Mean free path 1 / (scale * sigma) for a cross section sigma and the
// number of targets per gram scale; +inf where there is no cross section
// (nothing to interact with).
inline double RadiativeFreePath(double scale, double sigma) { return sigma == 0 ? HUGE_VAL : 1 / (scale * sigma); }

namespace detail {
// The one composition loop. With limits, vmin is clamped once to vlo and
// vmax is narrowed in place by each entry's upper limit and carried on;
// without, every entry gets [vlo, vhi(E, Z)]. Adds w * one(...), divided by
// A when perA is set.
template <class VHi, class One>
double RadiativeLoop(double E, const std::map<int, double> &composition, double vlo, bool limits, double vmin,
                     double vmax, bool perA, VHi &&vhi, One &&one)
{
   if (limits) vmin = TMath::Max(vmin, vlo);
   double sum = 0;
   for (const auto &entry : composition) {
      const double Z = PdgToZ(entry.first);
      const double A = PdgToA(entry.first);
      const double w = entry.second;
      double lo = vlo, hi = vhi(E, Z);
      if (limits) {
         vmax = TMath::Min(vmax, hi);
         lo = vmin;
         hi = vmax;
      }
      const double value = one(Z, A, lo, hi);
      if (value != 0) sum += perA ? w * value / A : w * value; // an empty range adds nothing, also for A = 0
   }
   return sum;
}

// The upper limit shared by the radiative processes, as the loop's vhi.
inline double CommonVHi(double E, double Z) { return RadiativeVMax(E, Z); }

// The upper limit of v of a process: its own VHi(E, Z) where it declares
// one (knock-on electrons end at the two-body maximum), else the radiative
// processes' common RadiativeVMax.
template <class Process>
auto ProcessVHi(const Process &process, double E, double Z, int) -> decltype(process.VHi(E, Z))
{
   return process.VHi(E, Z);
}
template <class Process>
double ProcessVHi(const Process &, double E, double Z, long)
{
   return RadiativeVMax(E, Z);
}
} // namespace detail

// Sum over the composition of w * one(Z, A, lo, hi), one(...) a one-element
// BCoeff or SigmaTot with its limits already clamped. Empty composition: 0.
template <class One>
double RadiativeSum(double E, const std::map<int, double> &composition, double vlo, One &&one)
{
   return detail::RadiativeLoop(E, composition, vlo, false, 0, 0, false, detail::CommonVHi, one);
}
template <class One>
double RadiativeSum(double E, const std::map<int, double> &composition, double vlo, double vmin, double vmax, One &&one)
{
   return detail::RadiativeLoop(E, composition, vlo, true, vmin, vmax, false, detail::CommonVHi, one);
}

// Mean free path of the mixture, 1 / (kNA * sum of w * sigma / A) with
// sigma(Z, A, lo, hi) the one-element SigmaTot. Empty composition: +inf.
template <class Sigma>
double RadiativeLambda(double E, const std::map<int, double> &composition, double vlo, Sigma &&sigma)
{
   return RadiativeFreePath(kNA,
                            detail::RadiativeLoop(E, composition, vlo, false, 0, 0, true, detail::CommonVHi, sigma));
}
template <class Sigma>
double RadiativeLambda(double E, const std::map<int, double> &composition, double vlo, double vmin, double vmax,
                       Sigma &&sigma)
{
   return RadiativeFreePath(
      kNA, detail::RadiativeLoop(E, composition, vlo, true, vmin, vmax, true, detail::CommonVHi, sigma));
}

// v^power times a cross section in v, kernel.Eval(v), as an integrand.
template <class Kernel>
class RadiativeMoment : public ROOT::Math::IGenFunction {
public:
   RadiativeMoment(const Kernel &kernel, int power) : fKernel(kernel), fPower(power) {}
   ROOT::Math::IGenFunction *Clone() const override { return new RadiativeMoment(fKernel, fPower); }

private:
   double DoEval(double v) const override { return fPower == 0 ? fKernel.Eval(v) : v * fKernel.Eval(v); }
   Kernel fKernel;
   int fPower;
};

// The integral over [lo, hi] of v^power kernel.Eval(v) in the given
// variable and rule, its failure counted in *status: the Integral of a
// process whose cross section is a formula in v.
template <class Kernel>
double RadiativeKernelIntegral(const Kernel &kernel, double lo, double hi, int power, RadiativeVariable variable,
                               int rule, KavraIntegralStatus *status)
{
   return RadiativeIntegral(RadiativeMoment<Kernel>(kernel, power), lo, hi, variable, rule, status);
}

// The named operations of a radiative calculator over a process, once:
// the clamp of [vmin, vmax] to the kinematic range, the integrals, their
// normalisation per gram, and the per-element and per-composition forms.
//
// Process provides
//   double VLo(double E) const
//      its lower limit of v;
//   double VHi(double E, double Z) const (optional)
//      its upper limit of v; without it, RadiativeVMax;
//   double Integral(double E, double Z, double A, double lo, double hi, int power,
//                   KavraIntegralStatus *status) const
//      the integral over v in [lo, hi] of v^power d sigma / dv in cm2 per
//      atom (power 0: the cross section, 1: its energy-loss moment), with
//      its own integration variables; 0 for an empty range. lo and hi
//      arrive clamped, lo >= VLo(E) and hi <= the upper limit. Its
//      integrals count their failures in status (passed on as given).
//      For a formula in v it is RadiativeKernelIntegral.
//
// Units: BCoeff in cm2/g, dE_dx in GeV cm2/g, SigmaTot in cm2 per atom,
// Lambda in g/cm2. The composition forms sum weight fractions over the
// elements (RadiativeSum, RadiativeLambda). Every integral of the operations
// counts its failure in the status the frame is given, if any.
template <class Process>
class KavraRadiative {
public:
   explicit KavraRadiative(const Process &process, KavraIntegralStatus *status = nullptr)
      : fProcess(process), fStatus(status)
   {
   }

   double BCoeff(double E, double Z, double A) const { return BCoeff(E, Z, A, fProcess.VLo(E), VHi(E, Z)); }
   double BCoeff(double E, double Z, double A, double vmin, double vmax) const
   {
      const double integral = Integral(E, Z, A, vmin, vmax, 1);
      return integral == 0 ? 0 : kNA / A * integral; // an empty range is 0, also for A = 0
   }
   double dE_dx(double E, double Z, double A) const { return E * BCoeff(E, Z, A); }
   double dE_dx(double E, double Z, double A, double vmin, double vmax) const
   {
      return E * BCoeff(E, Z, A, vmin, vmax);
   }
   double SigmaTot(double E, double Z, double A) const { return SigmaTot(E, Z, A, fProcess.VLo(E), VHi(E, Z)); }
   double SigmaTot(double E, double Z, double A, double vmin, double vmax) const
   {
      return Integral(E, Z, A, vmin, vmax, 0);
   }
   double Lambda(double E, double Z, double A) const { return Lambda(E, Z, A, fProcess.VLo(E), VHi(E, Z)); }
   double Lambda(double E, double Z, double A, double vmin, double vmax) const
   {
      return RadiativeFreePath(kNA / A, SigmaTot(E, Z, A, vmin, vmax));
   }

   double BCoeff(double E, const std::map<int, double> &composition) const
   {
      return detail::RadiativeLoop(E, composition, fProcess.VLo(E), false, 0, 0, false, VHiOf(), BCoeffOf(E));
   }
   double BCoeff(double E, const std::map<int, double> &composition, double vmin, double vmax) const
   {
      return detail::RadiativeLoop(E, composition, fProcess.VLo(E), true, vmin, vmax, false, VHiOf(), BCoeffOf(E));
   }
   double dE_dx(double E, const std::map<int, double> &composition) const { return E * BCoeff(E, composition); }
   double dE_dx(double E, const std::map<int, double> &composition, double vmin, double vmax) const
   {
      return E * BCoeff(E, composition, vmin, vmax);
   }
   double SigmaTot(double E, const std::map<int, double> &composition) const
   {
      return detail::RadiativeLoop(E, composition, fProcess.VLo(E), false, 0, 0, false, VHiOf(), SigmaTotOf(E));
   }
   double SigmaTot(double E, const std::map<int, double> &composition, double vmin, double vmax) const
   {
      return detail::RadiativeLoop(E, composition, fProcess.VLo(E), true, vmin, vmax, false, VHiOf(), SigmaTotOf(E));
   }
   double Lambda(double E, const std::map<int, double> &composition) const
   {
      return RadiativeFreePath(
         kNA, detail::RadiativeLoop(E, composition, fProcess.VLo(E), false, 0, 0, true, VHiOf(), SigmaTotOf(E)));
   }
   double Lambda(double E, const std::map<int, double> &composition, double vmin, double vmax) const
   {
      return RadiativeFreePath(
         kNA, detail::RadiativeLoop(E, composition, fProcess.VLo(E), true, vmin, vmax, true, VHiOf(), SigmaTotOf(E)));
   }

private:
   // The process's upper limit of v, alone and as the composition loop's.
   double VHi(double E, double Z) const { return detail::ProcessVHi(fProcess, E, Z, 0); }
   auto VHiOf() const
   {
      return [this](double E, double Z) { return VHi(E, Z); };
   }
   // The one clamp: [vmin, vmax] narrowed to [VLo(E), VHi(E, Z)].
   double Integral(double E, double Z, double A, double vmin, double vmax, int power) const
   {
      const double lo = TMath::Max(vmin, fProcess.VLo(E));
      const double hi = TMath::Min(vmax, VHi(E, Z));
      return fProcess.Integral(E, Z, A, lo, hi, power, fStatus);
   }
   // The one-element operations the composition loops call.
   auto BCoeffOf(double E) const
   {
      return [this, E](double Z, double A, double lo, double hi) { return BCoeff(E, Z, A, lo, hi); };
   }
   auto SigmaTotOf(double E) const
   {
      return [this, E](double Z, double A, double lo, double hi) { return SigmaTot(E, Z, A, lo, hi); };
   }

   Process fProcess;
   KavraIntegralStatus *fStatus;
};

} // namespace kavramuon

// The definitions of a calculator's named operations (declared in its
// header) as forwards to FRAME, an expression that
// makes its KavraRadiative frame. KAVRA_DEFINE_OPERATION defines NAME(PARAMS)
// and NAME(PARAMS, vmin, vmax) as FRAME.NAME(ARGS[, vmin, vmax]), PARAMS and
// ARGS in parentheses; KAVRA_DEFINE_OPERATIONS the BCoeff, dE_dx and Lambda
// of an element and the four operations of a composition;
// KAVRA_DEFINE_ELEMENT_SIGMATOT SigmaTot of an element of mass number A
// (KavraPair's takes no A and forwards on its own).
#define KAVRA_UNPARENTHESIZE(...) __VA_ARGS__
#define KAVRA_DEFINE_OPERATION(CLASS, NAME, QUALIFIER, FRAME, PARAMS, ARGS)                                            \
   double CLASS::NAME(KAVRA_UNPARENTHESIZE PARAMS) QUALIFIER { return FRAME.NAME(KAVRA_UNPARENTHESIZE ARGS); }         \
   double CLASS::NAME(KAVRA_UNPARENTHESIZE PARAMS, double vmin, double vmax) QUALIFIER                                 \
   {                                                                                                                   \
      return FRAME.NAME(KAVRA_UNPARENTHESIZE ARGS, vmin, vmax);                                                        \
   }
#define KAVRA_DEFINE_OPERATIONS(CLASS, COMPOSITION, QUALIFIER, FRAME)                                                  \
   KAVRA_DEFINE_OPERATION(CLASS, BCoeff, QUALIFIER, FRAME, (double E, double Z, double A), (E, Z, A))                  \
   KAVRA_DEFINE_OPERATION(CLASS, dE_dx, QUALIFIER, FRAME, (double E, double Z, double A), (E, Z, A))                   \
   KAVRA_DEFINE_OPERATION(CLASS, Lambda, QUALIFIER, FRAME, (double E, double Z, double A), (E, Z, A))                  \
   KAVRA_DEFINE_OPERATION(CLASS, BCoeff, QUALIFIER, FRAME, (double E, COMPOSITION composition), (E, composition))      \
   KAVRA_DEFINE_OPERATION(CLASS, dE_dx, QUALIFIER, FRAME, (double E, COMPOSITION composition), (E, composition))       \
   KAVRA_DEFINE_OPERATION(CLASS, SigmaTot, QUALIFIER, FRAME, (double E, COMPOSITION composition), (E, composition))    \
   KAVRA_DEFINE_OPERATION(CLASS, Lambda, QUALIFIER, FRAME, (double E, COMPOSITION composition), (E, composition))
#define KAVRA_DEFINE_ELEMENT_SIGMATOT(CLASS, QUALIFIER, FRAME)                                                         \
   KAVRA_DEFINE_OPERATION(CLASS, SigmaTot, QUALIFIER, FRAME, (double E, double Z, double A), (E, Z, A))

#endif
