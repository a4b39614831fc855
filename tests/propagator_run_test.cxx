// Whole propagations: refused input, reproducibility, low-energy and
// stopping muons, the mean energy loss against the tables, recorded
// interactions, seeds and generators.
#include "KavraLogCapture.h"
#include "KavraMuonTester.h"

#include "TH2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using kavramuon::KavraLogLevel;
using kavramuon::kMuonMass;
using T = KavraMuonTester;

namespace {

constexpr double kEmax = 1e4; // that of WaterTo10TeV

KavraMuon &Water() { return WaterTo10TeV(); }

KavraTrack Muon(double energy)
{
   KavraTrack t;
   t.label1 = 3;
   t.label2 = 11;
   t.aux = -1.5;
   t.energy = energy;
   return t;
}

// ------------------------------------------------------------ refusals

TEST(Construction, RefusesMediaThatCannotGiveTables)
{
   const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
   const int O = 1000080160;
   const struct {
      std::map<int, double> composition;
      double density, emax;
      const char *named; // the message names the offending value
   } cases[] = {
      {{}, 1, 1e6, "empty composition"},
      {{{O, -0.5}}, 1, 1e6, "-0.5"},
      {{{O, nan}}, 1, 1e6, "nan"},
      {{{O, inf}}, 1, 1e6, "inf"},
      {{{O, 0.0}}, 1, 1e6, "sum to 0"},
      {{{2212, 1.0}}, 1, 1e6, "2212"},             // not a nuclear code: Z = 0
      {{{1000080000, 1.0}}, 1, 1e6, "1000080000"}, // A = 0
      {{{-1000080160, 1.0}}, 1, 1e6, "-1000080160"},
      {{{1001202950, 1.0}}, 1, 1e6, "Z=120"}, // no ionization data
      {{{O, 1.0}}, 0, 1e6, "density 0"},
      {{{O, 1.0}}, -2, 1e6, "density -2"},
      {{{O, 1.0}}, nan, 1e6, "density nan"},
      {{{O, 1.0}}, inf, 1e6, "density inf"},
      {{{O, 1.0}}, 1, 0.5, "maximum energy 0.5"},
      {{{O, 1.0}}, 1, nan, "maximum energy nan"},
      {{{O, 1.0}}, 1, inf, "maximum energy inf"},
   };
   for (const auto &c : cases) {
      const KavraLogCapture log;
      try {
         KavraMuon m(c.composition, c.density, c.emax);
         ADD_FAILURE() << "accepted a medium that should name " << c.named;
      } catch (const std::invalid_argument &e) {
         EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
      }
      EXPECT_EQ(log.Text(), "") << c.named; // nothing was built
   }
   // The two-argument form checks the same way.
   EXPECT_THROW(KavraMuon(std::map<int, double>{}, 1.0), std::invalid_argument);
}

TEST(Refusals, DistanceThatCannotBeCoveredLeavesTheLastTrack)
{
   KavraMuon &m = Water();
   ASSERT_TRUE(m.Propagate(Muon(100), 10));
   const KavraTrack last = m.GetKavraTrack();
   const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
   for (const double distance : {0., -1., -inf, nan, inf}) {
      const unsigned int before = T::GeneratorState(m);
      const KavraLogCapture log;
      EXPECT_FALSE(m.Propagate(Muon(50), distance)) << distance;
      EXPECT_EQ(log.Text(), "") << distance;
      EXPECT_TRUE(SameTrack(m.GetKavraTrack(), last)) << distance;
      EXPECT_EQ(m.GetRange(), 0) << distance;
      EXPECT_EQ(m.GetTotPath(), 0) << distance;
      EXPECT_EQ(T::GeneratorState(m), before) << distance;
   }
}

TEST(Refusals, EnergyUpToTheMaximumIsPropagatedAndAboveIsRefused)
{
   KavraMuon &m = Water();
   {
      const KavraLogCapture log;
      EXPECT_TRUE(m.Propagate(Muon(kEmax), 5));
      EXPECT_EQ(log.Text(), "");
   }
   EXPECT_LT(m.GetKavraTrack().energy, kEmax);
   const KavraTrack last = m.GetKavraTrack();

   const double above[] = {std::nextafter(kEmax, 2 * kEmax), std::numeric_limits<double>::infinity()};
   for (const double E : above) {
      const KavraLogCapture log;
      EXPECT_FALSE(m.Propagate(Muon(E), 5));
      EXPECT_EQ(log.Text(), "WARNING KavraMuon: Muon energy greater than maximum value, muon not propagated...\n");
      EXPECT_EQ(log.Messages().front().first, KavraLogLevel::kWarning);
      EXPECT_TRUE(SameTrack(m.GetKavraTrack(), last));
   }
   // An energy that is not a number is refused too, with its own warning.
   const KavraLogCapture log;
   EXPECT_FALSE(m.Propagate(Muon(std::numeric_limits<double>::quiet_NaN()), 5));
   EXPECT_NE(log.Text().find("WARNING KavraMuon"), std::string::npos);
   EXPECT_TRUE(SameTrack(m.GetKavraTrack(), last));
}

TEST(Refusals, MuonAtRestTakesNoStep)
{
   KavraMuon &m = Water();
   for (const double E : {kMuonMass, 0.05, 0., -1.}) {
      KavraTrack in = Muon(E);
      in.x = 4;
      in.time = 2;
      const unsigned int before = T::GeneratorState(m);
      EXPECT_FALSE(m.Propagate(in, 100)) << E;
      EXPECT_TRUE(SameTrack(m.GetKavraTrack(), in)) << E;
      EXPECT_EQ(m.GetRange(), 0) << E;
      EXPECT_EQ(m.GetTotPath(), 0) << E;
      EXPECT_EQ(T::GeneratorState(m), before) << E;
   }
}

// -------------------------------------------------- whole propagations

TEST(Propagation, TwoObjectsWithTheSameArgumentsGiveTheSameTracks)
{
   KavraMuon &first = Water();
   first.SetSeed(65539);
   std::unique_ptr<KavraMuon> built;
   {
      const KavraLogCapture log;
      built = std::make_unique<KavraMuon>(WaterComposition(), 1.0, kEmax);
      EXPECT_EQ(log.Text(), "Initialization of KavraMuon... done.\n");
      EXPECT_EQ(log.Messages().front().first, KavraLogLevel::kInfo);
   }
   KavraMuon &second = *built;
   const double energies[] = {1000, 0.7, 20, 5000, 3, 150};
   for (int i = 0; i < 60; ++i) {
      const KavraTrack in = Muon(energies[i % 6]);
      const double distance = 10 + 37 * (i % 5);
      EXPECT_EQ(first.Propagate(in, distance), second.Propagate(in, distance)) << i;
      EXPECT_TRUE(SameTrack(first.GetKavraTrack(), second.GetKavraTrack())) << i;
      EXPECT_EQ(first.GetRange(), second.GetRange()) << i;
      EXPECT_EQ(first.GetTotPath(), second.GetTotPath()) << i;
   }
}

// Sum of the straight pieces start - interactions - end of the last call.
double Polygon(const KavraMuon &m, const KavraTrack &in, const KavraTrack &out)
{
   double length = 0;
   double x = in.x, y = in.y, z = in.z;
   for (const KavraStochasticLoss &loss : m.GetStochasticLosses()) {
      length += Norm(loss.x - x, loss.y - y, loss.z - z);
      x = loss.x;
      y = loss.y;
      z = loss.z;
   }
   return length + Norm(out.x - x, out.y - y, out.z - z);
}

TEST(Propagation, StepChordsCoverTheDistanceToWithinOneCentimetre)
{
   KavraMuon &m = Water();
   RecordingOff off{m};
   m.SetRecordLosses(true);
   const double distance = 100;
   int survivors = 0;
   for (int i = 0; i < 300; ++i) {
      KavraTrack in = Muon(1000);
      in.x = 2;
      in.y = -1;
      in.z = 5;
      if (!m.Propagate(in, distance)) continue;
      ++survivors;
      const KavraTrack out = m.GetKavraTrack();
      // Above 1 GeV every step but the last ends in an interaction, so the
      // polygon is the sum of the chords by which the distance left shrinks.
      // The call ends with a step clipped to the distance left, or once less
      // than 1 cm is left.
      const double chords = Polygon(m, in, out);
      EXPECT_LE(chords, distance + 1e-9);
      EXPECT_GT(chords, distance - 0.01 - 1e-9);
      EXPECT_NEAR(m.GetRange(), Norm(out.x - in.x, out.y - in.y, out.z - in.z), 1e-9);
      EXPECT_LE(m.GetRange(), chords * (1 + 1e-12));
      EXPECT_GE(m.GetTotPath(), chords * (1 - 1e-12));
   }
   EXPECT_GT(survivors, 290);
}

TEST(Propagation, ExtremeDensitiesKeepTheRangeAndNeverGainEnergy)
{
   // Water from 1e-300 to 1e300 g/cm3. At 1e300 a 100 GeV muon stops within
   // about 4e-298 m, whose squares underflow; at 1e-300 it crosses 10 m
   // losing far less than the rounding of its energy. The range is the
   // distance from the start (at least |z| from the origin, at most the path)
   // and the final energy never exceeds the start energy.
   const struct {
      double density, distance;
      bool stops;
   } cases[] = {{1e300, 10, true}, {1e200, 10, true}, {1e-200, 10, false}, {1e-300, 10, false}, {1, 10, false}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.density);
      KavraMuon m(WaterComposition(), c.density, 1e3);
      m.SetSeed(3);
      for (int i = 0; i < 20; ++i) {
         ASSERT_EQ(m.Propagate(Muon(100), c.distance), !c.stops);
         const KavraTrack out = m.GetKavraTrack();
         EXPECT_LE(out.energy, 100);
         EXPECT_GT(out.z, 0);
         EXPECT_GE(m.GetRange(), out.z);
         EXPECT_LE(m.GetRange(), m.GetTotPath() * (1 + 1e-12));
      }
   }
}

