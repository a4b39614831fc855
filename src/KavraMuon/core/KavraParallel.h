// Tasks on several threads, delivered in order: the engine under
// productions and survival tables. Tasks 0 .. count - 1 are computed by
// worker threads, each into one of `window` slots that the caller owns; the
// calling thread delivers them strictly in task order, so memory stays
// bounded by the window whatever the order in which tasks finish.
#ifndef KAVRAPARALLEL_H
#define KAVRAPARALLEL_H

#include "KavraCpus.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace kavramuon {

// Thrown by a run that was cancelled (its cancel flag became true) before
// it finished; nothing of the run is to be trusted beyond what was already
// delivered.
class KavraCancelled : public std::runtime_error {
public:
   KavraCancelled() : std::runtime_error("the run was cancelled") {}
};

// Progress of a run, reported after each delivered block.
struct KavraProgress {
   std::uint64_t blocksDone = 0;
   std::uint64_t blocksTotal = 0;
   std::uint64_t muonsDone = 0;
   std::uint64_t muonsTotal = 0;
};

// The number of threads a run uses: `requested`, or for 0 one per CPU the
// process may use (KavraAvailableCpus), and never more than there are tasks
// (at least 1). Throws std::invalid_argument for more than kMaxThreads.
unsigned KavraThreadCount(unsigned requested, std::uint64_t tasks);

// What a task can ask while it runs: whether the run is being stopped
// (cancelled, or another task or the delivery failed). A long task polls it
// and ends early, for example by throwing KavraCancelled.
class KavraStopFlag {
public:
   KavraStopFlag(const std::atomic<bool> &stop, const std::atomic<bool> *cancel) : fStop(stop), fCancel(cancel) {}
   bool Requested() const
   {
      return fStop.load(std::memory_order_relaxed) || (fCancel && fCancel->load(std::memory_order_relaxed));
   }

private:
   const std::atomic<bool> &fStop;
   const std::atomic<bool> *fCancel;
};

// compute(thread, task, slot, stop) fills slot `slot` (< window) with task
// `task` on worker `thread` (< threads); deliver(task, slot) consumes it on
// the calling thread, in task order. With one thread everything runs on the
// calling thread. The first exception of a compute or deliver call stops the
// run (the other tasks see stop.Requested()) and is rethrown once every
// worker has ended; a cancel flag that becomes true does the same with
// KavraCancelled. `window` 0 means two slots per thread.
using KavraComputeTask =
   std::function<void(unsigned thread, std::uint64_t task, std::size_t slot, const KavraStopFlag &stop)>;
using KavraDeliverTask = std::function<void(std::uint64_t task, std::size_t slot)>;
// The slots a run with these settings uses (what the caller allocates).
std::size_t KavraWindowSize(unsigned threads, std::size_t window);
void KavraRunInOrder(std::uint64_t count, unsigned threads, std::size_t window, const std::atomic<bool> *cancel,
                     const KavraComputeTask &compute, const KavraDeliverTask &deliver);

} // namespace kavramuon

#endif
