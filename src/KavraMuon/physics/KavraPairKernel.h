// Internal: the pair-production cross section split by what each factor
// depends on: the (E, Z) factors once per kernel, the v factors once per
// KavraPairAtV, and at each point the factors that do not depend on Z
// (Shape) apart from the screening logarithms of Z (FromShape). Integrations
// over rho at fixed (E, Z, v) so compute each factor once, and the elements
// of a composition can share the Z-independent ones. PairXSecDiff and the
// integrands both evaluate through this kernel, so they give identical
// values.
#ifndef KAVRAPAIRKERNEL_H
#define KAVRAPAIRKERNEL_H

#include "KavraRadiative.h"
#include "KavraUtils.h"

#include <cmath>

namespace kavramuon {
namespace pairkernel {

constexpr double kFourElectronMass = 4 * kElectronMass; // lower v limit times E
inline double PairVLo(double E) { return kFourElectronMass / E; }
constexpr double kTwoThirdsMuElRatio = 2. / 3. * kMuonElectronMass;
constexpr double kB = kScreeningScale;
constexpr double kThreePi = 3 * kPi;
// Highest energy (GeV) with a cross section. Far beyond any physical use,
// it is where the arithmetic ends: a few decades above it xi near v_lo,
// (m_mu v_lo / 2 m_e)^2 ~ 1e-2 / E^2, leaves the range of doubles.
constexpr double kMaxEnergy = 1e150;

// log1p(x)/x - 1 for x < 1e-3, where the two terms cancel (error < 1e-16).
inline double Log1pOverXMinus1Series(double x)
{
   return x * (-1. / 2 + x * (1. / 3 + x * (-1. / 4 + x * (1. / 5 + x * (-1. / 6)))));
}

// Below this argument the logarithms of the formula that are log1p of a
// small quantity (1 + xi, 1 + 3 xi and 3 + xi for small xi or 1/xi, and the
// muon's screening term) come from Log1pSeries instead of the library's
// logarithm: about half the points of the table build lie there.
constexpr double kLog1pSeriesLimit = 1e-2;
constexpr double kLn3 = 1.0986122886681098; // ln 3

// log1p(x) for 0 <= x <= 3 kLog1pSeriesLimit, within an ulp: 2 atanh(s) with
// s = x / (2 + x), written as x - s (x - 2 R), R = s^2/3 + s^4/5 + ... (the
// first omitted term is below 1e-19 of the whole), so that the leading term
// x is exact.
inline double Log1pSeries(double x)
{
   const double s = x / (2 + x);
   const double z = s * s;
   const double R = z * (1. / 3 + z * (1. / 5 + z * (1. / 7 + z * (1. / 9))));
   return x - s * (x - 2 * R);
}

// The factors fixed by v.
struct KavraPairAtV {
   double fV;
   double fBeta;    // v^2 / (2 (1 - v))
   double fXiScale; // xi / (1 - rho^2)
   double fEv;      // E v
   double fWeight;  // prefactor (1 - v) / v, the one factor that depends on Z
   double fRhoMax;  // kinematic limit of |rho|
};

// Points evaluated together by the batch forms of the kernel.
constexpr int kPairBatch = 32;

// The factors of the cross section at up to kPairBatch points (r, q) for one
// (E, v) that do not depend on Z: everything but the two screening
// logarithms L_e, L_mu and the prefactor. Shared by the elements of a
// composition, which the integrals visit at the same points.
struct KavraPairShapes {
   double fQ[kPairBatch];     // 1 - rho^2
   double fXe[kPairBatch];    // (1 + xi) (1 + Y_e)
   double fXmu[kPairBatch];   // (1 + xi) (1 + Y_mu)
   double fPhiE[kPairBatch];  // Phi_e / L_e
   double fPhiMu[kPairBatch]; // Phi_mu / L_mu
};

class KavraPairKernel {
public:
   KavraPairKernel(double E, double Z) : fE(E), fZ(Z)
   {
      // Z below 1 has no cross section (the formula divides by powers of Z);
      // nor has E <= 0, where v_lo is infinite or negative, nor E above
      // kMaxEnergy. NaN fails the tests.
      fValid = Z >= 1 && E > 0 && E <= kMaxEnergy;
      if (!fValid) {
         fVlo = fVhi = fZm13 = fLnC1sq = fC2 = fLmu0 = fS = fPrefactor = 0;
         return;
      }
      fZm13 = std::pow(Z, -1. / 3);
      const double z23 = std::pow(Z, 2. / 3);
      const double zm23 = std::pow(Z, -2. / 3);
      fVlo = PairVLo(E);
      fVhi = RadiativeVMax(E, Z);
      fS = kTwoElectronMass * kSqrte * kB * fZm13;
      const double c1 = kB * fZm13;
      fLnC1sq = 2 * std::log(c1);
      fC2 = (2.25 / kMuonElectronMass2) * z23;
      fLmu0 = std::log(kTwoThirdsMuElRatio * kB * zm23);
      fPrefactor = (2 * kAem4 / kThreePi) * Z * (1 + Z) * kLe2;
   }

