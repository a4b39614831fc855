#include "KavraLog.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <utility>

namespace kavramuon {

namespace {

// The current sink, shared so that a message in flight keeps the sink it
// started with while another thread replaces it.
struct SinkSlot {
   std::mutex mutex;
   std::shared_ptr<const KavraLogSink> sink = std::make_shared<const KavraLogSink>(StandardOutputLogSink);
};

// Never destroyed: a message logged while the program's statics are torn
// down still finds it.
SinkSlot &Slot()
{
   static SinkSlot *slot = new SinkSlot;
   return *slot;
}

} // namespace

KavraLogSink SetLogSink(KavraLogSink sink)
{
   auto next = std::make_shared<const KavraLogSink>(std::move(sink));
   SinkSlot &slot = Slot();
   std::shared_ptr<const KavraLogSink> previous;
   {
      std::lock_guard<std::mutex> lock(slot.mutex);
      previous = std::exchange(slot.sink, std::move(next));
   }
   return *previous;
}

void StandardOutputLogSink(KavraLogLevel level, const std::string &line)
{
   if (level == KavraLogLevel::kDebug) return;
   // One line at a time, whichever threads log together.
   static std::mutex output;
   std::lock_guard<std::mutex> lock(output);
   std::cout << line << std::endl;
}

void LogMessage(KavraLogLevel level, const std::string &line)
{
   SinkSlot &slot = Slot();
   std::shared_ptr<const KavraLogSink> sink;
   {
      std::lock_guard<std::mutex> lock(slot.mutex);
      sink = slot.sink;
   }
   if (!*sink) return;
   try {
      (*sink)(level, line);
   } catch (...) {
      // A sink that throws loses its message, not the caller's work.
   }
}

} // namespace kavramuon
