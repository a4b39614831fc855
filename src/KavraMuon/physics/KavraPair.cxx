#include "KavraPair.h"

#include "KavraPairKernel.h"
#include "KavraProcesses.h"
#include "KavraUtils.h"
#include "TMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using kavramuon::pairkernel::KavraPairAtV;
using kavramuon::pairkernel::KavraPairKernel;
using kavramuon::pairkernel::KavraPairShapes;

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
double PiecewiseIntegral(F &f, const double *points, int n, int rule, kavramuon::KavraIntegralStatus *status)
{
   const KavraCallable<F> callable(f);
   double sum = 0;
   for (int i = 0; i < n; ++i)
      sum += kavramuon::RadiativeIntegral(callable, points[i], points[i + 1], kavramuon::RadiativeVariable::kLinear,
                                          rule, status);
   return sum;
}

// Scale of the tail variables (see RhoIntegral).
constexpr double kTailScale = 8;

// Above this v the outer integral runs in ln(1 - v) (see VIntegral).
constexpr double kVSplit = 0.5;

// Gauss-Kronrod rule of every pair integral: 15 points. In the variables
// below the integrands are smooth enough that it mostly converges at once.
constexpr int kRule = 1;
constexpr int kRulePoints = 15;

// Abscissae of the 15-point Kronrod rule on [-1, 1] (the odd ones are those
// of the 7-point Gauss rule inside it), and the order in which the
// integrator's rule on [a, b] asks for f: at the centre c, then at
// c -+ h x_k, h = (b - a) / 2, for k = 1, 3, 5, 0, 2, 4, 6.
constexpr double kKronrod15[8] = {0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
                                  0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
                                  0.586087235467691130294144845693013, 0.405845151377397166906606412076831,
                                  0.207784955007898467600689403773245, 0.};
constexpr int kAskOrder[7] = {1, 3, 5, 0, 2, 4, 6};

// Values of an integrand that evaluates many points at once (batch(x, f, n)
// sets f[i] = f(x[i]), i < n), served one point at a time to the
// integrator. The integrator's first step on a piece is its rule on the
// whole piece, and it refines by halving an interval it has applied the
// rule on, asking first for the centre of the lower half. So the rule's
// points of every piece are evaluated together beforehand, and those of
// both halves of an interval when the integrator asks for the centre of its
// lower half. A point asked for is answered from these batches when it is
// one of their points (exactly), and is evaluated alone otherwise: the
// values are the integrand's whatever the integrator does; only their cost
// rests on foreseeing it.
template <class Batch>
class KavraRuleAhead {
public:
   explicit KavraRuleAhead(const Batch &batch) : fBatch(batch) {}

   // The pieces [points[i], points[i + 1]], i < n (at most kIntervals).
   void Prepare(const double *points, int n)
   {
      for (int i = 0; i < n && fIntervals < kIntervals; ++i) Add(points[i], points[i + 1]);
      EvaluateAdded();
   }

   double operator()(double x)
   {
      if (fNext < fSize && fX[fNext] == x) return fF[fNext++];
      for (int k = 0; k < fSize; ++k)
         if (fX[k] == x) {
            fNext = k + 1;
            return fF[k];
         }
      for (int k = 0; k < fIntervals; ++k) {
         if (fHalved[k]) continue;
         const double a = fA[k], b = fB[k], m = 0.5 * (a + b);
         if (x != 0.5 * (a + m) || fIntervals + 2 > kIntervals) continue;
         fHalved[k] = true;
         const int first = fSize;
         Add(a, m);
         Add(m, b);
         EvaluateAdded();
         fNext = first + 1;
         return fF[first];
      }
      double f;
      fBatch(&x, &f, 1);
      return f;
   }

private:
   static constexpr int kIntervals = 8;
   static constexpr int kCapacity = kIntervals * kRulePoints;

   // The rule's points on [a, b], computed as the integrator computes them.
   void Add(double a, double b)
   {
      fA[fIntervals] = a;
      fB[fIntervals] = b;
      fHalved[fIntervals++] = false;
      const double centre = 0.5 * (a + b);
      const double half = 0.5 * (b - a);
      fX[fSize++] = centre;
      for (const int k : kAskOrder) {
         const double abscissa = half * kKronrod15[k];
         fX[fSize++] = centre - abscissa;
         fX[fSize++] = centre + abscissa;
      }
   }

   void EvaluateAdded()
   {
      fBatch(fX + fEvaluated, fF + fEvaluated, fSize - fEvaluated);
      fEvaluated = fSize;
   }

   const Batch &fBatch;
   double fX[kCapacity], fF[kCapacity];
   int fSize = 0, fEvaluated = 0, fNext = 0;
   double fA[kIntervals], fB[kIntervals];
   bool fHalved[kIntervals];
   int fIntervals = 0;
};

