// The ROOT facilities the library builds on: tabulated curves, sampling
// histograms, the generator, the math helpers and the integrators.
#include "Math/Integrator.h"
#include "Math/IntegratorMultiDim.h"
#include "TGraph.h"
#include "TH2D.h"
#include "TMath.h"
#include "TRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

const double kPiFull = 3.14159265358979323846;

// ---------------------------------------------------------------- TGraph

struct Point {
   double x;
   double y;
};

// Reference straight line through two points, written out independently.
double LineThrough(Point a, Point b, double x) { return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x); }

// y = x^2 sampled at a few uneven abscissae, like a loss table on a log grid.
const std::vector<Point> kCurve = {{0.5, 0.25}, {1., 1.}, {2., 4.}, {3.5, 12.25}, {6., 36.}};

TGraph MakeGraph(const std::vector<Point> &points)
{
   TGraph g;
   for (std::size_t i = 0; i < points.size(); ++i) g.SetPoint(static_cast<int>(i), points[i].x, points[i].y);
   return g;
}

TEST(GraphEval, RulesHoldWhateverTheOrderOfSetting)
{
   struct Case {
      double x;
      double expected;
   };
   const Point p0 = kCurve[0], p1 = kCurve[1], p2 = kCurve[2], p3 = kCurve[3], p4 = kCurve[4];
   const Case cases[] = {
      {1., 1.}, // exact hits return the point's y
      {3.5, 12.25},
      {0.5, 0.25},                     // exact hit on the first point
      {6., 36.},                       // and on the last
      {1.5, LineThrough(p1, p2, 1.5)}, // interior: neighbours below and above
      {0.7, LineThrough(p0, p1, 0.7)},
      {5.9, LineThrough(p3, p4, 5.9)},
      {0., LineThrough(p0, p1, 0.)}, // below all points: two lowest
      {-10., LineThrough(p0, p1, -10.)},
      {7., LineThrough(p3, p4, 7.)}, // above all points: two highest
      {100., LineThrough(p3, p4, 100.)},
   };

   std::vector<Point> decreasing(kCurve.rbegin(), kCurve.rend());
   std::vector<Point> shuffled = {kCurve[2], kCurve[4], kCurve[0], kCurve[3], kCurve[1]};
   const TGraph increasing = MakeGraph(kCurve);
   const TGraph graphs[] = {increasing, MakeGraph(decreasing), MakeGraph(shuffled)};
   for (const Case &c : cases) {
      EXPECT_DOUBLE_EQ(increasing.Eval(c.x), c.expected) << "x = " << c.x;
      // The search over unordered points must reproduce the ordered search
      // bit for bit: tables are set in either direction.
      for (const TGraph &g : graphs) EXPECT_EQ(g.Eval(c.x), increasing.Eval(c.x)) << "x = " << c.x;
   }
}

TEST(GraphEval, EqualAbscissaeUseTheFirstSetPoint)
{
   // Duplicated x at both ends and in the middle.
   const std::vector<Point> points = {{1., 10.}, {1., 20.}, {2., 30.}, {2., 99.}, {3., 50.}, {3., 70.}};
   const TGraph g = MakeGraph(points);
   EXPECT_EQ(g.Eval(1.), 10.);
   EXPECT_EQ(g.Eval(2.), 30.);
   EXPECT_EQ(g.Eval(3.), 50.);
   EXPECT_DOUBLE_EQ(g.Eval(1.5), 20.);                                  // between (1, 10) and (2, 30)
   EXPECT_DOUBLE_EQ(g.Eval(0.), LineThrough({1., 10.}, {2., 30.}, 0.)); // distinct x, never 0/0
   EXPECT_DOUBLE_EQ(g.Eval(4.), LineThrough({2., 30.}, {3., 50.}, 4.));
   EXPECT_TRUE(std::isfinite(g.Eval(-1e3)));

   // All points on one abscissa: nothing to draw a line through.
   const TGraph vertical = MakeGraph({{2., 5.}, {2., 6.}});
   EXPECT_EQ(vertical.Eval(2.), 5.);
   EXPECT_EQ(vertical.Eval(7.), 5.);
}

TEST(GraphEval, SinglePointAndEmptyCurve)
{
   TGraph single;
   single.SetPoint(0, 3., 4.5);
   for (double x : {-1., 3., 8.}) EXPECT_EQ(single.Eval(x), 4.5);
   EXPECT_EQ(TGraph().Eval(1.), 0.);
}

