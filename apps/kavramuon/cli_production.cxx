#include "cli_production.h"

#include "KavraParallel.h"
#include "cli_progress.h"
#include "cli_tracks.h"

#include <cmath>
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
   const std::size_t room = kMedianSample - std::min(kMedianSample, survivorEnergies.size());
   survivorEnergies.insert(survivorEnergies.end(), later.survivorEnergies.begin(),
                           later.survivorEnergies.begin() +
                              static_cast<std::ptrdiff_t>(std::min(room, later.survivorEnergies.size())));
}

void CheckFinite(const kavramuon::KavraMuonOutcome &m)
{
   const KavraTrack &t = m.end;
   for (double value : {t.x, t.y, t.z, t.ux, t.uy, t.uz, t.energy, t.time, m.range, m.pathLength})
      if (!std::isfinite(value))
         throw std::runtime_error("muon " + std::to_string(m.index) + ": the propagator returned a non-finite track");
}

unsigned RunProduction(const kavramuon::KavraProduction &production, const kavramuon::KavraShard &shard,
                       unsigned threads, KavraTableSink &tracks, KavraTableSink *losses, KavraBeamTally &tally)
{
   const auto blocks = shard.Blocks(production.Blocks());
   const std::uint64_t tasks = blocks.second - blocks.first;
   const unsigned workerCount = kavramuon::KavraThreadCount(threads, tasks);
   const std::size_t window = kavramuon::KavraWindowSize(workerCount, 0);
   const bool layered = production.IsLayered();

   // The workers (propagators on the shared tables) are made one after the other before
   // any thread starts, as the library's own run does.
   std::vector<kavramuon::KavraProduction::Worker> workers;
   workers.reserve(workerCount);
   for (unsigned t = 0; t < workerCount; ++t) workers.emplace_back(production);
   struct Slot {
      std::unique_ptr<KavraRowBlock> tracks, losses;
      KavraBeamTally tally;
   };
   std::vector<Slot> slots(window);
   for (Slot &slot : slots) {
      slot.tracks = tracks.NewBlock();
      if (losses) slot.losses = losses->NewBlock();
   }
   std::vector<std::vector<KavraCell>> rows(workerCount);

   KavraProgress bar("blocks", tasks);
   const auto compute = [&](unsigned thread, std::uint64_t task, std::size_t index,
                            const kavramuon::KavraStopFlag &stop) {
      Slot &slot = slots[index];
      slot.tracks->Clear();
      if (slot.losses) slot.losses->Clear();
      slot.tally.Clear();
      std::vector<KavraCell> &row = rows[thread];
      workers[thread].RunBlock(blocks.first + task, [&](const kavramuon::KavraMuonOutcome &m) {
         if (stop.Requested()) throw kavramuon::KavraCancelled();
         CheckFinite(m);
         TrackRow(m, layered, row);
         slot.tracks->Add(row);
         if (slot.losses)
            for (const KavraStochasticLoss &loss : m.losses) {
               LossRow(m.index, loss, layered, row);
               slot.losses->Add(row);
            }
         slot.tally.Add(m);
      });
   };
   const auto deliver = [&](std::uint64_t task, std::size_t index) {
      const Slot &slot = slots[index];
      tracks.Write(*slot.tracks);
      if (losses) losses->Write(*slot.losses);
      tally.Append(slot.tally);
      bar.Update(task + 1);
   };
   kavramuon::KavraRunInOrder(tasks, workerCount, window, nullptr, compute, deliver);
   bar.Finish();
   return workerCount;
}

} // namespace kavracli
