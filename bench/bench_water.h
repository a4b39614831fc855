// The liquid water of the benchmarks: the library's preset, its tables built
// once per program on first use (with the build's message kept off the
// benchmark's output), outside any timing.
#ifndef KAVRA_BENCH_WATER_H
#define KAVRA_BENCH_WATER_H

#include "KavraMedia.h"
#include "KavraMuon.h"

#include <iostream>
#include <memory>
#include <sstream>

inline KavraMuon &Water()
{
   static const std::unique_ptr<KavraMuon> water = [] {
      const kavramuon::KavraMedium medium = kavramuon::MediumPreset("water");
      std::ostringstream quiet;
      std::streambuf *saved = std::cout.rdbuf(quiet.rdbuf());
      auto m = std::make_unique<KavraMuon>(medium.composition, medium.density);
      std::cout.rdbuf(saved);
      return m;
   }();
   return *water;
}

#endif
