// Direct pair production: the doubly differential cross section against its
// reference values, its written-out formula and its kinematic guards; the
// integrands; the relations between the sixteen operations; and the
// integrated quantities against double integrals recomputed here by fixed
// composite Gauss-Legendre rules, and against the two-dimensional cubature.
#include "KavraMedia.h"
#include "KavraPair.h"
#include "KavraUtils.h"
#include "Math/IntegratorMultiDim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNA = 6.02214179e23;
const double kMuonMass = 0.105658357;

// Kinematic limits as the model defines them.
double VLo(double E) { return 0.0020439956 / E; }
double VHi(double E, double Z) { return 1 - std::pow(Z, 1. / 3) * (std::sqrt(2.7182818) * 0.75 * (0.105658357 / E)); }
// The square root's argument clamped at 0 against rounding at v = v_lo.
double RhoMax(double E, double v)
{
   return std::sqrt(std::max(0., 1 - 0.0020439956 / (E * v))) * (1 - 6 * kavramuon::kMuonMass2 / ((1 - v) * E * E));
}
// 1 - rho_max without cancellation: rho_max = s (1 - c), s = sqrt(1 - a),
// gives (1 - s) + s c = a / (1 + s) + s c. Above some 1e13 GeV rho_max
// rounds to 1 while this keeps its digits.
double OneMinusRhoMax(double E, double v)
{
   const double a = 0.0020439956 / (E * v), s = std::sqrt(std::max(0., 1 - a));
   return a / (1 + s) + s * 6 * kavramuon::kMuonMass2 / ((1 - v) * E * E);
}

const std::map<int, double> kWater = kavramuon::MediumPreset("water").composition;

// ---------------------------------------------------------------- cross section

TEST(PairXSecDiff, ReferenceValues)
{
   struct Case {
      double E, Z, v, rho;
      double expected; // cm2, quoted to three digits
   };
   const Case cases[] = {
      {100, 8, 0.01, 0, 2.79e-26},
      {100, 8, 0.01, 0.5, 3.23e-26},
      {1000, 1, 0.001, 0.3, 6.90e-26},
      {10, 26, 0.1, -0.2, 2.45e-28},
      {100, 8, 0.01, RhoMax(100, 0.01), 3.37e-27}, // the edge belongs to the region
      {100, 8, 0.01, -RhoMax(100, 0.01), 3.37e-27},
   };
   for (const Case &c : cases)
      EXPECT_NEAR(PairXSecDiff(c.E, c.Z, c.v, c.rho) / c.expected, 1, 2e-3)
         << "E " << c.E << " Z " << c.Z << " v " << c.v << " rho " << c.rho;
}

TEST(PairXSecDiff, KinematicLimits)
{
   EXPECT_NEAR(VHi(1, 8), 0.74, 0.005);
   EXPECT_NEAR(VHi(1, 1), 0.87, 0.005);
   EXPECT_NE(PairXSecDiff(1, 8, 0.735, 0), 0);
   EXPECT_EQ(PairXSecDiff(1, 8, 0.745, 0), 0);
   EXPECT_NE(PairXSecDiff(1, 1, 0.865, 0), 0);
   EXPECT_EQ(PairXSecDiff(1, 1, 0.875, 0), 0);
   EXPECT_EQ(VLo(1), 0.0020439956);
   // Towards v_lo the allowed asymmetries shrink to rho = 0.
   for (double E : {1., 10., 1e11}) {
      EXPECT_LT(RhoMax(E, VLo(E)), 1e-7) << "E " << E;
      EXPECT_NE(PairXSecDiff(E, 8, VLo(E), 0), 0) << "E " << E;
      EXPECT_EQ(PairXSecDiff(E, 8, VLo(E), 1e-6), 0) << "E " << E;
      EXPECT_LT(RhoMax(E, 1.01 * VLo(E)), 0.1) << "E " << E;
   }
}

