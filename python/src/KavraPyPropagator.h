// A KavraMuon owned by a Python object. The vectorised entry point runs
// without the interpreter lock; while it does, the propagator is busy and
// any other call on it from another thread raises instead of racing on the
// generator and the bookkeeping.
#ifndef KAVRAPYPROPAGATOR_H
#define KAVRAPYPROPAGATOR_H

#include "KavraMuon.h"
#include "KavraPyBusy.h"

#include <map>
#include <memory>

class KavraPyPropagator {
public:
   KavraPyPropagator(std::map<int, double> composition, double density);
   KavraPyPropagator(std::map<int, double> composition, double density, double emax);
   KavraPyPropagator(std::map<int, double> composition, double density, double emax,
                     const kavramuon::KavraPhysics &physics);

   // The propagator, for a call made with the interpreter lock held;
   // throws std::runtime_error while a vectorised run holds it.
   KavraMuon &Use();

   // Marks the propagator busy for the lifetime of the guard (taken and
   // released with the interpreter lock held).
   class BusyGuard {
   public:
      explicit BusyGuard(KavraPyPropagator &owner) : fOwner(owner), fGuard(owner.fBusy) {}
      KavraMuon &Muon() { return *fOwner.fMuon; }

   private:
      KavraPyPropagator &fOwner;
      KavraPyBusyFlag::Guard fGuard;
   };

private:
   std::unique_ptr<KavraMuon> fMuon;
   KavraPyBusyFlag fBusy{"this KavraMuon is busy in propagate_many on another thread; "
                         "a propagator serves one thread at a time"};
};

#endif
