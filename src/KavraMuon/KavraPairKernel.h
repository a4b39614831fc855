// Internal: the pair-production cross section split by what each factor
// depends on, so that integrations over rho at fixed (E, Z, v) compute the
// (E, Z) and v factors once. PairXSecDiff and the integrands both evaluate
// through this kernel, so they give identical values.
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

// log1p(x)/x - 1 for x < 1e-3, where the two terms cancel (error < 1e-16).
inline double Log1pOverXMinus1Series(double x)
{
   return x * (-1. / 2 + x * (1. / 3 + x * (-1. / 4 + x * (1. / 5 + x * (-1. / 6)))));
}

// The factors fixed by v.
struct KavraPairAtV {
   double fV;
   double fBeta;    // v^2 / (2 (1 - v))
   double fXiScale; // xi / (1 - rho^2)
   double fEv;      // E v
   double fWeight;  // prefactor (1 - v) / v
   double fRhoMax;  // kinematic limit of |rho|
};

class KavraPairKernel {
public:
   KavraPairKernel(double E, double Z) : fE(E), fZ(Z)
   {
      // Z below 1 has no cross section (the formula divides by powers of Z);
      // nor has E <= 0, where v_lo is infinite or negative. NaN fails the tests,
      // and an infinite E, which would reach |rho| = 1 with xi = 0, is left out too.
      fValid = Z >= 1 && E > 0 && std::isfinite(E);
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

   // The cross section at r = rho^2 inside the region, given also
   // q = 1 - r (passed separately: near |rho| = 1 it is known more
   // accurately than 1 - r).
   double Eval(const KavraPairAtV &a, double r, double q) const
   {
      const double beta = a.fBeta;
      const double xi = a.fXiScale * q;
      const double ixi = 1 / xi;
      // ln(1 + xi), ln(1 + 1/xi) and ln(3 + 1/xi) without cancellation, and
      // xi ln(1 + 1/xi) - 1, ln(1 + xi)/xi - 1, which cancel for large and
      // small xi (series there).
      double l1pxi, l1pinv, l3pinv, fe, fmu;
      if (xi < 1) {
         const double lnxi = std::log(xi);
         l1pxi = std::log1p(xi);
         l1pinv = l1pxi - lnxi;
         l3pinv = std::log(1 + 3 * xi) - lnxi;
         fe = xi * l1pinv - 1;
         fmu = xi < 1e-3 ? Log1pOverXMinus1Series(xi) : l1pxi * ixi - 1;
      } else {
         l1pinv = std::log1p(ixi);
         l1pxi = std::log(xi) + l1pinv;
         l3pinv = std::log(3 + ixi);
         fe = ixi < 1e-3 ? Log1pOverXMinus1Series(ixi) : xi * l1pinv - 1;
         fmu = l1pxi * ixi - 1;
      }
      const double l3pxi = std::log(3 + xi);

      const double ne = 5 - r + 4 * beta * (1 + r);
      const double dne = 2 * (1 + 3 * beta) * l3pinv - r - 2 * beta * (2 - r);
      const double nmu = 4 + r + 3 * beta * (1 + r);
      const double dnmu = (1 + r) * (1.5 + 2 * beta) * l3pxi + 1 - 1.5 * r;
      const double idd = 1 / (dne * dnmu);
      const double ye = ne * dnmu * idd;
      const double ymu = nmu * dne * idd;
      const double xe = (1 + xi) * (1 + ye);
      const double xmu = (1 + xi) * (1 + ymu);
      const double sevq = fS / (a.fEv * q);
      const double de = 1 + sevq * xe;
      const double dmu = 1 + sevq * xmu;
      // ln(c1 sqrt(xe) / de) - ln(1 + c2 xe) / 2 in one logarithm.
      const double le = 0.5 * (fLnC1sq + std::log(xe / (de * de * (1 + fC2 * xe))));
      const double lmu = fLmu0 - std::log(dmu);

      const double t = (1 - r - beta) / (1 + xi);
      const double phie = ((2 + r) * (1 + beta) * l1pinv + (3 + r) * fe + t) * le;
      const double phimu = ((1 + r) * (1 + 1.5 * beta) * l1pxi - (1 + 2 * beta) * q * fmu + xi * t) * lmu;
      return a.fWeight * (phie + phimu / kMuonElectronMass2);
   }

   // Eval with the rho guards; v must be inside.
   double EvalRho(const KavraPairAtV &a, double rho) const
   {
      if (!(std::fabs(rho) <= a.fRhoMax)) return 0; // |rho| = rho_max belongs to the region, NaN not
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
