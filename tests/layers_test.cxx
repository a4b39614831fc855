// Layered media: one layer draws as one propagator; splitting a medium
// changes no distribution; each medium keeps its own stream, so the energies
// at a boundary are those of that layer alone and the hand-over continues
// the track exactly; losses, layers and positions in one frame; checkpoints
// as layers cut by hand; depths; the zenith helper; refused input.
#include "KavraLayers.h"
#include "KavraLogCapture.h"
#include "overburden_media.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kavramuon;
using overburden::Rock;
using overburden::Water;

namespace {

KavraTrack Muon(double energy)
{
   KavraTrack t;
   t.label1 = 5;
   t.label2 = 9;
   t.aux = 2.5;
   t.energy = energy;
   return t;
}

void ExpectSameTrack(const KavraTrack &a, const KavraTrack &b)
{
   EXPECT_EQ(a.energy, b.energy);
   EXPECT_EQ(a.x, b.x);
   EXPECT_EQ(a.y, b.y);
   EXPECT_EQ(a.z, b.z);
   EXPECT_EQ(a.ux, b.ux);
   EXPECT_EQ(a.uy, b.uy);
   EXPECT_EQ(a.uz, b.uz);
   EXPECT_EQ(a.time, b.time);
   EXPECT_EQ(a.label1, b.label1);
   EXPECT_EQ(a.label2, b.label2);
   EXPECT_EQ(a.aux, b.aux);
}

// Survival fraction and mean final energy of the survivors, with their
// standard errors.
struct Summary {
   double survival = 0, survivalError = 0, mean = 0, meanError = 0;
};

Summary Summarise(KavraLayers &stack, double energy, int muons)
{
   std::vector<double> kept;
   for (int i = 0; i < muons; ++i)
      if (stack.Propagate(Muon(energy))) kept.push_back(stack.GetKavraTrack().energy);
   Summary s;
   const double n = muons, k = static_cast<double>(kept.size());
   s.survival = k / n;
   s.survivalError = std::sqrt(s.survival * (1 - s.survival) / n);
   double sum = 0, sum2 = 0;
   for (double e : kept) sum += e, sum2 += e * e;
   s.mean = sum / k;
   s.meanError = std::sqrt((sum2 / k - s.mean * s.mean) / k);
   return s;
}

// ------------------------------------------------------------ generators

TEST(Layers, OneLayerDrawsExactlyAsOnePropagator)
{
   enum Setting { kBasicSeed, kMersenneSeed, kSequence };
   for (Setting setting : {kBasicSeed, kMersenneSeed, kSequence}) {
      SCOPED_TRACE(setting);
      std::unique_ptr<KavraMuon> single = Water().Replicate();
      KavraLayers stack(Water(), 1000);
      single->SetRecordLosses(true);
      stack.SetRecordLosses(true);
      if (setting == kBasicSeed) {
         single->SetSeed(4242);
         stack.SetSeed(4242);
      } else if (setting == kMersenneSeed) {
         single->SetRandomEngine(KavraRandomEngine::kMersenne64);
         single->SetSeed(4242);
         stack.SetRandomEngine(KavraRandomEngine::kMersenne64);
         stack.SetSeed(4242);
      } else {
         std::seed_seq a{1u, 2u, 3u}, b{1u, 2u, 3u};
         single->SetSeedSequence(a);
         stack.SetSeedSequence(b);
      }
      for (int i = 0; i < 200; ++i) {
         const bool moving = single->Propagate(Muon(1000), 1000);
         ASSERT_EQ(moving, stack.Propagate(Muon(1000)));
         ExpectSameTrack(single->GetKavraTrack(), stack.GetKavraTrack());
         EXPECT_EQ(single->GetRange(), stack.GetRange());
         EXPECT_EQ(single->GetTotPath(), stack.GetTotPath());
         ASSERT_EQ(single->GetStochasticLosses().size(), stack.GetStochasticLosses().size());
         for (std::size_t k = 0; k < stack.GetStochasticLosses().size(); ++k) {
            EXPECT_EQ(single->GetStochasticLosses()[k].lost, stack.GetStochasticLosses()[k].lost);
            EXPECT_EQ(single->GetStochasticLosses()[k].z, stack.GetStochasticLosses()[k].z);
         }
         EXPECT_EQ(stack.GetLayer(), 0u);
      }
   }
}

TEST(Layers, SeedsOfTheMedia)
{
   EXPECT_EQ(KavraLayers::MediumSeed(65539, 0), 65539u);
   EXPECT_NE(KavraLayers::MediumSeed(65539, 1), 65539u);
   EXPECT_NE(KavraLayers::MediumSeed(65539, 1), KavraLayers::MediumSeed(65539, 2));
   EXPECT_NE(KavraLayers::MediumSeed(65539, 1), KavraLayers::MediumSeed(65540, 1));
   // Every derived seed suits the basic generator, whose seeds stay below 2^31.
   for (unsigned int s : {0u, 65539u, 0x7fffffffu, 0x80000000u, 0xffffffffu})
      for (std::size_t m = 1; m < 8; ++m) EXPECT_LE(KavraLayers::MediumSeed(s, m), 0x7fffffffu) << s << " " << m;

   // The same seed gives the same run again; the settings reach every medium.
   KavraLayers stack({{&Water(), 200}, {&Rock(), 300}});
   ASSERT_EQ(stack.MediumCount(), 2u);
   // A seed the basic generator would alias is refused, as by one propagator,
   // before any medium changes; under the 64-bit generator it is taken, and
   // going back to the basic one with it is refused.
   EXPECT_THROW(stack.SetSeed(0x80000000u), std::invalid_argument);
   EXPECT_EQ(stack.GetSeed(), 65539u);
   stack.SetRandomEngine(KavraRandomEngine::kMersenne64);
   stack.SetSeed(0x80000000u);
   EXPECT_THROW(stack.SetRandomEngine(KavraRandomEngine::kBasic), std::invalid_argument);
   EXPECT_EQ(stack.GetRandomEngine(), KavraRandomEngine::kMersenne64);
   stack.SetSeed(65539);
   stack.SetRandomEngine(KavraRandomEngine::kBasic);
   stack.SetContinuousModel(KavraContinuousModel::kIntegrated);
   stack.SetRecordLosses(true);
   for (std::size_t m = 0; m < 2; ++m) {
      EXPECT_EQ(stack.Propagator(m).GetContinuousModel(), KavraContinuousModel::kIntegrated);
      EXPECT_TRUE(stack.Propagator(m).GetRecordLosses());
   }
   stack.SetSeed(17);
   std::vector<double> first;
   for (int i = 0; i < 50; ++i) {
      stack.Propagate(Muon(2000));
      first.push_back(stack.GetKavraTrack().energy);
   }
   stack.SetSeed(17);
   for (int i = 0; i < 50; ++i) {
      stack.Propagate(Muon(2000));
      EXPECT_EQ(first[i], stack.GetKavraTrack().energy);
   }
   // A replica: copied tables and settings, the generators of a new stack.
   KavraLayers replica = stack.Replicate();
   EXPECT_EQ(replica.GetContinuousModel(), KavraContinuousModel::kIntegrated);
   EXPECT_TRUE(replica.GetRecordLosses());
   EXPECT_EQ(replica.GetSeed(), 65539u);
}

// ------------------------------------------------------------ physics of the stack

TEST(Layers, SplittingWaterChangesNoDistribution)
{
   // 1 km of water as one layer and as 400 m + 600 m (one shared medium),
   // independent seeds: survival and mean final energy within 3 standard
   // errors of the difference, 10^4 muons each.
   KavraLayers whole(Water(), 1000);
   KavraLayers split({{&Water(), 400}, {&Water(), 600}});
   EXPECT_EQ(split.MediumCount(), 1u);
   whole.SetSeed(101);
   split.SetSeed(202);
   for (double energy : {400., 1000.}) {
      SCOPED_TRACE(energy);
      const Summary a = Summarise(whole, energy, 10000);
      const Summary b = Summarise(split, energy, 10000);
      EXPECT_GT(a.survival, 0.5);
      EXPECT_LT(std::fabs(a.survival - b.survival), 3 * std::hypot(a.survivalError, b.survivalError) + 1e-12);
      EXPECT_LT(std::fabs(a.mean - b.mean), 3 * std::hypot(a.meanError, b.meanError));
   }
}

TEST(Layers, EachMediumKeepsItsStreamSoBoundariesMatchSeparateRuns)
{
   // Water then rock and rock then water: the tracks leaving the first layer
   // are those of that layer alone with the stack's seed, and the second
   // layer continues each of them exactly as its own propagator would, with
   // the seed the rule gives the second medium.
   const unsigned seed = 31;
   const struct {
      const KavraMuon *first, *second;
      double t1, t2;
   } orders[] = {{&Water(), &Rock(), 200, 1000}, {&Rock(), &Water(), 1000, 200}};
   std::vector<double> finals[2];
   int o = 0;
   for (const auto &order : orders) {
      KavraLayers stack = KavraLayers({{order.first, order.t1}, {order.second, order.t2}})
                             .WithCheckpoints({order.t1, order.t1 + order.t2});
      stack.SetSeed(seed);
      std::unique_ptr<KavraMuon> alone1 = order.first->Replicate(), alone2 = order.second->Replicate();
      alone1->SetSeed(seed);
      alone2->SetSeed(KavraLayers::MediumSeed(seed, 1));
      for (int i = 0; i < 300; ++i) {
         const bool through = stack.Propagate(Muon(1500));
         const bool firstThrough = alone1->Propagate(Muon(1500), order.t1);
         const KavraTrack boundary = alone1->GetKavraTrack();
         ASSERT_EQ(stack.GetCheckpointTracks().empty(), !firstThrough);
         if (!firstThrough) {
            EXPECT_EQ(stack.GetLayer(), 0u);
            ExpectSameTrack(stack.GetKavraTrack(), boundary);
            finals[o].push_back(0);
            continue;
         }
         ExpectSameTrack(stack.GetCheckpointTracks()[0], boundary);
         ASSERT_EQ(through, alone2->Propagate(boundary, order.t2));
         ExpectSameTrack(stack.GetKavraTrack(), alone2->GetKavraTrack());
         EXPECT_EQ(stack.GetTotPath(), alone1->GetTotPath() + alone2->GetTotPath());
         EXPECT_EQ(stack.GetLayer(), 1u);
         finals[o].push_back(through ? stack.GetKavraTrack().energy : 0);
      }
      ++o;
   }
   // The two orders are different runs.
   int same = 0;
   for (std::size_t i = 0; i < finals[0].size(); ++i) same += finals[0][i] == finals[1][i] && finals[0][i] > 0;
   EXPECT_EQ(same, 0);
}

TEST(Layers, LossesPositionsAndLayersInOneFrame)
{
   // 200 m of water on 1000 m of rock: a 1.5 TeV muon mostly stops in the
   // rock. Positions and times run on in one frame: a loss beyond z = 200 m
   // lies on a path longer than the water and must have a rock target, one
   // before the time light takes for 200 m lies within the water and must
   // have a water target. The layer where a muon ended holds the end of its
   // path.
   KavraLayers stack({{&Water(), 200}, {&Rock(), 1000}});
   stack.SetRecordLosses(true);
   stack.SetSeed(8);
   const double boundaryTime = 200 / kLightSpeed;
   int stoppedInRock = 0, throughRock = 0, inWater = 0, inRock = 0;
   for (int i = 0; i < 300; ++i) {
      const bool through = stack.Propagate(Muon(1500));
      const KavraTrack &end = stack.GetKavraTrack();
      const std::size_t layer = stack.GetLayer();
      // A Propagate call may leave up to 1 cm of its distance.
      EXPECT_GE(stack.GetTotPath(), stack.LayerStart(layer) - 0.01 * layer);
      EXPECT_LE(stack.GetTotPath(), stack.LayerStart(layer) + stack.Layer(layer).thickness + 1e-6);
      EXPECT_LE(end.z, stack.GetTotPath() + 1e-6);
      EXPECT_GE(end.time, stack.GetTotPath() / kLightSpeed);
      (through ? throughRock : stoppedInRock) += layer == 1;
      double time = 0;
      for (const KavraStochasticLoss &loss : stack.GetStochasticLosses()) {
         EXPECT_GE(loss.time, time);
         EXPECT_LE(loss.time, end.time);
         time = loss.time;
         if (loss.pdg == 0) continue;
         if (loss.z > 200 + 1e-6) {
            EXPECT_EQ(loss.pdg, overburden::kRockNucleus) << " at z " << loss.z;
            ++inRock;
         }
         if (loss.time < boundaryTime) {
            EXPECT_TRUE(loss.pdg == overburden::kH1 || loss.pdg == overburden::kO16) << loss.pdg << " at z " << loss.z;
            ++inWater;
         }
      }
   }
   EXPECT_GT(stoppedInRock, 50);
   EXPECT_GT(throughRock, 5);
   EXPECT_GT(inWater, 50);
   EXPECT_GT(inRock, 500);
}

TEST(Layers, CheckpointsCutExactlyAsLayersByHand)
{
   // 1000 m of water cut at 100, 300 and 1000 m is the stack of 100, 200 and
   // 700 m of water; checkpoints on its layer boundaries cut nothing more.
   KavraLayers cut = KavraLayers(Water(), 1000).WithCheckpoints({100, 300, 1000});
   KavraLayers byHand =
      KavraLayers({{&Water(), 100}, {&Water(), 200}, {&Water(), 700}}).WithCheckpoints({100, 300, 1000});
   EXPECT_EQ(cut.Checkpoints(), byHand.Checkpoints());
   cut.SetSeed(77);
   byHand.SetSeed(77);
   int reachedAll = 0;
   for (int i = 0; i < 300; ++i) {
      ASSERT_EQ(cut.Propagate(Muon(400)), byHand.Propagate(Muon(400)));
      ExpectSameTrack(cut.GetKavraTrack(), byHand.GetKavraTrack());
      ASSERT_EQ(cut.GetCheckpointTracks().size(), byHand.GetCheckpointTracks().size());
      for (std::size_t j = 0; j < cut.GetCheckpointTracks().size(); ++j)
         ExpectSameTrack(cut.GetCheckpointTracks()[j], byHand.GetCheckpointTracks()[j]);
      reachedAll += cut.GetCheckpointTracks().size() == 3;
      EXPECT_EQ(cut.GetLayer(), 0u); // the layers of `cut`: one
   }
   EXPECT_GT(reachedAll, 100);
   EXPECT_LT(reachedAll, 300);

   // A stack cut short ends at its last checkpoint, in the layer holding it.
   KavraLayers shortened = KavraLayers({{&Water(), 200}, {&Rock(), 1000}}).WithCheckpoints({150, 700});
   ASSERT_EQ(shortened.LayerCount(), 2u);
   EXPECT_EQ(shortened.Layer(1).thickness, 500);
   EXPECT_EQ(shortened.TotalThickness(), 700);
}

TEST(Layers, EveryCheckpointIsReachedHoweverCloseToABoundary)
{
   // Depths at or below the boundary tolerance (1e-9 m), and several within
   // it of one far face: the cut stack keeps a layer, and a 1 TeV muon
   // crosses every depth, with no more energy than at the one before and
   // less than it started with; across at most a nanometre of water (1e-7
   // g/cm2, a few 1e-10 GeV lost on average) it keeps all but 1e-3 GeV.
   const struct {
      const char *what;
      std::vector<KavraLayers::Of> layers;
      std::vector<double> depths;
      std::size_t layerCount;
      bool thin;
   } cases[] = {
      {"a nanometre of water", {{&Water(), 1e-9}}, {1e-9}, 1, true},
      {"0.1 nm of 10 m of water", {{&Water(), 10}}, {1e-10}, 1, true},
      {"two depths within a nanometre", {{&Water(), 1e-9}}, {1e-10, 1e-9}, 1, true},
      {"0.1 nm into the first of two", {{&Water(), 10}, {&Rock(), 10}}, {1e-10}, 1, true},
      {"two depths within 1e-9 m of the far face", {{&Water(), 10}}, {10 - 5e-10, 10}, 1, false},
      {"just past a boundary", {{&Water(), 10}, {&Rock(), 10}}, {10, 10 + 1e-9}, 1, false},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      KavraLayers cut = KavraLayers(c.layers).WithCheckpoints(c.depths);
      EXPECT_EQ(cut.LayerCount(), c.layerCount);
      EXPECT_NEAR(cut.TotalThickness(), c.depths.back(), 2e-9);
      for (int i = 0; i < 5; ++i) {
         ASSERT_TRUE(cut.Propagate(Muon(1000)));
         const std::vector<KavraTrack> &tracks = cut.GetCheckpointTracks();
         ASSERT_EQ(tracks.size(), c.depths.size());
         double before = 1000;
         for (const KavraTrack &t : tracks) {
            EXPECT_LE(t.energy, before);
            if (c.thin) {
               EXPECT_GT(t.energy, 1000 - 1e-3);
            }
            before = t.energy;
         }
         EXPECT_LT(tracks.back().energy, 1000);
      }
   }
}

// ------------------------------------------------------------ geometry

TEST(Layers, DepthsInMetresWaterEquivalent)
{
   // 1 m.w.e. = 100 g/cm2: water (1 g/cm3) one per metre, standard rock
   // (2.65 g/cm3) 2.65 per metre.
   KavraLayers stack({{&Water(), 200}, {&Rock(), 1000}});
   EXPECT_DOUBLE_EQ(stack.DepthAt(100), 100);
   EXPECT_DOUBLE_EQ(stack.DepthAt(300), 200 + 265);
   EXPECT_DOUBLE_EQ(stack.DepthAt(1200), 200 + 2650);
   EXPECT_DOUBLE_EQ(stack.ThicknessAt(465), 300);
   EXPECT_DOUBLE_EQ(stack.ThicknessAt(150), 150);
   EXPECT_DOUBLE_EQ(stack.ThicknessAt(2850), 1200);
   for (double bad : {-1., 1201., std::nan("")}) EXPECT_THROW(stack.DepthAt(bad), std::invalid_argument);
   for (double bad : {-1., 2851., std::nan("")}) EXPECT_THROW(stack.ThicknessAt(bad), std::invalid_argument);
}

TEST(Layers, ZenithDividesEveryThicknessByItsCosine)
{
   const std::vector<KavraLayer> vertical = {KavraPresetLayer("water", 200), KavraPresetLayer("standard-rock", 1000)};
   const struct {
      double zenith, factor;
   } cases[] = {{0, 1}, {std::acos(0.5), 2}, {std::acos(0.25), 4}, {-std::acos(0.5), 2}};
   for (const auto &c : cases) {
      const std::vector<KavraLayer> slant = KavraAtZenith(vertical, c.zenith);
      ASSERT_EQ(slant.size(), 2u);
      EXPECT_NEAR(slant[0].thickness, 200 * c.factor, 1e-12 * 200 * c.factor);
      EXPECT_NEAR(slant[1].thickness, 1000 * c.factor, 1e-12 * 1000 * c.factor);
      EXPECT_EQ(slant[1].medium.density, 2.65);
   }
   // cos(zenith) <= 0, also by rounding at pi/2, and non-finite angles.
   for (double zenith :
        {std::acos(0.), std::acos(-0.5), -std::acos(0.), 4.0, std::nan(""), std::numeric_limits<double>::infinity()})
      EXPECT_THROW(KavraAtZenith(vertical, zenith), std::invalid_argument) << zenith;

   // A built stack seen at 60 degrees: thicknesses and checkpoints doubled,
   // the same media.
   KavraLayers stack = KavraLayers({{&Water(), 200}, {&Rock(), 1000}}).WithCheckpoints({100, 1200});
   KavraLayers slant = stack.AtZenith(std::acos(0.5));
   EXPECT_EQ(slant.MediumCount(), 2u);
   EXPECT_NEAR(slant.Layer(0).thickness, 400, 1e-9);
   EXPECT_NEAR(slant.TotalThickness(), 2400, 1e-9);
   EXPECT_NEAR(slant.Checkpoints()[0], 200, 1e-9);
   EXPECT_THROW(stack.AtZenith(std::acos(0.)), std::invalid_argument);
}

// ------------------------------------------------------------ refused input

TEST(Layers, EveryMediumTakesTheStacksPhysics)
{
   const KavraPhysics precise = KavraPhysics::Precise();
   const KavraLayers stack({KavraPresetLayer("water", 100, 1e3), KavraPresetLayer("standard-rock", 100, 1e3)}, precise);
   EXPECT_EQ(stack.GetPhysics(), precise);
   EXPECT_EQ(stack.GetContinuousModel(), KavraContinuousModel::kIntegrated);
   for (std::size_t m = 0; m < stack.MediumCount(); ++m) EXPECT_EQ(stack.Propagator(m).GetPhysics(), precise);
   for (const KavraLayers &copy : {stack.Replicate(), stack.WithCheckpoints({50, 150}), stack.AtZenith(0.5)}) {
      EXPECT_EQ(copy.GetPhysics(), precise);
      for (std::size_t m = 0; m < copy.MediumCount(); ++m) EXPECT_EQ(copy.Propagator(m).GetPhysics(), precise);
   }
   const KavraLayers of({{&overburden::PreciseWater(), 100}});
   EXPECT_EQ(of.GetPhysics(), precise);
   EXPECT_EQ(KavraLayers({KavraPresetLayer("water", 100, 1e3)}).GetPhysics(), KavraPhysics::Spec());
}

TEST(Layers, RefusesBadInputWithOneClearError)
{
   const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
   KavraLayer water = KavraPresetLayer("water", 100);
   auto with = [&](double thickness) {
      KavraLayer l = water;
      l.thickness = thickness;
      return l;
   };
   KavraLayer noDensity = water;
   noDensity.medium.density = 0;
   const struct {
      const char *what;
      std::function<void()> build;
      const char *named;
   } cases[] = {
      {"zero thickness",
       [&] {
          KavraLayers({water, with(0)});
       },
       "layer 1"},
      {"negative thickness", [&] { KavraLayers({with(-5)}); }, "-5"},
      {"NaN thickness", [&] { KavraLayers({with(nan)}); }, "nan"},
      {"infinite thickness", [&] { KavraLayers({with(inf)}); }, "inf"},
      {"empty list", [&] { KavraLayers(std::vector<KavraLayer>{}); }, "empty"},
      {"empty list of propagators", [&] { KavraLayers(std::vector<KavraLayers::Of>{}); }, "empty"},
      {"no density", [&] { KavraLayers({noDensity}); }, "density"},
      {"unknown preset", [&] { KavraPresetLayer("granite", 100); }, "granite"},
      {"unknown preset in text", [&] { KavraParseLayer("granite:100"); }, "known presets"},
      {"no thickness", [&] { KavraParseLayer("water"); }, "PRESET:THICKNESS"},
      {"empty thickness", [&] { KavraParseLayer("water:"); }, "PRESET:THICKNESS"},
      {"no name", [&] { KavraParseLayer(":100"); }, "PRESET:THICKNESS"},
      {"thickness with a unit", [&] { KavraParseLayer("water:100m"); }, "100m"},
      {"negative thickness in text", [&] { KavraParseLayer("water:-100"); }, "-100"},
      {"composition without density", [&] { KavraParseLayer("1000010010:1:10"); }, "needs its density"},
      {"composition density not a number", [&] { KavraParseLayer("1000010010:1@heavy:10"); }, "the density in"},
      {"composition thickness not a number", [&] { KavraParseLayer("1000010010:1@1:x"); }, "the thickness in"},
      {"composition without thickness", [&] { KavraParseLayer("1000010010:1@1"); }, "COMPOSITION@DENSITY"},
      {"composition malformed", [&] { KavraParseLayer("1000010010=1@1:10"); }, "CODE:FRACTION"},
      {"propagator thickness 0", [&] { KavraLayers(Water(), 0); }, "thickness"},
      {"physics sets differ",
       [&] {
          std::unique_ptr<KavraMuon> frozen = overburden::PreciseWater().Replicate();
          frozen->SetContinuousModel(KavraContinuousModel::kFrozen);
          KavraLayers({{&Water(), 100}, {frozen.get(), 100}});
       },
       "physics \"precise\" differs"},
      {"checkpoints unsorted",
       [&] {
          KavraLayers(Water(), 100).WithCheckpoints({50, 20});
       },
       "increase"},
      {"checkpoint at 0",
       [&] {
          KavraLayers(Water(), 100).WithCheckpoints({0, 20});
       },
       "positive"},
      {"checkpoint beyond",
       [&] {
          KavraLayers(Water(), 100).WithCheckpoints({50, 101});
       },
       "beyond"},
      {"no checkpoint", [&] { KavraLayers(Water(), 100).WithCheckpoints({}); }, "no checkpoint"},
   };
   for (const auto &c : cases) {
      try {
         c.build();
         ADD_FAILURE() << c.what << ": accepted";
      } catch (const std::invalid_argument &e) {
         EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.what << ": " << e.what();
      }
   }
   EXPECT_DOUBLE_EQ(KavraParseLayer("standard-rock:1e3").thickness, 1000);
   EXPECT_EQ(KavraParseLayer("standard-rock:1e3").medium.density, 2.65);
   const KavraLayer custom = KavraParseLayer("1000110220:1@2.65:40", 1e4);
   EXPECT_EQ(custom.medium.composition, (std::map<int, double>{{overburden::kRockNucleus, 1}}));
   EXPECT_EQ(custom.medium.density, 2.65);
   EXPECT_EQ(custom.thickness, 40);
   EXPECT_EQ(custom.emax, 1e4);

   // A start energy above the tables or not a number is refused, not
   // propagated.
   KavraLayers stack(Water(), 100);
   EXPECT_THROW(stack.Propagate(Muon(2 * overburden::kEmax)), std::invalid_argument);
   EXPECT_THROW(stack.Propagate(Muon(nan)), std::invalid_argument);
}

TEST(Layers, RefusesATrackTheGeometryCannotFollowAsTheEnergyIsRefused)
{
   KavraLayers stack(Water(), 100);
   ASSERT_TRUE(stack.Propagate(Muon(50)));
   const KavraTrack last = stack.GetKavraTrack();
   KavraTrack noDirection = Muon(50), nanTime = Muon(50), offPosition = Muon(50);
   noDirection.uz = 0;
   nanTime.time = std::nan("");
   offPosition.y = std::numeric_limits<double>::infinity();
   for (const KavraTrack &track : {noDirection, nanTime, offPosition}) {
      const KavraLogCapture log;
      try {
         stack.Propagate(track);
         ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument &e) {
         EXPECT_NE(std::string(e.what()).find(kavramuon::TrackGeometryProblem(track)), std::string::npos) << e.what();
      }
      EXPECT_EQ(log.Text(), ""); // the refusal is the exception alone
      EXPECT_EQ(stack.GetKavraTrack().energy, last.energy);
      EXPECT_EQ(stack.GetKavraTrack().z, last.z);
   }
}

} // namespace