   bool Valid() const { return fValid; }
   double E() const { return fE; }
   double Z() const { return fZ; }
   double VLo() const { return fVlo; }
   double VHi() const { return fVhi; }

   // v inside [v_lo, v_hi]; the limits belong to it, NaN does not.
   bool InsideV(double v) const { return fValid && v >= fVlo && v <= fVhi; }

   // For v >= v_lo the square root's argument is not negative; the clamp
   // only absorbs rounding at v = v_lo, where rho_max is 0.
   double RhoMax(double v) const
   {
      return std::sqrt(std::fmax(0., 1 - kFourElectronMass / (fE * v))) * (1 - 6 * kMuonMass2 / ((1 - v) * fE * fE));
   }

   // 1 - rho_max(v) without cancellation, (1 - sqrt(1 - a)) + sqrt(1 - a) c
   // for rho_max = sqrt(1 - a) (1 - c): it keeps its digits where rho_max
   // itself rounds to 1 (above some 1e13 GeV).
   double OneMinusRhoMax(double v) const
   {
      const double a = kFourElectronMass / (fE * v);
      const double root = std::sqrt(std::fmax(0., 1 - a));
      return a / (1 + root) + root * (6 * kMuonMass2 / ((1 - v) * fE * fE));
   }

   KavraPairAtV AtV(double v) const
   {
      KavraPairAtV a;
      a.fV = v;
      a.fBeta = v * v / (2 * (1 - v));
      a.fXiScale = (kMuonMass2 / kElectronMass2) * v * v / 4 / (1 - v);
      a.fEv = fE * v;
      a.fWeight = fPrefactor * (1 - v) / v;
      a.fRhoMax = RhoMax(v);
      return a;
   }

   static constexpr int kBatch = kPairBatch;

   // The cross section at n points r[i] = rho^2 inside the region, given
   // also q[i] = 1 - r[i] (passed separately: near |rho| = 1 it is known more
   // accurately than 1 - r), into out[i]. The formula is taken stage by
   // stage over all the points: its six logarithms depend on each other
   // within a point, so one point at a time waits on their latencies, while
   // side by side the points' logarithms overlap. Every point gets exactly
   // the operations of a lone evaluation.
   void Eval(const KavraPairAtV &a, const double *r, const double *q, double *out, int n) const
   {
      KavraPairShapes shapes;
      for (; n > 0; n -= kBatch, r += kBatch, q += kBatch, out += kBatch) {
         const int m = n < kBatch ? n : kBatch;
         Shape(a, r, q, shapes, m);
         FromShape(a, shapes, out, m);
      }
   }