// The formula transcribed term by term, in the order it is written, for
// moderate xi where its cancellations cost no accuracy.
double WrittenOut(double E, double Z, double v, double rho)
{
   const double me2 = 0.0005109989 * 0.0005109989, mmu2 = kMuonMass * kMuonMass;
   const double ratio2 = (kMuonMass / 0.0005109989) * (kMuonMass / 0.0005109989);
   const double alpha = 0.007297352533285885, lambdaE = 3.8616e-11, sqrte = std::sqrt(2.7182818);
   const double r = rho * rho;
   const double beta = v * v / (2 * (1 - v));
   const double xi = (mmu2 / me2) * v * v / 4 * (1 - r) / (1 - v);
   const double ye =
      (5 - r + 4 * beta * (1 + r)) / (2 * (1 + 3 * beta) * std::log(3 + 1 / xi) - r - 2 * beta * (2 - r));
   const double ymu = (4 + r + 3 * beta * (1 + r)) / ((1 + r) * (1.5 + 2 * beta) * std::log(3 + xi) + 1 - 1.5 * r);
   const double S = 0.0010219978 * sqrte * 189 * std::pow(Z, -1. / 3);
   const double de = 1 + S * (1 + xi) * (1 + ye) / (E * v * (1 - r));
   const double dmu = 1 + S * (1 + xi) * (1 + ymu) / (E * v * (1 - r));
   const double le = std::log(189 * std::pow(Z, -1. / 3) * std::sqrt((1 + xi) * (1 + ye)) / de) -
                     0.5 * std::log(1 + (2.25 / ratio2) * std::pow(Z, 2. / 3) * (1 + xi) * (1 + ye));
   const double lmu = std::log((2. / 3) * (kMuonMass / 0.0005109989) * 189 * std::pow(Z, -2. / 3) / dmu);
   const double phie =
      (((2 + r) * (1 + beta) + xi * (3 + r)) * std::log(1 + 1 / xi) + (1 - r - beta) / (1 + xi) - (3 + r)) * le;
   const double phimu = (((1 + r) * (1 + 1.5 * beta) - (1 / xi) * (1 + 2 * beta) * (1 - r)) * std::log(1 + xi) +
                         xi * (1 - r - beta) / (1 + xi) + (1 + 2 * beta) * (1 - r)) *
                        lmu;
   return 2 * std::pow(alpha, 4) / (3 * 3.1415927) * Z * (1 + Z) * lambdaE * lambdaE * (1 - v) / v *
          (phie + phimu / ratio2);
}

TEST(PairXSecDiff, AgreesWithTheWrittenOutFormula)
{
   for (double Z : {1., 8., 26., 82.})
      for (double E : {3., 100., 1e4, 1e7})
         for (double v : {0.003, 0.02, 0.1, 0.3})
            for (double f : {0., 0.3, 0.7, 0.95}) {
               if (v < VLo(E) || v > VHi(E, Z)) continue;
               const double rho = f * RhoMax(E, v);
               if (!(rho >= 0)) continue;
               const double expected = WrittenOut(E, Z, v, rho);
               EXPECT_NEAR(PairXSecDiff(E, Z, v, rho), expected, 1e-9 * std::fabs(expected))
                  << "E " << E << " Z " << Z << " v " << v << " rho " << rho;
            }
}

TEST(PairXSecDiff, EvenInRho)
{
   for (double Z : {1., 8., 82.})
      for (double E : {1., 1e3, 1e11})
         for (double v : {2 * VLo(E), 0.01, 0.3, 0.99 * VHi(E, Z)})
            for (double f : {0.1, 0.5, 0.999, 1.}) {
               const double rho = f * RhoMax(E, v);
               EXPECT_EQ(PairXSecDiff(E, Z, v, rho), PairXSecDiff(E, Z, v, -rho))
                  << "E " << E << " Z " << Z << " v " << v << " rho " << rho;
            }
}

