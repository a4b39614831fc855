// A progress bar on standard error for long runs. It draws only when
// standard error is a terminal, and only once a run has lasted long enough
// to be worth watching, so pipes, logs and short runs never see it.
#ifndef KAVRAMUON_CLI_PROGRESS_H
#define KAVRAMUON_CLI_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

namespace kavracli {

class KavraProgress {
public:
   KavraProgress(std::string what, std::uint64_t total);
   ~KavraProgress() { Finish(); }
   KavraProgress(const KavraProgress &) = delete;
   KavraProgress &operator=(const KavraProgress &) = delete;

   void Update(std::uint64_t done);
   // Erases the bar, if one was drawn.
   void Finish();

private:
   using Clock = std::chrono::steady_clock;
   void Draw(std::uint64_t done);

   std::string fWhat;
   std::uint64_t fTotal;
   bool fTerminal;
   bool fDrawn = false;
   Clock::time_point fStart;
   Clock::time_point fLastDraw;
};

} // namespace kavracli

#endif
