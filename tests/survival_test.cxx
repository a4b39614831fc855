// Survival tables: grids; monotone in thickness and energy; the mean range
// they integrate to against the published range; the checkpoint rule (a row
// is the production through the cut stack, and agrees in distribution with
// separate runs); empty cells; threads; depths; layers; refused input.
#include "KavraSurvival.h"
#include "overburden_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kavramuon;
using overburden::Rock;
using overburden::Water;

namespace {

KavraSurvivalSettings Settings(std::vector<double> energies, std::vector<double> thicknesses, std::uint64_t muons)
{
   KavraSurvivalSettings s;
   s.energies = std::move(energies);
   s.thicknesses = std::move(thicknesses);
   s.muons = muons;
   s.seed = 5;
   return s;
}

void ExpectSameCell(const KavraSurvivalCell &a, const KavraSurvivalCell &b)
{
   EXPECT_EQ(a.energy, b.energy);
   EXPECT_EQ(a.distance, b.distance);
   EXPECT_EQ(a.survivors, b.survivors);
   EXPECT_EQ(a.survival, b.survival);
   EXPECT_EQ(a.survivalError, b.survivalError);
   EXPECT_EQ(a.mean, b.mean);
   EXPECT_EQ(a.median, b.median);
   EXPECT_EQ(a.q16, b.q16);
   EXPECT_EQ(a.q84, b.q84);
}

TEST(Survival, LogarithmicGrids)
{
   const std::vector<double> energies = KavraLogGrid::Parse("1e2:1e6:5").Values();
   const double expected[] = {1e2, 1e3, 1e4, 1e5, 1e6};
   ASSERT_EQ(energies.size(), 5u);
   for (int i = 0; i < 5; ++i) EXPECT_NEAR(energies[i], expected[i], 1e-13 * expected[i]);
   EXPECT_EQ(energies.front(), 1e2);
   EXPECT_EQ(energies.back(), 1e6);
   EXPECT_EQ(KavraLogGrid::Parse("250:250:1").Values(), std::vector<double>{250});
   // Decade grids give their decades exactly, as a user types them.
   EXPECT_EQ(KavraLogGrid::Parse("10:1000:3").Values(), (std::vector<double>{10, 100, 1000}));
   const std::vector<double> fine = KavraLogGrid::Parse("1e2:1e6:21").Values();
   for (std::size_t i = 0; i < fine.size(); i += 5)
      EXPECT_EQ(fine[i], std::pow(10., 2 + static_cast<double>(i / 5))) << i;

   for (const char *bad : {"0:1e6:5", "-1:1e6:5", "1e6:1e2:5", "1e2:1e6:0", "1e2:1e2:3", "1e2:1e3:1", "nan:1e3:3",
                           "1e2:inf:3", "1e2:1e6", "1e2:1e6:5:1", "a:1e6:5", "1e2:1e6:-3", "1e2:1e6:2.5", "1e2::5"}) {
      try {
         KavraLogGrid::Parse(bad, "--energies");
         ADD_FAILURE() << bad << ": accepted";
      } catch (const std::invalid_argument &e) {
         EXPECT_EQ(std::string(e.what()).rfind("--energies", 0), 0u) << e.what();
      }
   }
}

TEST(Survival, GridsAsUsersWriteThem)
{
   // Linear: whole steps exactly as a decimal literal types them.
   EXPECT_EQ(KavraGrid::Parse("lin:0:1:11").Values(),
             (std::vector<double>{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1}));
   EXPECT_EQ(KavraGrid::Parse("lin:1000:4000:4").Values(), (std::vector<double>{1000, 2000, 3000, 4000}));
   EXPECT_EQ(KavraGrid::Parse("lin:-5:5:3").Values(), (std::vector<double>{-5, 0, 5}));
   EXPECT_EQ(KavraGrid::Parse("lin:7:7:1").Values(), std::vector<double>{7});
   // Without the prefix a range stays logarithmic; one number is itself.
   EXPECT_EQ(KavraGrid::Parse("10:1000:3").Values(), KavraLogGrid::Parse("10:1000:3").Values());
   EXPECT_EQ(KavraGrid::Parse("2100").Values(), std::vector<double>{2100});
   EXPECT_EQ(KavraGrid::Parse("3e3").Values(), std::vector<double>{3000});
   const std::vector<double> wide = KavraLinGrid(0, 3000, 7).Values();
   for (std::size_t i = 0; i < wide.size(); ++i) EXPECT_EQ(wide[i], 500. * static_cast<double>(i)) << i;

   struct Bad {
      const char *text, *why;
   };
   for (const Bad &bad : {Bad{"lin:1:0:3", "lower bound must lie below"}, Bad{"lin:0:1:0", "at least 1"},
                          Bad{"lin:0:1:1", "one value needs equal bounds"}, Bad{"lin:0:1", "not lin:MIN:MAX:COUNT"},
                          Bad{"lin:a:1:3", "'a' is not a finite number"}, Bad{"lin:0:inf:3", "not a finite number"},
                          Bad{"lin:-1e308:1e308:3", "span"}, Bad{"lin:0:1:2.5", "whole number"},
                          Bad{"lin:0:1:3:4", "not lin:MIN:MAX:COUNT"}, Bad{"0:1e3:3", "finite positive"},
                          Bad{"x", "neither a finite number"}, Bad{"", "neither a finite number"},
                          Bad{"nan", "neither a finite number"}, Bad{"1e2:1e6", "not MIN:MAX:COUNT"}}) {
      try {
         KavraGrid::Parse(bad.text, "--distances");
         ADD_FAILURE() << bad.text << ": accepted";
      } catch (const std::invalid_argument &e) {
         const std::string what = e.what();
         EXPECT_EQ(what.rfind("--distances: ", 0), 0u) << what;
         EXPECT_NE(what.find(bad.why), std::string::npos) << what;
      }
   }
   // The count before the values: a billion of them are not made to count them.
   EXPECT_EQ(KavraGrid::Parse("1:1e3:999999999").Count(), 999999999u);
   EXPECT_EQ(KavraGrid::Parse("lin:1:2:123456789").Count(), 123456789u);
   EXPECT_EQ(KavraGrid::Parse("2100").Count(), 1u);
   // KavraLinGrid's own parser takes only its own form.
   EXPECT_THROW(KavraLinGrid::Parse("0:1:3"), std::invalid_argument);
}

TEST(Survival, QuantilesFollowTheInterpolationRule)
{
   // numpy.quantile([1, 2, 3, 4], p): 1.48, 2.5, 3.52 for p = 0.16, 0.5, 0.84.
   const std::vector<double> sample{1, 2, 3, 4};
   EXPECT_DOUBLE_EQ(KavraQuantile(sample, 0.16), 1.48);
   EXPECT_DOUBLE_EQ(KavraQuantile(sample, 0.5), 2.5);
   EXPECT_DOUBLE_EQ(KavraQuantile(sample, 0.84), 3.52);
   EXPECT_EQ(KavraQuantile({7}, 0.84), 7);
   EXPECT_EQ(KavraQuantile(sample, 1), 4);
   EXPECT_THROW(KavraQuantile({}, 0.5), std::invalid_argument);
}

TEST(Survival, MonotoneWithinErrorsAndEmptyCellsWithoutNaN)
{
   const KavraSurvivalTable table =
      KavraSurvival(Water(), Settings(KavraLogGrid(10, 1e4, 7).Values(), KavraLogGrid(10, 3000, 8).Values(), 2000));
   ASSERT_EQ(table.cells.size(), 56u);
   int empty = 0, full = 0;
   for (std::size_t i = 0; i < table.energies.size(); ++i)
      for (std::size_t j = 0; j < table.distances.size(); ++j) {
         const KavraSurvivalCell &c = table.At(i, j);
         EXPECT_EQ(c.energy, table.energies[i]);
         EXPECT_EQ(c.muons, 2000u);
         EXPECT_TRUE(std::isfinite(c.survival) && std::isfinite(c.survivalError));
         // The survivors at a thickness are among those at the one before.
         if (j > 0) {
            EXPECT_LE(c.survivors, table.At(i, j - 1).survivors);
         }
         if (i > 0) {
            const KavraSurvivalCell &lower = table.At(i - 1, j);
            EXPECT_GE(c.survival, lower.survival - 3 * std::hypot(c.survivalError, lower.survivalError) - 1e-12);
         }
         if (c.survivors == 0) {
            ++empty;
            EXPECT_EQ(c.survival, 0);
            EXPECT_EQ(c.survivalError, 0);
            EXPECT_FALSE(c.mean || c.median || c.q16 || c.q84);
            continue;
         }
         full += c.survivors == c.muons;
         ASSERT_TRUE(c.mean && c.median && c.q16 && c.q84);
         EXPECT_LE(*c.q16, *c.median);
         EXPECT_LE(*c.median, *c.q84);
         EXPECT_LE(*c.q84, c.energy);
         EXPECT_LT(*c.mean, c.energy);
         EXPECT_GT(*c.q16, kMuonMass);
         if (j > 0 && table.At(i, j - 1).survivors == c.muons && c.survivors == c.muons) {
            EXPECT_LT(*c.mean, *table.At(i, j - 1).mean);
         }
      }
   // 10 GeV (range 43 m) never crosses 115 m; 10 TeV always crosses 10 m.
   EXPECT_GT(empty, 10);
   EXPECT_GT(full, 10);
   EXPECT_EQ(table.At(0, 2).survivors, 0u);
   EXPECT_EQ(table.At(6, 0).survivors, 2000u);
}

TEST(Survival, IntegratesToThePublishedRange)
{
   // The survival probability over thickness integrates to the mean range.
   // Against the continuous-slowing-down range of the Particle Data Group's
   // table for liquid water (kinetic energy 100 GeV: 36290 g/cm2, 1 TeV:
   // 242600 g/cm2; Groom, Mokhov and Striganov, Atomic Data and Nuclear Data
   // Tables 78 (2001) 183), which the mean range of the full loss spectrum
   // follows within a few per cent. 200 checkpoints out to twice the range.
   const struct {
      double T, range;
   } cases[] = {{100, 362.9}, {1000, 2426}};
   for (const auto &c : cases) {
      std::vector<double> thicknesses;
      for (int k = 1; k <= 200; ++k) thicknesses.push_back(k * 2 * c.range / 200);
      const KavraSurvivalTable table = KavraSurvival(Water(), Settings({c.T + kMuonMass}, thicknesses, 2000));
      double area = 0, d = 0, p = 1;
      for (const KavraSurvivalCell &cell : table.cells) {
         area += (cell.distance - d) * (cell.survival + p) / 2;
         d = cell.distance;
         p = cell.survival;
      }
      EXPECT_EQ(p, 0) << c.T;
      EXPECT_GT(area / c.range, 0.97) << c.T;
      EXPECT_LT(area / c.range, 1.02) << c.T;
   }
}

TEST(Survival, RowIsTheProductionThroughTheCutMedium)
{
   // Checkpoints at 100, 400 and 1000 m of water: row i is the production
   // of the water layers 100, 300 and 600 m with the row's seed; its last
   // column holds that production's final energies.
   KavraSurvivalSettings s = Settings({300, 1000}, {100, 400, 1000}, 1000);
   s.blockSize = 256;
   const KavraSurvivalTable table = KavraSurvival(Water(), s);
   const KavraLayers layers({{&Water(), 100}, {&Water(), 300}, {&Water(), 600}});
   for (std::size_t i = 0; i < 2; ++i) {
      KavraBeam beam;
      beam.spectrum = KavraSpectrum::Fixed(s.energies[i]);
      beam.count = s.muons;
      const KavraBatchResult r =
         KavraProduction(layers, beam, KavraSurvivalRowSeed(s.seed, i), s.blockSize).Run(KavraRunOptions{});
      std::vector<double> kept;
      double sum = 0;
      for (std::size_t k = 0; k < r.Size(); ++k)
         if (r.survived[k]) {
            kept.push_back(r.finalEnergy[k]);
            sum += r.finalEnergy[k];
         }
      const KavraSurvivalCell &cell = table.At(i, 2);
      ASSERT_EQ(cell.survivors, kept.size());
      ASSERT_GT(kept.size(), 100u);
      EXPECT_EQ(*cell.mean, sum / kept.size());
      std::sort(kept.begin(), kept.end());
      EXPECT_EQ(*cell.median, KavraQuantile(kept, 0.5));
      EXPECT_EQ(*cell.q16, KavraQuantile(kept, 0.16));
      EXPECT_EQ(*cell.q84, KavraQuantile(kept, 0.84));
   }
}

TEST(Survival, AMediumTargetReachesAsDeepAsTheTable)
{
   // Whatever distance a target of one medium has, the table's slab ends at
   // its largest thickness; a target of layers is those layers.
   KavraSurvivalSettings s = Settings({300, 3000}, {200, 1500}, 300);
   s.scale = KavraDepthScale::kMwe;
   const std::shared_ptr<KavraMuon> rock(Rock().Replicate());
   const KavraSurvivalTable medium = KavraSurvival(Rock(), s);
   const KavraSurvivalTable target = KavraSurvival(KavraTarget(rock, 5), s);
   KavraLayers stack({{&Water(), 300}, {&Rock(), 1000}});
   const KavraSurvivalTable layers = KavraSurvival(stack, s);
   const KavraSurvivalTable stackTarget = KavraSurvival(KavraTarget(stack), s);
   ASSERT_EQ(target.cells.size(), medium.cells.size());
   for (std::size_t k = 0; k < medium.cells.size(); ++k) {
      ExpectSameCell(target.cells[k], medium.cells[k]);
      ExpectSameCell(stackTarget.cells[k], layers.cells[k]);
   }
   EXPECT_GT(medium.cells.back().survivors, 0u);
}

TEST(Survival, CheckpointsAgreeWithSeparateRunsInDistribution)
{
   // Every cell against its own production through that thickness alone
   // (other numbers): survival and mean surviving energy within three
   // standard errors of the difference, 10^4 muons each. (Survivors near
   // the end of their range are left out: there the frozen continuous step
   // makes a cut run differ, see KavraSurvival.h.)
   const KavraSurvivalSettings s = Settings({400, 1000}, {200, 500, 1000}, 10000);
   const KavraSurvivalTable table = KavraSurvival(Water(), s);
   for (std::size_t i = 0; i < 2; ++i)
      for (std::size_t j = 0; j < 3; ++j) {
         SCOPED_TRACE(std::to_string(s.energies[i]) + " GeV, " + std::to_string(s.thicknesses[j]) + " m");
         KavraBeam beam;
         beam.spectrum = KavraSpectrum::Fixed(s.energies[i]);
         beam.count = s.muons;
         beam.distance = s.thicknesses[j];
         const KavraBatchResult r = KavraProduction(Water(), beam, 100 + 10 * i + j).Run(KavraRunOptions{});
         double k = 0, sum = 0, sum2 = 0;
         for (std::size_t m = 0; m < r.Size(); ++m)
            if (r.survived[m]) {
               ++k;
               sum += r.finalEnergy[m];
               sum2 += r.finalEnergy[m] * r.finalEnergy[m];
            }
         const double n = static_cast<double>(s.muons), p = k / n, pError = std::sqrt(p * (1 - p) / n);
         const double mean = sum / k, meanError = std::sqrt((sum2 / k - mean * mean) / k);
         const KavraSurvivalCell &cell = table.At(i, j);
         EXPECT_LE(std::fabs(cell.survival - p), 3 * std::hypot(pError, cell.survivalError) + 1e-12);
         // The cell's spread is the separate run's within errors.
         EXPECT_LT(std::fabs(*cell.mean - mean), 3 * std::sqrt(2.) * meanError);
      }
}

TEST(Survival, SameTableOnAnyNumberOfThreads)
{
   KavraSurvivalSettings s = Settings({100, 1000, 1e4}, {50, 500, 2000}, 700);
   s.blockSize = 128;
   KavraRunOptions one, three, all;
   one.threads = 1;
   three.threads = 3;
   std::uint64_t reports = 0, lastMuons = 0;
   all.progress = [&](const KavraProgress &p) {
      ++reports;
      lastMuons = p.muonsDone;
   };
   const KavraSurvivalTable a = KavraSurvival(Water(), s, one);
   const KavraSurvivalTable b = KavraSurvival(Water(), s, three);
   const KavraSurvivalTable c = KavraSurvival(Water(), s, all);
   ASSERT_EQ(a.cells.size(), 9u);
   for (std::size_t k = 0; k < a.cells.size(); ++k) {
      ExpectSameCell(a.cells[k], b.cells[k]);
      ExpectSameCell(a.cells[k], c.cells[k]);
   }
   EXPECT_EQ(reports, 3 * 6u); // 3 energies of 6 blocks
   EXPECT_EQ(lastMuons, 3 * 700u);
}

TEST(Survival, DepthsInMetresWaterEquivalent)
{
   KavraSurvivalSettings s = Settings({1e3}, {100, 1000, 2650}, 200);
   s.scale = KavraDepthScale::kMwe;
   const KavraSurvivalTable rock = KavraSurvival(Rock(), s);
   EXPECT_EQ(rock.depths, s.thicknesses);
   for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(rock.distances[j], s.thicknesses[j] / 2.65, 1e-12 * 1000);
   EXPECT_EQ(rock.distances.back(), 1000);

   const KavraLayers stack({{&Water(), 200}, {&Rock(), 1000}});
   s.thicknesses = {100, 465, 2850};
   const KavraSurvivalTable layered = KavraSurvival(stack, s);
   EXPECT_NEAR(layered.distances[0], 100, 1e-9);
   EXPECT_NEAR(layered.distances[1], 300, 1e-9);
   EXPECT_NEAR(layered.distances[2], 1200, 1e-9);
   // A table in metres reports the depths of its thicknesses.
   s.scale = KavraDepthScale::kMetres;
   s.thicknesses = {100, 300, 1200};
   const KavraSurvivalTable metres = KavraSurvival(stack, s);
   EXPECT_NEAR(metres.depths[1], 465, 1e-9);
   EXPECT_NEAR(metres.At(0, 2).depth, 2850, 1e-9);
}

TEST(Survival, FirstLayerColumnIsThatLayerAlone)
{
   // Water on rock: the column at the water's far face is the table of
   // the water alone, number for number (the water draws from its own stream).
   const KavraLayers stack({{&Water(), 200}, {&Rock(), 1000}});
   const KavraSurvivalTable layered = KavraSurvival(stack, Settings({60, 1000}, {200, 1200}, 1000));
   const KavraSurvivalTable water = KavraSurvival(Water(), Settings({60, 1000}, {200}, 1000));
   for (std::size_t i = 0; i < 2; ++i) ExpectSameCell(layered.At(i, 0), water.At(i, 0));
   EXPECT_LT(layered.At(0, 0).survival, 1); // 60 GeV: some stop in the water
   EXPECT_GT(layered.At(1, 1).survival, 0);
   EXPECT_LT(layered.At(1, 1).survival, layered.At(1, 0).survival);
}

TEST(Survival, RefusesBadInputWithOneClearError)
{
   const double nan = std::numeric_limits<double>::quiet_NaN();
   const KavraLayers stack({{&Water(), 200}, {&Rock(), 1000}});
   const struct {
      const char *what;
      std::function<void(KavraSurvivalSettings &, KavraRunOptions &)> edit;
      bool layered;
      const char *named;
   } cases[] = {
      {"no energies", [](auto &s, auto &) { s.energies.clear(); }, false, "no energies"},
      {"no thicknesses", [](auto &s, auto &) { s.thicknesses.clear(); }, false, "no thicknesses"},
      {"unsorted",
       [](auto &s, auto &) {
          s.thicknesses = {500, 100};
       },
       false, "increase"},
      {"equal",
       [](auto &s, auto &) {
          s.energies = {100, 100};
       },
       false, "increase"},
      {"zero",
       [](auto &s, auto &) {
          s.thicknesses = {0, 100};
       },
       false, "positive"},
      {"negative", [](auto &s, auto &) { s.energies = {-100}; }, false, "positive"},
      {"NaN", [&](auto &s, auto &) { s.thicknesses = {nan}; }, false, "positive"},
      {"no muons", [](auto &s, auto &) { s.muons = 0; }, false, "muons"},
      {"block size 0", [](auto &s, auto &) { s.blockSize = 0; }, false, "block size"},
      {"above the tables", [](auto &s, auto &) { s.energies = {2 * overburden::kEmax}; }, false, "maximum energy"},
      {"beyond the layers",
       [](auto &s, auto &) {
          s.thicknesses = {100, 1300};
       },
       true, "beyond"},
      {"depth beyond",
       [](auto &s, auto &) {
          s.scale = KavraDepthScale::kMwe;
          s.thicknesses = {3000};
       },
       true, "m.w.e."},
      {"a shard",
       [](auto &, auto &o) {
          o.shard = {0, 2};
       },
       false, "shards"},
      // Beyond the memory bound: a row's 10^9 survivors at one thickness
      // (8 GB), or 10^5 thicknesses of blocks of 10^4 muons (8e4 bytes each).
      {"threads beyond the bound", [](auto &, auto &o) { o.threads = kMaxThreads + 1; }, false, "4096"},
      {"10^9 muons", [](auto &s, auto &) { s.muons = 1000000000; }, false, "would need about"},
      {"10^5 thicknesses",
       [](auto &s, auto &o) {
          s.muons = 10000;
          s.thicknesses = KavraLogGrid(1, 1000, 100000).Values();
          o.threads = 1;
       },
       true, "more than the 4 GB"},
      {"start direction not a unit vector", [](auto &s, auto &) { s.start.ux = 1; }, true, "not a unit vector"},
      {"start time not finite", [&](auto &s, auto &) { s.start.time = nan; }, false, "time is not finite"},
   };
   for (const auto &c : cases) {
      KavraSurvivalSettings s = Settings({100}, {100}, 10);
      KavraRunOptions options;
      c.edit(s, options);
      try {
         if (c.layered)
            KavraSurvival(stack, s, options);
         else
            KavraSurvival(Water(), s, options);
         ADD_FAILURE() << c.what << ": accepted";
      } catch (const std::invalid_argument &e) {
         EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.what << ": " << e.what();
      }
   }
}

} // namespace