// Exactly 0 just outside each limit, the limit itself inside; never NaN.
TEST(PairXSecDiff, ZeroOutsideTheKinematicRegion)
{
   const double E = 100, Z = 8, v = 0.01;
   const double vlo = VLo(E), vhi = VHi(E, Z), rmax = RhoMax(E, v);
   const double nan = std::numeric_limits<double>::quiet_NaN();
   struct Case {
      double E, Z, v, rho;
      bool inside;
      const char *what;
   };
   const Case cases[] = {
      {E, Z, vlo, 0, true, "v = v_lo"},
      {E, Z, std::nextafter(vlo, 0.), 0, false, "v just below v_lo"},
      {E, Z, vhi, 0, true, "v = v_hi"},
      {E, Z, std::nextafter(vhi, 1.), 0, false, "v just above v_hi"},
      {E, Z, v, rmax, true, "rho = rho_max"},
      {E, Z, v, std::nextafter(rmax, 1.), false, "rho just above rho_max"},
      {E, Z, v, -std::nextafter(rmax, 1.), false, "rho just below -rho_max"},
      {0, Z, v, 0, false, "E = 0"},
      {-100, Z, v, 0, false, "E < 0"},
      {kInf, Z, v, 0, false, "E infinite"},
      {E, 0, v, 0, false, "Z = 0"},
      {E, 0.5, v, 0, false, "Z below 1"},
      {E, -8, v, 0, false, "Z negative"},
      {E, Z, nan, 0, false, "v NaN"},
      {E, Z, v, nan, false, "rho NaN"},
      {E, nan, v, 0, false, "Z NaN"},
      {0.3, 1, 0.5, 0, false, "rho_max negative (1 - v < 6 m_mu^2 / E^2)"},
      // At 1e14 GeV rho_max(v = 1/2) rounds to 1, while 1 - rho_max is 2e-17.
      {1e14, Z, 0.5, std::nextafter(1., 0.), true, "rho just below 1 where rho_max rounds to 1"},
      {1e14, Z, 0.5, 1, false, "rho = 1 where rho_max rounds to 1"},
      {1e14, Z, 0.5, -1, false, "rho = -1 where rho_max rounds to 1"},
      {1e150, Z, 0.5, 0.5, true, "E at the top of the covered range"},
      {1e151, Z, 0.5, 0.5, false, "E above the covered range"},
   };
   for (const Case &c : cases) {
      const double value = PairXSecDiff(c.E, c.Z, c.v, c.rho);
      if (c.inside)
         EXPECT_NE(value, 0) << c.what;
      else
         EXPECT_EQ(value, 0) << c.what;
      EXPECT_FALSE(std::isnan(value)) << c.what;
   }
}

// ---------------------------------------------------------------- reference integrals

// Gauss-Legendre nodes and weights on [-1, 1] by Newton's method.
struct GaussLegendre {
   std::vector<double> x, w;
   explicit GaussLegendre(int n)
   {
      for (int i = 0; i < n; ++i) {
         double z = std::cos(M_PI * (i + 0.75) / (n + 0.5)), dp = 0;
         for (int it = 0; it < 100; ++it) {
            double p0 = 1, p1 = z;
            for (int k = 2; k <= n; ++k) {
               const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
               p0 = p1;
               p1 = p2;
            }
            dp = n * (z * p1 - p0) / (z * z - 1);
            const double dz = p1 / dp;
            z -= dz;
            if (std::fabs(dz) < 1e-16) break;
         }
         x.push_back(z);
         w.push_back(2 / ((1 - z * z) * dp * dp));
      }
   }
};

const GaussLegendre &Rule()
{
   static const GaussLegendre rule(16);
   return rule;
}

// Composite Gauss-Legendre over [a, b] in panels no wider than width.
template <class G>
double Composite(const G &g, double a, double b, double width)
{
   if (!(a < b)) return 0;
   const int n = static_cast<int>(std::ceil((b - a) / width));
   const double h = (b - a) / n;
   double sum = 0;
   for (int p = 0; p < n; ++p) {
      const double c = a + (p + 0.5) * h;
      for (std::size_t i = 0; i < Rule().x.size(); ++i) sum += Rule().w[i] * g(c + 0.5 * h * Rule().x[i]);
   }
   return sum * 0.5 * h;
}

