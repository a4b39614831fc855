// The integrated continuous model: the range table against integrals of the
// loss equation over the tables by other methods, the step and the
// scattering moments along the continuous solution, and whole propagations
// against the published CSDA ranges of water and Highland's formula applied
// once to the whole thickness.
#include "KavraLayers.h"
#include "KavraMuonTester.h"
#include "pdg_water_table.h"

#include "TH2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using kavramuon::kMuonMass;
using T = KavraMuonTester;

namespace {

constexpr double kEmax = 1e6;

KavraMuon &Water()
{
   static KavraMuon water(WaterComposition(), 1.0, kEmax);
   return water;
}

// Selects the integrated model for the scope of a test.
struct IntegratedModel {
   KavraMuon &m;
   explicit IntegratedModel(KavraMuon &muon) : m(muon) { m.SetContinuousModel(KavraContinuousModel::kIntegrated); }
   ~IntegratedModel() { m.SetContinuousModel(KavraContinuousModel::kFrozen); }
};

// Puts a member back when the test ends, also on failure.
struct RestoreStep {
   KavraMuon &m;
   double step, left, path;
   explicit RestoreStep(KavraMuon &muon)
      : m(muon), step(T::Step(muon)), left(T::DistanceLeft(muon)), path(T::TotPath(muon))
   {
   }
   ~RestoreStep()
   {
      T::Step(m) = step;
      T::DistanceLeft(m) = left;
      T::TotPath(m) = path;
   }
};

// a(E) + b(E) E from the tables, b above the lowest radiative energy only.
double Loss(const KavraMuon &m, double E)
{
   return m.GetGraphA()->Eval(E) + (E > m.GetEmin() ? m.GetGraphB()->Eval(E) * E : 0.);
}

// Path to stop by Simpson's rule in ln E of E / (a + b E).
double SimpsonRange(const KavraMuon &m, double E0, int n = 200000)
{
   const double lo = std::log(kMuonMass), hi = std::log(E0), h = (hi - lo) / n;
   double sum = 0;
   for (int i = 0; i <= n; ++i) {
      const double E = std::exp(lo + i * h);
      sum += (i == 0 || i == n ? 1 : i % 2 ? 4 : 2) * E / Loss(m, E);
   }
   return sum * h / 3;
}

// Energy along dE/ds = -(a + b E) by fourth-order Runge-Kutta, at the n + 1
// points s = i x / n (the energy held at the muon mass once reached). The
// energy lost is the variable integrated, so that small losses of a large
// energy keep their digits.
std::vector<double> SolveAlong(const KavraMuon &m, double E0, double x, int n)
{
   std::vector<double> E{E0};
   const double h = x / n;
   auto f = [&](double lost) { return E0 - lost > kMuonMass ? Loss(m, E0 - lost) : 0.; };
   double lost = 0;
   for (int i = 0; i < n; ++i) {
      const double k1 = f(lost), k2 = f(lost + h / 2 * k1), k3 = f(lost + h / 2 * k2), k4 = f(lost + h * k3);
      lost = std::min(lost + h / 6 * (k1 + 2 * k2 + 2 * k3 + k4), E0 - kMuonMass);
      E.push_back(E0 - lost);
   }
   return E;
}

// ------------------------------------------------------------- range table

TEST(RangeTable, PathToStopIsTheIntegralOfTheInverseLoss)
{
   KavraMuon &m = Water();
   // Grid points, points between them, emin from both sides, the top and beyond.
   for (const double E : {0.11, 0.2, 0.5, 1.0, 1.0000001, 1.7, 10.0, 123.4, 5e3, 3.3e5, kEmax, 3 * kEmax}) {
      const double expected = SimpsonRange(m, E);
      EXPECT_NEAR(m.GetContinuousRange(E), expected, 1e-8 * expected) << E;
   }
   EXPECT_EQ(m.GetContinuousRange(kMuonMass), 0);
   EXPECT_EQ(m.GetContinuousRange(0.05), 0);
   EXPECT_EQ(m.GetContinuousRange(std::numeric_limits<double>::quiet_NaN()), 0);
   EXPECT_EQ(m.GetContinuousRange(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
   // Strictly rising, as a path to stop must.
   double previous = 0;
   for (double E = kMuonMass * 1.0001; E < kEmax; E *= 1.01) {
      const double R = m.GetContinuousRange(E);
      ASSERT_GT(R, previous) << E;
      previous = R;
   }
}

TEST(RangeTable, StepEnergySolvesTheLossEquation)
{
   KavraMuon &m = Water();
   IntegratedModel integrated(m);
   RestoreStep restore(m);
   const struct {
      double E0, x;
   } cases[] = {{0.3, 0.05}, {0.9, 1.5}, {1.0, 2.0}, {1.5, 3.0},  {10, 1e-3}, {10, 30},
                {100, 300},  {1e4, 1},   {1e4, 3e3}, {1e6, 1e-2}, {1e6, 1e4}};
   for (const auto &c : cases) {
      T::Step(m) = c.x;
      const double E = m.ContinuousEnergyLosses(c.E0);
      EXPECT_EQ(T::Step(m), c.x) << c.E0; // not a stopping step
      const double expected = SolveAlong(m, c.E0, c.x, 20000).back();
      // The loss over a very short step is resolved relative to the loss itself.
      EXPECT_NEAR(E, expected, 1e-8 * (c.E0 - expected) + 1e-13 * c.E0) << "E0 " << c.E0 << " x " << c.x;
   }
}

TEST(RangeTable, StepReachingThePathToStopEndsExactlyAtRest)
{
   KavraMuon &m = Water();
   IntegratedModel integrated(m);
   RestoreStep restore(m);
   for (const double E0 : {0.2, 0.9, 1.0, 30., 5000.}) {
      const double R = m.PathOnlyContinuous(E0);
      EXPECT_EQ(R, m.GetContinuousRange(E0)) << E0;
      for (const double factor : {1., 3.}) {
         T::Step(m) = factor * R;
         EXPECT_EQ(m.ContinuousEnergyLosses(E0), kMuonMass) << E0;
         EXPECT_EQ(T::Step(m), R) << E0;
      }
      T::Step(m) = R * (1 - 1e-9);
      EXPECT_GT(m.ContinuousEnergyLosses(E0), kMuonMass) << E0;
   }
}

// Moments integral_0^x (x - s)^n ds / (beta p)^2 of the step from E0 to E1,
// in the energy: ds = dE / (a + b E), and x - s the path from E down to E1.
// Trapezoidal rule in ln E; 1 / (beta p)^2 held below the floor energy.
std::array<double, 3> MomentsBetween(const KavraMuon &m, double E0, double E1, double floor)
{
   const int n = 400000;
   const double lo = std::log(E1), h = (std::log(E0) - lo) / n;
   auto weight = [&](double E) { return E / Loss(m, E); }; // ds / d(ln E)
   auto g = [&](double E) {
      const double e = std::max(E, floor), p2 = e * e - kMuonMass * kMuonMass;
      return e * e / (p2 * p2);
   };
   std::array<double, 3> A{0, 0, 0};
   double left = 0, Eprev = E1, wprev = weight(E1);
   for (int i = 1; i <= n; ++i) {
      const double E = std::exp(lo + i * h), w = weight(E);
      const double nextLeft = left + h * (w + wprev) / 2;
      for (int k = 0; k < 3; ++k)
         A[k] += h * (std::pow(nextLeft, k) * g(E) * w + std::pow(left, k) * g(Eprev) * wprev) / 2;
      left = nextLeft;
      Eprev = E;
      wprev = w;
   }
   return A;
}

TEST(RangeTable, ScatteringMomentsFollowTheContinuousSolution)
{
   KavraMuon &m = Water();
   const kavramuon::KavraRangeTable &table = T::RangeTable(m);
   const double floor = table.FloorEnergy();
   EXPECT_NEAR(floor, kMuonMass * std::pow(10., 0.1), 1e-9); // the first ionization point above the mass
   const struct {
      double E0, x;
   } cases[] = {
      {1e3, 50},   // loses 3 %: the closed form of the short step
      {10, 1},     // 2.5 %
      {10, 3.5},   // 9 %
      {10, 4.5},   // 11 %: the tabulated integrals
      {10, 30},    // 70 %
      {100, 300},  // 70 %
      {1e5, 3000}, // radiative regime
      {0.4, 0.5},  // reaches the floor
   };
   for (const auto &c : cases) {
      const kavramuon::KavraContinuousStep step = table.Advance(c.E0, c.x);
      ASSERT_EQ(step.path, c.x);
      const double E1 = SolveAlong(m, c.E0, c.x, 20000).back();
      const std::array<double, 3> A = table.ScatteringMoments(step), expected = MomentsBetween(m, c.E0, E1, floor);
      for (int k = 0; k < 3; ++k)
         EXPECT_NEAR(A[k], expected[k], 2e-4 * expected[k]) << "E0 " << c.E0 << " x " << c.x << " moment " << k;
   }
   // A stop: the step is the whole path to stop.
   for (const double E0 : {0.5, 10., 300.}) {
      const double R = table.Range(E0);
      const kavramuon::KavraContinuousStep step = table.Advance(E0, 2 * R);
      EXPECT_EQ(step.path, R);
      EXPECT_EQ(step.energyAfter, kMuonMass);
      const std::array<double, 3> A = table.ScatteringMoments(step), expected = MomentsBetween(m, E0, kMuonMass, floor);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(A[k], expected[k], 2e-4 * expected[k]) << "stop from " << E0 << " " << k;
   }
}

// ---------------------------------------------------- whole propagations

KavraTrack Muon(double energy)
{
   KavraTrack t;
   t.energy = energy;
   return t;
}

// Mean path of stopping muons against the CSDA range of the Particle Data
// Group's table for liquid water (data/pdg_muon_loss_water.txt; its T = 1 GeV
// row, 470.6 g/cm2, lies below the rows kept there). The model's ionization
// lies 1 to 2.5 % above the table's between 1 and 100 GeV; with the
// continuous solution followed along each step nothing else shortens the
// path.
TEST(IntegratedModel, MeanPathOfStoppingMuonsIsThePublishedRange)
{
   KavraMuon &m = Water();
   IntegratedModel integrated(m);
   m.SetSeed(4711);
   std::vector<std::pair<double, double>> cases{{1, 470.6}}; // T (GeV), range (g/cm2)
   for (const pdg::Row &row : pdg::WaterRows())
      if (row.T == 1e4 || row.T == 1e5) cases.emplace_back(row.T / 1000, row.csda);
   ASSERT_EQ(cases.size(), 3u);
   for (const auto &c : cases) {
      const double range = c.second / 100; // m of water
      const int n = 2000;
      double sum = 0;
      for (int i = 0; i < n; ++i) {
         EXPECT_FALSE(m.Propagate(Muon(c.first + kMuonMass), 3 * range)) << c.first;
         sum += m.GetTotPath();
      }
      EXPECT_NEAR(sum / n / range, 1, 0.025) << "T = " << c.first << " GeV";
   }
}

// Propagates as Propagate does (steps from the total free path, a
// continuous step with its scattering, an interaction at the end of each
// step, the distance left shrinking by the chord), except that an
// interaction only takes its energy: the direction is turned by multiple
// scattering alone.
KavraTrack PropagateWithoutInteractionAngles(KavraMuon &m, KavraTrack t, double distance)
{
   T::DistanceLeft(m) = distance;
   T::TotPath(m) = 0;
   while (t.energy > kMuonMass) {
      if (t.energy <= m.GetEmin()) {
         T::Step(m) = T::DistanceLeft(m);
         return m.ContinuousLosses(t);
      }
      T::Step(m) = -m.GetLambdaTot()->Eval(t.energy) * std::log(T::Uniform(m));
      const bool last = T::Step(m) > T::DistanceLeft(m);
      if (last) T::Step(m) = T::DistanceLeft(m);
      const KavraTrack before = t;
      t = m.ContinuousLosses(t);
      if (last) break;
      if (t.energy > m.GetEmin()) t.energy -= t.energy * m.ComputeV(m.SelectProcess(t.energy), t.energy).v;
      T::DistanceLeft(m) -= Norm(t.x - before.x, t.y - before.y, t.z - before.z);
      if (T::DistanceLeft(m) < 0.01) break;
   }
   return t;
}

// Mean of 10^t over u for a sampling table at log10 E: the mean fraction v.
double MeanFraction(const TH2D *table, double E)
{
   const int n = 2000;
   double sum = 0;
   for (int i = 0; i < n; ++i) sum += std::pow(10., table->Interpolate(std::log10(E), (i + 0.5) / n));
   return sum / n;
}

// Highland's plane-angle width for the whole thickness x at once, with the
// momentum following the mean loss (continuous plus the mean of the
// interactions, from the tables): theta0^2 = (13.6 MeV)^2 (1 + 0.088
// log10(x / X0))^2 / X0 times the integral of ds / (beta p)^2.
double HighlandOverTheWholeThickness(const KavraMuon &m, double E0, double x)
{
   const TGraph *paths[3] = {m.GetLambdaBrem(), m.GetLambdaPair(), m.GetLambdaNucl()};
   const TH2D *tables[3] = {m.GetHistBrem(), m.GetHistPair(), m.GetHistNucl()};
   // Mean stochastic loss per metre on a grid in log10 E, read linearly.
   std::vector<double> logE, rate;
   for (double l = 0; l <= std::log10(E0) + 0.1; l += 0.1) {
      const double E = std::pow(10., l);
      double r = 0;
      for (int p = 0; p < 3; ++p) r += E * MeanFraction(tables[p], E) / paths[p]->Eval(E);
      logE.push_back(l);
      rate.push_back(r);
   }
   auto stochastic = [&](double E) {
      if (E <= 1) return 0.;
      const double l = std::log10(E) / 0.1;
      const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(l), logE.size() - 2);
      return rate[i] + (l - i) * (rate[i + 1] - rate[i]);
   };
   const int n = 20000;
   const double h = x / n;
   auto f = [&](double e) { return -(Loss(m, e) + stochastic(e)); };
   auto g = [](double e) {
      const double p2 = e * e - kMuonMass * kMuonMass;
      return e * e / (p2 * p2);
   };
   double e = E0, integral = 0;
   for (int i = 0; i < n; ++i) {
      const double k1 = f(e), k2 = f(e + h / 2 * k1), k3 = f(e + h / 2 * k2), k4 = f(e + h * k3);
      const double next = e + h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
      integral += h / 6 * (g(e) + 4 * g(e + h / 2 * (k2 + k3) / 2) + g(next));
      e = next;
   }
   const double r = x / m.GetX0();
   return 0.0136 * (1 + 0.088 * std::log10(r)) * std::sqrt(integral / m.GetX0());
}

TEST(IntegratedModel, ScatteringFollowsHighlandOverTheWholeThickness)
{
   KavraMuon &m = Water();
   RestoreStep restore(m);
   const struct {
      double E0, x;
      int muons;
   } cases[] = {{10, 10, 20000}, {10, 30, 20000}, {1000, 1000, 4000}};
   IntegratedModel integrated(m);
   m.SetSeed(99);
   for (const auto &c : cases) {
      const double theta0 = HighlandOverTheWholeThickness(m, c.E0, c.x);
      std::vector<double> angles;
      for (int i = 0; i < c.muons; ++i) {
         const KavraTrack out = PropagateWithoutInteractionAngles(m, Muon(c.E0), c.x);
         if (out.energy > kMuonMass) angles.push_back(std::atan2(std::hypot(out.ux, out.uy), out.uz));
      }
      // Median of the space angle of two Gaussian planes of width theta0:
      // theta0 sqrt(2 ln 2). The steps of 1 TeV muons (about 84 m) each take
      // Highland's logarithm of their own thickness, 1 + 0.088 log10 r = 1.21
      // against 1.30 for the whole kilometre: their sum comes out about 5 %
      // below one application to the whole thickness.
      std::nth_element(angles.begin(), angles.begin() + angles.size() / 2, angles.end());
      const double ratio = angles[angles.size() / 2] / (theta0 * std::sqrt(2 * std::log(2.)));
      EXPECT_NEAR(ratio, 1, 0.10) << "E0 " << c.E0 << " GeV over " << c.x << " m";
   }
}

TEST(IntegratedModel, DrawsTheSameNumbersAsTheFrozenModel)
{
   KavraMuon &m = Water();
   RecordingOff off{m};
   m.SetRecordLosses(true);
   // Muon by muon from the same seed: the same interactions (process,
   // target) in the same order, at nearly the same energies and depths, and
   // the same number of draws.
   int muons = 0;
   for (unsigned int seed = 1; seed <= 100; ++seed) {
      std::vector<KavraStochasticLoss> losses[2];
      KavraTrack out[2];
      unsigned int state[2];
      for (int model = 0; model < 2; ++model) {
         m.SetContinuousModel(model ? KavraContinuousModel::kIntegrated : KavraContinuousModel::kFrozen);
         m.SetSeed(seed);
         ASSERT_TRUE(m.Propagate(Muon(1000), 100));
         losses[model] = m.GetStochasticLosses();
         out[model] = m.GetKavraTrack();
         state[model] = T::GeneratorState(m);
      }
      m.SetContinuousModel(KavraContinuousModel::kFrozen);
      ASSERT_EQ(losses[0].size(), losses[1].size()) << seed;
      for (std::size_t i = 0; i < losses[0].size(); ++i) {
         EXPECT_EQ(losses[0][i].process, losses[1][i].process) << seed;
         EXPECT_EQ(losses[0][i].pdg, losses[1][i].pdg) << seed;
         EXPECT_NEAR(losses[0][i].energy, losses[1][i].energy, 1e-3 * losses[0][i].energy) << seed;
         EXPECT_NEAR(losses[0][i].z, losses[1][i].z, 1e-2) << seed;
      }
      EXPECT_NEAR(out[0].energy, out[1].energy, 1e-3 * out[0].energy) << seed;
      EXPECT_EQ(state[0], state[1]) << seed;
      ++muons;
   }
   EXPECT_EQ(muons, 100);
}

TEST(IntegratedModel, ReplicaCarriesTheModelAndItsOwnRangeTable)
{
   auto original = std::make_unique<KavraMuon>(WaterComposition(), 1.0, 1e3);
   original->SetContinuousModel(KavraContinuousModel::kIntegrated);
   std::unique_ptr<KavraMuon> replica = original->Replicate();
   EXPECT_EQ(replica->GetContinuousModel(), KavraContinuousModel::kIntegrated);
   std::vector<KavraTrack> first;
   for (int i = 0; i < 50; ++i) {
      original->Propagate(Muon(20 + 10 * i), 50);
      first.push_back(original->GetKavraTrack());
   }
   const double range = original->GetContinuousRange(500);
   original.reset(); // the replica's tables are its own
   EXPECT_EQ(replica->GetContinuousRange(500), range);
   for (int i = 0; i < 50; ++i) {
      replica->Propagate(Muon(20 + 10 * i), 50);
      EXPECT_TRUE(SameTrack(replica->GetKavraTrack(), first[i])) << i;
   }
}

TEST(IntegratedModel, RefusesAMediumWhoseContinuousSolutionOverflows)
{
   // Paths to stop grow as 1 / density and the scattering integrals along
   // them as its cube: in water of 1e-200 g/cm3 the paths overflow the
   // doubles, in 1e-120 the integrals, 1e-90 is finite. The integrated model
   // gave a NaN time and path there with the muon reported at rest; it is
   // refused, changing nothing, and the frozen model still propagates. Where
   // the solution is finite it is the unit density's scaled by 1 / density.
   using kavramuon::KavraPhysics;
   const struct {
      double density;
      bool paths, integrals; // finite
   } cases[] = {{1e-200, false, false}, {1e-120, true, false}, {1e-90, true, true}};
   const double unitRange = Water().GetContinuousRange(100);
   for (const auto &c : cases) {
      SCOPED_TRACE(c.density);
      KavraMuon spec(WaterComposition(), c.density, kEmax);
      if (c.paths)
         EXPECT_NEAR(spec.GetContinuousRange(100) * c.density / unitRange, 1, 1e-12);
      else
         EXPECT_THROW(spec.GetContinuousRange(100), std::invalid_argument);
      if (c.integrals) {
         spec.SetContinuousModel(KavraContinuousModel::kIntegrated);
         KavraMuon precise(WaterComposition(), c.density, kEmax, KavraPhysics::Precise());
         EXPECT_FALSE(precise.Propagate(Muon(10), 1e300));
         EXPECT_TRUE(std::isfinite(precise.GetTotPath()) && std::isfinite(precise.GetKavraTrack().time));
         EXPECT_NEAR(precise.GetTotPath() * c.density, 42, 10) << "the path of a stopping 10 GeV muon in water";
         continue;
      }
      try {
         KavraMuon precise(WaterComposition(), c.density, kEmax, KavraPhysics::Precise());
         ADD_FAILURE() << "a precise propagator was built";
      } catch (const std::invalid_argument &e) {
         EXPECT_NE(std::string(e.what()).find("integrated continuous model cannot follow it"), std::string::npos)
            << e.what();
      }
      EXPECT_THROW(spec.SetContinuousModel(KavraContinuousModel::kIntegrated), std::invalid_argument);
      EXPECT_EQ(spec.GetContinuousModel(), KavraContinuousModel::kFrozen);
      ASSERT_TRUE(spec.Propagate(Muon(100), 1e3));
      EXPECT_TRUE(std::isfinite(spec.GetKavraTrack().time) && std::isfinite(spec.GetTotPath()));
      // A stack with such a layer refuses the model for every medium.
      kavramuon::KavraMedium thin = kavramuon::MediumPreset("water");
      thin.density = c.density;
      kavramuon::KavraLayers layers({kavramuon::KavraPresetLayer("water", 10, 1e3), {thin, 10, 1e3}});
      EXPECT_THROW(layers.SetContinuousModel(KavraContinuousModel::kIntegrated), std::invalid_argument);
      EXPECT_EQ(layers.GetContinuousModel(), KavraContinuousModel::kFrozen);
      for (std::size_t m = 0; m < layers.MediumCount(); ++m)
         EXPECT_EQ(layers.Propagator(m).GetContinuousModel(), KavraContinuousModel::kFrozen) << m;
   }
}

} // namespace