// An infinite mean free path stays infinite between and beyond grid points
// (inf - inf would otherwise give NaN), on both search paths.
TEST(GraphEval, InfiniteValuesStayInfinite)
{
   const double inf = std::numeric_limits<double>::infinity();
   TGraph increasing, decreasing;
   for (int i = 0; i < 3; ++i) {
      increasing.SetPoint(i, i, inf);
      decreasing.SetPoint(i, 2 - i, inf);
   }
   for (double x : {-0.5, 0.5, 1., 1.5, 2.5}) {
      EXPECT_EQ(increasing.Eval(x), inf) << x;
      EXPECT_EQ(decreasing.Eval(x), inf) << x;
   }
}

TEST(GraphSetPoint, GrowsTheCurveAndKeepsEvaluationRightAfterReordering)
{
   TGraph g;
   g.SetPoint(3, 4., 8.); // jumps ahead: points 0..2 appear at the origin
   ASSERT_EQ(g.GetN(), 4);
   for (int i = 0; i < 3; ++i) {
      double x = -1, y = -1;
      EXPECT_EQ(g.GetPoint(i, x, y), i);
      EXPECT_EQ(x, 0.);
      EXPECT_EQ(y, 0.);
   }
   g.SetPoint(1, 1., 2.);
   g.SetPoint(2, 2., 4.);
   EXPECT_DOUBLE_EQ(g.Eval(3.), 6.); // (0,0) (1,2) (2,4) (4,8): increasing again
   EXPECT_DOUBLE_EQ(g.Eval(-1.), -2.);

   // Overwriting a middle point out of order: the curve is no longer sorted
   // and a search that assumed it would pick the wrong neighbours.
   TGraph h = MakeGraph(kCurve);
   h.SetPoint(1, 10., 100.);
   EXPECT_DOUBLE_EQ(h.Eval(1.), LineThrough(kCurve[0], kCurve[2], 1.));
   EXPECT_DOUBLE_EQ(h.Eval(8.), LineThrough({6., 36.}, {10., 100.}, 8.));
   h.SetPoint(1, 1., 1.); // restored
   EXPECT_DOUBLE_EQ(h.Eval(1.5), LineThrough(kCurve[1], kCurve[2], 1.5));
}

// ---------------------------------------------------------------- TH2D

// 3 x 2 bins on [0, 3] x [0, 2]: centres x 0.5 1.5 2.5, y 0.5 1.5. The
// contents are a bilinear function of the centres, which bilinear
// interpolation must reproduce exactly between the centres.
class HistInterpolation : public ::testing::Test {
protected:
   static double F(double x, double y) { return 1. + 2. * x - 3. * y + 0.5 * x * y; }

   HistInterpolation() : fHist("h", "table", 3, 0., 3., 2, 0., 2.)
   {
      for (int i = 1; i <= 3; ++i)
         for (int j = 1; j <= 2; ++j)
            fHist.SetBinContent(i, j, F(fHist.GetXaxis()->GetBinCenter(i), fHist.GetYaxis()->GetBinCenter(j)));
   }

   TH2D fHist;
};

TEST_F(HistInterpolation, BinsAndContents)
{
   const TAxis &ax = *fHist.GetXaxis();
   EXPECT_EQ(ax.FindFixBin(-0.1), 0);
   EXPECT_EQ(ax.FindFixBin(0.), 1);
   EXPECT_EQ(ax.FindFixBin(1.), 2);
   EXPECT_EQ(ax.FindFixBin(2.999), 3);
   EXPECT_EQ(ax.FindFixBin(3.), 4);
   EXPECT_DOUBLE_EQ(ax.GetBinCenter(2), 1.5);
   EXPECT_DOUBLE_EQ(ax.GetBinLowEdge(3), 2.);
   EXPECT_DOUBLE_EQ(ax.GetBinUpEdge(3), 3.);

   fHist.SetBinContent(0, 3, 7.); // under/overflow cells are stored too
   fHist.SetBinContent(4, 0, 8.);
   EXPECT_EQ(fHist.GetBinContent(0, 3), 7.);
   EXPECT_EQ(fHist.GetBinContent(4, 0), 8.);
   fHist.SetBinContent(5, 1, 9.); // beyond overflow: ignored
   EXPECT_EQ(fHist.GetBinContent(5, 1), 0.);
   EXPECT_EQ(fHist.GetBinContent(3, 2), F(2.5, 1.5));
}