TEST(Propagation, MuonBelowOneGeVTakesOneContinuousStep)
{
   KavraMuon &m = Water();
   RecordingOff off{m};
   m.SetRecordLosses(true);
   const double E0 = 0.9, distance = 1.5;
   const unsigned int before = T::GeneratorState(m);
   EXPECT_TRUE(m.Propagate(Muon(E0), distance));
   const KavraTrack out = m.GetKavraTrack();
   EXPECT_EQ(out.energy, E0 - distance * m.GetGraphA()->Eval(E0)); // dE/dx = -a(E0)
   EXPECT_EQ(m.GetTotPath(), distance);
   EXPECT_NEAR(m.GetRange(), distance, 1e-9);
   EXPECT_TRUE(m.GetStochasticLosses().empty());
   EXPECT_EQ(DrawsBetween(before, T::GeneratorState(m)), 4); // the scattering only
   EXPECT_EQ(out.label1, 3);
   EXPECT_EQ(out.label2, 11);
   EXPECT_EQ(out.aux, -1.5);
}

TEST(Propagation, StoppingMuonEndsExactlyAtRest)
{
   KavraMuon &m = Water();
   RecordingOff off{m};
   m.SetRecordLosses(true);

   // Below 1 GeV the whole path is one continuous step: (E0 - m) / a(E0).
   const double E0 = 0.5;
   EXPECT_FALSE(m.Propagate(Muon(E0), 100));
   EXPECT_EQ(m.GetKavraTrack().energy, kMuonMass);
   EXPECT_EQ(m.GetTotPath(), (E0 - kMuonMass) / m.GetGraphA()->Eval(E0));
   EXPECT_NEAR(m.GetRange(), m.GetTotPath(), 1e-9);

   // A 20 GeV muon stops within 1 km. Its path is at least the polygon through
   // the start, the interaction points and the end, and at most c times its
   // time of flight.
   for (int i = 0; i < 20; ++i) {
      const KavraTrack in = Muon(20);
      EXPECT_FALSE(m.Propagate(in, 1000));
      const KavraTrack out = m.GetKavraTrack();
      EXPECT_EQ(out.energy, kMuonMass);
      double polygon = 0;
      KavraTrack corner = in;
      for (const KavraStochasticLoss &loss : m.GetStochasticLosses()) {
         polygon += Norm(loss.x - corner.x, loss.y - corner.y, loss.z - corner.z);
         corner.x = loss.x;
         corner.y = loss.y;
         corner.z = loss.z;
      }
      polygon += Norm(out.x - corner.x, out.y - corner.y, out.z - corner.z);
      EXPECT_GE(m.GetTotPath(), polygon * (1 - 1e-12));
      EXPECT_LE(m.GetTotPath(), out.time * 0.299792458);
      EXPECT_GE(polygon, m.GetRange() * (1 - 1e-12));
      EXPECT_GT(m.GetTotPath(), 10); // a 20 GeV muon crosses tens of metres of water
   }
}

