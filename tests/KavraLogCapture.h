// Collects the library's messages for the lifetime of the object, in place
// of the sink installed before (which it puts back).
#ifndef KAVRALOGCAPTURE_H
#define KAVRALOGCAPTURE_H

#include "KavraLog.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class KavraLogCapture {
public:
   using Message = std::pair<kavramuon::KavraLogLevel, std::string>;

   KavraLogCapture()
      : fScope([this](kavramuon::KavraLogLevel level, const std::string &line) {
           std::lock_guard<std::mutex> lock(fMutex);
           fMessages.emplace_back(level, line);
        })
   {
   }

   std::vector<Message> Messages() const
   {
      std::lock_guard<std::mutex> lock(fMutex);
      return fMessages;
   }

   // What the default sink would have written on standard output: every
   // message but the debug ones, each followed by a line end.
   std::string Text() const
   {
      std::string text;
      for (const Message &m : Messages())
         if (m.first != kavramuon::KavraLogLevel::kDebug) text += m.second + "\n";
      return text;
   }

private:
   mutable std::mutex fMutex;
   std::vector<Message> fMessages;
   kavramuon::KavraScopedLogSink fScope; // last: installed once the rest exists, removed first
};

#endif
