// Bremsstrahlung: the differential cross section against its reference
// values and its closed form, the radiation-constant table, the input
// guards, and the integrated quantities against integrals recomputed here
// by a different quadrature.
#include "KavraBrem.h"
#include "KavraMedia.h"
#include "KavraRadiative.h"
#include "KavraUtils.h"
#include "reference_integral.h"
#include "reference_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace kavramuon;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- cross section

TEST(BremXSecDiff, ReferenceValues)
{
   struct Case {
      int type;
      double expected; // cm2, quoted to three digits
   };
   const Case cases[] = {{2, 4.15e-29}, {1, 5.00e-29}};
   for (const Case &c : cases)
      EXPECT_NEAR(BremXSecDiff(100, 8, 16, 0.5, c.type) / c.expected, 1, 1.5e-3) << "type " << c.type;
}

// The cross section written from the physics, independently of the
// library's evaluation order: 4 alpha r_e^2 (m_e/m_mu)^2 Z(Z+1)
// (4/3 (1 - v) + v^2) / v * Phi, with r_e = alpha * lambda_e and the
// minimum momentum transfer delta = m_mu^2 v / (2 E (1 - v)).
double ClosedForm(double E, double Z, double A, double v, int type, double BZ)
{
   const double alpha = 0.007297352533285885, lambdaE = 3.8616e-11;
   const double me = 0.0005109989, mmu = 0.105658357, sqrte = std::sqrt(2.7182818);
   const double re = alpha * lambdaE;
   const double delta = mmu * mmu * v / (2 * E * (1 - v));
   const double z13 = std::cbrt(Z);
   double phi;
   if (type == 1) {
      const double screening = 1 + sqrte * 189 * delta / (me * z13);
      const double N = Z < 10 ? 189 * (mmu / me) / z13 : (2. / 3.) * 189 * (mmu / me) / (z13 * z13);
      phi = std::log(N / screening);
   } else {
      const double Bn = 1.54 * std::pow(A, 0.27);
      phi = std::log(BZ * (mmu / me) / z13 / (1 + sqrte * BZ * delta / (me * z13))) -
            std::log(Bn / (1 + (sqrte * Bn - 2) * delta / mmu));
   }
   return 4 * alpha * re * re * (me / mmu) * (me / mmu) * Z * (Z + 1) * (4. / 3. * (1 - v) + v * v) / v * phi;
}

TEST(BremXSecDiff, MatchesTheClosedForm)
{
   struct Case {
      double E, Z, A, v;
      int type;
      double BZ; // radiation constant of the type-2 screening
   };
   const Case cases[] = {
      {100, 8, 16, 0.5, 2, 173.4},
      {1e4, 1, 1, 0.01, 2, 202.4},
      {10, 26, 56, 0.3, 2, 175.8},
      {1e6, 82, 208, 0.9, 2, 178.0},
      {1e11, 92, 238, 1e-6, 2, 179.8},
      {3, 24, 52, 0.2, 2, 182.7},
      // type 1 on both sides of its switch at Z = 10
      {100, 9, 19, 0.5, 1, 0},
      {100, 10, 20, 0.5, 1, 0},
      {1e3, 1, 1, 0.7, 1, 0},
      {1e8, 82, 208, 1e-4, 1, 0},
   };
   for (const Case &c : cases) {
      const double expected = ClosedForm(c.E, c.Z, c.A, c.v, c.type, c.BZ);
      EXPECT_NEAR(BremXSecDiff(c.E, c.Z, c.A, c.v, c.type) / expected, 1, 1e-12)
         << "E " << c.E << " Z " << c.Z << " v " << c.v << " type " << c.type;
   }
}

TEST(BremXSecDiff, OnlyTypeTwoDependsOnA)
{
   // Type 2 sees A through the size of the nucleus, type 1 not at all.
   EXPECT_EQ(BremXSecDiff(1e3, 8, 16, 0.1, 1), BremXSecDiff(1e3, 8, 18, 0.1, 1));
   EXPECT_LT(BremXSecDiff(1e3, 8, 18, 0.1, 2), BremXSecDiff(1e3, 8, 16, 0.1, 2));
}

