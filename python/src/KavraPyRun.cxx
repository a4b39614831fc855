#include "KavraPyRun.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace py = pybind11;

namespace {

// How often the waiting thread looks at pending signals.
constexpr std::chrono::milliseconds kSignalPoll(50);

} // namespace

void KavraPyRunInterruptibly(const std::function<void(const std::atomic<bool> &cancel)> &work)
{
   std::atomic<bool> cancel{false};
   std::exception_ptr failure;
   bool interrupted = false;
   {
      py::gil_scoped_release release;
      std::mutex mutex;
      std::condition_variable ended;
      bool done = false;
      std::thread runner([&] {
         try {
            work(cancel);
         } catch (...) {
            failure = std::current_exception();
         }
         const std::lock_guard<std::mutex> lock(mutex);
         done = true;
         ended.notify_all();
      });
      std::unique_lock<std::mutex> lock(mutex);
      while (!ended.wait_for(lock, kSignalPoll, [&] { return done; })) {
         if (interrupted) continue;
         lock.unlock();
         {
            py::gil_scoped_acquire gil;
            // The error stays set in this thread's state until it is raised below.
            if (PyErr_CheckSignals() != 0) {
               interrupted = true;
               cancel.store(true);
            }
         }
         lock.lock();
      }
      lock.unlock();
      runner.join();
   }
   if (interrupted) throw py::error_already_set();
   if (failure) std::rethrow_exception(failure);
}

std::function<void(const kavramuon::KavraProgress &)> KavraPyProgress(py::handle callable)
{
   if (callable.is_none()) return {};
   if (!PyCallable_Check(callable.ptr()))
      throw py::type_error("progress must be None or a callable progress(muons_done, muons_total), got " +
                           py::str(py::type::handle_of(callable).attr("__name__")).cast<std::string>());
   // A borrowed handle: the callable is an argument of the running call,
   // alive until it returns, and a copy of the callback may be dropped on a
   // thread without the interpreter lock.
   return [callable](const kavramuon::KavraProgress &progress) {
      py::gil_scoped_acquire gil;
      callable(progress.muonsDone, progress.muonsTotal);
   };
}
