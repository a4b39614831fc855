// How a production or a survival table runs: --threads (by default one per
// CPU the process may use) and a progress bar over its blocks.
#ifndef KAVRAMUON_CLI_RUN_H
#define KAVRAMUON_CLI_RUN_H

#include "KavraProduction.h"
#include "cli_options.h"
#include "cli_progress.h"

namespace kavracli {

struct KavraThreadOptions {
   KavraValue threads;

   void Add(CLI::App &command);
   // The requested number of threads; 0 (one per available CPU) by default.
   unsigned Read() const;
};

// Run options with `threads` and a progress callback that moves `bar`
// (counted in blocks).
kavramuon::KavraRunOptions RunOptions(unsigned threads, KavraProgress &bar);

} // namespace kavracli

#endif
