// Productions: (medium or layers, beam, distance, n, seed) as one object
// whose result, every track in muon order, is the same whether it runs on
// one thread, on all cores, or in shards on many machines. The muons are
// cut into blocks by the block rule (KavraBlocks.h): block k draws only from
// its own streams seeded from (seed, k). Threads and shards take whole
// blocks; each thread propagates with its own propagator sharing the one
// immutable set of tables (KavraMuon::Replicate, nothing integrated again or
// copied), and the blocks are delivered in muon order; on more than one
// thread a block finished before its turn waits in an unlinked temporary
// file, not in memory, so the memory of a run does not grow with its threads.
//
// The single-propagator interface (KavraMuon with its basic generator and
// seed 65539, KavraPropagateBeam) is untouched by this: a production always
// draws from the block streams.
#ifndef KAVRAPRODUCTION_H
#define KAVRAPRODUCTION_H

#include "KavraBatch.h"
#include "KavraBlocks.h"
#include "KavraLayers.h"
#include "KavraParallel.h"
#include "KavraShards.h"
#include "KavraTarget.h"
#include "KavraVersion.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kavramuon {

// How a run is carried out; none of it changes the result.
struct KavraRunOptions {
   // Worker threads; 0: one per hardware thread.
   unsigned threads = 0;
   // The part of the production to run (the whole by default).
   KavraShard shard;
   // Blocks computed ahead of delivery at most (0: two per thread). Blocks
   // finished ahead wait in a temporary file (KavraRecords.h), so memory
   // does not grow with it; the temporary folder holds up to this many
   // blocks of tracks (and recorded losses).
   std::size_t window = 0;
   // Called on the calling thread after each delivered block.
   std::function<void(const KavraProgress &)> progress;
   // When it becomes true the run stops (within one muon on every thread)
   // and Run throws KavraCancelled. May be set from another thread or a
   // signal handler.
   const std::atomic<bool> *cancel = nullptr;
};

class KavraProduction {
public:
   // What the muons cross: KavraBeamTarget(target, beam), so one medium over
   // beam.distance (or its own distance for 0) or a stack of layers
   // (beam.distance 0 or the stack's total). The target serves only as the
   // model: its tables are shared and its continuous model copied, its
   // generator is not used (the block streams replace it, and
   // beam.energySeed), nor is its recording setting (beam.recordLosses
   // decides). Throws std::invalid_argument for a distance that does not fit
   // the target, a spectrum reaching above the tables' maximum energy, a
   // start track with a value that is not finite or a direction that is not
   // a unit vector (TrackGeometryProblem), or a block size of 0.
   KavraProduction(const KavraTarget &target, const KavraBeam &beam, std::uint64_t seed,
                   std::size_t blockSize = kBlockSize);
   // The same through one medium (its distance beam.distance, > 0) or layers.
   KavraProduction(const KavraMuon &medium, const KavraBeam &beam, std::uint64_t seed,
                   std::size_t blockSize = kBlockSize);
   KavraProduction(const KavraLayers &layers, const KavraBeam &beam, std::uint64_t seed,
                   std::size_t blockSize = kBlockSize);
   ~KavraProduction();
   KavraProduction(KavraProduction &&) noexcept;
   KavraProduction &operator=(KavraProduction &&) noexcept;

   const KavraBeam &Beam() const { return fBeam; }
   std::uint64_t Muons() const { return fBeam.count; }
   std::uint64_t Seed() const { return fSeed; }
   std::size_t BlockSize() const { return fBlockSize; }
   std::uint64_t Blocks() const { return KavraBlockCount(fBeam.count, fBlockSize); }
   bool IsLayered() const { return fTarget.IsLayered(); }
   // What the muons cross, over the production's distance (the model, not
   // to be propagated through).
   const KavraTarget &Target() const { return fTarget; }
   // The muons [first, last) of a shard.
   std::pair<std::uint64_t, std::uint64_t> ShardMuons(const KavraShard &shard) const;

   // The canonical description of every setting that changes the result,
   // one "key value" line each, the first naming the format version:
   //   kavramuon-production 1
   //   library 1.0.0
   //   stream-rule 1
   //   block-size 4096
   //   muons N
   //   seed S
   //   spectrum fixed E | spectrum power-law GAMMA EMIN EMAX   (GeV)
   //   start X Y Z UX UY UZ TIME AUX LABEL2                     (m, ns)
   //   losses 0|1
   //   continuous-model frozen|integrated
   //   physics TEXT                        (only for a set other than spec:
   //                                        KavraPhysicsText of the tables)
   //   target medium|layers
   //   medium M density RHO emax EMAX composition CODE:FRACTION,...
   //   layer I medium M thickness T        (a medium: one layer, the distance)
   //   checkpoints D1 D2 ...               (only for a stack made with them)
   // Numbers are written with 17 significant digits, so equal settings give
   // equal text and different ones different text. Preset names are left out:
   // only composition and density enter the propagation.
   std::string Description() const;
   // What a shard's output carries: the description and the shard.
   KavraShardLabel Label(const KavraShard &shard) const { return {Description(), shard}; }

   // Runs the blocks of options.shard and calls `each` for every muon in
   // muon order, on the calling thread. Throws std::invalid_argument for a
   // shard that is not K/N with K < N, KavraCancelled when cancelled,
   // std::runtime_error when the temporary file of a run on several threads
   // cannot be made or written (a full disk), and passes on the first
   // exception of `each` or of progress (after stopping every thread).
   void Run(const KavraRunOptions &options, const KavraMuonCallback &each) const;
   // The muons of options.shard as columns (with `layer` for layers).
   KavraBatchResult Run(const KavraRunOptions &options = {}) const;

   // A worker: its own propagator on the shared tables, reused for any number of blocks
   // (for example one per process of a cluster, taking blocks as tasks).
   // Block k computed by any worker is the same. One thread at a time; the
   // production must outlive it.
   class Worker {
   public:
      explicit Worker(const KavraProduction &production);
      ~Worker();
      Worker(Worker &&) noexcept;
      void RunBlock(std::uint64_t block, const KavraMuonCallback &each);
      KavraBatchResult RunBlock(std::uint64_t block);

   private:
      const KavraProduction *fProduction;
      KavraTarget fTarget;
   };

private:
   // Over `model` itself (already a copy), or over a copy of it.
   KavraProduction(const KavraTarget &model, const KavraBeam &beam, std::uint64_t seed, std::size_t blockSize,
                   bool copy);
   void Check() const;

   KavraBeam fBeam;
   std::uint64_t fSeed = 0;
   std::size_t fBlockSize = kBlockSize;
   KavraTarget fTarget; // a copy of the model's tables, over fBeam.distance
};

} // namespace kavramuon

#endif
