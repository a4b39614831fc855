// Productions: the same tracks on one thread, on all threads and as shards
// put together; blocks that share no number; seeds; the description that a
// merge compares and the merge checks; progress, cancellation and errors.
#include "KavraProduction.h"
#include "overburden_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kavramuon;
using overburden::Rock;
using overburden::Water;

namespace {

// Callers pass a positive distance for a single medium and 0 for a stack of layers:
// RefusesBadSettings expects 0 to be refused for a medium. The beam's energySeed is left alone
// because a production draws start energies from its own block streams.
KavraBeam Beam(std::uint64_t count, double distance)
{
   KavraBeam beam;
   beam.spectrum = KavraSpectrum::PowerLaw(2, 10, 1e4);
   beam.count = count;
   beam.distance = distance;
   // Recorded by default, so that ExpectSameColumns has loss columns to compare; tests that look
   // only at the muons switch it off.
   beam.recordLosses = true;
   return beam;
}

// Every column, bit for bit (no column holds a NaN).
void ExpectSameColumns(const KavraBatchResult &a, const KavraBatchResult &b)
{
   EXPECT_EQ(a.hasLayers, b.hasLayers);
   EXPECT_EQ(a.startEnergy, b.startEnergy);
   EXPECT_EQ(a.finalEnergy, b.finalEnergy);
   EXPECT_EQ(a.x, b.x);
   EXPECT_EQ(a.y, b.y);
   EXPECT_EQ(a.z, b.z);
   EXPECT_EQ(a.ux, b.ux);
   EXPECT_EQ(a.uy, b.uy);
   EXPECT_EQ(a.uz, b.uz);
   EXPECT_EQ(a.time, b.time);
   EXPECT_EQ(a.range, b.range);
   EXPECT_EQ(a.pathLength, b.pathLength);
   EXPECT_EQ(a.survived, b.survived);
   EXPECT_EQ(a.layer, b.layer);
   // The loss columns are not parallel to the muon columns: 3000 muons give more than 3000
   // entries. They are compared whole, so the order of the losses must agree as well as their
   // values.
   EXPECT_EQ(a.losses.index, b.losses.index);
   EXPECT_EQ(a.losses.process, b.losses.process);
   EXPECT_EQ(a.losses.z, b.losses.z);
   EXPECT_EQ(a.losses.time, b.losses.time);
   EXPECT_EQ(a.losses.lost, b.losses.lost);
   EXPECT_EQ(a.losses.pdg, b.losses.pdg);
}

// A default KavraShard stands for the whole production: such a run of 3000 muons returns all 3000.
// Passing 0 threads uses every hardware thread.
KavraBatchResult RunWith(const KavraProduction &production, unsigned threads, KavraShard shard = {},
                         std::size_t window = 0)
{
   KavraRunOptions options;
   options.threads = threads;
   options.shard = shard;
   options.window = window;
   return production.Run(options);
}

TEST(Production, SameTracksOnAnyThreadsAndShards)
{
   // 3000 muons in blocks of 128 (24 blocks), through one medium and
   // through layers: one thread, every hardware thread, three threads with
   // a window of three blocks, and three shards run apart and put together.
   KavraLayers stack({{&Water(), 200}, {&Rock(), 300}});
   stack.SetSeed(999); // plays no part: the block streams replace it
   // Both productions have the same seed and block size. The stack is given distance 0, its layers
   // already fixing the 500 to cross.
   const KavraProduction productions[] = {KavraProduction(Water(), Beam(3000, 1000), 7, 128),
                                          KavraProduction(stack, Beam(3000, 0), 7, 128)};
   for (const KavraProduction &production : productions) {
      SCOPED_TRACE(production.IsLayered() ? "layers" : "one medium");
      // 23 full blocks hold 2944 muons, so the last one holds only 56 and the comparisons also
      // cover a partly filled block.
      ASSERT_EQ(production.Blocks(), 24u);
      const KavraBatchResult one = RunWith(production, 1);
      ASSERT_EQ(one.Size(), 3000u);
      // Guards the comparisons below: with no losses recorded, equal loss columns would prove
      // nothing.
      EXPECT_GT(one.losses.Size(), 3000u);
      ExpectSameColumns(one, RunWith(production, 0));
      ExpectSameColumns(one, RunWith(production, 3, {}, 3));
      KavraBatchResult shards;
      // The shards must be appended in rising order, as the columns are compared position by
      // position. Each takes 8 of the 24 blocks: 1024, 1024 and 952 muons.
      for (std::uint64_t k = 0; k < 3; ++k) shards.Append(RunWith(production, 2, {k, 3}));
      ExpectSameColumns(one, shards);

      // A worker computing one block alone: that block's muons.
      KavraProduction::Worker worker(production);
      // Block 5 holds muons 5 * 128 = 640 to 767 of the full run, hence the offset in the loop
      // below.
      const KavraBatchResult block = worker.RunBlock(5);
      ASSERT_EQ(block.Size(), 128u);
      for (std::size_t j = 0; j < block.Size(); ++j) EXPECT_EQ(block.finalEnergy[j], one.finalEnergy[5 * 128 + j]);
   }
   // The stack's own generator was not used.
   EXPECT_EQ(stack.GetSeed(), 999u);
   // One medium and a stack of that one layer: the same muons.
   KavraBeam beam = Beam(300, 1000);
   const KavraBatchResult slab = RunWith(KavraProduction(Water(), beam, 4, 64), 0);
   // The layer is as thick as the beam's distance, 1000, so both productions cover the same path.
   KavraBatchResult layer = RunWith(KavraProduction(KavraLayers(Water(), 1000), beam, 4, 64), 0);
   EXPECT_EQ(layer.layer, std::vector<std::uint32_t>(300, 0));
   // A run through one medium fills no layer column. Once the column has been checked, it and its
   // flag are dropped so that all the other columns can be compared with the slab's.
   layer.layer.clear();
   layer.hasLayers = false;
   ExpectSameColumns(slab, layer);
}

TEST(Production, DefaultBlocksInMuonOrderWithProgress)
{
   // 9000 muons: blocks of 4096, 4096 and 808.
   KavraBeam beam = Beam(9000, 100);
   beam.recordLosses = false;
   beam.spectrum = KavraSpectrum::Fixed(100);
   const KavraProduction production(Water(), beam, 11);
   EXPECT_EQ(production.BlockSize(), 4096u);
   EXPECT_EQ(production.Blocks(), 3u);
   KavraRunOptions options;
   std::vector<KavraProgress> reports;
   // The reports and the consumer's counters are filled without a lock, so the test relies on
   // these callbacks not overlapping, whichever thread calls them.
   options.progress = [&](const KavraProgress &p) { reports.push_back(p); };
   std::uint64_t expected = 0;
   std::vector<double> energies;
   production.Run(options, [&](const KavraMuonOutcome &muon) {
      // The post-increment compares the index with 0, 1, 2 and so on, so a skipped, repeated or
      // reordered muon fails here even when the total comes out right.
      EXPECT_EQ(muon.index, expected++);
      EXPECT_EQ(muon.start.label1, static_cast<std::int32_t>(muon.index));
      EXPECT_FALSE(muon.layer);
      energies.push_back(muon.end.energy);
   });
   EXPECT_EQ(expected, 9000u);
   // Must stop the test on failure, since reports[2] is read next.
   ASSERT_EQ(reports.size(), 3u);
   EXPECT_EQ(reports[2].blocksDone, 3u);
   EXPECT_EQ(reports[2].muonsDone, 9000u);
   // Reports are cumulative and come once per block: 4096 after the first, 9000 after the third.
   EXPECT_EQ(reports[0].muonsDone, 4096u);
   EXPECT_EQ(reports[0].muonsTotal, 9000u);
   // The consumer and the collected result are two outputs of the same production, so the end
   // energies must match exactly and in order.
   EXPECT_EQ(energies, RunWith(production, 1).finalEnergy);
}

TEST(Production, BlocksShareNoNumberAndSeedsDiffer)
{
   // The first draws of the propagation and start-energy streams of a
   // sample of blocks, high words included, are all different.
   std::set<std::uint64_t> first;
   std::vector<std::uint64_t> blocks;
   for (std::uint64_t k = 0; k < 2000; ++k) blocks.push_back(k);
   // The low 32 bits of 1 << 32 and (1 << 32) + 1 are 0 and 1, so a derivation that dropped the
   // high word would repeat the streams of blocks 0 and 1. The seed 1 << 32 below does the same
   // for seed 0.
   for (std::uint64_t k : {1ull << 32, (1ull << 32) + 1, 1ull << 40, ~0ull}) blocks.push_back(k);
   for (std::uint64_t seed : {0ull, 1ull, 1ull << 32})
      for (std::uint64_t k : blocks)
         for (KavraStream stream : {KavraStream::kStartEnergies, KavraStream::kPropagation}) {
            const auto words = KavraStreamWords(seed, k, stream);
            // std::seed_seq keeps only 32 bits of each value it is given, so the words must
            // already carry the high halves of seed and block separately.
            std::seed_seq sequence(words.begin(), words.end());
            std::mt19937_64 engine(sequence);
            first.insert(engine());
         }
   // The set drops duplicates, so one shared first draw makes it too small: 3 seeds * 2004 blocks
   // * 2 streams = 12024.
   EXPECT_EQ(first.size(), 3 * blocks.size() * 2);

   // Through a production of one muon per block: every start energy and
   // every muon's lateral position differs (not every final energy: a muon
   // without a stochastic interaction ends at the one continuous-loss
   // energy).
   KavraBeam beam = Beam(400, 300);
   beam.recordLosses = false;
   // With a block size of 1 each muon starts its own pair of streams; streams that did not depend
   // on the block number would make all 400 muons identical.
   const KavraBatchResult a = RunWith(KavraProduction(Water(), beam, 5, 1), 0);
   EXPECT_EQ(std::set<double>(a.startEnergy.begin(), a.startEnergy.end()).size(), 400u);
   EXPECT_EQ(std::set<double>(a.x.begin(), a.x.end()).size(), 400u);
   // With one start energy for all muons, differing positions can come only from the propagation
   // streams.
   beam.spectrum = KavraSpectrum::Fixed(300);
   const KavraBatchResult fixed = RunWith(KavraProduction(Water(), beam, 5, 1), 0);
   EXPECT_EQ(std::set<double>(fixed.x.begin(), fixed.x.end()).size(), 400u);

   // Another seed: other start energies and other muons.
   beam = Beam(400, 300);
   const KavraBatchResult b = RunWith(KavraProduction(Water(), beam, 6, 128), 0);
   const KavraBatchResult c = RunWith(KavraProduction(Water(), beam, 5, 128), 0);
   int sameStart = 0, sameEnd = 0;
   // Muon i has the same block and the same place in it in both runs, so only the seed separates
   // the two; a single exact match counts as a failure.
   for (std::size_t i = 0; i < b.Size(); ++i) {
      sameStart += b.startEnergy[i] == c.startEnergy[i];
      sameEnd += b.x[i] == c.x[i];
   }
   EXPECT_EQ(sameStart, 0);
   EXPECT_EQ(sameEnd, 0);
}

TEST(Production, DescriptionNamesEverySettingThatChangesTheResult)
{
   const KavraBeam beam = Beam(1000, 500);
   const std::string base = KavraProduction(Water(), beam, 7).Description();
   EXPECT_EQ(base, KavraProduction(Water(), beam, 7).Description());
   EXPECT_EQ(base.rfind("kavramuon-production 1\n", 0), 0u);
   EXPECT_NE(base.find(std::string("library ") + KavraLibraryVersion() + "\n"), std::string::npos);
   EXPECT_NE(base.find("seed 7\n"), std::string::npos);
   EXPECT_NE(base.find("block-size 4096\n"), std::string::npos);
   EXPECT_NE(base.find("spectrum power-law 2 10 10000\n"), std::string::npos);
   EXPECT_NE(base.find("target medium\n"), std::string::npos);
   EXPECT_NE(base.find("layer 0 medium 0 thickness 500\n"), std::string::npos);

   std::unique_ptr<KavraMuon> integrated = Water().Replicate();
   integrated->SetContinuousModel(KavraContinuousModel::kIntegrated);
   auto changed = [&](auto edit) {
      KavraBeam b = beam;
      edit(b);
      return KavraProduction(Water(), b, 7).Description();
   };
   const std::string variants[] = {
      KavraProduction(Water(), beam, 8).Description(),
      KavraProduction(Water(), beam, 7, 4095).Description(),
      KavraProduction(Rock(), beam, 7).Description(),
      KavraProduction(*integrated, beam, 7).Description(),
      KavraProduction(overburden::PreciseWater(), beam, 7).Description(),
      KavraProduction(KavraLayers(Water(), 500), beam, 7).Description(),
      changed([](KavraBeam &b) { b.count = 1001; }),
      changed([](KavraBeam &b) { b.distance = 500.00000000000006; }),
      changed([](KavraBeam &b) { b.spectrum = KavraSpectrum::PowerLaw(2.0000000000000004, 10, 1e4); }),
      changed([](KavraBeam &b) { b.spectrum = KavraSpectrum::Fixed(10); }),
      changed([](KavraBeam &b) { b.start.uz = -1; }),
      changed([](KavraBeam &b) { b.start.time = 1; }),
      changed([](KavraBeam &b) { b.recordLosses = false; }),
   };
   std::set<std::string> distinct{base};
   for (const std::string &v : variants) distinct.insert(v);
   EXPECT_EQ(distinct.size(), 1 + std::size(variants));
   // The physics set by its canonical text; the specified one as before sets.
   EXPECT_EQ(base.find("physics"), std::string::npos);
   EXPECT_NE(KavraProduction(overburden::PreciseWater(), beam, 7).Description().find("physics precise\n"),
             std::string::npos);
   // beam.energySeed is replaced by the block streams: no part of it.
   EXPECT_EQ(base, changed([](KavraBeam &b) { b.energySeed = 1; }));
   // Layers in the other order are another production.
   EXPECT_NE(KavraProduction(KavraLayers({{&Water(), 200}, {&Rock(), 300}}), Beam(10, 0), 1).Description(),
             KavraProduction(KavraLayers({{&Rock(), 300}, {&Water(), 200}}), Beam(10, 0), 1).Description());
}

TEST(Production, ShardsAndTheMergeChecks)
{
   // Shards take contiguous runs of whole blocks that cover the production
   // once, their sizes differing by one block at most.
   for (std::uint64_t blocks : {0, 1, 5, 12, 100})
      for (std::uint64_t n : {1, 3, 7, 200}) {
         std::uint64_t next = 0, smallest = blocks, largest = 0;
         for (std::uint64_t k = 0; k < n; ++k) {
            const auto range = KavraShard{k, n}.Blocks(blocks);
            EXPECT_EQ(range.first, next);
            next = range.second;
            smallest = std::min(smallest, range.second - range.first);
            largest = std::max(largest, range.second - range.first);
         }
         EXPECT_EQ(next, blocks);
         EXPECT_LE(largest - smallest, 1u);
      }
   EXPECT_EQ(KavraShard::Parse("3/10").index, 3u);
   EXPECT_EQ(KavraShard::Parse("3/10").Text(), "3/10");
   for (const char *bad : {"10/10", "1/0", "-1/3", "a/3", "1/", "/3", "1", "1/3/4", "1 /3", "+1/3"})
      EXPECT_THROW(KavraShard::Parse(bad), std::invalid_argument) << bad;

   const KavraProduction production(Water(), Beam(1000, 100), 7, 100);
   const KavraProduction other(Water(), Beam(1000, 100), 8, 100);
   EXPECT_EQ(production.ShardMuons({1, 3}).first, 400u);
   EXPECT_EQ(production.ShardMuons({1, 3}).second, 700u);
   // A label survives its text form.
   const KavraShardLabel label = KavraShardLabel::Parse(production.Label({2, 3}).Text());
   EXPECT_EQ(label.description, production.Description());
   EXPECT_EQ(label.shard, (KavraShard{2, 3}));
   for (const std::string &bad :
        std::vector<std::string>{"", "shard 1/3\n", production.Description(), production.Description() + "shard 3/3\n"})
      EXPECT_THROW(KavraShardLabel::Parse(bad), std::invalid_argument);
   const std::vector<KavraShardLabel> shuffled = {production.Label({2, 3}), production.Label({0, 3}),
                                                  production.Label({1, 3})};
   EXPECT_EQ(KavraMergeOrder(shuffled), (std::vector<std::size_t>{1, 2, 0}));
   const struct {
      const char *what;
      std::vector<KavraShardLabel> shards;
      const char *named;
   } refused[] = {
      {"none", {}, "no shard"},
      {"missing", {production.Label({0, 3}), production.Label({2, 3})}, "shard 1/3 is missing"},
      {"doubled", {production.Label({0, 3}), production.Label({1, 3}), production.Label({1, 3})}, "given twice"},
      {"another production", {production.Label({0, 2}), other.Label({1, 2})}, "seed 8"},
      {"another count", {production.Label({0, 2}), production.Label({1, 3})}, "not one of the 2"},
      // Checked without a place for each of the 10^19 shards.
      {"a count beyond any memory",
       {production.Label({5, 9999999999999999999u})},
       "shard 0/9999999999999999999 is missing"},
      {"doubled among many",
       {production.Label({7, 1000000000}), production.Label({7, 1000000000})},
       "shard 7/1000000000 (input 2) is given twice (also input 1)"},
   };
   for (const auto &r : refused) {
      try {
         KavraMergeOrder(r.shards);
         ADD_FAILURE() << r.what << ": accepted";
      } catch (const std::invalid_argument &e) {
         EXPECT_NE(std::string(e.what()).find(r.named), std::string::npos) << r.what << ": " << e.what();
      }
   }
}

TEST(Production, CancelAndErrorsStopEveryThread)
{
   KavraBeam beam = Beam(4000, 500);
   beam.recordLosses = false;
   const KavraProduction production(Water(), beam, 3, 100);
   for (unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(threads);
      std::atomic<bool> cancel{false};
      KavraRunOptions options;
      options.threads = threads;
      options.cancel = &cancel;
      std::uint64_t blocks = 0, muons = 0;
      options.progress = [&](const KavraProgress &p) {
         blocks = p.blocksDone;
         // Set from within the progress call of the second block, with 38 of the 40 blocks still
         // to come.
         if (p.blocksDone == 2) cancel = true;
      };
      EXPECT_THROW(production.Run(options, [&](const KavraMuonOutcome &) { ++muons; }), KavraCancelled);
      EXPECT_EQ(blocks, 2u);
      // Exactly two blocks of 100 reach the consumer, even with four threads: blocks that other
      // workers have under way at the cancellation must not be delivered.
      EXPECT_EQ(muons, 200u);

      // An error of the consumer ends the run with that error.
      options.cancel = nullptr;
      // The flag is still true from the cancelled run and this callback could set it again, so
      // both are detached before the options are reused.
      options.progress = nullptr;
      muons = 0;
      EXPECT_THROW(production.Run(options,
                                  [&](const KavraMuonOutcome &) {
                                     // Muon 150 lies in the middle of the second block, so the run
                                     // must stop inside a block and not just between blocks.
                                     if (++muons == 150) throw std::runtime_error("disk full");
                                  }),
                   std::runtime_error);
      // The count stays at 150 only if the consumer is not called again after it has thrown.
      EXPECT_EQ(muons, 150u);
   }
}

TEST(Production, ATargetIsTheProductionOfItsMediumOrLayers)
{
   // A target with its own distance and a beam distance of 0 is the
   // production through that medium over it, or through those layers.
   const KavraBeam beam = Beam(300, 200);
   KavraBeam whole = beam;
   whole.distance = 0;
   const std::shared_ptr<KavraMuon> water(Water().Replicate());
   const KavraProduction medium(Water(), beam, 4, 64);
   const KavraProduction target(KavraTarget(water, 200), whole, 4, 64);
   EXPECT_FALSE(target.IsLayered());
   EXPECT_EQ(target.Description(), medium.Description());
   ExpectSameColumns(RunWith(target, 3), RunWith(medium, 1));

   KavraLayers stack({{&Water(), 100}, {&Rock(), 100}});
   const KavraProduction layers(stack, whole, 4, 64);
   const KavraProduction stackTarget(KavraTarget(stack), beam, 4, 64);
   EXPECT_TRUE(stackTarget.IsLayered());
   EXPECT_EQ(stackTarget.Description(), layers.Description());
   ExpectSameColumns(RunWith(stackTarget, 3), RunWith(layers, 1));

   // A medium without a distance needs the beam's.
   EXPECT_THROW(KavraProduction(KavraTarget(water), whole, 4), std::invalid_argument);
}

TEST(Production, RefusesBadSettings)
{
   KavraBeam beam = Beam(100, 100);
   beam.spectrum = KavraSpectrum::PowerLaw(2, 10, 2 * overburden::kEmax);
   EXPECT_THROW(KavraProduction(Water(), beam, 1), std::invalid_argument);
   beam = Beam(100, 0);
   EXPECT_THROW(KavraProduction(Water(), beam, 1), std::invalid_argument);
   beam = Beam(100, 100);
   EXPECT_THROW(KavraProduction(Water(), beam, 1, 0), std::invalid_argument);
   beam.start.ux = std::nan("");
   EXPECT_THROW(KavraProduction(Water(), beam, 1), std::invalid_argument);
   beam.start.ux = 1; // and uz 1: a direction of length sqrt 2, which every propagation would refuse
   EXPECT_THROW(KavraProduction(Water(), beam, 1), std::invalid_argument);
   beam = Beam(100, 150);
   EXPECT_THROW(KavraProduction(KavraLayers(Water(), 100), beam, 1), std::invalid_argument);
   KavraRunOptions options;
   options.shard = {3, 3};
   EXPECT_THROW(KavraProduction(Water(), Beam(100, 100), 1).Run(options), std::invalid_argument);
   // More threads than a run may start, even with blocks for them all.
   options = KavraRunOptions{};
   options.threads = kMaxThreads + 1;
   EXPECT_THROW(KavraProduction(Water(), Beam(100, 5000), 1, 1).Run(options), std::invalid_argument);
}

} // namespace
