// The precise physics in the propagator: stopping muons in water against the
// PDG tables' CSDA range and the range straggling, the knock-on energies the
// tables draw against the cross section, 1 TeV muons through 1 km of water
// against an independent transport with knock-on electrons, the deflection at
// a knock-on, and which media take a compound's own ionization constants.
#include "KavraCompoundConstants.h"
#include "KavraKnockOn.h"
#include "KavraMuon.h"
#include "KavraMuonTester.h"
#include "pdg_water_table.h"
#include "reference_integral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using kavramuon::KavraMedium;
using kavramuon::KavraPhysics;
using kavramuon::MediumPreset;

// Mean and standard deviation of a sample.
struct Moments {
   double n = 0, sum = 0, sum2 = 0;
   void Add(double x)
   {
      n += 1;
      sum += x;
      sum2 += x * x;
   }
   double Mean() const { return sum / n; }
   double Sd() const { return std::sqrt(std::max(sum2 / n - Mean() * Mean(), 0.)); }
};

// Liquid water under the precise physics, tables up to `emax`, drawing from
// its own 64-bit stream.
std::unique_ptr<KavraMuon> PreciseWater(double emax, unsigned seed)
{
   const KavraMedium water = MediumPreset("water");
   auto m = std::make_unique<KavraMuon>(water.composition, water.density, emax, KavraPhysics::Precise());
   m->SetRandomEngine(KavraRandomEngine::kMersenne64);
   m->SetSeed(seed);
   return m;
}

TEST(PreciseStopping, MeanPathIsTheCsdaRangeAndItsSpreadTheRangeStraggling)
{
   // Straggling references: 0.12 m is Bohr's range straggling at 1 GeV (it is
   // 0.120 m at 1 GeV total, 0.138 m at 1 GeV kinetic energy, with this
   // stopping power); 2.55 and 40.5 m those of transports with knock-on
   // electrons and radiative losses.
   struct Case {
      double T;  // GeV, kinetic
      double sd; // m
      int muons;
   };
   const std::vector<pdg::Row> rows = pdg::Rows("pdg_muon_range_water.txt");
   ASSERT_EQ(rows.size(), 3u);
   const Case cases[] = {{1, 0.12, 30000}, {10, 2.55, 20000}, {100, 40.5, 10000}};
   std::unique_ptr<KavraMuon> m = PreciseWater(200, 20270103);
   EXPECT_EQ(m->GetContinuousModel(), KavraContinuousModel::kIntegrated);
   for (const Case &c : cases) {
      const pdg::Row *row = nullptr;
      for (const pdg::Row &r : rows)
         if (std::fabs(r.T / 1000 - c.T) < 1e-9) row = &r;
      ASSERT_NE(row, nullptr) << c.T;
      Moments path;
      for (int i = 0; i < c.muons; ++i) {
         KavraTrack muon;
         muon.energy = row->E();
         ASSERT_FALSE(m->Propagate(muon, 1e5)) << "stops within 100 km";
         path.Add(m->GetTotPath());
      }
      const double csda = row->csda / 100; // g/cm2 of water -> m
      // The mean is known to 4 standard errors far within the 2 %.
      ASSERT_LT(4 * path.Sd() / std::sqrt(path.n), 0.005 * csda);
      EXPECT_NEAR(path.Mean(), csda, 0.02 * csda) << "T " << c.T << " GeV";
      EXPECT_NEAR(path.Sd(), c.sd, 0.15 * c.sd) << "T " << c.T << " GeV";
   }
}

TEST(PreciseStopping, TheFrozenStepTooBelowTheRadiativeTables)
{
   // Between the knock-on tables' start and 1 GeV b(E) is 0: the frozen step
   // there is ionization alone (as a step with b would divide by it). Short
   // steps between knock-ons keep it near the CSDA range (T = 1 GeV: 470.6
   // g/cm2).
   std::unique_ptr<KavraMuon> m = PreciseWater(10, 99);
   m->SetContinuousModel(KavraContinuousModel::kFrozen);
   Moments path;
   for (int i = 0; i < 3000; ++i) {
      KavraTrack muon;
      muon.energy = 1 + kavramuon::kMuonMass;
      ASSERT_FALSE(m->Propagate(muon, 1e3));
      ASSERT_TRUE(std::isfinite(m->GetTotPath()) && std::isfinite(m->GetKavraTrack().x));
      path.Add(m->GetTotPath());
   }
   EXPECT_NEAR(path.Mean(), 4.706, 0.02 * 4.706);
}

TEST(PreciseStopping, TeVMuonsThroughAKilometreOfWater)
{
   // An independent transport with knock-on electrons above v_cut 0.003:
   // survivors' mean 497.5 GeV, spread 143 GeV. With 20000 muons the mean is
   // known to 0.2 % and the spread to about 1 %: the 1 % and 4 % hold with
   // room.
   std::unique_ptr<KavraMuon> m = PreciseWater(1e3, 1000);
   Moments energy;
   for (int i = 0; i < 20000; ++i) {
      KavraTrack muon;
      muon.energy = 1000;
      if (m->Propagate(muon, 1000)) energy.Add(m->GetKavraTrack().energy);
   }
   EXPECT_GT(energy.n, 19000);
   EXPECT_NEAR(energy.Mean(), 497.5, 0.01 * 497.5);
   EXPECT_NEAR(energy.Sd(), 143, 0.04 * 143);
}