// d sigma / dv = 2 * integral over rho in [0, rho_max]; in u = ln(1 - rho),
// which spreads the logarithmic growth towards rho = 1 over unit panels.
double ReferenceDSigmaDv(double E, double Z, double v)
{
   if (!(RhoMax(E, v) > 0)) return 0;
   return 2 * Composite(
                 [&](double u) {
                    const double w = std::exp(u);
                    return w * PairXSecDiff(E, Z, v, 1 - w);
                 },
                 std::log(OneMinusRhoMax(E, v)), 0, 1.);
}

// Integral of v^power dsigma/dv over [lo, hi] (already within the limits):
// in x = ln(v - v_lo) below v = 1/2, which smooths the square-root onset at
// v_lo (from v - v_lo = 1e-9 v_lo; what is left out is ~1e-13 of the
// whole), and in t = ln(1 - v) above, where the cross section changes on
// the scale of 1 - v up to v_hi.
double ReferenceIntegral(double E, double Z, double lo, double hi, int power)
{
   const double vlo = VLo(E);
   auto dsdv = [&](double v) { return (power ? v : 1) * ReferenceDSigmaDv(E, Z, v); };
   double sum = 0;
   if (lo < 0.5) {
      const double a = std::log(std::max(lo - vlo, 1e-9 * vlo)), b = std::log(std::min(hi, 0.5) - vlo);
      sum += Composite(
         [&](double x) {
            const double d = std::exp(x);
            return d * dsdv(vlo + d);
         },
         a, b, 0.5);
   }
   if (hi > 0.5) {
      const double a = std::log1p(-hi), b = std::log1p(-std::max(lo, 0.5));
      sum += Composite(
         [&](double t) {
            const double w = std::exp(t);
            return w * dsdv(1 - w);
         },
         a, b, 0.5);
   }
   return sum;
}

// ---------------------------------------------------------------- integrands

TEST(PairIntegrands, EvaluateTheCrossSectionAndItsInnerIntegral)
{
   const double E = 1e4, Z = 8;
   for (double v : {0.001, 0.05, 0.6}) {
      const double dsdv = ReferenceDSigmaDv(E, Z, v);
      KavraPairXSec xsec(E, Z);
      KavraPairBCoeff bcoeff(E, Z);
      EXPECT_NEAR(xsec(v), dsdv, 1e-4 * dsdv) << "v " << v;
      EXPECT_NEAR(bcoeff(v), v * dsdv, 1e-4 * v * dsdv) << "v " << v;
      KavraPairXSecV atV(E, Z, v);
      EXPECT_EQ(atV(0.3), PairXSecDiff(E, Z, v, 0.3));
      KavraPairXSec2Dim twoDim(E, Z);
      const double x[2] = {v, 0.3};
      EXPECT_EQ(twoDim(x), PairXSecDiff(E, Z, v, 0.3));
   }
   EXPECT_EQ(KavraPairXSec(E, Z)(0.5 * VLo(E)), 0) << "below v_lo";
   EXPECT_EQ(KavraPairXSec2Dim(E, Z).NDim(), 2u);
   EXPECT_EQ(KavraPairXSecV(E, Z, 0.1).NDim(), 1u);
   EXPECT_EQ(KavraPairXSec(E, Z).NDim(), 1u);
   EXPECT_EQ(KavraPairBCoeff(E, Z).NDim(), 1u);
}