   // The Z-independent stage of Eval at m <= kBatch points: it reads only the
   // factors of a fixed by E and v.
   static void Shape(const KavraPairAtV &a, const double *r, const double *q, KavraPairShapes &s, int m)
   {
      const double beta = a.fBeta;
      // ln(1 + xi), ln(1 + 1/xi) and ln(3 + 1/xi) without cancellation: below
      // xi = 1 from ln xi, log1p(xi) and ln(1 + 3 xi), above it from ln xi,
      // log1p(1/xi) and ln(3 + 1/xi). Each logarithm is a stage of its own,
      // and the arithmetic stages without branches run on vectors.
      //
      // With t = min(xi, 1/xi) below kLog1pSeriesLimit the three logarithms
      // besides ln xi follow from log1p(t), log1p(3 t) and log1p(t / 3):
      // below xi = 1, ln(1 + xi) = log1p(t), ln(1 + 3 xi) = log1p(3 t) and
      // ln(3 + xi) = ln 3 + log1p(t / 3); above it, ln(1 + 1/xi) = log1p(t),
      // ln(3 + 1/xi) = ln 3 + log1p(t / 3) and ln(3 + xi) = ln xi +
      // log1p(3 t). Those points take Log1pSeries; the library's logarithms
      // run only over the others, gathered by index.
      double xi[kBatch], ixi[kBatch], t[kBatch], lnxi[kBatch], lb[kBatch], lc[kBatch], l3pxi[kBatch];
      int wide[kBatch], narrow[kBatch], nWide = 0, nNarrow = 0;
      for (int i = 0; i < m; ++i) {
         xi[i] = a.fXiScale * q[i];
         ixi[i] = 1 / xi[i];
         t[i] = xi[i] < 1 ? xi[i] : ixi[i];
      }
      for (int i = 0; i < m; ++i) {
         if (t[i] < kLog1pSeriesLimit)
            narrow[nNarrow++] = i;
         else
            wide[nWide++] = i;
      }
      for (int i = 0; i < m; ++i) lnxi[i] = std::log(xi[i]);
      for (int j = 0; j < nNarrow; ++j) {
         const int i = narrow[j];
         const double ti = t[i];
         const double l1 = Log1pSeries(ti), l3 = Log1pSeries(3 * ti), lthird = kLn3 + Log1pSeries(ti / 3);
         lb[i] = l1;
         if (xi[i] < 1) {
            lc[i] = l3;
            l3pxi[i] = lthird;
         } else {
            lc[i] = lthird;
            l3pxi[i] = lnxi[i] + l3;
         }
      }
      for (int j = 0; j < nWide; ++j) lb[wide[j]] = std::log1p(t[wide[j]]);
      for (int j = 0; j < nWide; ++j) {
         const int i = wide[j];
         lc[i] = std::log(xi[i] < 1 ? 1 + 3 * xi[i] : 3 + ixi[i]);
      }
      for (int j = 0; j < nWide; ++j) l3pxi[wide[j]] = std::log(3 + xi[wide[j]]);
      double l1pxi[kBatch], l1pinv[kBatch], l3pinv[kBatch], fe[kBatch], fmu[kBatch];
      for (int i = 0; i < m; ++i) {
         const double x = xi[i], ix = ixi[i];
         if (x < 1) {
            l1pxi[i] = lb[i];
            l1pinv[i] = lb[i] - lnxi[i];
            l3pinv[i] = lc[i] - lnxi[i];
         } else {
            l1pinv[i] = lb[i];
            l1pxi[i] = lnxi[i] + l1pinv[i];
            l3pinv[i] = lc[i];
         }
         // xi ln(1 + 1/xi) - 1 and ln(1 + xi)/xi - 1 cancel for large and
         // small xi: series there.
         fe[i] = ix < 1e-3 ? Log1pOverXMinus1Series(ix) : x * l1pinv[i] - 1;
         fmu[i] = x < 1e-3 ? Log1pOverXMinus1Series(x) : l1pxi[i] * ix - 1;
      }
      for (int i = 0; i < m; ++i) {
         const double x = xi[i], ri = r[i];
         const double ne = 5 - ri + 4 * beta * (1 + ri);
         const double dne = 2 * (1 + 3 * beta) * l3pinv[i] - ri - 2 * beta * (2 - ri);
         const double nmu = 4 + ri + 3 * beta * (1 + ri);
         const double dnmu = (1 + ri) * (1.5 + 2 * beta) * l3pxi[i] + 1 - 1.5 * ri;
         const double idd = 1 / (dne * dnmu);
         const double ye = ne * dnmu * idd;
         const double ymu = nmu * dne * idd;
         const double t = (1 - ri - beta) / (1 + x);
         s.fQ[i] = q[i];
         s.fXe[i] = (1 + x) * (1 + ye);
         s.fXmu[i] = (1 + x) * (1 + ymu);
         s.fPhiE[i] = (2 + ri) * (1 + beta) * l1pinv[i] + (3 + ri) * fe[i] + t;
         s.fPhiMu[i] = (1 + ri) * (1 + 1.5 * beta) * l1pxi[i] - (1 + 2 * beta) * q[i] * fmu[i] + x * t;
      }
   }

