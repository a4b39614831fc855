#include "KavraTableMirrors.h"

#include <stdexcept>
#include <utility>

namespace kavramuon {

KavraTableMirrors::KavraTableMirrors(KavraCurveMirror radiativeCurves, KavraCurveMirror ionCurve,
                                     KavraSamplingMirror samplingTables, const std::map<int, double> &composition)
   : radiative(std::move(radiativeCurves)), ion(std::move(ionCurve)), sampling(std::move(samplingTables))
{
   const int processes = sampling.GetNTables();
   if (processes < 1 || processes > kProcessCount || radiative.GetNCurves() != kFirstProcessPath + processes ||
       ion.GetNCurves() != 1)
      throw std::invalid_argument("KavraTableMirrors: one free path and one sampling table per process");
   double running = 0;
   for (const auto &entry : composition) targets.push_back({running += entry.second, entry.first});
}

} // namespace kavramuon
