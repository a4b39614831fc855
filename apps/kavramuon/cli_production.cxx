#include "cli_production.h"

#include "KavraRecords.h"
#include "cli_progress.h"
#include "cli_tracks.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace kavracli {

void KavraBeamTally::Add(const kavramuon::KavraMuonOutcome &m)
{
   ++count;
   if (m.survived) {
      ++survivors;
      survivorEnergySum += m.end.energy;
      if (survivorEnergies.size() < kMedianSample) survivorEnergies.push_back(m.end.energy);
   }
   rangeSum += m.range;
}

void KavraBeamTally::Append(const KavraBeamTally &later)
{
   count += later.count;
   survivors += later.survivors;
   survivorEnergySum += later.survivorEnergySum;
   rangeSum += later.rangeSum;
   AppendEnergies(later.survivorEnergies.data(), later.survivorEnergies.size());
}

void KavraBeamTally::AppendEnergies(const double *energies, std::size_t count)
{
   const std::size_t room = kMedianSample - std::min(kMedianSample, survivorEnergies.size());
   survivorEnergies.insert(survivorEnergies.end(), energies, energies + std::min(room, count));
}

void CheckFinite(const kavramuon::KavraMuonOutcome &m)
{
   const KavraTrack &t = m.end;
   for (double value : {t.x, t.y, t.z, t.ux, t.uy, t.uz, t.energy, t.time, m.range, m.pathLength})
      if (!std::isfinite(value))
         throw std::runtime_error("muon " + std::to_string(m.index) + ": the propagator returned a non-finite track");
}

namespace {

// What a worker hands over, on channels of its own: the rows of the two
// tables, the survivors' energies of the tally and, after a block's last
// muon, the rest of the block's tally.
enum Channel : std::uint32_t { kTracks, kLosses, kEnergies, kSums };
// What a worker gathers on each of the first three before it puts them: a
// share of what a task may hold.
constexpr std::size_t kChannelBytes = kavramuon::kRecordBytes / 4;

struct TallySums {
   std::uint64_t count, survivors;
   double survivorEnergySum, rangeSum;
};

std::string_view Bytes(const void *data, std::size_t size) { return {static_cast<const char *>(data), size}; }

// One worker's rows and tally of the block it runs, handed over whenever a
// channel holds kChannelBytes.
struct Gathered {
   std::unique_ptr<KavraRowBlock> tracks, losses;
   KavraBeamTally tally; // of the block, its energies since they were last handed over
   std::vector<KavraCell> row;

   void Put(kavramuon::KavraRecordWriter &out, bool all)
   {
      for (auto [block, channel] : {std::pair{tracks.get(), kTracks}, std::pair{losses.get(), kLosses}})
         if (block && !block->Packed().empty() && (all || block->Packed().size() >= kChannelBytes)) {
            out.Put(channel, block->Packed());
            block->Clear();
         }
      std::vector<double> &energies = tally.survivorEnergies;
      if (!energies.empty() && (all || energies.size() * sizeof(double) >= kChannelBytes)) {
         out.Put(kEnergies, Bytes(energies.data(), energies.size() * sizeof(double)));
         energies.clear();
      }
   }
};

} // namespace

unsigned RunProduction(const kavramuon::KavraProduction &production, const kavramuon::KavraShard &shard,
                       unsigned threads, KavraTableSink &tracks, KavraTableSink *losses, KavraBeamTally &tally)
{
   const auto blocks = shard.Blocks(production.Blocks());
   const std::uint64_t tasks = blocks.second - blocks.first;
   const unsigned workerCount = kavramuon::KavraThreadCount(threads, tasks);
   const bool layered = production.IsLayered();

   // The workers (propagators on the shared tables) are made one after the other before
   // any thread starts, as the library's own run does.
   std::vector<kavramuon::KavraProduction::Worker> workers;
   workers.reserve(workerCount);
   for (unsigned t = 0; t < workerCount; ++t) workers.emplace_back(production);
   std::vector<Gathered> gathered(workerCount);
   for (Gathered &g : gathered) {
      g.tracks = tracks.NewBlock();
      if (losses) g.losses = losses->NewBlock();
   }

   KavraProgress bar("blocks", tasks);
   const auto compute = [&](unsigned thread, std::uint64_t task, kavramuon::KavraRecordWriter &out,
                            const kavramuon::KavraStopFlag &stop) {
      Gathered &g = gathered[thread];
      g.tracks->Clear();
      if (g.losses) g.losses->Clear();
      g.tally.Clear();
      workers[thread].RunBlock(blocks.first + task, [&](const kavramuon::KavraMuonOutcome &m) {
         if (stop.Requested()) throw kavramuon::KavraCancelled();
         CheckFinite(m);
         TrackRow(m, layered, g.row);
         g.tracks->Add(g.row);
         if (g.losses)
            for (const KavraStochasticLoss &loss : m.losses) {
               LossRow(m.index, loss, layered, g.row);
               g.losses->Add(g.row);
            }
         g.tally.Add(m);
         g.Put(out, false);
      });
      g.Put(out, true);
      const TallySums sums{g.tally.count, g.tally.survivors, g.tally.survivorEnergySum, g.tally.rangeSum};
      out.Put(kSums, Bytes(&sums, sizeof sums));
   };
   const auto consume = [&](std::uint64_t, std::uint32_t channel, std::string_view record) {
      switch (channel) {
      case kTracks: tracks.WritePacked(record); break;
      case kLosses: losses->WritePacked(record); break;
      case kEnergies:
         tally.AppendEnergies(reinterpret_cast<const double *>(record.data()), record.size() / sizeof(double));
         break;
      case kSums:
         for (std::size_t at = 0; at < record.size(); at += sizeof(TallySums)) {
            TallySums sums;
            std::memcpy(&sums, record.data() + at, sizeof sums);
            KavraBeamTally block;
            block.count = sums.count;
            block.survivors = sums.survivors;
            block.survivorEnergySum = sums.survivorEnergySum;
            block.rangeSum = sums.rangeSum;
            tally.Append(block);
         }
         break;
      }
   };
   kavramuon::KavraRunRecordsInOrder(tasks, workerCount, 0, nullptr, compute, consume,
                                     [&](std::uint64_t task) { bar.Update(task + 1); });
   bar.Finish();
   return workerCount;
}

} // namespace kavracli