TEST(PairIntegrands, ClonesAreIndependentCopies)
{
   std::unique_ptr<ROOT::Math::IBaseFunctionOneDim> clones[] = {
      std::unique_ptr<ROOT::Math::IBaseFunctionOneDim>(KavraPairXSec(1e3, 8).Clone()),
      std::unique_ptr<ROOT::Math::IBaseFunctionOneDim>(KavraPairBCoeff(1e3, 8).Clone()),
      std::unique_ptr<ROOT::Math::IBaseFunctionOneDim>(KavraPairXSecV(1e3, 8, 0.02).Clone()),
   };
   EXPECT_EQ((*clones[0])(0.02), KavraPairXSec(1e3, 8)(0.02));
   EXPECT_EQ((*clones[1])(0.02), KavraPairBCoeff(1e3, 8)(0.02));
   EXPECT_EQ((*clones[2])(0.4), PairXSecDiff(1e3, 8, 0.02, 0.4));
   std::unique_ptr<ROOT::Math::IBaseFunctionMultiDimTempl<double>> twoDim(KavraPairXSec2Dim(1e3, 8).Clone());
   const double x[2] = {0.02, 0.4};
   EXPECT_EQ((*twoDim)(x), PairXSecDiff(1e3, 8, 0.02, 0.4));
   EXPECT_EQ(twoDim->NDim(), 2u);
}

// ---------------------------------------------------------------- operations

TEST(KavraPair, CrossedOrEmptyRangesGiveNothing)
{
   KavraPair pair;
   const double E = 1, Z = 8, A = 16; // v_hi about 0.74, of hydrogen about 0.87
   struct Case {
      double vmin, vmax;
      const char *what;
   };
   const Case cases[] = {
      {0.9, 1, "above v_hi"},          {0.5, 0.2, "crossed"},    {0.3, 0.3, "equal"},
      {0, 0.5 * VLo(E), "below v_lo"}, {1.5, 2, "beyond v = 1"},
   };
   for (const Case &c : cases) {
      EXPECT_EQ(pair.BCoeff(E, Z, A, c.vmin, c.vmax), 0) << c.what;
      EXPECT_EQ(pair.dE_dx(E, Z, A, c.vmin, c.vmax), 0) << c.what;
      EXPECT_EQ(pair.SigmaTot(E, Z, c.vmin, c.vmax), 0) << c.what;
      EXPECT_EQ(pair.Lambda(E, Z, A, c.vmin, c.vmax), kInf) << c.what;
      EXPECT_EQ(pair.SigmaTot(E, kWater, c.vmin, c.vmax), 0) << c.what;
      EXPECT_EQ(pair.Lambda(E, kWater, c.vmin, c.vmax), kInf) << c.what;
   }
   // Hydrogen (v_hi about 0.87) still contributes where oxygen no longer does.
   EXPECT_GT(pair.SigmaTot(E, kWater, 0.8, 1), 0);
   EXPECT_EQ(pair.SigmaTot(E, kWater, 0.8, 1), kWater.at(1000010010) * pair.SigmaTot(E, 1, 0.8, 1));
   // Below about 0.26 GeV v_hi of oxygen is negative: nothing is left.
   EXPECT_EQ(pair.SigmaTot(0.2, 8), 0);
   EXPECT_EQ(pair.Lambda(0.2, 8, 16), kInf);
   EXPECT_EQ(pair.BCoeff(1, 0, 1), 0) << "Z below 1";
   const std::map<int, double> empty;
   EXPECT_EQ(pair.BCoeff(100, empty), 0);
   EXPECT_EQ(pair.SigmaTot(100, empty, 0.01, 1), 0);
   EXPECT_EQ(pair.Lambda(100, empty), kInf);
}

TEST(KavraPair, LimitsAreClampedToTheKinematicRange)
{
   KavraPair pair;
   const double E = 1e3, Z = 8, A = 16;
   EXPECT_EQ(pair.BCoeff(E, Z, A), pair.BCoeff(E, Z, A, -1, 2));
   EXPECT_EQ(pair.BCoeff(E, Z, A), pair.BCoeff(E, Z, A, VLo(E), VHi(E, Z)));
   EXPECT_EQ(pair.SigmaTot(E, Z), pair.SigmaTot(E, Z, -1, 2));
   EXPECT_EQ(pair.Lambda(E, Z, A), pair.Lambda(E, Z, A, 0, 1));
   EXPECT_EQ(pair.SigmaTot(E, Z, 0.5, 1), pair.SigmaTot(E, Z, 0.5, VHi(E, Z)));
}

