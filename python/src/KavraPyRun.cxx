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

void KavraPyProgress::Check(py::handle progress)
{
   if (progress.is_none() || PyBool_Check(progress.ptr()) || PyCallable_Check(progress.ptr())) return;
   throw py::type_error("progress must be None, True (a progress bar) or a callable progress(muons_done, "
                        "muons_total), got " +
                        py::str(py::type::handle_of(progress).attr("__name__")).cast<std::string>());
}

KavraPyProgress::KavraPyProgress(py::handle progress)
{
   Check(progress);
   if (progress.is_none() || progress.ptr() == Py_False) return;
   if (progress.ptr() == Py_True) {
      fBar = py::module_::import("kavramuon._progress").attr("Bar")();
      fCall = fBar;
   } else {
      fCall = py::reinterpret_borrow<py::object>(progress);
   }
}

KavraPyProgress::~KavraPyProgress()
{
   if (!fBar) return;
   // Also while an exception is on its way: its error state is kept aside.
   py::error_scope keep;
   try {
      fBar.attr("close")();
   } catch (py::error_already_set &) {
      PyErr_Clear();
   }
}

void KavraPyProgress::operator()(std::uint64_t done, std::uint64_t total) const
{
   if (fCall) fCall(done, total);
}

std::function<void(const kavramuon::KavraProgress &)> KavraPyProgress::Callback() const
{
   if (!fCall) return {};
   // A borrowed handle: this object owns the callable and outlives the run,
   // and a copy of the callback may be dropped on a thread without the
   // interpreter lock.
   const py::handle call = fCall;
   return [call](const kavramuon::KavraProgress &progress) {
      py::gil_scoped_acquire gil;
      call(progress.muonsDone, progress.muonsTotal);
   };
}