// y = 1 / (1 - u/c): folds an exponential tail exp(u) P(u), u in (-inf, 0],
// into a short, flat stretch near y = 0; du = c dy / y^2.
double TailY(double u) { return 1 / (1 - u / kTailScale); }
double TailU(double y) { return kTailScale * (1 - 1 / y); }

constexpr int kBatch = KavraPairKernel::kBatch;

// The Z-independent factors of RhoIntegral's integrand at m <= kBatch points
// y of the tail variable: the Jacobian of the tail variable and the shapes.
void RhoTailShapes(const KavraPairAtV &atv, const double *y, double *jacobian, KavraPairShapes &shapes, int m)
{
   double w[kBatch], r[kBatch], q[kBatch];
   for (int i = 0; i < m; ++i) w[i] = TailU(y[i]);
   for (int i = 0; i < m; ++i) w[i] = std::exp(w[i]); // 1 - rho
   for (int i = 0; i < m; ++i) {
      const double rho = 1 - w[i];
      r[i] = rho * rho;
      q[i] = w[i] * (2 - w[i]); // 1 - rho^2 without cancellation
   }
   for (int i = 0; i < m; ++i) jacobian[i] = kTailScale / (y[i] * y[i]) * w[i]; // drho = w du
   KavraPairKernel::Shape(atv, r, q, shapes, m);
}

// RhoIntegral's integrand from its Z-independent factors.
void RhoTailFromShapes(const KavraPairKernel &kernel, const KavraPairAtV &atv, const double *jacobian,
                       const KavraPairShapes &shapes, double *f, int m)
{
   kernel.FromShape(atv, shapes, f, m);
   for (int i = 0; i < m; ++i) f[i] = jacobian[i] * f[i];
}

// The integrand of RhoIntegral at n points y[i] of the tail variable, into f[i].
void RhoTail(const KavraPairKernel &kernel, const KavraPairAtV &atv, const double *y, double *f, int n)
{
   double jacobian[kBatch];
   KavraPairShapes shapes;
   for (int start = 0; start < n; start += kBatch) {
      const int m = n - start < kBatch ? n - start : kBatch;
      RhoTailShapes(atv, y + start, jacobian, shapes, m);
      RhoTailFromShapes(kernel, atv, jacobian, shapes, f + start, m);
   }
}

// The Z-independent factors of RhoIntegral's batches (the rule applications
// of KavraRuleAhead) for recent (E, v) on this thread. A batch's points
// follow from E, v and its first point, and so do these factors. A
// composition's loop integrates its elements one after the other over the
// same v range, so the next element's outer integral asks for the same v,
// and its inner integrals for the same batches as far as they refine alike:
// they then take the factors from here and compute only the screening
// logarithms of their Z. The values are the same either way. A
// direct-mapped cache: a batch has one slot, which a later batch of the
// same slot takes over.
class KavraRhoMemory {
public:
   struct Entry {
      double fE = 0, fV = 0, fFirst = 0;
      int fCount = -1;
      double fJacobian[kBatch];
      KavraPairShapes fShapes;
   };

   // The entry of the batch of count points from first at (E, v), or nullptr.
   const Entry *Find(double E, double v, double first, int count) const
   {
      if (fEntries.empty()) return nullptr;
      const Entry &e = fEntries[Slot(E, v, first)];
      return e.fFirst == first && e.fV == v && e.fE == E && e.fCount == count ? &e : nullptr;
   }

   // The entry of that batch, to be filled.
   Entry &Add(double E, double v, double first, int count)
   {
      if (fEntries.empty()) fEntries.resize(kEntries);
      Entry &e = fEntries[Slot(E, v, first)];
      e.fE = E;
      e.fV = v;
      e.fFirst = first;
      e.fCount = count;
      return e;
   }

private:
   // Many times the batches of one element's integral over any of the
   // table build's v ranges, so that the next element finds most of them
   // (at 256 a tenth of a water build's batches were lost to collisions).
   // About 1.6 MB per thread.
   static constexpr std::size_t kEntries = 1024;

   static std::uint64_t Bits(double x)
   {
      std::uint64_t b;
      std::memcpy(&b, &x, sizeof b);
      return b;
   }

   static std::size_t Slot(double E, double v, double first)
   {
      std::uint64_t h = Bits(E) ^ (Bits(v) * 0x9e3779b97f4a7c15ull) ^ (Bits(first) * 0xc2b2ae3d27d4eb4full);
      h ^= h >> 29;
      h *= 0xbf58476d1ce4e5b9ull;
      h ^= h >> 32;
      return static_cast<std::size_t>(h & (kEntries - 1));
   }

   std::vector<Entry> fEntries;
};

thread_local KavraRhoMemory tRhoMemory;