TEST(KavraPair, RelationsBetweenTheOperations)
{
   KavraPair pair;
   for (double E : {1., 1e5}) {
      for (const auto &entry : kWater) {
         const double Z = kavramuon::PdgToZ(entry.first), A = kavramuon::PdgToA(entry.first);
         const std::map<int, double> one = {{entry.first, 1}};
         const std::map<int, double> doubled = {{entry.first, 2}};
         SCOPED_TRACE(testing::Message() << "E " << E << " Z " << Z);
         EXPECT_EQ(pair.BCoeff(E, one), pair.BCoeff(E, Z, A));
         EXPECT_EQ(pair.BCoeff(E, one, 0, 0.003), pair.BCoeff(E, Z, A, 0, 0.003));
         EXPECT_EQ(pair.SigmaTot(E, one), pair.SigmaTot(E, Z));
         EXPECT_EQ(pair.SigmaTot(E, one, 0.003, 1), pair.SigmaTot(E, Z, 0.003, 1));
         EXPECT_DOUBLE_EQ(pair.Lambda(E, one), pair.Lambda(E, Z, A));
         EXPECT_DOUBLE_EQ(pair.Lambda(E, one, 0.003, 1), pair.Lambda(E, Z, A, 0.003, 1));
         EXPECT_EQ(pair.BCoeff(E, doubled, 0, 0.003), 2 * pair.BCoeff(E, one, 0, 0.003));
         EXPECT_DOUBLE_EQ(pair.Lambda(E, doubled, 0.003, 1), 0.5 * pair.Lambda(E, one, 0.003, 1));
         EXPECT_NEAR(pair.Lambda(E, Z, A, 0.003, 1) * (kNA / A) * pair.SigmaTot(E, Z, 0.003, 1), 1, 1e-15);
         EXPECT_NEAR(pair.Lambda(E, Z, A) * (kNA / A) * pair.SigmaTot(E, Z), 1, 1e-15);
      }
      EXPECT_EQ(pair.dE_dx(E, 8, 16), E * pair.BCoeff(E, 8, 16));
      EXPECT_EQ(pair.dE_dx(E, 8, 16, 0, 0.003), E * pair.BCoeff(E, 8, 16, 0, 0.003));
      EXPECT_EQ(pair.dE_dx(E, kWater), E * pair.BCoeff(E, kWater));
      EXPECT_EQ(pair.dE_dx(E, kWater, 0, 0.003), E * pair.BCoeff(E, kWater, 0, 0.003));
   }
}

// An element's integrals come out the same to the bit whatever was
// integrated before on the thread: alone, right after another element over
// the same range (whose Z-independent factors the inner integrals may
// share), or after the same element.
TEST(KavraPair, IntegralsDoNotDependOnEarlierCalls)
{
   for (const double E : {10., 1e6, 1e11}) {
      for (const double Z : {1., 8., 82.}) {
         SCOPED_TRACE(testing::Message() << "E " << E << " Z " << Z);
         KavraPair pair;
         pair.SigmaTot(2 * E, 26, 0.01, 0.02); // something else
         const double sigma = pair.SigmaTot(E, Z, 0.01, 0.0112), b = pair.BCoeff(E, Z, 2 * Z, 0, 0.003);
         for (const double other : {1., 8., 82.}) {
            pair.SigmaTot(E, other, 0.01, 0.0112);
            EXPECT_EQ(pair.SigmaTot(E, Z, 0.01, 0.0112), sigma) << "after Z " << other;
            pair.BCoeff(E, other, 2 * other, 0, 0.003);
            EXPECT_EQ(pair.BCoeff(E, Z, 2 * Z, 0, 0.003), b) << "after Z " << other;
         }
      }
   }
}