// Mean path of stopping muons against the CSDA range of the Particle Data
// Group's muon table for liquid water (2010 edition; Groom, Mokhov and
// Striganov, Atomic Data and Nuclear Data Tables 78 (2001) 183): kinetic
// energy T (GeV) and range (g/cm2, so m at density 1 after / 100).
//
// Two effects of the model keep the mean path below the table: its
// ionization loss lies 1 to 2.5 % above the table's between 1 and 100 GeV,
// and a continuous step holds a(E) at its value at the start of the step. A
// 10 GeV muon often stops within one step (the free path above v_cut is long
// there), so a(E) is frozen near its relativistic rise, about 8 % above its
// value at a few GeV: its range comes out some 7 % short. Gross faults (units,
// density, a lost process) move the ratio by far more than the band allows.
TEST(Propagation, MeanPathOfStoppingMuonsFollowsThePublishedRange)
{
   KavraMuon &m = Water();
   const struct {
      double T, csda, low, high;
   } cases[] = {
      {1, 470.6, 0.97, 1.01},
      {10, 4260, 0.90, 1.0},
      {100, 36290, 0.95, 1.01},
   };
   for (const auto &c : cases) {
      const double range = c.csda / 100; // m of water
      const int n = 2000;
      double sum = 0;
      for (int i = 0; i < n; ++i) {
         EXPECT_FALSE(m.Propagate(Muon(c.T + kMuonMass), 3 * range)) << c.T;
         sum += m.GetTotPath();
      }
      const double ratio = sum / n / range;
      EXPECT_GT(ratio, c.low) << "T = " << c.T << " GeV";
      EXPECT_LT(ratio, c.high) << "T = " << c.T << " GeV";
   }
}

