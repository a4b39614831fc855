// Throughput of a production: 10^6 muons of 1 TeV through 1 km of water on
// 1, 2, 4, 8 and every hardware thread (one run each). The speed-up is the
// ratio of the muons_per_s counters.
#include "KavraMedia.h"
#include "KavraProduction.h"
#include "bench_media.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

// Argument: threads (0: one per hardware thread).
void Production(benchmark::State &state)
{
   kavramuon::KavraBeam beam;
   beam.spectrum = kavramuon::KavraSpectrum::Fixed(1000);
   beam.count = 1000000;
   beam.distance = 1000;
   const kavramuon::KavraProduction production(Water(), beam, 1);
   kavramuon::KavraRunOptions options;
   options.threads = static_cast<unsigned>(state.range(0));
   double sum = 0;
   for (auto _ : state)
      production.Run(options, [&](const kavramuon::KavraMuonOutcome &muon) { sum += muon.end.energy; });
   benchmark::DoNotOptimize(sum);
   state.counters["muons_per_s"] =
      benchmark::Counter(static_cast<double>(beam.count) * state.iterations(), benchmark::Counter::kIsRate);
   state.counters["threads"] = options.threads ? options.threads : std::thread::hardware_concurrency();
}
BENCHMARK(Production)
   ->Arg(1)
   ->Arg(2)
   ->Arg(4)
   ->Arg(8)
   ->Arg(0)
   ->ArgName("threads")
   ->Iterations(1)
   ->UseRealTime()
   ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