TEST_F(HistInterpolation, BilinearBetweenCentres)
{
   // (1.2, 0.9) lies among the centres (0.5|1.5) x (0.5|1.5): weights 0.7 and 0.4.
   const double byHand =
      0.3 * 0.6 * F(0.5, 0.5) + 0.7 * 0.6 * F(1.5, 0.5) + 0.3 * 0.4 * F(0.5, 1.5) + 0.7 * 0.4 * F(1.5, 1.5);
   EXPECT_NEAR(fHist.Interpolate(1.2, 0.9), byHand, 1e-12);
   const Point inner[] = {{0.5, 0.5}, {1.2, 0.9}, {2.5, 1.5}, {2., 1.}, {0.9, 1.49}, {2.49, 0.51}};
   for (const Point &p : inner) EXPECT_NEAR(fHist.Interpolate(p.x, p.y), F(p.x, p.y), 1e-12) << p.x << " " << p.y;
}

TEST_F(HistInterpolation, ConstantInTheOuterHalvesAndBeyond)
{
   struct Case {
      double x, y;   // where the histogram is read
      double ex, ey; // the point on the centre grid it must equal
   };
   const Case cases[] = {
      {0.2, 1.0, 0.5, 1.0},                       // outer half of the first x bin: constant in x
      {0.0, 1.0, 0.5, 1.0}, {-5., 1.0, 0.5, 1.0}, // below the axis: same as its outer half
      {2.8, 0.7, 2.5, 0.7},                       // outer half of the last x bin
      {9.0, 0.7, 2.5, 0.7}, {1.7, 0.1, 1.7, 0.5}, // outer half of the first y bin
      {1.7, 1.9, 1.7, 1.5},                       // outer half of the last y bin
      {1.7, 2.0, 1.7, 1.5},                       // on the upper edge
      {0.1, 0.1, 0.5, 0.5},                       // corners: the corner bin's content alone
      {3.5, -1., 2.5, 0.5}, {2.9, 1.8, 2.5, 1.5},
   };
   for (const Case &c : cases) EXPECT_NEAR(fHist.Interpolate(c.x, c.y), F(c.ex, c.ey), 1e-12) << c.x << " " << c.y;
   EXPECT_EQ(fHist.Interpolate(0.1, 1.9), fHist.GetBinContent(1, 2));
   EXPECT_TRUE(std::isnan(fHist.Interpolate(std::nan(""), 1.)));
}

// ---------------------------------------------------------------- TRandom

TEST(Random, FollowsTheCongruentialSequence)
{
   TRandom r(65539);
   EXPECT_EQ(r.Rndm(), 0.1543001532554629);

   // The recurrence in 64-bit arithmetic, independent of the generator's own.
   std::uint64_t x = 65539;
   x = (1103515245ull * x + 12345ull) & 0x7fffffffull; // the value checked above
   for (int i = 0; i < 10000; ++i) {
      x = (1103515245ull * x + 12345ull) & 0x7fffffffull;
      if (x == 0) continue;
      const double u = r.Rndm();
      ASSERT_NEAR(u, std::ldexp(static_cast<double>(x), -31), 1e-14) << "draw " << i;
      ASSERT_GT(u, 0.);
      ASSERT_LT(u, 1.);
   }
}

TEST(Random, NeverReturnsZero)
{
   // The state whose successor is 0: x = -12345 / 1103515245 mod 2^31.
   std::uint64_t inverse = 1103515245ull; // Newton's iteration for the inverse mod 2^32
   for (int i = 0; i < 5; ++i) inverse *= 2 - 1103515245ull * inverse;
   const std::uint64_t mod = 1ull << 31;
   const std::uint64_t before = ((mod - 12345ull) * inverse) & (mod - 1);
   ASSERT_EQ((1103515245ull * before + 12345ull) & (mod - 1), 0u);

   TRandom r(static_cast<unsigned int>(before));
   const double u = r.Rndm();
   EXPECT_GT(u, 0.);
   EXPECT_NEAR(u / std::ldexp(12345., -31), 1., 1e-12); // the draw after the skipped 0
}

// ---------------------------------------------------------------- TMath

TEST(MathErfInverse, InvertsErfAndHandlesTheEdges)
{
   EXPECT_EQ(TMath::ErfInverse(0.), 0.);
   // erf^-1(1/2) is the probable-error constant 0.4769362762044698733814...
   EXPECT_NEAR(TMath::ErfInverse(0.5), 0.4769362762044698733814, 1e-15);
   EXPECT_NEAR(TMath::ErfInverse(-0.5), -0.4769362762044698733814, 1e-15);
   for (double x : {-0.999999, -0.9, -0.3, 1e-8, 0.1, 0.6, 0.95, 0.9999}) {
      const double t = TMath::ErfInverse(x);
      EXPECT_NEAR(std::erf(t), x, 4e-16) << "x = " << x;
   }
   // Deep in the tail the round trip is checked through erfc.
   for (double approxTail : {1e-6, 1e-10, 1e-14}) {
      const double x = 1. - approxTail;
      const double tail = 1. - x; // exact
      EXPECT_NEAR(std::erfc(TMath::ErfInverse(x)) / tail, 1., 1e-9) << "1 - " << tail;
   }
   EXPECT_EQ(TMath::ErfInverse(1.), std::numeric_limits<double>::infinity());
   EXPECT_EQ(TMath::ErfInverse(-1.), -std::numeric_limits<double>::infinity());
   for (double bad : {1.0000001, -3., std::nan("")}) EXPECT_TRUE(std::isnan(TMath::ErfInverse(bad))) << bad;
}

