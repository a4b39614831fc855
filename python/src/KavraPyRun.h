// Long runs of the library (productions, survival tables) from Python: run
// without the interpreter lock, interrupted by Ctrl-C within one muon, and
// reporting their progress to a Python callable.
#ifndef KAVRAPYRUN_H
#define KAVRAPYRUN_H

#include "KavraParallel.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <functional>

// Runs work(cancel) on a thread of its own while the calling thread waits
// without the interpreter lock and looks at pending signals every few tens
// of milliseconds. A signal whose handler raises (Ctrl-C: KeyboardInterrupt)
// sets the cancel flag, which the library's runs watch, and is raised here
// once work has ended. Otherwise an exception of work is rethrown here. work
// must not touch Python but through the lock it takes itself. Call with the
// interpreter lock held.
void KavraPyRunInterruptibly(const std::function<void(const std::atomic<bool> &cancel)> &work);

// The progress argument of a long call: None (or False) for none, a callable
// progress(muons_done, muons_total), or True for a bar on standard error
// (kavramuon._progress.Bar: tqdm's when it can be imported, a plain line
// otherwise). TypeError for anything else. Made and destroyed with the
// interpreter lock; a bar is closed when it goes.
class KavraPyProgress {
public:
   explicit KavraPyProgress(pybind11::handle progress);
   ~KavraPyProgress();
   KavraPyProgress(const KavraPyProgress &) = delete;
   KavraPyProgress &operator=(const KavraPyProgress &) = delete;

   // Refuses what the constructor refuses, without making a bar.
   static void Check(pybind11::handle progress);
   bool Given() const { return static_cast<bool>(fCall); }
   // The library's callback: calls the callable or the bar with the
   // interpreter lock (an exception it raises ends the run); empty for none.
   // Valid while this lives.
   std::function<void(const kavramuon::KavraProgress &)> Callback() const;
   // The same, called with the interpreter lock held.
   void operator()(std::uint64_t done, std::uint64_t total) const;

private:
   pybind11::object fCall; // the callable or the bar; empty for none
   pybind11::object fBar;  // the bar, to be closed
};

#endif
