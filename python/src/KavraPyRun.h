// Long runs of the library (productions, survival tables) from Python: run
// without the interpreter lock, interrupted by Ctrl-C within one muon, and
// reporting their progress to a Python callable.
#ifndef KAVRAPYRUN_H
#define KAVRAPYRUN_H

#include "KavraParallel.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <functional>

// Runs work(cancel) on a thread of its own while the calling thread waits
// without the interpreter lock and looks at pending signals every few tens
// of milliseconds. A signal whose handler raises (Ctrl-C: KeyboardInterrupt)
// sets the cancel flag, which the library's runs watch, and is raised here
// once work has ended. Otherwise an exception of work is rethrown here. work
// must not touch Python but through the lock it takes itself. Call with the
// interpreter lock held.
void KavraPyRunInterruptibly(const std::function<void(const std::atomic<bool> &cancel)> &work);

// A progress callback for the library that calls `callable(muons_done,
// muons_total)` with the interpreter lock; empty for None. TypeError for
// anything else that cannot be called. An exception it raises ends the run.
// The callable must outlive the callback (it is not referenced).
std::function<void(const kavramuon::KavraProgress &)> KavraPyProgress(pybind11::handle callable);

#endif