TEST(MathTrig, ClampedInversesAndAtan2OnTheAxes)
{
   struct Case {
      double value, expected;
   };
   const Case cases[] = {
      {TMath::ACos(-1.5), kPiFull},
      {TMath::ACos(1.0000001), 0.},
      {TMath::ACos(0.), kPiFull / 2},
      {TMath::ACos(-1.), kPiFull},
      {TMath::ASin(-2.), -kPiFull / 2},
      {TMath::ASin(2.), kPiFull / 2},
      {TMath::ASin(0.5), kPiFull / 6},
      {TMath::ATan2(3., 0.), kPiFull / 2},
      {TMath::ATan2(-3., 0.), -kPiFull / 2},
      {TMath::ATan2(0., 0.), 0.},
      {TMath::ATan2(1., 1.), kPiFull / 4},
      {TMath::ATan2(0., -2.), kPiFull},
      {TMath::ATan2(-1., -1.), -3 * kPiFull / 4},
   };
   for (std::size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
      EXPECT_DOUBLE_EQ(cases[i].value, cases[i].expected) << "case " << i;
}

// ---------------------------------------------------------------- integrators

class Fn1 : public ROOT::Math::IBaseFunctionOneDim {
public:
   explicit Fn1(std::function<double(double)> f) : fF(std::move(f)) {}
   Fn1 *Clone() const override { return new Fn1(fF); }

private:
   double DoEval(double x) const override { return fF(x); }
   std::function<double(double)> fF;
};

using ROOT::Math::IntegrationOneDim::kADAPTIVE;

double Integrate(const std::function<double(double)> &f, double a, double b, double absTol = 1e-12,
                 double relTol = 1e-10, unsigned int size = 1000, int rule = 0)
{
   Fn1 fn(f);
   ROOT::Math::IntegratorOneDim integrator(fn, kADAPTIVE, absTol, relTol, size, rule);
   return integrator.Integral(a, b);
}

TEST(IntegratorOneDim, ClosedFormIntegrals)
{
   struct Case {
      const char *what;
      std::function<double(double)> f;
      double a, b, exact;
   };
   const Case cases[] = {
      {"sin on [0, pi]", [](double x) { return std::sin(x); }, 0., kPiFull, 2.},
      {"sin reversed", [](double x) { return std::sin(x); }, kPiFull, 0., -2.},
      {"exp on [-1, 2]", [](double x) { return std::exp(x); }, -1., 2., std::exp(2.) - std::exp(-1.)},
      {"1/x reversed", [](double x) { return 1. / x; }, 10., 1., -std::log(10.)},
      {"1/sqrt(x) on [0, 1]", [](double x) { return 1. / std::sqrt(x); }, 0., 1., 2.}, // endpoint singularity
      {"log(x) on [0, 1]", [](double x) { return std::log(x); }, 0., 1., -1.},
      {"Lorentzian", [](double x) { return 1. / (1. + x * x); }, -50., 50., 2. * std::atan(50.)},
      {"empty range", [](double) { return 1.; }, 3., 3., 0.},
   };
   for (const Case &c : cases)
      EXPECT_NEAR(Integrate(c.f, c.a, c.b), c.exact, 1e-8 * std::fabs(c.exact) + 1e-14) << c.what;
}

TEST(IntegratorOneDim, RulesAndTheLooseAbsoluteTolerance)
{
   // With an absolute tolerance far above the integral, one application of
   // the chosen Gauss-Kronrod rule settles it: the call count names the rule.
   const int points[] = {31, 15, 21, 31, 41, 51, 61};
   auto f = [](double x) { return std::exp(-x) * std::cos(x); };
   const double exact = 0.5 * (1. + std::exp(-2.) * (std::sin(2.) - std::cos(2.))); // int_0^2
   for (int rule = 0; rule <= 6; ++rule) {
      Fn1 fn(f);
      ROOT::Math::IntegratorOneDim integrator(fn, kADAPTIVE, 1.0, 1e-4, 100000, rule);
      EXPECT_NEAR(integrator.Integral(0., 2.), exact, 1e-12) << "rule " << rule;
      EXPECT_EQ(integrator.NEval(), points[rule]) << "rule " << rule;
      EXPECT_EQ(integrator.Status(), 0);
   }
}

TEST(IntegratorOneDim, FailureGivesTheBestEstimateInsteadOfAborting)
{
   Fn1 fn([](double x) { return 1. / std::sqrt(x); });
   ROOT::Math::IntegratorOneDim integrator(fn, kADAPTIVE, 0., 1e-14, 4, 0); // four intervals cannot do it
   const double value = integrator.Integral(0., 1.);
   EXPECT_NE(integrator.Status(), 0);
   EXPECT_NEAR(value, 2., 0.05);
   EXPECT_GT(integrator.Error(), 0.);
}

// Integrals inside integrands, as the pair-production loss coefficient does:
// int_0^1 dx int_0^x sqrt(y) dy = 4/15. Both levels need many intervals.
double NestedIntegral()
{
   Fn1 outer([](double x) { return Integrate([](double y) { return std::sqrt(y); }, 0., x, 0., 1e-12, 100000); });
   ROOT::Math::IntegratorOneDim integrator(outer, kADAPTIVE, 0., 1e-11, 100000, 0);
   return integrator.Integral(0., 1.);
}

TEST(IntegratorOneDim, NestedIntegrationsOnSeveralThreads)
{
   EXPECT_NEAR(NestedIntegral(), 4. / 15., 1e-11);
   std::vector<double> results(4, 0.);
   std::vector<std::thread> threads;
   for (std::size_t i = 0; i < results.size(); ++i)
      threads.emplace_back([&results, i] { results[i] = NestedIntegral(); });
   for (std::thread &t : threads) t.join();
   for (double r : results) EXPECT_NEAR(r, 4. / 15., 1e-11);
}

class Fn2 : public ROOT::Math::IBaseFunctionMultiDim {
public:
   explicit Fn2(std::function<double(const double *)> f) : fF(std::move(f)) {}
   Fn2 *Clone() const override { return new Fn2(fF); }
   unsigned int NDim() const override { return 2; }

private:
   double DoEval(const double *x) const override { return fF(x); }
   std::function<double(const double *)> fF;
};

TEST(IntegratorMultiDim, ClosedFormIntegralsOverBoxes)
{
   struct Case {
      const char *what;
      std::function<double(const double *)> f;
      double lo[2], hi[2], exact, tol;
   };
   const double gauss = 0.5 * std::sqrt(kPiFull) * std::erf(1.);
   const Case cases[] = {
      {"x y", [](const double *x) { return x[0] * x[1]; }, {0., 0.}, {1., 2.}, 1., 1e-12},
      {"Gaussian",
       [](const double *x) { return std::exp(-x[0] * x[0] - x[1] * x[1]); },
       {0., 0.},
       {1., 1.},
       gauss * gauss,
       1e-8},
      // Paraboloid cut off at the unit circle, like an integrand that vanishes
      // outside its kinematic region: volume pi/2.
      {"kinked paraboloid",
       [](const double *x) { return std::max(0., 1. - x[0] * x[0] - x[1] * x[1]); },
       {-1., -1.},
       {1., 1.},
       kPiFull / 2,
       2e-4},
   };
   for (const Case &c : cases) {
      Fn2 fn(c.f);
      ROOT::Math::IntegratorMultiDim integrator(fn, ROOT::Math::IntegrationMultiDim::kADAPTIVE, 1e-12, 1e-9, 500000);
      EXPECT_NEAR(integrator.Integral(c.lo, c.hi), c.exact, c.tol * c.exact) << c.what;
      EXPECT_LE(integrator.NEval(), 600000) << c.what;
   }
}

TEST(IntegratorMultiDim, CallBudgetBoundsTheWork)
{
   Fn2 fn([](const double *x) { return std::max(0., 1. - x[0] * x[0] - x[1] * x[1]); });
   ROOT::Math::IntegratorMultiDim integrator(fn, ROOT::Math::IntegrationMultiDim::kADAPTIVE, 0., 1e-15, 2000);
   const double lo[2] = {-1., -1.}, hi[2] = {1., 1.};
   const double value = integrator.Integral(lo, hi);
   EXPECT_NEAR(value, kPiFull / 2, 0.05);
   EXPECT_EQ(integrator.Status(), 1);
   EXPECT_LT(integrator.NEval(), 4000);
}

} // namespace