   // The rest of Eval at m <= kBatch points: the screening logarithms of this
   // Z and the prefactor.
   void FromShape(const KavraPairAtV &a, const KavraPairShapes &s, double *out, int m) const
   {
      double le[kBatch], lmu[kBatch];
      int wide[kBatch], nWide = 0;
      for (int i = 0; i < m; ++i) {
         const double xe = s.fXe[i];
         const double sevq = fS / (a.fEv * s.fQ[i]);
         const double de = 1 + sevq * xe;
         // Arguments of ln(c1 sqrt(xe) / de) - ln(1 + c2 xe) / 2, in one
         // logarithm, and of ln(dmu) = log1p(sevq xmu).
         le[i] = xe / (de * de * (1 + fC2 * xe));
         lmu[i] = sevq * s.fXmu[i];
      }
      for (int i = 0; i < m; ++i) le[i] = 0.5 * (fLnC1sq + std::log(le[i]));
      for (int i = 0; i < m; ++i) {
         if (lmu[i] < kLog1pSeriesLimit)
            lmu[i] = fLmu0 - Log1pSeries(lmu[i]);
         else
            wide[nWide++] = i;
      }
      for (int j = 0; j < nWide; ++j) lmu[wide[j]] = fLmu0 - std::log(1 + lmu[wide[j]]);
      for (int i = 0; i < m; ++i) {
         const double phie = s.fPhiE[i] * le[i];
         const double phimu = s.fPhiMu[i] * lmu[i];
         out[i] = a.fWeight * (phie + phimu / kMuonElectronMass2);
      }
   }

   // One point of the above.
   double Eval(const KavraPairAtV &a, double r, double q) const
   {
      double out;
      Eval(a, &r, &q, &out, 1);
      return out;
   }

   // Eval with the rho guards; v must be inside. |rho| = rho_max belongs to
   // the region, NaN does not, nor does |rho| = 1: rho_max is below 1 for
   // every finite E, also where it rounds to 1.
   double EvalRho(const KavraPairAtV &a, double rho) const
   {
      if (!(std::fabs(rho) <= a.fRhoMax && std::fabs(rho) < 1)) return 0;
      const double r = rho * rho;
      return Eval(a, r, 1 - r);
   }

private:
   double fE, fZ;
   bool fValid;
   double fVlo, fVhi;
   double fZm13;
   double fLnC1sq;    // ln((189 Z^-1/3)^2)
   double fC2;        // (2.25 / (m_mu/m_e)^2) Z^2/3
   double fLmu0;      // ln(137.85 * 189 Z^-2/3)
   double fS;         // 2 m_e sqrt(e) 189 Z^-1/3
   double fPrefactor; // (2 alpha^4 / 3pi) Z (Z + 1) lambda_e^2
};

} // namespace pairkernel
} // namespace kavramuon

#endif
