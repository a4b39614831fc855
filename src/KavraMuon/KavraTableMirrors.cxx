#include "KavraTableMirrors.h"

#include "TGraph.h"
#include "TH2D.h"

namespace kavramuon {

KavraTableMirrors::KavraTableMirrors(const TGraph &lambdaTot, const TGraph &b, const TGraph &lambdaBrem,
                                     const TGraph &lambdaPair, const TGraph &lambdaNucl, const TGraph &a,
                                     const TH2D &histBrem, const TH2D &histPair, const TH2D &histNucl,
                                     const std::map<int, double> &composition)
   : radiative({&lambdaTot, &b, &lambdaBrem, &lambdaPair, &lambdaNucl}), ion({&a}),
     sampling({&histBrem, &histPair, &histNucl})
{
   double running = 0;
   for (const auto &entry : composition) targets.push_back({running += entry.second, entry.first});
   static_assert(static_cast<int>(KavraProcess::kBrem) == 0 && static_cast<int>(KavraProcess::kPair) == 1 &&
                    static_cast<int>(KavraProcess::kNucl) == 2,
                 "the free paths and sampling tables are listed in the order of KavraProcess");
}

} // namespace kavramuon