// The library's nested adaptive integrals against fixed composite rules in
// other variables, for water (through the composition forms) and lead, at
// the lowest, a middle and the highest tabulated energy, and at 1e14 GeV,
// where rho_max rounds to 1 above v = 1/2. The reference rules are
// converged far below the tolerance (halving their panels changes them by
// less than 1e-7).
TEST(KavraPair, IntegralsAgreeWithAnIndependentQuadrature)
{
   KavraPair pair;
   const double kTolerance = 1e-4;
   for (double E : {1., 1e4, 1e11, 1e14}) {
      SCOPED_TRACE(testing::Message() << "E " << E);
      const double lead = 82, leadA = 208;
      const double hiLead = VHi(E, lead);
      const double bLead = (kNA / leadA) * ReferenceIntegral(E, lead, VLo(E), hiLead, 1);
      EXPECT_NEAR(pair.BCoeff(E, lead, leadA), bLead, kTolerance * std::fabs(bLead));
      // At 1 GeV the model's cross section is negative near threshold, and so is this one.
      const double bCutLead = (kNA / leadA) * ReferenceIntegral(E, lead, VLo(E), std::min(0.003, hiLead), 1);
      EXPECT_NEAR(pair.BCoeff(E, lead, leadA, 0, 0.003), bCutLead, kTolerance * std::fabs(bCutLead));
      const double sLead = ReferenceIntegral(E, lead, std::max(0.003, VLo(E)), hiLead, 0);
      EXPECT_NEAR(pair.SigmaTot(E, lead, 0.003, 1), sLead, kTolerance * std::fabs(sLead));

      double bWater = 0, bCutWater = 0, sWater = 0, sBinWater = 0;
      for (const auto &entry : kWater) {
         const double Z = kavramuon::PdgToZ(entry.first), A = kavramuon::PdgToA(entry.first), w = entry.second;
         const double hi = VHi(E, Z);
         bWater += w * (kNA / A) * ReferenceIntegral(E, Z, VLo(E), hi, 1);
         bCutWater += w * (kNA / A) * ReferenceIntegral(E, Z, VLo(E), std::min(0.003, hi), 1);
         sWater += w * ReferenceIntegral(E, Z, std::max(0.003, VLo(E)), hi, 0);
         sBinWater += w * ReferenceIntegral(E, Z, 0.1, std::min(0.1122, hi), 0);
      }
      EXPECT_NEAR(pair.BCoeff(E, kWater), bWater, kTolerance * std::fabs(bWater));
      EXPECT_NEAR(pair.BCoeff(E, kWater, 0, 0.003), bCutWater, kTolerance * std::fabs(bCutWater));
      EXPECT_NEAR(pair.SigmaTot(E, kWater, 0.003, 1), sWater, kTolerance * std::fabs(sWater));
      EXPECT_NEAR(pair.SigmaTot(E, kWater, 0.1, 0.1122), sBinWater, kTolerance * std::fabs(sBinWater));
   }
}

