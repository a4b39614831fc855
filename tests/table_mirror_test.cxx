// The flat mirrors of the propagator's tables read exactly what the curves
// and histograms give: bit for bit at a million random points over each
// table of real water propagators (default range and fEmax = 1e6), at the
// grid points and their neighbours, in the end intervals, outside the grids
// and between the ionization grid's points below the radiative tables.
#include "KavraCurveMirror.h"
#include "KavraMuonTester.h"
#include "KavraSamplingMirror.h"
#include "TAxis.h"
#include "TH2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using kavramuon::KavraCurveMirror;
using kavramuon::KavraCurvePosition;
using kavramuon::KavraSamplingMirror;

namespace {

constexpr int kRandomPoints = 1000000;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::uint64_t Bits(double v)
{
   std::uint64_t b;
   std::memcpy(&b, &v, sizeof b);
   return b;
}

// Counts values that differ in any bit and keeps the first for the message.
class BitCompare {
public:
   void operator()(double mirror, double original, double x, double y = 0)
   {
      ++fChecked;
      if (Bits(mirror) == Bits(original)) return;
      if (fDiffering++ == 0) {
         char text[160];
         std::snprintf(text, sizeof text, "at (%a, %a): mirror %a, original %a", x, y, mirror, original);
         fFirst = text;
      }
   }
   long Checked() const { return fChecked; }
   long Differing() const { return fDiffering; }
   const std::string &First() const { return fFirst; }

private:
   long fChecked = 0;
   long fDiffering = 0;
   std::string fFirst;
};

// The points where a reader is most likely to go wrong on a grid of x:
// every point, its neighbouring doubles, the middle of every interval, just
// and far outside the ends, and the values without a place.
std::vector<double> SpecialPoints(const TGraph &g)
{
   const int n = g.GetN();
   const double *x = g.GetX();
   std::vector<double> p;
   for (int i = 0; i < n; ++i) {
      p.push_back(x[i]);
      p.push_back(std::nextafter(x[i], -kInf));
      p.push_back(std::nextafter(x[i], kInf));
      // E as the propagator forms it from a grid energy: 10^(log10 E).
      p.push_back(std::pow(10., std::log10(x[i])));
      if (i + 1 < n) {
         p.push_back(0.5 * (x[i] + x[i + 1]));
         p.push_back(x[i] + 1e-9 * (x[i + 1] - x[i]));
         p.push_back(x[i + 1] - 1e-9 * (x[i + 1] - x[i]));
      }
   }
   for (double f : {1 - 1e-12, 0.999, 0.9, 0.5, 1e-3})
      for (double end : {x[0], x[n - 1] * f * f}) p.push_back(end * f);
   for (double f : {1 + 1e-12, 1.001, 1.5, 10., 1e3}) p.push_back(x[n - 1] * f);
   for (double v : {0., -0., -1., 1e-300, 5e-324, 1e300, kInf, -kInf, kNaN}) p.push_back(v);
   return p;
}

// Random x with log10 x uniform from half a decade below the first point to
// half a decade above the last, so that about 1 % fall on each side outside.
std::vector<double> RandomPoints(const TGraph &g, std::mt19937_64 &engine, int count)
{
   const double lo = std::log10(g.GetX()[0]) - 0.5, hi = std::log10(g.GetX()[g.GetN() - 1]) + 0.5;
   std::uniform_real_distribution<double> t(lo, hi);
   std::vector<double> p(count);
   for (double &x : p) x = std::pow(10., t(engine));
   return p;
}

void ExpectSameCurves(const std::vector<const TGraph *> &curves, const KavraCurveMirror &mirror,
                      const std::vector<double> &points, const char *what)
{
   BitCompare compare;
   for (double x : points) {
      const KavraCurvePosition at = mirror.Locate(x); // one position for every curve
      for (std::size_t c = 0; c < curves.size(); ++c)
         compare(mirror.Eval(static_cast<int>(c), at), curves[c]->Eval(x), x);
   }
   EXPECT_EQ(compare.Differing(), 0) << what << ": " << compare.Differing() << " of " << compare.Checked()
                                     << " values differ, first " << compare.First();
}

class TableMirror : public ::testing::TestWithParam<double> {
protected:
   static KavraMuon &Medium(double emax)
   {
      static std::unique_ptr<KavraMuon> water[2];
      std::unique_ptr<KavraMuon> &m = water[emax == kavramuon::kTableEmax ? 0 : 1];
      if (!m) m = std::make_unique<KavraMuon>(WaterComposition(), 1.0, emax);
      return *m;
   }
};

// The five radiative-grid curves share one mirror, as the step reads them;
// a(E) lies on the ionization grid from the muon mass and has its own.
TEST_P(TableMirror, CurvesGiveTheCurvesValuesBitForBit)
{
   const KavraMuon &m = Medium(GetParam());
   const std::vector<const TGraph *> radiative = {m.GetLambdaTot(), m.GetGraphB(), m.GetLambdaBrem(), m.GetLambdaPair(),
                                                  m.GetLambdaNucl()};
   const KavraCurveMirror radiativeMirror({radiative[0], radiative[1], radiative[2], radiative[3], radiative[4]});
   const KavraCurveMirror ionMirror({m.GetGraphA()});
   ASSERT_EQ(radiativeMirror.GetN(), m.GetLambdaTot()->GetN());
   ASSERT_EQ(ionMirror.GetN(), m.GetGraphA()->GetN());
   ASSERT_LT(m.GetGraphA()->GetX()[0], 0.11) << "the ionization grid starts at the muon mass";

   std::mt19937_64 engine(20240611);
   ExpectSameCurves(radiative, radiativeMirror, SpecialPoints(*radiative[0]), "radiative grid, special points");
   ExpectSameCurves(radiative, radiativeMirror, RandomPoints(*radiative[0], engine, kRandomPoints),
                    "radiative grid, random points");
   ExpectSameCurves({m.GetGraphA()}, ionMirror, SpecialPoints(*m.GetGraphA()), "ionization grid, special points");
   ExpectSameCurves({m.GetGraphA()}, ionMirror, RandomPoints(*m.GetGraphA(), engine, kRandomPoints),
                    "ionization grid, random points");
   // Between the ionization grid's points below the radiative tables, where
   // only a(E) is read.
   std::uniform_real_distribution<double> low(kavramuon::kMuonMass, kavramuon::kTableEmin);
   std::vector<double> belowTables(kRandomPoints / 10);
   for (double &x : belowTables) x = low(engine);
   ExpectSameCurves({m.GetGraphA()}, ionMirror, belowTables, "ionization grid below 1 GeV");
}

TEST_P(TableMirror, AWrongLogarithmOnlyCostsTime)
{
   // log10 x only picks the first interval looked at.
   const KavraMuon &m = Medium(GetParam());
   const TGraph &b = *m.GetGraphB();
   const KavraCurveMirror mirror({&b});
   BitCompare compare;
   for (double x : SpecialPoints(b))
      for (double hint : {0., -3., 30., kInf, -kInf, kNaN, std::log10(x) + 0.1, std::log10(x) - 0.1})
         compare(mirror.Eval(0, mirror.Locate(x, hint)), b.Eval(x), x, hint);
   EXPECT_EQ(compare.Differing(), 0) << compare.First();
   // Nor does the position a search starts from, near or far.
   const int n = b.GetN();
   for (double x : SpecialPoints(b))
      for (int lo : {0, 1, n / 2, n - 2, n - 1, n, -3, n + 3}) {
         KavraCurvePosition near;
         near.lo = lo;
         compare(mirror.Eval(0, mirror.LocateNear(x, near)), b.Eval(x), x, lo);
      }
   EXPECT_EQ(compare.Differing(), 0) << compare.First();
   // Without a logarithm the position starts from an estimate good to a
   // small part of a grid step, so that the neighbours rarely move it.
   for (double x : SpecialPoints(b)) {
      if (std::isnormal(x)) {
         EXPECT_NEAR(KavraCurveMirror::Log10Estimate(x), std::log10(std::fabs(x)), 2.2e-4) << x;
      }
   }
}

TEST_P(TableMirror, SamplingTablesGiveTheHistogramsValuesBitForBit)
{
   const KavraMuon &m = Medium(GetParam());
   const TH2D *tables[3] = {m.GetHistBrem(), m.GetHistPair(), m.GetHistNucl()};
   const KavraSamplingMirror mirror({tables[0], tables[1], tables[2]});
   ASSERT_EQ(mirror.GetNTables(), 3);
   const TAxis &xaxis = *tables[0]->GetXaxis(), &yaxis = *tables[0]->GetYaxis();
   const int nx = xaxis.GetNbins(), ny = yaxis.GetNbins();

   // x: the bin centres (the column energies, also as log10 of 10^x the way
   // the step forms them), bin edges and their neighbours, the outer halves
   // of the edge bins, outside the axis; y likewise on the u axis.
   std::vector<double> xs, ys;
   for (int i = 1; i <= nx; ++i) {
      const double c = xaxis.GetBinCenter(i);
      for (double x : {c, std::log10(std::pow(10., c)), std::nextafter(c, -kInf), std::nextafter(c, kInf),
                       xaxis.GetBinLowEdge(i), xaxis.GetBinUpEdge(i)})
         xs.push_back(x);
   }
   for (double x : {xaxis.GetXmin() - 1, xaxis.GetXmin(), xaxis.GetXmax(), xaxis.GetXmax() + 1, kInf, -kInf, kNaN})
      xs.push_back(x);
   for (int j = 1; j <= ny; ++j) {
      const double c = yaxis.GetBinCenter(j);
      for (double y : {c, std::nextafter(c, -kInf), std::nextafter(c, kInf), yaxis.GetBinLowEdge(j)}) ys.push_back(y);
   }
   for (double y : {0., 1., 0.001, 0.999, -0.01, 1.01, 4.6566128730774e-10, 1 - 4.6566128730774e-10, kNaN})
      ys.push_back(y);

   std::mt19937_64 engine(20240612);
   std::uniform_real_distribution<double> rx(xaxis.GetXmin() - 0.3, xaxis.GetXmax() + 0.3), ry(-0.02, 1.02);
   for (int t = 0; t < 3; ++t) {
      BitCompare compare;
      for (double x : xs)
         for (double y : ys) compare(mirror.Interpolate(t, x, y), tables[t]->Interpolate(x, y), x, y);
      for (int k = 0; k < kRandomPoints; ++k) {
         const double x = rx(engine), y = ry(engine);
         compare(mirror.Interpolate(t, x, y), tables[t]->Interpolate(x, y), x, y);
      }
      EXPECT_EQ(compare.Differing(), 0) << "table " << t << ": " << compare.Differing() << " of " << compare.Checked()
                                        << " values differ, first " << compare.First();
   }
}

INSTANTIATE_TEST_SUITE_P(Water, TableMirror, ::testing::Values(kavramuon::kTableEmax, 1e6),
                         [](const ::testing::TestParamInfo<double> &info) {
                            return info.param == kavramuon::kTableEmax ? std::string("DefaultRange")
                                                                       : std::string("Emax1e6");
                         });

TEST(TableMirror, RefusesWhatItCannotMirrorExactly)
{
   const double x[] = {1, 2, 4}, y[] = {3, 2, 1}, shifted[] = {1, 2, 5}, unordered[] = {1, 4, 2};
   const TGraph g(3, x, y), other(3, shifted, y), twoPoints(2, x, y), notIncreasing(3, unordered, y), empty;
   EXPECT_THROW(KavraCurveMirror({&g, &other}), std::invalid_argument);
   EXPECT_THROW(KavraCurveMirror({&g, &twoPoints}), std::invalid_argument);
   EXPECT_THROW(KavraCurveMirror({&notIncreasing}), std::invalid_argument);
   EXPECT_THROW(KavraCurveMirror({&empty}), std::invalid_argument);
   EXPECT_THROW(KavraCurveMirror({&g, nullptr}), std::invalid_argument);
   EXPECT_THROW(KavraCurveMirror({}), std::invalid_argument);

   const TH2D h("h", "", 10, 0, 1, 5, 0, 1), wider("w", "", 10, 0, 2, 5, 0, 1), finer("f", "", 10, 0, 1, 6, 0, 1);
   EXPECT_THROW(KavraSamplingMirror({&h, &wider}), std::invalid_argument);
   EXPECT_THROW(KavraSamplingMirror({&h, &finer}), std::invalid_argument);
   EXPECT_THROW(KavraSamplingMirror({&h, nullptr}), std::invalid_argument);
   EXPECT_THROW(KavraSamplingMirror({}), std::invalid_argument);
}

TEST(TableMirror, SmallCurvesWithUnusualValuesReadAsTheCurves)
{
   // A point's own value where the line through it is not finite or turns
   // the sign of a zero; flat stretches, also infinite ones; a curve of one
   // point (a propagator with fEmax = 1 GeV has such radiative curves),
   // which is that point's value everywhere, even at NaN.
   const struct {
      std::vector<double> x, y;
   } curves[] = {
      {{1, 2, 3}, {-0., kInf, 5}},
      {{1, 2, 4, 8}, {kInf, kInf, 3, 3}},
      {{-2, 0.5, 1}, {1, -kInf, 0}},
      {{2}, {7}},
   };
   for (const auto &c : curves) {
      const TGraph g(static_cast<int>(c.x.size()), c.x.data(), c.y.data());
      const KavraCurveMirror mirror({&g});
      BitCompare compare;
      for (double x : SpecialPoints(g)) compare(mirror.Eval(0, x), g.Eval(x), x);
      EXPECT_EQ(compare.Differing(), 0) << compare.First();
   }
}

} // namespace