// Mean of 10^t over u for the sampling table at log10 E: the mean fraction v
// of one interaction of that process.
double MeanFraction(const TH2D *table, double E)
{
   const int n = 20000;
   double sum = 0;
   for (int i = 0; i < n; ++i) sum += std::pow(10., table->Interpolate(std::log10(E), (i + 0.5) / n));
   return sum / n;
}

TEST(Propagation, MeanLossOverAShortDistanceMatchesTheTables)
{
   KavraMuon &m = Water();
   RecordingOff off{m};
   m.SetRecordLosses(true);
   m.SetSeed(2024);
   const double E0 = 1000, distance = 10;
   const double a = m.GetGraphA()->Eval(E0), b = m.GetGraphB()->Eval(E0);
   const double continuous = (a + b * E0) * distance;
   double stochastic = 0, rate = 0;
   const TGraph *paths[3] = {m.GetLambdaBrem(), m.GetLambdaPair(), m.GetLambdaNucl()};
   const TH2D *tables[3] = {m.GetHistBrem(), m.GetHistPair(), m.GetHistNucl()};
   for (int p = 0; p < 3; ++p) {
      stochastic += distance / paths[p]->Eval(E0) * E0 * MeanFraction(tables[p], E0);
      rate += distance / paths[p]->Eval(E0);
   }

   const int n = 300000;
   double sum = 0, sum2 = 0, sumContinuous = 0, interactions = 0;
   for (int i = 0; i < n; ++i) {
      m.Propagate(Muon(E0), distance);
      const double loss = E0 - m.GetKavraTrack().energy;
      double lost = 0;
      for (const KavraStochasticLoss &s : m.GetStochasticLosses()) lost += s.lost;
      sum += loss;
      sum2 += loss * loss;
      sumContinuous += loss - lost;
      interactions += m.GetStochasticLosses().size();
   }
   const double mean = sum / n, error = std::sqrt((sum2 / n - mean * mean) / n);
   // Beyond sampling noise, second interactions, the energy falling along
   // the 10 m and the last centimetre left uncovered shift these by a few
   // parts in 10^4.
   EXPECT_NEAR(mean, continuous + stochastic, 4 * error + 0.003 * (continuous + stochastic));
   EXPECT_NEAR(sumContinuous / n, continuous, 0.003 * continuous);
   EXPECT_NEAR(interactions / n, rate, 4 * std::sqrt(rate / n) + 0.003 * rate);
}

