// The beam loop over one propagator and over layers: the same muons as the
// calls made one by one, the layer column, and start tracks the propagator
// would refuse (they used to come back with the previous muon's end track);
// a target of one medium is its propagator's own calls.
#include "KavraBatch.h"
#include "overburden_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kavramuon;
using overburden::Rock;
using overburden::Water;

namespace {

KavraBeam Beam(std::uint64_t count)
{
   KavraBeam beam;
   beam.spectrum = KavraSpectrum::PowerLaw(2, 10, 1e4);
   beam.count = count;
   beam.energySeed = 12;
   beam.recordLosses = true;
   return beam;
}

TEST(Batch, LayersGiveTheMuonsOfCallsMadeOneByOne)
{
   const KavraBeam beam = Beam(200);
   KavraLayers stack({{&Water(), 200}, {&Rock(), 500}});
   stack.SetSeed(3);
   const KavraBatchResult result = KavraPropagateBeam(stack, beam);
   ASSERT_TRUE(result.hasLayers);
   ASSERT_EQ(result.Size(), 200u);
   ASSERT_EQ(result.layer.size(), 200u);
   EXPECT_FALSE(stack.GetRecordLosses()); // restored after the loop

   stack.SetSeed(3);
   stack.SetRecordLosses(true);
   KavraEnergySource energies(beam.spectrum, beam.energySeed);
   std::size_t loss = 0;
   int layers[2] = {0, 0};
   for (std::uint64_t i = 0; i < beam.count; ++i) {
      const KavraTrack start = KavraStartTrack(beam.start, i, energies.Next());
      EXPECT_EQ(start.label1, static_cast<std::int32_t>(i));
      const bool through = stack.Propagate(start);
      EXPECT_EQ(result.startEnergy[i], start.energy);
      EXPECT_EQ(result.finalEnergy[i], stack.GetKavraTrack().energy);
      EXPECT_EQ(result.z[i], stack.GetKavraTrack().z);
      EXPECT_EQ(result.time[i], stack.GetKavraTrack().time);
      EXPECT_EQ(result.range[i], stack.GetRange());
      EXPECT_EQ(result.pathLength[i], stack.GetTotPath());
      EXPECT_EQ(result.survived[i], through ? 1 : 0);
      EXPECT_EQ(result.layer[i], stack.GetLayer());
      ++layers[result.layer[i]];
      for (const KavraStochasticLoss &l : stack.GetStochasticLosses()) {
         ASSERT_LT(loss, result.losses.Size());
         EXPECT_EQ(result.losses.index[loss], i);
         EXPECT_EQ(result.losses.z[loss], l.z);
         ++loss;
      }
   }
   EXPECT_EQ(loss, result.losses.Size());
   EXPECT_GT(layers[0], 0); // low energies stop in the water
   EXPECT_GT(layers[1], 0);

   // One propagator: no layer column.
   std::unique_ptr<KavraMuon> water = Water().Replicate();
   KavraBeam slab = beam;
   slab.distance = 100;
   const KavraBatchResult single = KavraPropagateBeam(*water, slab);
   EXPECT_FALSE(single.hasLayers);
   EXPECT_TRUE(single.layer.empty());
   KavraBatchResult mixed = single;
   EXPECT_THROW(mixed.Append(result), std::invalid_argument);
   KavraBatchResult twice = result;
   twice.Append(result);
   EXPECT_EQ(twice.layer.size(), 400u);
}

TEST(Batch, RefusesStartsThePropagatorWouldNotPropagate)
{
   // Tables up to 1e7 GeV. Before, a start above them was skipped by the
   // propagator and the loop reported the previous muon's end track.
   std::unique_ptr<KavraMuon> water = Water().Replicate();
   KavraLayers stack(Water(), 100);
   const double nan = std::nan("");
   const struct {
      const char *what;
      KavraTrack start;
      const char *named;
   } cases[] = {
      {"above the tables",
       [] {
          KavraTrack t;
          t.energy = 2e7;
          return t;
       }(),
       "above the maximum energy"},
      {"energy NaN",
       [&] {
          KavraTrack t;
          t.energy = nan;
          return t;
       }(),
       "not finite"},
      {"position NaN",
       [&] {
          KavraTrack t;
          t.energy = 100;
          t.x = nan;
          return t;
       }(),
       "not finite"},
      {"direction not a unit vector",
       [] {
          KavraTrack t;
          t.energy = 100;
          t.ux = 1;
          return t;
       }(),
       "direction is not a unit vector"},
   };
   for (const auto &c : cases) {
      int delivered = 0;
      auto startOf = [&](std::uint64_t i) {
         KavraTrack ok;
         ok.energy = 100;
         return i == 0 ? ok : c.start;
      };
      for (int layered = 0; layered < 2; ++layered) {
         delivered = 0;
         try {
            if (layered)
               KavraPropagateEach(KavraTarget(stack), 3, startOf, false,
                                  [&](const KavraMuonOutcome &) { ++delivered; });
            else
               KavraPropagateEach(*water, 3, startOf, 100, false, [&](const KavraMuonOutcome &) { ++delivered; });
            ADD_FAILURE() << c.what << ": accepted";
         } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("muon 1"), std::string::npos) << e.what();
         }
         EXPECT_EQ(delivered, 1) << c.what;
      }
   }

   // A spectrum above the tables, or a beam distance that is not the
   // stack's: refused before any muon.
   KavraBeam beam = Beam(10);
   beam.spectrum = KavraSpectrum::PowerLaw(2, 100, 1e8);
   beam.distance = 100;
   EXPECT_THROW(KavraPropagateBeam(*water, beam), std::invalid_argument);
   EXPECT_THROW(KavraPropagateBeam(stack, beam), std::invalid_argument);
   beam = Beam(10);
   beam.distance = 99;
   EXPECT_THROW(KavraPropagateBeam(stack, beam), std::invalid_argument);
   beam.distance = 100;
   EXPECT_EQ(KavraPropagateBeam(stack, beam).Size(), 10u);
   beam.distance = 0;
   EXPECT_EQ(KavraPropagateBeam(stack, beam).Size(), 10u);
   EXPECT_THROW(KavraPropagateBeam(*water, beam), std::invalid_argument); // one medium needs a distance
}

