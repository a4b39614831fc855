// Worker threads computing tasks into a window of slots, the calling thread
// delivering them in order; errors and cancellation stop every thread.
#include "KavraParallel.h"

#include "KavraCpus.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavramuon {

namespace {

// How often a waiting delivery looks at the cancel flag.
constexpr std::chrono::milliseconds kCancelPoll(20);

} // namespace

unsigned KavraThreadCount(unsigned requested, std::uint64_t tasks)
{
   if (requested > kMaxThreads)
      throw std::invalid_argument(std::to_string(requested) + " threads are more than the " +
                                  std::to_string(kMaxThreads) + " a run may start");
   unsigned threads = requested ? requested : KavraAvailableCpus();
   if (tasks < threads) threads = static_cast<unsigned>(std::max<std::uint64_t>(tasks, 1));
   return threads;
}

std::size_t KavraWindowSize(unsigned threads, std::size_t window)
{
   if (threads <= 1) return 1;
   return std::max<std::size_t>(window ? window : 2 * static_cast<std::size_t>(threads), threads);
}

void KavraRunInOrder(std::uint64_t count, unsigned threads, std::size_t window, const std::atomic<bool> *cancel,
                     const KavraComputeTask &compute, const KavraDeliverTask &deliver)
{
   std::atomic<bool> stopping{false};
   const KavraStopFlag stop(stopping, cancel);
   auto cancelled = [&] { return cancel && cancel->load(); };
   if (threads <= 1) {
      for (std::uint64_t task = 0; task < count; ++task) {
         if (cancelled()) throw KavraCancelled();
         compute(0, task, 0, stop);
         if (cancelled()) throw KavraCancelled();
         deliver(task, 0);
      }
      return;
   }

   const std::size_t slots = KavraWindowSize(threads, window);
   std::mutex mutex;
   std::condition_variable workCv, readyCv;
   std::uint64_t next = 0, delivered = 0;
   std::vector<char> ready(slots, 0);
   std::exception_ptr error;
   auto fail = [&](std::exception_ptr e) {
      // Called with the mutex held.
      if (!error) error = e;
      stopping = true;
      workCv.notify_all();
      readyCv.notify_all();
   };

   auto work = [&](unsigned thread) {
      std::unique_lock<std::mutex> lock(mutex);
      while (!stopping && next < count) {
         const std::uint64_t task = next++;
         // The slot is free once the task `slots` places earlier is delivered.
         workCv.wait(lock, [&] { return stopping || task < delivered + slots; });
         if (stopping) break;
         lock.unlock();
         try {
            compute(thread, task, task % slots, stop);
         } catch (...) {
            lock.lock();
            fail(std::current_exception());
            break;
         }
         lock.lock();
         ready[task % slots] = 1;
         readyCv.notify_all();
      }
   };

   std::vector<std::thread> workers;
   auto join = [&] {
      {
         std::lock_guard<std::mutex> lock(mutex);
         if (delivered < count) stopping = true;
         workCv.notify_all();
      }
      for (std::thread &worker : workers) worker.join();
   };
   try {
      for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work, t);
      std::unique_lock<std::mutex> lock(mutex);
      while (delivered < count) {
         const std::size_t slot = delivered % slots;
         while (!stopping) {
            if (cancelled()) fail(std::make_exception_ptr(KavraCancelled()));
            if (ready[slot] || stopping) break;
            readyCv.wait_for(lock, kCancelPoll);
         }
         if (stopping) break;
         lock.unlock();
         deliver(delivered, slot);
         lock.lock();
         ready[slot] = 0;
         ++delivered;
         workCv.notify_all();
      }
   } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      fail(std::current_exception());
   }
   join();
   if (cancelled() && delivered < count) throw KavraCancelled();
   if (error) std::rethrow_exception(error);
}

} // namespace kavramuon