// RhoIntegral's integrand at a batch of m points y, from the thread's
// memory of Z-independent factors where it holds them.
void RhoBatch(const KavraPairKernel &kernel, const KavraPairAtV &atv, double v, const double *y, double *f, int m)
{
   if (m > kBatch || m < 1) return RhoTail(kernel, atv, y, f, m);
   const KavraRhoMemory::Entry *known = tRhoMemory.Find(kernel.E(), v, y[0], m);
   if (!known) {
      KavraRhoMemory::Entry &entry = tRhoMemory.Add(kernel.E(), v, y[0], m);
      RhoTailShapes(atv, y, entry.fJacobian, entry.fShapes, m);
      known = &entry;
   }
   RhoTailFromShapes(kernel, atv, known->fJacobian, known->fShapes, f, m);
}

// I(v): the integral over rho from 0 to rho_max(E, v) of PairXSecDiff.
//
// Near |rho| = 1 the cross section grows like a power of ln(1 - rho) and, at
// high energy, rho_max lies within 1e-14 of 1. In u = ln(1 - rho) that edge
// becomes an exponential tail, folded by TailY. A second change of shape,
// where xi = (m_mu v / 2 m_e)^2 (1 - rho^2) / (1 - v) passes 1, is kept at a
// break between two rule applications. Each then mostly converges at once,
// where rho itself takes hundreds of points. Its integrals count their
// failures in *status.
double RhoIntegral(const KavraPairKernel &kernel, double v, kavramuon::KavraIntegralStatus *status)
{
   if (!kernel.InsideV(v)) return 0;
   const KavraPairAtV atv = kernel.AtV(v);
   if (!(atv.fRhoMax > 0)) return 0;
   // ln(1 - rho_max), where rho_max rounds to 1 from 1 - rho_max itself.
   const double umin = atv.fRhoMax < 1 ? std::log1p(-atv.fRhoMax) : std::log(kernel.OneMinusRhoMax(v));
   const double uxi = -std::log(atv.fXiScale) - 1; // xi ~ 1 there
   double points[3];
   int n = 0;
   points[n++] = TailY(umin);
   if (uxi > umin && uxi < 0) points[n++] = TailY(uxi);
   points[n] = 1;
   auto batch = [&](const double *y, double *f, int m) { RhoBatch(kernel, atv, v, y, f, m); };
   KavraRuleAhead<decltype(batch)> integrand(batch);
   integrand.Prepare(points, n);
   return PiecewiseIntegral(integrand, points, n, kRule, status);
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
// the other. The outer integrals and the inner ones count their failures
// in *status.
double VIntegral(double E, double Z, double lo, double hi, int power, kavramuon::KavraIntegralStatus *status)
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
      return jacobian * (power == 0 ? 1 : v) * 2 * RhoIntegral(kernel, v, status);
   };
   return PiecewiseIntegral(integrand, points, 2, kRule, status);
}

kavramuon::KavraRadiative<kavramuon::KavraPairProcess> Radiative()
{
   return kavramuon::KavraRadiative<kavramuon::KavraPairProcess>(kavramuon::KavraPairProcess());
}

} // namespace

// Pair production on the radiative frame: from v_lo = 4 m_e / E, with the
// double integral of VIntegral. The cross section per atom does not
// depend on A.
double kavramuon::KavraPairProcess::VLo(double E) const { return pairkernel::PairVLo(E); }
double kavramuon::KavraPairProcess::Integral(double E, double Z, double, double lo, double hi, int power,
                                             KavraIntegralStatus *status) const
{
   return VIntegral(E, Z, lo, hi, power, status);
}

double PairXSecDiff(double E, double Z, double v, double rho)
{
   const KavraPairKernel kernel(E, Z);
   if (!kernel.InsideV(v)) return 0;
   return kernel.EvalRho(kernel.AtV(v), rho);
}

double KavraPairXSecV::DoEval(double rho) const { return PairXSecDiff(fE, fZ, fV, rho); }

double KavraPairXSec::DoEval(double v) const { return 2 * RhoIntegral(KavraPairKernel(fE, fZ), v, nullptr); }

double KavraPairBCoeff::DoEval(double v) const { return 2 * v * RhoIntegral(KavraPairKernel(fE, fZ), v, nullptr); }

double KavraPairXSec2Dim::DoEval(const double *x) const { return PairXSecDiff(fE, fZ, x[0], x[1]); }

// The named operations. SigmaTot takes no A; the frame is given A = 0,
// which a cross section per atom does not use.

KAVRA_DEFINE_OPERATIONS(KavraPair, KavraComposition, , Radiative())
KAVRA_DEFINE_OPERATION(KavraPair, SigmaTot, , Radiative(), (double E, double Z), (E, Z, 0))
