// Photonuclear interaction: the differential cross section against its
// reference value and its written-out closed form, the shadowing factor,
// the input guards, and the integrated quantities against integrals
// recomputed here by a different quadrature.
#include "KavraNucl.h"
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

// Shadowing factor G(x) = 3/x^3 (x^2/2 - 1 + e^-x (1 + x)).
double Shadowing(double x) { return 3 / (x * x * x) * (x * x / 2 - 1 + std::exp(-x) * (1 + x)); }

// Photoabsorption cross section of a nucleon in microbarn at photon energy eps (GeV).
double SigmaGammaN(double eps) { return 114.3 + 1.647 * std::pow(std::log(0.0213 * eps), 2); }

// The cross section in its written-out form:
// (alpha/2pi) A sigma v { 0.75 G [k ln(1 + m1^2/t) - k m1^2/(m1^2 + t) - 2 m^2/t]
//   + 0.25 [k ln(1 + m2^2/t) - 2 m^2/t]
//   + (m^2/2t) [0.75 G m1^2/(m1^2 + t) + 0.25 (m2^2/t) ln(1 + t/m2^2)] },
// t = m^2 v^2/(1 - v), k = 1 - 2/v + 2/v^2, microbarn -> cm2.
double ClosedForm(double E, double A, double v)
{
   const double m2 = 0.105658357 * 0.105658357, m1sq = 0.54, m2sq = 1.8;
   const double alpha = 0.007297352533285885, pi = 3.1415927;
   const double t = m2 * v * v / (1 - v);
   const double k = 1 - 2 / v + 2 / (v * v);
   const double sigma = SigmaGammaN(v * E);
   const double G = Shadowing(0.00282 * std::cbrt(A) * sigma);
   const double braces = 0.75 * G * (k * std::log(1 + m1sq / t) - k * m1sq / (m1sq + t) - 2 * m2 / t) +
                         0.25 * (k * std::log(1 + m2sq / t) - 2 * m2 / t) +
                         m2 / (2 * t) * (0.75 * G * m1sq / (m1sq + t) + 0.25 * (m2sq / t) * std::log(1 + t / m2sq));
   return alpha / (2 * pi) * A * sigma * v * braces * 1e-30;
}

// ---------------------------------------------------------------- cross section

TEST(NuclXSecDiff, ReferenceValue)
{
   EXPECT_NEAR(NuclXSecDiff(100, 16, 0.5) / 1.58e-29, 1, 3.5e-3); // quoted to three digits
}

TEST(NuclXSecDiff, ShadowingAtTheMinimumOfThePhotoabsorptionCrossSection)
{
   // sigma_gammaN is smallest, 114.3 microbarn, at eps = 1/0.0213 GeV, where
   // G is about 0.89 for A = 1, 0.75 for A = 16 and 0.54 for A = 207.
   EXPECT_DOUBLE_EQ(SigmaGammaN(1 / 0.0213), 114.3);
   struct Case {
      double A, G;
   };
   const Case cases[] = {{1, 0.89}, {16, 0.75}, {207, 0.54}};
   const double E = 100, v = 1 / (0.0213 * E); // v E at the minimum
   for (const Case &c : cases) {
      EXPECT_NEAR(Shadowing(0.00282 * std::cbrt(c.A) * 114.3), c.G, 0.005) << "A " << c.A;
      EXPECT_NEAR(NuclXSecDiff(E, c.A, v) / ClosedForm(E, c.A, v), 1, 1e-12) << "A " << c.A;
   }
}

TEST(NuclXSecDiff, MatchesTheWrittenOutForm)
{
   struct Case {
      double E, A, v;
   };
   const Case cases[] = {{100, 16, 0.5},  {1, 1, 0.3},       {10, 56, 0.01},   {1e4, 208, 0.9},
                         {1e6, 16, 1e-5}, {1e11, 238, 1e-9}, {1e11, 1, 0.999}, {3, 12, 0.7}};
   for (const Case &c : cases)
      EXPECT_NEAR(NuclXSecDiff(c.E, c.A, c.v) / ClosedForm(c.E, c.A, c.v), 1, 1e-12)
         << "E " << c.E << " A " << c.A << " v " << c.v;
}

TEST(NuclXSecDiff, OutsideItsDomainAndNearZero)
{
   struct Case {
      double E, A, v;
   };
   const Case zero[] = {{100, 16, -0.1}, {100, 16, 1.1}, {-1, 16, 0.5}, // range guards
                        {100, 16, 1},    {0, 16, 0.5},                  // t or the photon energy infinite or 0
                        {100, 0, 0.5},   {100, 0.5, 0.5}};              // A below 1
   for (const Case &c : zero) EXPECT_EQ(NuclXSecDiff(c.E, c.A, c.v), 0) << "E " << c.E << " A " << c.A << " v " << c.v;

   // The cross section diverges towards v = 0: +inf where the terms overflow,
   // finite and positive wherever they do not and the muon keeps its rest
   // energy, 0 beyond that, never NaN.
   EXPECT_EQ(NuclXSecDiff(100, 16, 0), kInf);
   EXPECT_EQ(NuclXSecDiff(100, 16, 1e-200), kInf);
   EXPECT_GT(NuclXSecDiff(100, 16, 1e-100), NuclXSecDiff(100, 16, 1e-50));
   for (double E : {0.2, 1., 1e3, 1e11})
      for (double v = 1e-320; v < 1; v = v < 1e-3 ? v * 1e10 : v + 0.05) {
         const double value = NuclXSecDiff(E, 16, v);
         EXPECT_FALSE(std::isnan(value)) << E << " " << v;
         if (E * (1 - v) >= kavramuon::kMuonMass)
            EXPECT_GT(value, 0) << E << " " << v;
         else
            EXPECT_EQ(value, 0) << E << " " << v;
      }
}

