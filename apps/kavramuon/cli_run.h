// How a production or a survival table runs: --threads (all hardware
// threads by default) and a progress bar over its blocks.
#ifndef KAVRAMUON_CLI_RUN_H
#define KAVRAMUON_CLI_RUN_H

#include "KavraProduction.h"
#include "cli_options.h"
#include "cli_progress.h"

namespace kavracli {

struct KavraThreadOptions {
   KavraValue threads;

   void Add(CLI::App &command);
   // The requested number of threads; 0 (all hardware threads) by default.
   unsigned Read() const;
};

// Run options with `threads` and a progress callback that moves `bar`
// (counted in blocks).
kavramuon::KavraRunOptions RunOptions(unsigned threads, KavraProgress &bar);

} // namespace kavracli

#endif