TEST(PreciseKnockOn, DrawnEnergiesFollowTheCrossSection)
{
   // At energies of the tables' grid (no interpolation between columns),
   // from near the lowest one with knock-ons above v_cut to 1 TeV: a
   // chi-square of the drawn v in bins of ln v from v_cut to the two-body
   // maximum against the cross section integrated over each bin (the
   // cross section is per electron: the medium's Z only scales it). The draws
   // never pass the maximum.
   std::unique_ptr<KavraMuon> m = PreciseWater(1e3, 4242);
   const double vcut = m->GetVcut();
   constexpr int kBins = 20, kDraws = 100000;
   for (double E : {0.1585, 0.3981, 1., 10., 100., 1000.}) {
      const double vmax = KnockOnVMax(E);
      const auto sigma = [E](double v) { return KnockOnXSecDiff(E, 1, v, true); };
      std::vector<double> edges(kBins + 1), expected(kBins);
      for (int k = 0; k <= kBins; ++k) edges[k] = vcut * std::pow(vmax / vcut, k / double(kBins));
      double total = 0;
      for (int k = 0; k < kBins; ++k) total += expected[k] = reference::IntegralOverV(sigma, edges[k], edges[k + 1]);
      std::vector<double> counts(kBins, 0);
      double largest = 0;
      for (int i = 0; i < kDraws; ++i) {
         const double v = m->ComputeV("Ion", E).v;
         largest = std::max(largest, v);
         const int k = static_cast<int>(std::log(v / vcut) / std::log(vmax / vcut) * kBins);
         counts[std::min(std::max(k, 0), kBins - 1)] += 1;
      }
      double chi2 = 0;
      for (int k = 0; k < kBins; ++k) {
         const double mu = kDraws * expected[k] / total;
         chi2 += (counts[k] - mu) * (counts[k] - mu) / mu;
      }
      // 19 degrees of freedom: 43.8 is the 0.1 % upper quantile.
      EXPECT_LT(chi2, 43.8) << "E " << E << " GeV";
      EXPECT_LE(largest, vmax * (1 + 1e-12)) << "E " << E << " GeV";
   }
}

TEST(PreciseKnockOn, TurnsTheMuonByTheTwoBodyAngle)
{
   // Below 1 GeV the knock-on electrons are the only stochastic process.
   std::unique_ptr<KavraMuon> m = PreciseWater(10, 7);
   for (int i = 0; i < 200; ++i) {
      KavraTrack muon;
      muon.energy = 0.6;
      const KavraTrack after = m->StochasticLosses(muon);
      const double v = (muon.energy - after.energy) / muon.energy;
      ASSERT_GT(v, m->GetVcut() * (1 - 1e-9));
      const double theta = std::atan2(std::hypot(after.ux, after.uy), after.uz);
      EXPECT_NEAR(theta, KnockOnMuonAngle(muon.energy, v), 1e-12);
   }
   // In a propagation they are recorded as "Ion".
   m->SetRecordLosses(true);
   KavraTrack muon;
   muon.energy = 0.6;
   m->Propagate(muon, 10);
   ASSERT_FALSE(m->GetStochasticLosses().empty());
   for (const KavraStochasticLoss &loss : m->GetStochasticLosses()) EXPECT_EQ(loss.process, KavraProcess::kIon);
}

TEST(PrecisePhysics, TheSpecifiedPhysicsHasNoKnockOnTables)
{
   KavraMuon &spec = WaterTo10TeV();
   EXPECT_EQ(spec.GetPhysics(), KavraPhysics::Spec());
   EXPECT_EQ(spec.GetLambdaIon(), nullptr);
   EXPECT_EQ(spec.GetHistIon(), nullptr);
   EXPECT_EQ(spec.GetEmin(), kavramuon::kTableEmin);
   std::unique_ptr<KavraMuon> precise = PreciseWater(1e4, 1);
   ASSERT_NE(precise->GetLambdaIon(), nullptr);
   // The knock-on tables begin at the lowest grid energy with knock-ons
   // above v_cut; the radiative processes are drawn only from kTableEmin.
   EXPECT_GT(KnockOnVMax(precise->GetEmin()), precise->GetVcut());
   EXPECT_LT(KnockOnVMax(precise->GetEmin() / std::pow(10., kavramuon::kGridStep)), precise->GetVcut());
   EXPECT_GT(precise->GetLambdaNucl()->Eval(0.5), 1e200);
   EXPECT_EQ(precise->Replicate()->GetPhysics(), KavraPhysics::Precise());
}

TEST(CompoundConstants, OnlyForTheMediumTheyWerePublishedFor)
{
   const KavraMedium water = MediumPreset("water");
   std::map<int, double> rounded = water.composition; // H2O from rounded weights
   rounded[1000010010] = 0.1119;
   rounded[1000080160] = 0.8881;
   std::map<int, double> heavy = water.composition; // not water
   heavy[1000010010] *= 1.01;
   struct Case {
      std::map<int, double> composition;
      double density;
      bool published;
   };
   const Case cases[] = {
      {water.composition, 1.0, true},
      {rounded, 0.998, true},
      {water.composition, 0.917, false}, // ice
      {heavy, 1.0, false},
      {{{1000080160, 1.0}}, 1.0, false},
      {MediumPreset("standard-rock").composition, 2.65, true},
      {MediumPreset("sea-water").composition, 1.04, false},
   };
   for (const Case &c : cases) {
      const std::optional<kavramuon::KavraIonConstants> found =
         kavramuon::PublishedIonConstants(c.composition, c.density);
      EXPECT_EQ(found.has_value(), c.published) << c.density;
   }
   EXPECT_EQ(kavramuon::PublishedIonConstants(water.composition, 1.0)->I, 75.0);
}

} // namespace