TEST(BremXSecDiff, OutsideItsDomainIsZeroAndNeverNaN)
{
   struct Case {
      double E, Z, A, v;
      int type;
   };
   const Case zero[] = {
      {100, 8, 16, -0.1, 2}, {100, 8, 16, 1.1, 2},  {-1, 8, 16, 0.5, 2},   // range guards
      {100, 8, 16, 1, 2},    {100, 8, 16, 1, 1},    {0, 8, 16, 0.5, 2},    // infinite momentum transfer
      {100, 0, 16, 0.5, 2},  {100, 0.5, 1, 0.5, 1}, {100, -8, 16, 0.5, 1}, // Z below 1
      {100, 8, 0, 0.5, 2},   {100, 8, 16, 0.5, 0},  {100, 8, 16, 0.5, 3},  // A below 1, unknown type
   };
   for (const Case &c : zero)
      EXPECT_EQ(BremXSecDiff(c.E, c.Z, c.A, c.v, c.type), 0)
         << "E " << c.E << " Z " << c.Z << " A " << c.A << " v " << c.v << " type " << c.type;

   for (int type : {1, 2})
      for (double E : {0.2, 1., 1e3, 1e11})
         for (double v = 1e-300; v < 1; v = v < 1e-3 ? v * 1e10 : v + 0.05) {
            const double value = BremXSecDiff(E, 8, 16, v, type);
            EXPECT_FALSE(std::isnan(value)) << E << " " << v;
         }
}

TEST(RadiationConstant, Table)
{
   struct Case {
      double Z, B;
   };
   const Case cases[] = {{1, 202.4},  {2, 151.9},  {8, 173.4},  {10, 165.8}, {11, 165.8},  {26, 175.8}, {82, 178.0},
                         {92, 179.8}, {23, 182.7}, {25, 182.7}, {93, 182.7}, {7.5, 182.7}, {0, 182.7},  {-8, 182.7}};
   for (const Case &c : cases) EXPECT_EQ(B(c.Z), c.B) << "Z " << c.Z;
}

TEST(BremIntegrands, EvaluateTheCrossSectionAndCloneIndependently)
{
   std::unique_ptr<ROOT::Math::IBaseFunctionOneDim> xsec(new KavraBremXSec(1e3, 8, 16, 2));
   std::unique_ptr<ROOT::Math::IBaseFunctionOneDim> loss(new KavraBremBCoeff(1e3, 8, 16, 1));
   for (double v : {1e-4, 0.1, 0.5}) {
      EXPECT_EQ((*xsec)(v), BremXSecDiff(1e3, 8, 16, v, 2));
      EXPECT_EQ((*loss)(v), v * BremXSecDiff(1e3, 8, 16, v, 1));
   }
   std::unique_ptr<ROOT::Math::IBaseFunctionOneDim> copy(xsec->Clone());
   xsec.reset();
   EXPECT_EQ((*copy)(0.3), BremXSecDiff(1e3, 8, 16, 0.3, 2));
   EXPECT_EQ(KavraBremXSec(1e3, 8, 16, 2).NDim(), 1u);
}

// ---------------------------------------------------------------- calculator

TEST(KavraBrem, DefaultIsTypeOneAndOtherTypesGiveNothing)
{
   KavraBrem byDefault, one(1), two(2), other(3);
   const std::map<int, double> water = kavramuon::MediumPreset("water").composition;
   EXPECT_EQ(byDefault.BCoeff(1e3, water), one.BCoeff(1e3, water));
   EXPECT_EQ(byDefault.SigmaTot(1e3, 8, 16, 0.003, 1), one.SigmaTot(1e3, 8, 16, 0.003, 1));
   EXPECT_NE(two.BCoeff(1e3, water), one.BCoeff(1e3, water));
   EXPECT_EQ(other.BCoeff(1e3, water), 0);
   EXPECT_EQ(other.Lambda(1e3, water, 0.003, 1), kInf);
}

