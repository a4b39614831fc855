#include "cli_progress.h"

#include <cstdio>
#include <unistd.h>

namespace kavracli {

namespace {

// A run shorter than this never shows a bar; redraws are spaced by kRedraw.
constexpr std::chrono::milliseconds kDelay(500);
constexpr std::chrono::milliseconds kRedraw(100);
constexpr int kWidth = 30;

} // namespace

KavraProgress::KavraProgress(std::string what, std::uint64_t total)
   : fWhat(std::move(what)), fTotal(total), fTerminal(isatty(STDERR_FILENO) == 1), fStart(Clock::now()),
     fLastDraw(fStart)
{
}

void KavraProgress::Update(std::uint64_t done)
{
   if (!fTerminal || fTotal == 0) return;
   const auto now = Clock::now();
   if (now - fStart < kDelay || (fDrawn && now - fLastDraw < kRedraw)) return;
   fLastDraw = now;
   Draw(done);
}

void KavraProgress::Draw(std::uint64_t done)
{
   const double fraction = done >= fTotal ? 1.0 : static_cast<double>(done) / fTotal;
   const int filled = static_cast<int>(fraction * kWidth);
   const double elapsed = std::chrono::duration<double>(Clock::now() - fStart).count();
   const double left = fraction > 0 ? elapsed * (1 - fraction) / fraction : 0;
   char bar[kWidth + 1];
   for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
   bar[kWidth] = '\0';
   std::fprintf(stderr, "\r%s [%s] %3d%%  %llu/%llu  %.0f s left ", fWhat.c_str(), bar,
                static_cast<int>(100 * fraction), static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(fTotal), left);
   std::fflush(stderr);
   fDrawn = true;
}

void KavraProgress::Finish()
{
   if (!fDrawn) return;
   std::fprintf(stderr, "\r\033[K");
   std::fflush(stderr);
   fDrawn = false;
}

} // namespace kavracli
