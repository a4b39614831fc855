// A KavraMuon owned by a Python object. The vectorised entry point runs
// without the interpreter lock; while it does, the propagator is busy and
// any other call on it from another thread raises instead of racing on the
// generator and the bookkeeping.
#ifndef KAVRAPYPROPAGATOR_H
#define KAVRAPYPROPAGATOR_H

#include "KavraMuon.h"

#include <map>
#include <memory>

class KavraPyPropagator {
public:
   KavraPyPropagator(std::map<int, double> composition, double density);
   KavraPyPropagator(std::map<int, double> composition, double density, double emax);

   // The propagator, for a call made with the interpreter lock held;
   // throws std::runtime_error while a vectorised run holds it.
   KavraMuon &Use();

   // Marks the propagator busy for the lifetime of the guard (taken and
   // released with the interpreter lock held).
   class BusyGuard {
   public:
      explicit BusyGuard(KavraPyPropagator &owner);
      ~BusyGuard();
      BusyGuard(const BusyGuard &) = delete;
      BusyGuard &operator=(const BusyGuard &) = delete;
      KavraMuon &Muon() { return *fOwner.fMuon; }

   private:
      KavraPyPropagator &fOwner;
   };

private:
   std::unique_ptr<KavraMuon> fMuon;
   bool fBusy = false;
};

#endif
