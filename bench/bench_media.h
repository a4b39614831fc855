// The media of the benchmarks: propagators of the library's presets, their
// tables built once per program on first use, outside any timing. While
// the benchmarks build, the library's start-up line stays off their output
// and its warnings go to standard error (BenchBuildMessages).
#ifndef KAVRA_BENCH_MEDIA_H
#define KAVRA_BENCH_MEDIA_H

#include "KavraLog.h"
#include "KavraMedia.h"
#include "KavraMuon.h"

#include <iostream>
#include <memory>
#include <string>

// The benchmarks' log sink for the lifetime of the object.
class BenchBuildMessages {
public:
   BenchBuildMessages()
      : fScope([](kavramuon::KavraLogLevel level, const std::string &line) {
           if (level >= kavramuon::KavraLogLevel::kWarning) std::cerr << line << std::endl;
        })
   {
   }

private:
   kavramuon::KavraScopedLogSink fScope;
};

// A propagator of the preset `name`, with a physics set (the specified
// physics by default).
inline std::unique_ptr<KavraMuon> QuietPreset(const std::string &name,
                                              const kavramuon::KavraPhysics &physics = kavramuon::KavraPhysics::Spec())
{
   const kavramuon::KavraMedium medium = kavramuon::MediumPreset(name);
   const BenchBuildMessages messages;
   return std::make_unique<KavraMuon>(medium.composition, medium.density, physics);
}

// Liquid water, the benchmarks' medium.
inline KavraMuon &Water()
{
   static const std::unique_ptr<KavraMuon> water = QuietPreset("water");
   return *water;
}

#endif