// ----------------------------------------------------------- directions

double SpaceAngle(const KavraTrack &t) { return std::atan2(std::hypot(t.ux, t.uy), t.uz); }

TEST(Directions, UltraHighEnergyMuonsKeepTheirAxis)
{
   // Multiple scattering alone turns a 1e7 GeV muon by about 1e-7 rad over
   // 1 km of water and moves it by about 0.1 mm; the interaction angles add
   // little at that energy.
   KavraMuon m(WaterComposition(), 1.0, 1e7);
   std::vector<double> angles, offsets;
   for (int i = 0; i < 300; ++i) {
      ASSERT_TRUE(m.Propagate(Muon(1e7), 1000));
      const KavraTrack out = m.GetKavraTrack();
      angles.push_back(SpaceAngle(out));
      offsets.push_back(std::hypot(out.x, out.y));
   }
   std::nth_element(angles.begin(), angles.begin() + 150, angles.end());
   std::nth_element(offsets.begin(), offsets.begin() + 150, offsets.end());
   EXPECT_LT(angles[150], 1e-6);
   EXPECT_LT(offsets[150], 1e-3);
}

TEST(Directions, DeflectionsOfFractionsOfANanoradianAreKept)
{
   // Below about 1e-8 rad a direction's z component rounds to 1: its polar
   // angle must come from the transverse components, or the turns of the
   // most energetic muons are lost. Over 10 m of water multiple scattering
   // dominates; its median space angle is Highland's width for the whole
   // thickness times sqrt(2 ln 2), give or take the steps' own logarithms
   // and the interactions.
   KavraMuon m(WaterComposition(), 1.0);
   const double distance = 10, r = distance / m.GetX0();
   for (double energy : {1e9, 1e11}) {
      std::vector<double> angles;
      for (int i = 0; i < 400; ++i) {
         ASSERT_TRUE(m.Propagate(Muon(energy), distance));
         angles.push_back(SpaceAngle(m.GetKavraTrack()));
         ASSERT_GT(angles.back(), 0) << energy << " GeV, muon " << i;
      }
      std::nth_element(angles.begin(), angles.begin() + 200, angles.end());
      const double highland = 13.6e-3 / energy * std::sqrt(r) * (1 + 0.088 * std::log10(r));
      const double expected = highland * std::sqrt(2 * std::log(2.));
      EXPECT_GT(angles[200], 0.8 * expected) << energy << " GeV";
      EXPECT_LT(angles[200], 1.6 * expected) << energy << " GeV";
   }
}

