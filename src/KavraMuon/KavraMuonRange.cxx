// The continuous-slowing-down range of the medium: the range table built
// with the other tables, read by the integrated continuous model and by
// GetContinuousRange.
#include "KavraMuon.h"

#include "KavraRangeTable.h"

#include <memory>

using namespace kavramuon;

void KavraMuon::BuildRangeTable()
{
   fRangeTable = std::make_shared<const KavraRangeTable>(*fGraphA, *fGraphB, fEmin, fEmax);
}

double KavraMuon::GetContinuousRange(double energy) const { return fRangeTable->Range(energy); }
