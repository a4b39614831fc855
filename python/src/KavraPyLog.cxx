// The library's messages in Python: every message goes to the logging
// module's logger "kavramuon" at the matching level (debug, info, warning,
// error), so that a notebook or an application shows them where it shows
// its own, and filters them as it likes (by default Python shows warnings
// and errors on standard error, and not the information lines such as the
// start-up line of a build).
//
// A message may come from any thread. A thread that holds the interpreter
// lock logs at once; a Python thread that released it (a build or a run
// without the lock) takes it back for the call, as its own callbacks do. A
// thread Python does not know (a worker of a table build, a production or
// a survival table) must not wait for the lock, which the thread that
// started it may hold while it waits for the worker: its messages are
// queued and handed to logging by the main thread as soon as it runs
// Python code again, or by the next message of a thread holding the lock,
// whichever comes first, in the order they came.
#include "KavraPyBindings.h"

#include "KavraLog.h"

#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace py = pybind11;
using kavramuon::KavraLogLevel;

namespace {

int PythonLevel(KavraLogLevel level)
{
   switch (level) {
   case KavraLogLevel::kDebug: return 10;
   case KavraLogLevel::kInfo: return 20;
   case KavraLogLevel::kWarning: return 30;
   case KavraLogLevel::kError: return 40;
   }
   return 40;
}

struct Queue {
   std::mutex mutex;
   std::deque<std::pair<KavraLogLevel, std::string>> messages;
   bool drainScheduled = false;
};

// Never destroyed: a worker may still queue while the interpreter ends.
Queue &Pending()
{
   static Queue *queue = new Queue;
   return *queue;
}

// With the interpreter lock held.
void Emit(KavraLogLevel level, const std::string &line)
{
   try {
      py::module_::import("logging").attr("getLogger")("kavramuon").attr("log")(PythonLevel(level), line);
   } catch (py::error_already_set &error) {
      error.discard_as_unraisable("kavramuon's log sink");
   }
}

// With the interpreter lock held: the queued messages, oldest first.
void Drain()
{
   Queue &queue = Pending();
   for (;;) {
      std::pair<KavraLogLevel, std::string> message;
      {
         std::lock_guard<std::mutex> lock(queue.mutex);
         if (queue.messages.empty()) return;
         message = std::move(queue.messages.front());
         queue.messages.pop_front();
      }
      Emit(message.first, message.second);
   }
}

int DrainScheduled(void *)
{
   {
      Queue &queue = Pending();
      std::lock_guard<std::mutex> lock(queue.mutex);
      queue.drainScheduled = false;
   }
   Drain();
   return 0;
}

void ToLogging(KavraLogLevel level, const std::string &line)
{
   if (!Py_IsInitialized()) return;
   // A thread Python knows has a thread state (PyGILState_Check alone says
   // yes to every thread once sub-interpreters exist).
   const bool known = PyGILState_GetThisThreadState() != nullptr;
   if (known && PyGILState_Check()) {
      Drain();
      Emit(level, line);
      return;
   }
   if (known) {
      py::gil_scoped_acquire gil;
      Drain();
      Emit(level, line);
      return;
   }
   Queue &queue = Pending();
   {
      std::lock_guard<std::mutex> lock(queue.mutex);
      queue.messages.emplace_back(level, line);
      if (queue.drainScheduled) return;
      queue.drainScheduled = true;
   }
   // Callable without the lock from any thread. When Python's own queue is
   // full the messages wait for the next message of a Python thread.
   if (Py_AddPendingCall(&DrainScheduled, nullptr) != 0) {
      std::lock_guard<std::mutex> lock(queue.mutex);
      queue.drainScheduled = false;
   }
}

} // namespace

void RouteLibraryMessages(py::module_ &m)
{
   kavramuon::SetLogSink(ToLogging);
   // Once the interpreter winds down, messages go back to the library's
   // default (standard output) instead of into a dying logging module.
   py::module_::import("atexit").attr("register")(py::cpp_function([] {
      kavramuon::SetLogSink(kavramuon::StandardOutputLogSink);
      Drain();
   }));
   // For the tests: one message from a thread Python does not know, joined
   // with the interpreter lock held, as a build or a run joins its workers.
   m.def(
      "_log_from_worker_thread",
      [](int level, const std::string &line) {
         if (level < 0 || level > 3) throw std::invalid_argument("level must be 0 (debug) to 3 (error)");
         std::thread worker(kavramuon::LogMessage, static_cast<KavraLogLevel>(level), line);
         worker.join();
      },
      py::arg("level"), py::arg("line"));
}