TEST(Directions, MuonsOfAFewGeVAreNotSentBack)
{
   KavraMuon &m = Water();
   m.SetSeed(31);
   int stopped = 0;
   for (int i = 0; i < 10000; ++i) {
      stopped += !m.Propagate(Muon(10), 30);
      ASSERT_GE(m.GetKavraTrack().uz, 0) << i;
   }
   EXPECT_GT(stopped, 0); // the sample reaches the end of the range too
}

TEST(Directions, StayUnitVectorsAndRangesStayWithinThePathInBothModels)
{
   KavraMuon &m = Water();
   const double g = 1 / std::sqrt(14.);
   for (const KavraContinuousModel model : {KavraContinuousModel::kFrozen, KavraContinuousModel::kIntegrated}) {
      m.SetContinuousModel(model);
      m.SetSeed(5);
      // Stopping muons, and muons started just above the muon mass, where the
      // scattering width of a step exceeds one radian.
      for (const double E : {30., 3., 0.5, 0.12, kMuonMass * (1 + 1e-3), kMuonMass * (1 + 1e-6)}) {
         for (int i = 0; i < 300; ++i) {
            KavraTrack in = Muon(E);
            in.ux = g;
            in.uy = -2 * g;
            in.uz = 3 * g;
            m.Propagate(in, 500);
            const KavraTrack out = m.GetKavraTrack();
            ASSERT_NEAR(Norm(out.ux, out.uy, out.uz), 1, 1e-12) << E << " model " << int(model);
            ASSERT_LE(m.GetRange(), m.GetTotPath() * (1 + 1e-12)) << E << " model " << int(model);
         }
      }
   }
   m.SetContinuousModel(KavraContinuousModel::kFrozen);
}

// ------------------------------------------------------ recorded losses

struct Outcome {
   bool moving;
   KavraTrack track;
   double range, path;
};
std::vector<Outcome> RunMuons(KavraMuon &m, int muons, double energy, double distance)
{
   std::vector<Outcome> out;
   for (int i = 0; i < muons; ++i) {
      const bool moving = m.Propagate(Muon(energy), distance);
      out.push_back({moving, m.GetKavraTrack(), m.GetRange(), m.GetTotPath()});
   }
   return out;
}
bool Same(const std::vector<Outcome> &a, const std::vector<Outcome> &b)
{
   if (a.size() != b.size()) return false;
   for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].moving != b[i].moving || !SameTrack(a[i].track, b[i].track) || a[i].range != b[i].range ||
          a[i].path != b[i].path)
         return false;
   return true;
}

TEST(RecordedLosses, RecordingChangesNoTrack)
{
   KavraMuon &m = Water();
   RecordingOff off{m};
   m.SetRecordLosses(false);
   m.SetSeed(7);
   const std::vector<Outcome> plain = RunMuons(m, 200, 1000, 1000);
   const unsigned int plainState = T::GeneratorState(m);
   EXPECT_TRUE(m.GetStochasticLosses().empty());
   m.SetRecordLosses(true);
   m.SetSeed(7);
   const std::vector<Outcome> recorded = RunMuons(m, 200, 1000, 1000);
   EXPECT_TRUE(Same(plain, recorded));
   EXPECT_EQ(T::GeneratorState(m), plainState);
   EXPECT_FALSE(m.GetStochasticLosses().empty());
   // Every call starts a new list.
   m.Propagate(Muon(0.8), 1);
   EXPECT_TRUE(m.GetStochasticLosses().empty());
}