// Far above the tabulated range every operation stays finite, and the
// physics carries on as it must: with complete screening neither the cross
// section above v_cut nor the loss coefficient below it depends on E any
// more (to the integrals' tolerance, against their values at 1e11 GeV),
// while the total cross section keeps growing like ln E as v_lo = 4 m_e / E
// falls (the free path shrinks). Above 1e150 GeV the calculators give
// nothing.
TEST(KavraPair, FiniteUpToTheHighestEnergy)
{
   KavraPair pair;
   const double kTolerance = 1e-4;
   for (const double Z : {1., 8., 82.}) {
      const double A = Z == 1 ? 1 : 2 * Z;
      const double sigmaCut = pair.SigmaTot(1e11, Z, 0.003, 1), bCut = pair.BCoeff(1e11, Z, A, 0, 0.003);
      double previousLambda = pair.Lambda(1e11, Z, A);
      for (const double E : {1e12, 3.7e13, 1e14, 1e16, 1e18, 1e20, 1e30, 1e60, 1e100, 1e150}) {
         SCOPED_TRACE(testing::Message() << "E " << E << " Z " << Z);
         const double values[] = {pair.SigmaTot(E, Z), pair.BCoeff(E, Z, A), pair.dE_dx(E, Z, A), pair.Lambda(E, Z, A)};
         for (const double value : values) EXPECT_TRUE(std::isfinite(value) && value > 0) << value;
         EXPECT_NEAR(pair.SigmaTot(E, Z, 0.003, 1), sigmaCut, kTolerance * sigmaCut);
         EXPECT_NEAR(pair.BCoeff(E, Z, A, 0, 0.003), bCut, kTolerance * bCut);
         EXPECT_NEAR(pair.dE_dx(E, Z, A, 0, 0.003), E * bCut, kTolerance * E * bCut);
         const double lambda = pair.Lambda(E, Z, A);
         EXPECT_LT(lambda, previousLambda);
         previousLambda = lambda;
         const double vlo = VLo(E), vhi = VHi(E, Z);
         for (const double v : {vlo, 1.01 * vlo, 1e-6, 1e-3, 0.1, 0.5, 0.9, 1 - 1e-9, vhi}) {
            if (v < vlo || v > vhi) continue;
            const double dsdv = KavraPairXSec(E, Z)(v), bdv = KavraPairBCoeff(E, Z)(v);
            EXPECT_TRUE(std::isfinite(dsdv) && std::isfinite(bdv)) << "v " << v;
            for (const double rho : {0., 0.5, RhoMax(E, v), 1., -1.}) {
               const double diff = PairXSecDiff(E, Z, v, rho);
               EXPECT_TRUE(std::isfinite(diff)) << "v " << v << " rho " << rho;
               if (std::fabs(rho) == 1) {
                  EXPECT_EQ(diff, 0) << "v " << v << " rho " << rho;
               }
            }
         }
      }
      for (const double E : {1e151, 1e300}) {
         SCOPED_TRACE(testing::Message() << "E " << E << " Z " << Z);
         EXPECT_EQ(pair.SigmaTot(E, Z), 0);
         EXPECT_EQ(pair.BCoeff(E, Z, A), 0);
         EXPECT_EQ(pair.dE_dx(E, Z, A), 0);
         EXPECT_EQ(pair.Lambda(E, Z, A), kInf);
         EXPECT_EQ(PairXSecDiff(E, Z, 0.5, 0), 0);
      }
   }
   // The composition forms (weight-fraction sums) likewise.
   for (const double E : {1e14, 1e20, 1e150}) {
      SCOPED_TRACE(testing::Message() << "water, E " << E);
      const double values[] = {pair.SigmaTot(E, kWater, 0.003, 1), pair.BCoeff(E, kWater, 0, 0.003),
                               pair.dE_dx(E, kWater), pair.Lambda(E, kWater, 0.003, 1), pair.Lambda(E, kWater)};
      for (const double value : values) EXPECT_TRUE(std::isfinite(value) && value > 0) << value;
   }
}

// The same double integral by the two-dimensional adaptive cubature over
// the rectangle [vmin, vmax] x [-1, 1], the cross section's own guards
// confining it to |rho| <= rho_max.
TEST(KavraPair, TwoDimensionalCubatureAgreesWithTheNestedIntegrals)
{
   KavraPair pair;
   struct Case {
      double E, Z, vmin, vmax;
   };
   const Case cases[] = {{1, 8, 0.003, 0.7}, {10, 8, 0.01, 0.1}, {1e4, 82, 0.01, 0.02}, {1e6, 8, 0.1, 0.12}};
   for (const Case &c : cases) {
      KavraPairXSec2Dim integrand(c.E, c.Z);
      ROOT::Math::IntegratorMultiDim cubature(integrand, ROOT::Math::IntegrationMultiDim::kADAPTIVE, 0, 1e-4, 500000);
      const double lo[2] = {c.vmin, -1}, hi[2] = {c.vmax, 1};
      const double twoDim = cubature.Integral(lo, hi);
      ASSERT_EQ(cubature.Status(), 0) << "E " << c.E;
      // Each side is converged to 1e-4 relative.
      EXPECT_NEAR(pair.SigmaTot(c.E, c.Z, c.vmin, c.vmax), twoDim, 2e-4 * twoDim) << "E " << c.E << " Z " << c.Z;
   }
}

} // namespace
