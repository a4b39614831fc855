// Tables of the propagator: grid layout, sampling columns and their inverse
// curves, free-path sums, radiation length, scaling with density, and the
// build's independence of the thread count.
#include "KavraMuonTester.h"

#include "KavraBrem.h"
#include "KavraNucl.h"
#include "KavraPair.h"
#include "TAxis.h"
#include "TH2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using kavramuon::kMuonMass;

namespace {

KavraMuon &Water(double emax)
{
   static std::map<double, std::unique_ptr<KavraMuon>> built;
   std::unique_ptr<KavraMuon> &m = built[emax];
   if (!m) m = std::make_unique<KavraMuon>(WaterComposition(), 1.0, emax);
   return *m;
}

const TH2D *Table(const KavraMuon &m, int p)
{
   return p == 0 ? m.GetHistBrem() : p == 1 ? m.GetHistPair() : m.GetHistNucl();
}
const char *const kProcess[3] = {"Brem", "Pair", "Nucl"};

struct Layout {
   double emax;
   int radiative;  // points of b(E) and the free-path curves, from 1 GeV
   int columns;    // sampling energies 10^(0.1 j), j = 0 .. columns - 1
   int ionization; // points of a(E), from the muon mass
};

class TableLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(TableLayout, GridsAndAxesFollowTheEnergyRange)
{
   const Layout c = GetParam();
   KavraMuon &m = Water(c.emax);

   const TGraph *curves[5] = {m.GetGraphB(), m.GetLambdaBrem(), m.GetLambdaPair(), m.GetLambdaNucl(), m.GetLambdaTot()};
   for (const TGraph *g : curves) {
      ASSERT_EQ(g->GetN(), c.radiative);
      for (int i = 0; i < g->GetN(); ++i) {
         EXPECT_NEAR(g->GetX()[i], std::pow(10., 0.1 * i), 1e-13 * std::pow(10., 0.1 * i));
         EXPECT_TRUE(std::isfinite(g->GetY()[i]) && g->GetY()[i] > 0) << "point " << i;
      }
   }
   EXPECT_DOUBLE_EQ(m.GetLambdaTot()->GetX()[c.radiative - 1], c.emax);

   const TGraph *a = m.GetGraphA();
   ASSERT_EQ(a->GetN(), c.ionization);
   EXPECT_EQ(a->GetX()[0], kMuonMass);
   const double lastA = kMuonMass * std::pow(10., 0.1 * (c.ionization - 1));
   EXPECT_NEAR(a->GetX()[c.ionization - 1], lastA, 1e-12 * lastA);
   EXPECT_LT(a->GetX()[c.ionization - 1], c.emax); // a(E) is extrapolated up to fEmax
   // The ionization formula is singular at rest: the first point repeats the second.
   EXPECT_EQ(a->GetY()[0], a->GetY()[1]);
   for (int k = 0; k < a->GetN(); ++k) EXPECT_TRUE(std::isfinite(a->GetY()[k]) && a->GetY()[k] > 0) << k;

