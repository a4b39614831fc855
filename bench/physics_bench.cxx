// Cost per muon of the precise physics set against the specified one, in
// liquid water on one core: 1 TeV through 1 km, 10 TeV through 3 km, 100 TeV
// through 5 km, and 10 GeV muons brought to rest. Every iteration propagates
// one muon under each set in turn, each timed on its own, so that both see
// the same machine load; the reported time is the precise muon's, the
// counters give the specified one's and the ratio. Each set runs with its
// own continuous model (frozen for spec, integrated for precise). The tables
// are built once, before the timing starts.
//
// Run: build/bench/physics_bench
#include "bench_media.h"

#include "KavraMedia.h"
#include "KavraMuon.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

std::unique_ptr<KavraMuon> QuietWater(const kavramuon::KavraPhysics &physics)
{
   const kavramuon::KavraMedium water = kavramuon::MediumPreset("water");
   const BenchBuildMessages messages;
   return std::make_unique<KavraMuon>(water.composition, water.density, physics);
}

KavraMuon &Spec()
{
   static const std::unique_ptr<KavraMuon> water = QuietWater(kavramuon::KavraPhysics::Spec());
   return *water;
}

KavraMuon &Precise()
{
   static const std::unique_ptr<KavraMuon> water = QuietWater(kavramuon::KavraPhysics::Precise());
   return *water;
}

// Arguments: energy (GeV), distance (m; 0: to rest).
void SpecAndPrecise(benchmark::State &state)
{
   using Clock = std::chrono::steady_clock;
   KavraMuon &spec = Spec();
   KavraMuon &precise = Precise();
   KavraTrack muon;
   muon.energy = static_cast<double>(state.range(0));
   const double distance = state.range(1) ? static_cast<double>(state.range(1)) : 1e6;
   double specSeconds = 0, preciseSeconds = 0, specPath = 0, precisePath = 0;
   long specSurvivors = 0, preciseSurvivors = 0;
   for (auto _ : state) {
      const Clock::time_point start = Clock::now();
      specSurvivors += spec.Propagate(muon, distance);
      const Clock::time_point between = Clock::now();
      preciseSurvivors += precise.Propagate(muon, distance);
      const Clock::time_point end = Clock::now();
      specPath += spec.GetTotPath();
      precisePath += precise.GetTotPath();
      benchmark::DoNotOptimize(specPath);
      benchmark::DoNotOptimize(precisePath);
      specSeconds += std::chrono::duration<double>(between - start).count();
      const double seconds = std::chrono::duration<double>(end - between).count();
      preciseSeconds += seconds;
      state.SetIterationTime(seconds);
   }
   const double n = static_cast<double>(state.iterations());
   state.counters["spec_us"] = 1e6 * specSeconds / n;
   state.counters["precise_us"] = 1e6 * preciseSeconds / n;
   state.counters["ratio"] = preciseSeconds / specSeconds;
   state.counters["spec_survival"] = specSurvivors / n;
   state.counters["precise_survival"] = preciseSurvivors / n;
   state.counters["spec_path_m"] = specPath / n;
   state.counters["precise_path_m"] = precisePath / n;
}
BENCHMARK(SpecAndPrecise)
   ->Args({1000, 1000})
   ->Args({10000, 3000})
   ->Args({100000, 5000})
   ->Args({10, 0})
   ->ArgNames({"E_GeV", "L_m"})
   ->UseManualTime()
   ->Unit(benchmark::kMicrosecond);

} // namespace

// The tables are built before any benchmark starts.
int main(int argc, char **argv)
{
   Spec();
   Precise();
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
