#include "KavraPyPropagator.h"

#include <utility>

KavraPyPropagator::KavraPyPropagator(std::map<int, double> composition, double density)
   : fMuon(std::make_unique<KavraMuon>(std::move(composition), density))
{
}

KavraPyPropagator::KavraPyPropagator(std::map<int, double> composition, double density, double emax)
   : fMuon(std::make_unique<KavraMuon>(std::move(composition), density, emax))
{
}

KavraPyPropagator::KavraPyPropagator(std::map<int, double> composition, double density, double emax,
                                     const kavramuon::KavraPhysics &physics)
   : fMuon(std::make_unique<KavraMuon>(std::move(composition), density, emax, physics))
{
}

KavraMuon &KavraPyPropagator::Use()
{
   fBusy.Check();
   return *fMuon;
}
