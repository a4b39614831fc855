#include "KavraPyPropagator.h"

#include <stdexcept>
#include <utility>

KavraPyPropagator::KavraPyPropagator(std::map<int, double> composition, double density)
   : fMuon(std::make_unique<KavraMuon>(std::move(composition), density))
{
}

KavraPyPropagator::KavraPyPropagator(std::map<int, double> composition, double density, double emax)
   : fMuon(std::make_unique<KavraMuon>(std::move(composition), density, emax))
{
}

KavraMuon &KavraPyPropagator::Use()
{
   if (fBusy)
      throw std::runtime_error("this KavraMuon is busy in propagate_many on another thread; "
                               "a propagator serves one thread at a time");
   return *fMuon;
}

KavraPyPropagator::BusyGuard::BusyGuard(KavraPyPropagator &owner) : fOwner(owner)
{
   fOwner.Use();
   fOwner.fBusy = true;
}

KavraPyPropagator::BusyGuard::~BusyGuard() { fOwner.fBusy = false; }