TEST(Batch, AMediumTargetDrawsFromItsOwnPropagator)
{
   // One medium is crossed as the one-layer stack of the propagator itself:
   // each muon is that propagator's Propagate call over the run's distance,
   // and its generator runs on from one beam to the next.
   KavraBeam beam = Beam(60);
   beam.distance = 300;
   const std::shared_ptr<KavraMuon> water(Water().Replicate());
   water->SetSeed(9);
   std::unique_ptr<KavraMuon> twin = Water().Replicate();
   twin->SetSeed(9);
   twin->SetRecordLosses(true);
   const KavraTarget medium(water);
   EXPECT_FALSE(medium.IsLayered());
   EXPECT_EQ(medium.Distance(), 0); // the run gives it
   for (int pass = 0; pass < 2; ++pass) {
      const KavraBatchResult result = KavraPropagateBeam(medium, beam);
      ASSERT_EQ(result.Size(), beam.count);
      EXPECT_FALSE(result.hasLayers);
      KavraEnergySource energies(beam.spectrum, beam.energySeed);
      std::size_t loss = 0;
      for (std::uint64_t i = 0; i < beam.count; ++i) {
         const bool through = twin->Propagate(KavraStartTrack(beam.start, i, energies.Next()), beam.distance);
         EXPECT_EQ(result.finalEnergy[i], twin->GetKavraTrack().energy) << "pass " << pass << " muon " << i;
         EXPECT_EQ(result.x[i], twin->GetKavraTrack().x);
         EXPECT_EQ(result.range[i], twin->GetRange());
         EXPECT_EQ(result.pathLength[i], twin->GetTotPath());
         EXPECT_EQ(result.survived[i], through ? 1 : 0);
         for (const KavraStochasticLoss &l : twin->GetStochasticLosses()) {
            ASSERT_LT(loss, result.losses.Size());
            EXPECT_EQ(result.losses.lost[loss++], l.lost);
         }
      }
      EXPECT_EQ(loss, result.losses.Size());
   }

   // A medium without a distance needs the beam's; one with its own takes it
   // for a beam distance of 0.
   beam.distance = 0;
   EXPECT_THROW(KavraPropagateBeam(medium, beam), std::invalid_argument);
   const KavraBatchResult own = KavraPropagateBeam(KavraTarget(water, 50), beam);
   EXPECT_LE(*std::max_element(own.z.begin(), own.z.end()), 50 + 1e-9);

   // A replica has tables and settings of its own.
   KavraTarget copy = medium.Replicate();
   copy.SetContinuousModel(KavraContinuousModel::kIntegrated);
   EXPECT_EQ(copy.GetContinuousModel(), KavraContinuousModel::kIntegrated);
   EXPECT_EQ(water->GetContinuousModel(), KavraContinuousModel::kFrozen);
   EXPECT_NE(&copy.Medium(), water.get());
}

} // namespace
