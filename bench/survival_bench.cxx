// A 21 x 21 survival table in standard rock: 10^4 muons per energy from
// 1e2 to 1e6 GeV, thicknesses 100 m to 10 km (logarithmic), on every
// hardware thread and on one. One run each; time per muon is the wall time
// over the 2.1e5 muons.
#include "KavraSurvival.h"
#include "bench_media.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

const KavraMuon &Rock()
{
   static const std::unique_ptr<KavraMuon> rock = QuietPreset("standard-rock");
   return *rock;
}

// Argument: threads (0: one per hardware thread).
void SurvivalTable(benchmark::State &state)
{
   kavramuon::KavraSurvivalSettings settings;
   settings.energies = kavramuon::KavraLogGrid(1e2, 1e6, 21).Values();
   settings.thicknesses = kavramuon::KavraLogGrid(100, 1e4, 21).Values();
   settings.muons = 10000;
   kavramuon::KavraRunOptions options;
   options.threads = static_cast<unsigned>(state.range(0));
   double survival = 0, seconds = 0;
   for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      survival = kavramuon::KavraSurvival(Rock(), settings, options).At(20, 0).survival;
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
   }
   const double muons = static_cast<double>(settings.muons * settings.energies.size());
   state.counters["muons"] = muons;
   state.counters["us_per_muon"] = seconds / state.iterations() / muons * 1e6;
   state.counters["survival_1e6GeV_100m"] = survival;
   state.counters["threads"] = options.threads ? options.threads : std::thread::hardware_concurrency();
}
BENCHMARK(SurvivalTable)->Arg(0)->Arg(1)->ArgName("threads")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
