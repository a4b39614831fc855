// A production run for output. Its blocks run on worker threads, each worker
// turning its block's muons into rows of the tracks (and losses) tables, so
// that the formatting and packing runs in parallel too, and handing them
// over a few kB at a time (KavraRunRecordsInOrder: rows of a block finished
// before its turn wait in a temporary file, not in memory); the calling
// thread writes them in muon order. The files are those of the library's
// ordered run (KavraProduction::Run), whatever the threads.
#ifndef KAVRAMUON_CLI_PRODUCTION_H
#define KAVRAMUON_CLI_PRODUCTION_H

#include "KavraProduction.h"
#include "cli_table.h"

#include <cstdint>
#include <vector>

namespace kavracli {

// What the summary of a beam reports, gathered muon by muon (or block by
// block, then put together in muon order).
struct KavraBeamTally {
   // The survivors' energies kept for the median, at most (8 bytes each).
   static constexpr std::size_t kMedianSample = std::size_t(1) << 24;

   std::uint64_t count = 0;
   std::uint64_t survivors = 0;
   double survivorEnergySum = 0;
   std::vector<double> survivorEnergies; // the first kMedianSample
   double rangeSum = 0;

   void Add(const kavramuon::KavraMuonOutcome &muon);
   void Append(const KavraBeamTally &later);
   // Survivors' energies that follow those kept (as far as there is room).
   void AppendEnergies(const double *energies, std::size_t count);
   void Clear() { *this = KavraBeamTally(); }
};

// Refuses a track with a value that is not finite (std::runtime_error).
void CheckFinite(const kavramuon::KavraMuonOutcome &muon);

// Runs `shard` of the production on `threads` (0: one per available CPU)
// into the tables (`losses` may be null), `bar` counting blocks. Returns
// the number of threads used.
unsigned RunProduction(const kavramuon::KavraProduction &production, const kavramuon::KavraShard &shard,
                       unsigned threads, KavraTableSink &tracks, KavraTableSink *losses, KavraBeamTally &tally);

} // namespace kavracli

#endif