TEST(RecordedLosses, AddUpWithTheContinuousPartToTheEnergyLost)
{
   KavraMuon &m = Water();
   RecordingOff off{m};
   m.SetRecordLosses(true);
   const double E0 = 1000;
   const double fastest = m.GetGraphA()->Eval(E0) + m.GetGraphB()->Eval(E0) * E0; // loss rate at E0, GeV/m
   double slowest = 1e300;                                                        // lowest ionization rate
   for (double E = 0.2; E < E0; E *= 1.05) slowest = std::min(slowest, m.GetGraphA()->Eval(E));
   for (int i = 0; i < 200; ++i) {
      const bool moving = m.Propagate(Muon(E0), 1000);
      const KavraTrack out = m.GetKavraTrack();
      double energy = E0, lost = 0, time = 0, z = 0;
      for (const KavraStochasticLoss &s : m.GetStochasticLosses()) {
         EXPECT_TRUE(s.process == KavraProcess::kBrem || s.process == KavraProcess::kPair ||
                     s.process == KavraProcess::kNucl)
            << int(s.process);
         EXPECT_TRUE(s.pdg == 1000010010 || s.pdg == 1000080160) << s.pdg;
         EXPECT_LE(s.energy, energy); // continuous losses in between only lower it
         EXPECT_GE(s.lost, m.GetVcut() * s.energy * (1 - 1e-12));
         EXPECT_LT(s.lost, s.energy);
         EXPECT_GT(s.time, time);
         EXPECT_GT(s.z, z);
         energy = s.energy - s.lost;
         lost += s.lost;
         time = s.time;
         z = s.z;
      }
      if (!moving) continue;
      EXPECT_LE(out.energy, energy);
      const double continuous = E0 - out.energy - lost;
      EXPECT_GE(continuous, slowest * m.GetTotPath() * (1 - 1e-9)) << i;
      EXPECT_LE(continuous, fastest * m.GetTotPath() * (1 + 1e-9)) << i;
   }
}

// ------------------------------------------------- seeds and generators

std::vector<double> FinalEnergies(KavraMuon &m)
{
   std::vector<double> e;
   for (const Outcome &o : RunMuons(m, 20, 1000, 1000)) e.push_back(o.track.energy);
   return e;
}

TEST(Seeds, GiveDifferentAndReproducibleSamples)
{
   KavraMuon &m = Water();
   std::vector<double> firstOf[2];
   const KavraRandomEngine engines[2] = {KavraRandomEngine::kBasic, KavraRandomEngine::kMersenne64};
   for (int k = 0; k < 2; ++k) {
      m.SetRandomEngine(engines[k]);
      m.SetSeed(1);
      EXPECT_EQ(m.GetSeed(), 1u);
      const std::vector<double> one = FinalEnergies(m);
      m.SetSeed(2);
      const std::vector<double> two = FinalEnergies(m);
      m.SetSeed(1);
      EXPECT_EQ(FinalEnergies(m), one) << k;
      EXPECT_NE(one, two) << k;
      firstOf[k] = one;
   }
   EXPECT_NE(firstOf[0], firstOf[1]); // the generators differ for one seed
   m.SetRandomEngine(KavraRandomEngine::kBasic);
   m.SetSeed(65539);
}

TEST(Seeds, DefaultIsTheBasicGeneratorFromSeed65539)
{
   // The cheapest propagator: tables up to 1 GeV only.
   KavraMuon m(WaterComposition(), 1.0, 1.0);
   EXPECT_EQ(m.GetSeed(), 65539u);
   EXPECT_EQ(m.GetRandomEngine(), KavraRandomEngine::kBasic);
   // First number of the basic generator from seed 65539.
   EXPECT_DOUBLE_EQ(T::Uniform(m), 0.1543001532554629);
   // Choosing an engine restarts it from the current seed.
   m.SetRandomEngine(KavraRandomEngine::kMersenne64);
   const double first = T::Uniform(m);
   double mean = first;
   for (int i = 1; i < 10000; ++i) {
      const double u = T::Uniform(m);
      ASSERT_GT(u, 0);
      ASSERT_LT(u, 1);
      mean += u;
   }
   EXPECT_NEAR(mean / 10000, 0.5, 0.015);
   m.SetRandomEngine(KavraRandomEngine::kMersenne64);
   EXPECT_EQ(T::Uniform(m), first);
   m.SetRandomEngine(KavraRandomEngine::kBasic);
   EXPECT_DOUBLE_EQ(T::Uniform(m), 0.1543001532554629);
}

} // namespace