using reference::Element;
using reference::kMedia;
using reference::Medium;

// (kNA/A) times the integral of v dsigma/dv, summed over the medium.
double ReferenceB(const Medium &m, double E, double vmin, double vmax, int type)
{
   double sum = 0;
   for (const Element &e : m.elements) {
      const double hi = std::min(vmax, RadiativeVMax(E, e.Z));
      if (vmin >= hi) continue;
      const auto f = [&](double v) { return v * BremXSecDiff(E, e.Z, e.A, v, type); };
      sum += e.w * kNA / e.A * reference::IntegralOverV(f, vmin, hi);
   }
   return sum;
}

// Integral of dsigma/dv: the mass-weighted mean (perA false) or the sum of
// w sigma / A of the mean free path (perA true).
double ReferenceSigma(const Medium &m, double E, double vmin, double vmax, int type, bool perA)
{
   double sum = 0;
   for (const Element &e : m.elements) {
      const double hi = std::min(vmax, RadiativeVMax(E, e.Z));
      if (vmin >= hi) continue;
      const auto f = [&](double v) { return BremXSecDiff(E, e.Z, e.A, v, type); };
      sum += e.w * reference::IntegralOverV(f, vmin, hi) / (perA ? e.A : 1);
   }
   return sum;
}

// The library's adaptive integrals converge to 1e-4; the Simpson
// references are good to better than 1e-7, so 2e-4 leaves room for the
// integrator's estimate only.
constexpr double kTolerance = 2e-4;

TEST(KavraBrem, IntegralsAgreeWithAnIndependentQuadrature)
{
   // v_k = 10^(log10(0.003) + 0.05 k): two of the propagator's sampling
   // intervals, one low and one that ends above v_hi for water at 1 GeV.
   const double vk = std::pow(10., std::log10(0.003) + 0.05 * 10), vk1 = std::pow(10., std::log10(0.003) + 0.05 * 11);
   const double vt = std::pow(10., std::log10(0.003) + 0.05 * 47), vt1 = std::pow(10., std::log10(0.003) + 0.05 * 48);
   for (int type : {2, 1})
      for (const Medium &m : kMedia)
         for (double E : {1., 1e4, 1e11}) {
            if (type == 1 && E != 1e4) continue; // type 1 once: it shares all the machinery
            SCOPED_TRACE(std::string(m.name) + " E " + std::to_string(E) + " type " + std::to_string(type));
            KavraBrem brem(type);
            const std::map<int, double> &comp = m.composition;
            EXPECT_NEAR(brem.BCoeff(E, comp, 0, 0.003) / ReferenceB(m, E, 0, 0.003, type), 1, kTolerance);
            EXPECT_NEAR(brem.BCoeff(E, comp) / ReferenceB(m, E, 0, 1, type), 1, kTolerance);
            EXPECT_NEAR(brem.SigmaTot(E, comp, 0.003, 1) / ReferenceSigma(m, E, 0.003, 1, type, false), 1, kTolerance);
            EXPECT_NEAR(brem.SigmaTot(E, comp, vk, vk1) / ReferenceSigma(m, E, vk, vk1, type, false), 1, kTolerance);
            const double top = ReferenceSigma(m, E, vt, vt1, type, false);
            if (top > 0)
               EXPECT_NEAR(brem.SigmaTot(E, comp, vt, vt1) / top, 1, kTolerance);
            else
               EXPECT_EQ(brem.SigmaTot(E, comp, vt, vt1), 0);
            EXPECT_NEAR(brem.Lambda(E, comp, 0.003, 1) * kNA * ReferenceSigma(m, E, 0.003, 1, type, true), 1,
                        kTolerance);
         }
}

} // namespace