TEST(NuclIntegrands, EvaluateTheCrossSectionAndCloneIndependently)
{
   std::unique_ptr<ROOT::Math::IBaseFunctionOneDim> xsec(new KavraNuclXSec(1e3, 16));
   std::unique_ptr<ROOT::Math::IBaseFunctionOneDim> loss(new KavraNuclBCoeff(1e3, 16));
   for (double v : {1e-4, 0.1, 0.5}) {
      EXPECT_EQ((*xsec)(v), NuclXSecDiff(1e3, 16, v));
      EXPECT_EQ((*loss)(v), v * NuclXSecDiff(1e3, 16, v));
   }
   std::unique_ptr<ROOT::Math::IBaseFunctionOneDim> copy(loss->Clone());
   loss.reset();
   EXPECT_EQ((*copy)(0.3), 0.3 * NuclXSecDiff(1e3, 16, 0.3));
   EXPECT_EQ(KavraNuclXSec(1e3, 16).NDim(), 1u);
}

// ---------------------------------------------------------------- calculator

TEST(KavraNucl, ZEntersOnlyThroughTheUpperLimit)
{
   KavraNucl nucl;
   // Two elements of equal A: equal below both limits, the one with the
   // larger Z has the lower upper limit.
   const double E = 1;
   ASSERT_LT(0.6, RadiativeVMax(E, 8));
   EXPECT_EQ(nucl.SigmaTot(E, 7, 16, 0.003, 0.6), nucl.SigmaTot(E, 8, 16, 0.003, 0.6));
   EXPECT_EQ(nucl.BCoeff(E, 7, 16, 0, 0.6), nucl.BCoeff(E, 8, 16, 0, 0.6));
   EXPECT_LT(nucl.SigmaTot(E, 8, 16, 0.003, 1), nucl.SigmaTot(E, 7, 16, 0.003, 1));
}

using reference::Element;
using reference::kMedia;
using reference::Medium;

// Sum over the medium of w times the reference integral of v^n dsigma/dv,
// scaled by kNA/A (loss) or divided by A (perA).
enum class Scale { kLoss, kNone, kPerA };
double Reference(const Medium &m, double E, double vmin, double vmax, int n, Scale scale)
{
   double sum = 0;
   for (const Element &e : m.elements) {
      const double hi = std::min(vmax, RadiativeVMax(E, e.Z));
      if (vmin >= hi) continue;
      const auto f = [&](double v) { return (n == 1 ? v : 1) * NuclXSecDiff(E, e.A, v); };
      const double integral = reference::IntegralOverV(f, vmin, hi);
      sum += e.w * (scale == Scale::kLoss ? kNA / e.A * integral : scale == Scale::kPerA ? integral / e.A : integral);
   }
   return sum;
}

// The library's adaptive integrals converge to 1e-4; the Simpson
// references are good to better than 1e-7, so 2e-4 leaves room for the
// integrator's estimate only.
constexpr double kTolerance = 2e-4;

TEST(KavraNucl, IntegralsAgreeWithAnIndependentQuadrature)
{
   KavraNucl nucl;
   // Two of the propagator's sampling intervals v_k = 10^(log10(0.003) + 0.05 k),
   // one low and one that ends above v_hi for water at 1 GeV.
   const double vk = std::pow(10., std::log10(0.003) + 0.05 * 10), vk1 = std::pow(10., std::log10(0.003) + 0.05 * 11);
   const double vt = std::pow(10., std::log10(0.003) + 0.05 * 47), vt1 = std::pow(10., std::log10(0.003) + 0.05 * 48);
   for (const Medium &m : kMedia)
      for (double E : {1., 1e4, 1e11}) {
         SCOPED_TRACE(std::string(m.name) + " E " + std::to_string(E));
         const std::map<int, double> &comp = m.composition;
         EXPECT_NEAR(nucl.BCoeff(E, comp, 0, 0.003) / Reference(m, E, 0, 0.003, 1, Scale::kLoss), 1, kTolerance);
         EXPECT_NEAR(nucl.BCoeff(E, comp) / Reference(m, E, 0, 1, 1, Scale::kLoss), 1, kTolerance);
         EXPECT_NEAR(nucl.SigmaTot(E, comp, 0.003, 1) / Reference(m, E, 0.003, 1, 0, Scale::kNone), 1, kTolerance);
         EXPECT_NEAR(nucl.SigmaTot(E, comp, vk, vk1) / Reference(m, E, vk, vk1, 0, Scale::kNone), 1, kTolerance);
         const double top = Reference(m, E, vt, vt1, 0, Scale::kNone);
         if (top > 0)
            EXPECT_NEAR(nucl.SigmaTot(E, comp, vt, vt1) / top, 1, kTolerance);
         else
            EXPECT_EQ(nucl.SigmaTot(E, comp, vt, vt1), 0);
         EXPECT_NEAR(nucl.Lambda(E, comp, 0.003, 1) * kNA * Reference(m, E, 0.003, 1, 0, Scale::kPerA), 1, kTolerance);
      }
}

} // namespace
