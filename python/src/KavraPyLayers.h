// A stack of layers (kavramuon::KavraLayers) owned by a Python object, busy
// while a vectorised run holds it without the interpreter lock.
#ifndef KAVRAPYLAYERS_H
#define KAVRAPYLAYERS_H

#include "KavraLayers.h"
#include "KavraPyBusy.h"

#include <memory>

class KavraPyLayers {
public:
   explicit KavraPyLayers(kavramuon::KavraLayers layers);

   // The stack, for a call made with the interpreter lock held; throws
   // std::runtime_error while a vectorised run holds it.
   kavramuon::KavraLayers &Use();

   class BusyGuard {
   public:
      explicit BusyGuard(KavraPyLayers &owner) : fOwner(owner), fGuard(owner.fBusy) {}
      kavramuon::KavraLayers &Layers() { return *fOwner.fLayers; }

   private:
      KavraPyLayers &fOwner;
      KavraPyBusyFlag::Guard fGuard;
   };

private:
   std::unique_ptr<kavramuon::KavraLayers> fLayers;
   KavraPyBusyFlag fBusy{"this KavraLayers is busy in propagate_many on another thread; "
                         "a stack of layers serves one thread at a time"};
};

#endif
