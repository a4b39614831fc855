// The propagation loop's own paths: the flat mirrors it reads the tables
// through (each table in its place, in the propagator and in a replica that
// outlives its original), the values the loop takes from them at the grid
// points and between (checked through the first interaction of a muon
// against the named operations, which read the curves and histograms
// themselves), the named operations' refusal of unknown process names, and
// the small-angle sine of the deflections.
#include "KavraDirectionFrame.h"
#include "KavraMuonTester.h"

#include "TH2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using kavramuon::KavraTableMirrors;
using T = KavraMuonTester;

namespace {

KavraMuon &Water() { return WaterTo10TeV(); }

std::uint64_t Bits(double v)
{
   std::uint64_t b;
   std::memcpy(&b, &v, sizeof b);
   return b;
}

// Grid points of a curve, their neighbouring doubles and the middles of the
// intervals, from `from` up to `to`.
std::vector<double> OnAndBetween(const TGraph &g, double from, double to)
{
   std::vector<double> x;
   for (int i = 0; i < g.GetN(); ++i) {
      const double xi = g.GetX()[i];
      if (xi < from || xi > to) continue;
      x.push_back(xi);
      x.push_back(std::nextafter(xi, 0.));
      x.push_back(std::nextafter(xi, 2 * xi));
      if (i + 1 < g.GetN() && g.GetX()[i + 1] <= to) x.push_back(0.5 * (xi + g.GetX()[i + 1]));
   }
   return x;
}

// Counts values of the mirrors that differ in any bit from the tables'.
void ExpectMirrorsReadTheTables(const KavraMuon &m, const char *what)
{
   const KavraTableMirrors &mirrors = T::Mirrors(m);
   const struct {
      const TGraph *curve;
      const kavramuon::KavraCurveMirror &mirror;
      int index;
      const char *name;
   } curves[] = {
      {m.GetLambdaTot(), mirrors.radiative, KavraTableMirrors::kTotalPath, "total free path"},
      {m.GetGraphB(), mirrors.radiative, KavraTableMirrors::kB, "b"},
      {m.GetLambdaBrem(), mirrors.radiative, KavraTableMirrors::PathCurve(KavraProcess::kBrem), "brem free path"},
      {m.GetLambdaPair(), mirrors.radiative, KavraTableMirrors::PathCurve(KavraProcess::kPair), "pair free path"},
      {m.GetLambdaNucl(), mirrors.radiative, KavraTableMirrors::PathCurve(KavraProcess::kNucl), "nucl free path"},
      {m.GetGraphA(), mirrors.ion, 0, "a"},
   };
   for (const auto &c : curves) {
      int differing = 0;
      for (double x : OnAndBetween(*c.curve, 0, 1e300))
         differing += Bits(c.mirror.Eval(c.index, x)) != Bits(c.curve->Eval(x));
      EXPECT_EQ(differing, 0) << what << ": " << c.name;
   }
   const TH2D *tables[3] = {m.GetHistBrem(), m.GetHistPair(), m.GetHistNucl()};
   for (int p = 0; p < 3; ++p) {
      int differing = 0;
      for (double x : OnAndBetween(*m.GetLambdaTot(), m.GetEmin(), m.GetEmax()))
         for (double u : {0.005, 0.3, 0.5, 0.77, 0.995})
            differing += Bits(mirrors.sampling.Interpolate(p, std::log10(x), u)) !=
                         Bits(tables[p]->Interpolate(std::log10(x), u));
      EXPECT_EQ(differing, 0) << what << ": sampling table " << p;
   }
}

TEST(LoopMirrors, EachTableInItsPlaceInThePropagatorAndItsReplica)
{
   ExpectMirrorsReadTheTables(Water(), "propagator");
   auto original = std::make_unique<KavraMuon>(WaterComposition(), 1.0, 1e3);
   std::unique_ptr<KavraMuon> replica = original->Replicate();
   EXPECT_EQ(&T::Mirrors(*replica), &T::Mirrors(*original)) << "the replica shares its original's tables";
   original.reset();
   ExpectMirrorsReadTheTables(*replica, "replica after its original is gone");
}

TEST(LoopMirrors, ReplicaPropagatesAloneAsItsOriginalDidInBothModels)
{
   auto original = std::make_unique<KavraMuon>(WaterComposition(), 1.0, 1e3);
   for (KavraContinuousModel model : {KavraContinuousModel::kFrozen, KavraContinuousModel::kIntegrated}) {
      original->SetContinuousModel(model);
      original->SetSeed(65539); // a replica starts from the default seed
      std::unique_ptr<KavraMuon> replica = original->Replicate();
      std::vector<KavraTrack> first;
      for (int i = 0; i < 200; ++i) {
         KavraTrack muon;
         muon.energy = 20 + 4 * i;
         original->Propagate(muon, 100);
         first.push_back(original->GetKavraTrack());
      }
      auto gone = std::move(original); // the replica reads nothing of its original's
      gone.reset();
      for (int i = 0; i < 200; ++i) {
         KavraTrack muon;
         muon.energy = 20 + 4 * i;
         replica->Propagate(muon, 100);
         ASSERT_TRUE(SameTrack(replica->GetKavraTrack(), first[i])) << int(model) << " muon " << i;
      }
      original = std::move(replica);
   }
}

// The first interaction of a muon starting at E0, from the loop's reads of
// the mirrors, against the named operations on the same draws: the step
// -lambda_tot(E0) ln u1 and its continuous loss (ContinuousEnergyLosses,
// from a(E0) and b(E0) of the curves), the four scattering draws, the
// process (SelectProcess, u6), target and v (ComputeV, u7 and u8, from the
// histograms). E0 runs over the radiative grid's points, their neighbours
// and the middles between them.
TEST(LoopReads, FirstInteractionIsThatOfTheTablesAtAndBetweenGridPoints)
{
   KavraMuon &m = Water();
   struct Restore {
      KavraMuon &m;
      ~Restore()
      {
         m.SetRecordLosses(false);
         m.SetContinuousModel(KavraContinuousModel::kFrozen);
      }
   } restore{m};
   m.SetRecordLosses(true);
   const std::vector<double> starts = OnAndBetween(*m.GetLambdaTot(), 1.5, m.GetEmax());
   ASSERT_GT(starts.size(), 100u);
   for (KavraContinuousModel model : {KavraContinuousModel::kFrozen, KavraContinuousModel::kIntegrated}) {
      m.SetContinuousModel(model);
      int compared = 0;
      for (std::size_t i = 0; i < starts.size(); ++i) {
         const double E0 = starts[i];
         const unsigned int seed = 1000 + static_cast<unsigned int>(i);
         m.SetSeed(seed);
         KavraTrack muon;
         muon.energy = E0;
         m.Propagate(muon, 1e5);
         if (m.GetStochasticLosses().empty()) continue;
         const KavraStochasticLoss loss = m.GetStochasticLosses().front();

         m.SetSeed(seed);
         T::Step(m) = -m.GetLambdaTot()->Eval(E0) * std::log(T::Uniform(m));
         const double E1 = m.ContinuousEnergyLosses(E0);
         if (!(E1 > m.GetEmin())) continue; // the loop interacts only above the tables' bottom
         for (int k = 0; k < 4; ++k) T::Uniform(m);
         const std::string process = m.SelectProcess(E1);
         const StochasOut out = m.ComputeV(process, E1);
         ASSERT_EQ(Bits(loss.energy), Bits(E1)) << int(model) << " E0 " << E0;
         ASSERT_EQ(loss.process, KavraProcessFromName(process)) << int(model) << " E0 " << E0;
         ASSERT_EQ(loss.pdg, out.pdg) << int(model) << " E0 " << E0;
         ASSERT_EQ(Bits(loss.lost), Bits(E1 * out.v)) << int(model) << " E0 " << E0;
         ++compared;
      }
      // Muons of a few GeV mostly stop before their first interaction.
      EXPECT_GT(compared, static_cast<int>(starts.size()) * 2 / 3) << int(model);
   }
}

// Below the radiative tables the loop reads a(E) from the ionization
// grid's mirror: one continuous step of E0 - a(E0) x.
TEST(LoopReads, StepBelowTheTablesIsThatOfTheIonizationCurveAtAndBetweenItsPoints)
{
   KavraMuon &m = Water();
   const TGraph &a = *m.GetGraphA();
   const std::vector<double> starts = OnAndBetween(a, 0.12, m.GetEmin());
   ASSERT_GT(starts.size(), 20u);
   for (double E0 : starts) {
      KavraTrack muon;
      muon.energy = E0;
      m.Propagate(muon, 0.02);
      const double expected = E0 - m.GetTotPath() * a.Eval(E0);
      EXPECT_EQ(Bits(m.GetKavraTrack().energy), Bits(expected)) << "E0 " << E0;
   }
}

TEST(ProcessNames, UnknownNamesAreRefusedBeforeAnythingIsDrawn)
{
   KavraMuon &m = Water();
   for (const char *name : {"Foo", "", "brem", "Pair ", "Ion"}) {
      const unsigned int before = T::GeneratorState(m);
      if (std::string(name) != "Ion") {
         EXPECT_THROW(m.ComputeV(name, 100), std::invalid_argument) << '"' << name << '"';
      }
      EXPECT_THROW(m.BremPairScattering(100, StochasOut{0.01, 1000080160}, name), std::invalid_argument)
         << '"' << name << '"';
      EXPECT_EQ(T::GeneratorState(m), before) << '"' << name << '"';
   }
}

TEST(DirectionFrame, KeepsThePolarAngleOfDirectionsNextToTheAxis)
{
   // At 1e-10 rad uz is 1 in double precision: sin Theta must come from the
   // transverse components, and the frame stays orthonormal.
   for (double theta : {1e-12, 1e-10, 1e-8, 1e-4, 0.5, 3.}) {
      const double phi = 2.;
      const double ux = std::sin(theta) * std::cos(phi), uy = std::sin(theta) * std::sin(phi), uz = std::cos(theta);
      const kavramuon::KavraDirectionFrame f = kavramuon::KavraDirectionFrame::Of(ux, uy, uz, 1.);
      EXPECT_NEAR(f.sT, std::sin(theta), 1e-15 * std::sin(theta)) << theta;
      EXPECT_NEAR(f.cT, std::cos(theta), 1e-15) << theta;
      EXPECT_NEAR(f.cP, std::cos(phi), 1e-15) << theta;
      EXPECT_NEAR(f.sP, std::sin(phi), 1e-15) << theta;
      EXPECT_NEAR(f.sT * f.sT + f.cT * f.cT, 1, 4 * 0x1p-52) << theta;
   }
}

TEST(SmallAngleSinCos, AgreesWithTheSineAndCosineToRoundingOnBothSidesOfTheSeries)
{
   // Relative error at most two units in the last place (the series' own
   // rounding; their truncation is below 1e-21), and the sine and cosine
   // themselves from the switch on.
   std::mt19937_64 engine(7);
   std::uniform_real_distribution<double> logTheta(-12, -2);
   double largestSin = 0, largestCos = 0;
   for (int i = 0; i < 200000; ++i) {
      const double theta = std::pow(10., logTheta(engine));
      double s, c;
      kavramuon::SmallAngleSinCos(theta, s, c);
      largestSin = std::max(largestSin, std::fabs(s - std::sin(theta)) / std::sin(theta));
      largestCos = std::max(largestCos, std::fabs(c - std::cos(theta)) / std::cos(theta));
      if (theta >= 1e-3) {
         ASSERT_EQ(s, std::sin(theta)) << theta;
         ASSERT_EQ(c, std::cos(theta)) << theta;
      }
   }
   EXPECT_LE(largestSin, 2 * 0x1p-53);
   EXPECT_LE(largestCos, 2 * 0x1p-53);
   const struct {
      double theta, sin, cos;
   } exact[] = {{0., 0., 1.}, {kavramuon::kPi, std::sin(kavramuon::kPi), std::cos(kavramuon::kPi)}};
   for (const auto &e : exact) {
      double s, c;
      kavramuon::SmallAngleSinCos(e.theta, s, c);
      EXPECT_EQ(s, e.sin) << e.theta;
      EXPECT_EQ(c, e.cos) << e.theta;
   }
}

} // namespace