   for (int p = 0; p < 3; ++p) {
      const TH2D *h = Table(m, p);
      const TAxis *x = h->GetXaxis();
      ASSERT_EQ(h->GetNbinsX(), c.columns);
      EXPECT_NEAR(x->GetXmin(), -0.05, 1e-12);
      EXPECT_NEAR(x->GetXmax(), 0.1 * (c.columns - 1) + 0.05, 1e-12);
      EXPECT_GE(x->GetXmax(), std::log10(c.emax));
      for (int j = 0; j < c.columns; ++j) {
         // Column j, computed at E_j = 10^(0.1 j), sits in the bin centred on log10 E_j.
         EXPECT_NEAR(x->GetBinCenter(j + 1), 0.1 * j, 1e-12);
         EXPECT_NEAR(x->GetBinWidth(j + 1), 0.1, 1e-12);
      }
      ASSERT_EQ(h->GetNbinsY(), 100);
      EXPECT_EQ(h->GetYaxis()->GetXmin(), 0);
      EXPECT_EQ(h->GetYaxis()->GetXmax(), 1);
   }
}

INSTANTIATE_TEST_SUITE_P(Water, TableLayout, ::testing::Values(Layout{1e11, 111, 111, 120}, Layout{1e6, 61, 61, 70}),
                         [](const ::testing::TestParamInfo<Layout> &info) {
                            return info.param.emax > 1e7 ? std::string("DefaultRange") : std::string("Emax1e6");
                         });

TEST(SamplingTables, EveryColumnFallsWithUAndStaysAboveTheCut)
{
   KavraMuon &m = Water(1e11);
   const double floor = std::log10(m.GetVcut());
   for (int p = 0; p < 3; ++p) {
      const TH2D *h = Table(m, p);
      for (int j = 1; j <= h->GetNbinsX(); ++j) {
         for (int l = 1; l <= 100; ++l) {
            const double t = h->GetBinContent(j, l);
            ASSERT_TRUE(std::isfinite(t)) << kProcess[p] << " column " << j << " cell " << l;
            EXPECT_GE(t, floor - 1e-12) << kProcess[p] << " column " << j << " cell " << l;
            EXPECT_LT(t, 0) << kProcess[p] << " column " << j << " cell " << l;
            if (l > 1) {
               EXPECT_LT(t, h->GetBinContent(j, l - 1)) << kProcess[p] << " column " << j << " cell " << l;
            }
         }
      }
   }
}

TEST(FreePaths, TotalIsTheInverseOfTheSummedInverses)
{
   KavraMuon &m = Water(1e11);
   for (int i = 0; i < m.GetLambdaTot()->GetN(); ++i) {
      const double sum =
         1 / m.GetLambdaBrem()->GetY()[i] + 1 / m.GetLambdaPair()->GetY()[i] + 1 / m.GetLambdaNucl()->GetY()[i];
      EXPECT_NEAR(1 / m.GetLambdaTot()->GetY()[i], sum, 1e-13 * sum) << "point " << i;
   }
}

TEST(RadiationLength, WaterMatchesTheClosedFormAndPublishedValue)
{
   KavraMuon &m = Water(1e3);
   // 1/X0 = sum over elements of 4 alpha r_e^2 N_A Z (Z + 1) ln(183 Z^-1/3) / A
   // times the partial density (1/cm).
   const double alpha = 7.297352533285885e-3, re = 2.8179403267e-13, NA = 6.02214179e23;
   struct Element {
      double Z, A, w;
   } elements[2] = {{1, 1, WaterComposition().at(1000010010)}, {8, 16, WaterComposition().at(1000080160)}};
   double inverse = 0;
   for (const Element &e : elements)
      inverse += 4 * alpha * re * re * NA * e.Z * (e.Z + 1) * std::log(183 / std::cbrt(e.Z)) / e.A * e.w;
   EXPECT_NEAR(m.GetX0(), 0.01 / inverse, 1e-12);
   // Published radiation length of water: 36.08 cm (Particle Data Group,
   // atomic and nuclear properties of materials). This closed form has no
   // Coulomb correction and comes out a few percent longer.
   EXPECT_NEAR(m.GetX0(), 0.3608, 0.05 * 0.3608);
}

TEST(IonizationTable, MinimumMatchesPublishedWaterValue)
{
   KavraMuon &m = Water(1e3);
   // Minimum ionization of liquid water: 1.992 MeV cm2/g (Particle Data Group,
   // atomic and nuclear properties of materials), i.e. 0.1992 GeV/m at 1 g/cm3.
   // The model's Bethe-Bloch sits a few percent above it.
   double lowest = 1e300;
   for (double E = 0.15; E < 10; E *= 1.01) lowest = std::min(lowest, m.GetGraphA()->Eval(E));
   EXPECT_NEAR(lowest, 0.1992, 0.04 * 0.1992);
}

TEST(InverseCurves, StartAtOneAndTheCutAndGiveTheColumns)
{
   KavraMuon &m = Water(1e3);
   const double tcut = std::log10(m.GetVcut());
   for (int p = 0; p < 3; ++p) {
      const TH2D *h = Table(m, p);
      for (int j = 0; j < h->GetNbinsX(); ++j) {
         const double E = std::pow(10., 0.1 * j);
         TGraph curve;
         KavraMuonTester::InverseCurve(m, kProcess[p], E, curve);
         ASSERT_EQ(curve.GetN(), 51);
         EXPECT_EQ(curve.GetX()[0], 1.) << kProcess[p] << " E " << E;
         EXPECT_EQ(curve.GetY()[0], tcut) << kProcess[p] << " E " << E;
         EXPECT_NEAR(curve.GetY()[50], tcut + 2.5, 1e-12);
         for (int k = 1; k < curve.GetN(); ++k) {
            EXPECT_LE(curve.GetX()[k], curve.GetX()[k - 1]) << kProcess[p] << " E " << E << " point " << k;
            EXPECT_GE(curve.GetX()[k], 0.);
         }
         for (int l = 1; l <= 100; ++l)
            EXPECT_EQ(h->GetBinContent(j + 1, l), curve.Eval((l - 1) / 100. + 0.005))
               << kProcess[p] << " column " << j << " cell " << l;
      }
   }
}

// The ratios of the inverse curves, built from sums over neighbouring grid
// intervals, agree with the cross section above v integrated in one piece.
TEST(InverseCurves, RatiosAgreeWithOnePieceIntegrals)
{
   KavraMuon &m = Water(1e3);
   const std::map<int, double> &water = WaterComposition();
   const double vcut = m.GetVcut();
   for (const double E : {1., 10., 1000.}) {
      TGraph curve[3];
      for (int p = 0; p < 3; ++p) KavraMuonTester::InverseCurve(m, kProcess[p], E, curve[p]);
      for (const int k : {5, 20, 35, 45}) {
         const double v = std::pow(10., curve[0].GetY()[k]);
         const double expected[3] = {KavraBrem(2).SigmaTot(E, water, v, 1) / KavraBrem(2).SigmaTot(E, water, vcut, 1),
                                     KavraPair().SigmaTot(E, water, v, 1) / KavraPair().SigmaTot(E, water, vcut, 1),
                                     KavraNucl().SigmaTot(E, water, v, 1) / KavraNucl().SigmaTot(E, water, vcut, 1)};
         for (int p = 0; p < 3; ++p)
            EXPECT_NEAR(curve[p].GetX()[k], expected[p], 1e-3 * expected[p] + 1e-9)
               << kProcess[p] << " E " << E << " v " << v;
      }
   }
}

// Losses per metre grow with the density, free paths and the radiation
// length shrink with it, and the sampling tables do not depend on it.
TEST(TableUnits, ScaleWithDensity)
{
   KavraMuon &light = Water(10);
   KavraMuon dense(WaterComposition(), 2.5, 10);
   const TGraph *perMetre[2][2] = {{light.GetGraphA(), dense.GetGraphA()}, {light.GetGraphB(), dense.GetGraphB()}};
   for (const auto &pair : perMetre)
      for (int i = 0; i < pair[0]->GetN(); ++i)
         EXPECT_NEAR(pair[1]->GetY()[i], 2.5 * pair[0]->GetY()[i], 1e-12 * pair[1]->GetY()[i]);
   const TGraph *paths[2][4] = {
      {light.GetLambdaBrem(), light.GetLambdaPair(), light.GetLambdaNucl(), light.GetLambdaTot()},
      {dense.GetLambdaBrem(), dense.GetLambdaPair(), dense.GetLambdaNucl(), dense.GetLambdaTot()}};
   for (int c = 0; c < 4; ++c)
      for (int i = 0; i < paths[0][c]->GetN(); ++i)
         EXPECT_NEAR(paths[1][c]->GetY()[i], paths[0][c]->GetY()[i] / 2.5, 1e-12 * paths[0][c]->GetY()[i]);
   EXPECT_NEAR(dense.GetX0(), light.GetX0() / 2.5, 1e-12);
   for (int p = 0; p < 3; ++p)
      for (int j = 1; j <= Table(light, p)->GetNbinsX(); ++j)
         for (int l = 1; l <= 100; ++l)
            EXPECT_EQ(Table(dense, p)->GetBinContent(j, l), Table(light, p)->GetBinContent(j, l));
}

// Every value of every table, bit for bit.
std::vector<double> Flatten(const KavraMuon &m)
{
   std::vector<double> all;
   const TGraph *curves[6] = {m.GetGraphA(),     m.GetGraphB(),     m.GetLambdaBrem(),
                              m.GetLambdaPair(), m.GetLambdaNucl(), m.GetLambdaTot()};
   for (const TGraph *g : curves) {
      all.push_back(g->GetN());
      all.insert(all.end(), g->GetX(), g->GetX() + g->GetN());
      all.insert(all.end(), g->GetY(), g->GetY() + g->GetN());
   }
   for (int p = 0; p < 3; ++p) {
      const TH2D *h = Table(m, p);
      for (int j = 0; j <= h->GetNbinsX() + 1; ++j)
         for (int l = 0; l <= h->GetNbinsY() + 1; ++l) all.push_back(h->GetBinContent(j, l));
   }
   all.push_back(m.GetX0());
   return all;
}

// The ROOT objects of the accessors are made once from the shared tables,
// also when several threads ask for them first at the same time, and stay
// valid as long as any propagator reads the tables.
TEST(TableViews, OneObjectForEveryPropagatorOnTheTablesAndEveryThread)
{
   auto original = std::make_unique<KavraMuon>(WaterComposition(), 1.0, 1e3);
   const std::unique_ptr<KavraMuon> replica = original->Replicate();
   std::vector<const TH2D *> seen(8, nullptr);
   std::vector<std::thread> threads;
   for (std::size_t t = 0; t < seen.size(); ++t)
      threads.emplace_back([&, t] { seen[t] = (t % 2 ? *original : *replica).GetHistPair(); });
   for (std::thread &t : threads) t.join();
   for (const TH2D *h : seen) EXPECT_EQ(h, seen[0]);
   EXPECT_EQ(replica->GetLambdaTot(), original->GetLambdaTot());
   const std::vector<double> before = Flatten(*original);
   original.reset();
   const std::vector<double> after = Flatten(*replica);
   ASSERT_EQ(after.size(), before.size());
   EXPECT_EQ(std::memcmp(after.data(), before.data(), sizeof(double) * after.size()), 0);
}

TEST(TableBuild, IsBitIdenticalOnAnyNumberOfThreads)
{
   const unsigned int saved = KavraMuon::GetBuildThreads();
   KavraMuon::SetBuildThreads(1);
   const KavraMuon one(WaterComposition(), 1.0, 1e3);
   KavraMuon::SetBuildThreads(5);
   const KavraMuon five(WaterComposition(), 1.0, 1e3);
   KavraMuon::SetBuildThreads(saved);
   const std::vector<double> a = Flatten(one), b = Flatten(five);
   ASSERT_EQ(a.size(), b.size());
   std::size_t differing = 0;
   for (std::size_t i = 0; i < a.size(); ++i) differing += std::memcmp(&a[i], &b[i], sizeof(double)) != 0;
   EXPECT_EQ(differing, 0u);
}

} // namespace
