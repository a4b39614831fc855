// The media of the benchmarks: propagators of the library's presets, their
// tables built once per program on first use (with the build's message kept
// off the benchmark's output), outside any timing.
#ifndef KAVRA_BENCH_MEDIA_H
#define KAVRA_BENCH_MEDIA_H

#include "KavraMedia.h"
#include "KavraMuon.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

// A propagator of the preset `name`, built without its message.
inline std::unique_ptr<KavraMuon> QuietPreset(const std::string &name)
{
   const kavramuon::KavraMedium medium = kavramuon::MediumPreset(name);
   std::ostringstream quiet;
   std::streambuf *saved = std::cout.rdbuf(quiet.rdbuf());
   auto m = std::make_unique<KavraMuon>(medium.composition, medium.density);
   std::cout.rdbuf(saved);
   return m;
}

// Liquid water, the benchmarks' medium.
inline KavraMuon &Water()
{
   static const std::unique_ptr<KavraMuon> water = QuietPreset("water");
   return *water;
}

#endif
