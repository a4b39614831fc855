// The library's one way out for its messages: every line it has to say
// (the propagator's start-up line, its warnings) goes to the log sink with
// a level. The default sink writes info, warning and error lines to
// standard output, each followed by std::endl, and drops debug lines: a
// program that installs nothing sees the lines where they always were. A
// program that wants them elsewhere (standard error, a logging framework, a
// test's capture) installs its own sink; an empty sink drops everything.
//
// Thread-safe: messages may come from any thread and the sink may be
// replaced at any time. The sink is called outside the library's lock, so
// it may log or replace the sink itself; it is called concurrently when
// several threads log at once, and must not throw (what it throws is
// dropped, so that a caller promised no exception gets none).
#ifndef KAVRALOG_H
#define KAVRALOG_H

#include <functional>
#include <string>

namespace kavramuon {

enum class KavraLogLevel { kDebug, kInfo, kWarning, kError };

// Receives one message: its level and the whole line, without a line end.
using KavraLogSink = std::function<void(KavraLogLevel level, const std::string &line)>;

// Installs `sink` for every message from now on and returns the one it
// replaces. An empty function drops every message.
KavraLogSink SetLogSink(KavraLogSink sink);

// The sink the library starts with (described above).
void StandardOutputLogSink(KavraLogLevel level, const std::string &line);

// Hands one message to the current sink.
void LogMessage(KavraLogLevel level, const std::string &line);

// Installs a sink for its own lifetime and puts the previous one back.
class KavraScopedLogSink {
public:
   explicit KavraScopedLogSink(KavraLogSink sink) : fPrevious(SetLogSink(std::move(sink))) {}
   ~KavraScopedLogSink() { SetLogSink(std::move(fPrevious)); }
   KavraScopedLogSink(const KavraScopedLogSink &) = delete;
   KavraScopedLogSink &operator=(const KavraScopedLogSink &) = delete;

private:
   KavraLogSink fPrevious;
};

} // namespace kavramuon

#endif
