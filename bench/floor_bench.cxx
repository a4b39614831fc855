// The floor of the propagation loop (floor_kernel.h) for the three beams of
// the propagation benchmark, per muon and per step, on the tables of liquid
// water; and the mean number of steps of those beams with the library.
#include "bench_media.h"
#include "floor_kernel.h"

#include "KavraMuon.h"

#include <benchmark/benchmark.h>

namespace {

void FloorMuons(benchmark::State &state, double energy, double steps)
{
   FloorMuonsOf(state, WaterFloor(), energy, steps);
}
BENCHMARK_CAPTURE(FloorMuons, 1TeV_1km, 1000., kFloorSteps1TeV1km)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FloorMuons, 10TeV_3km, 10000., kFloorSteps10TeV3km)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FloorMuons, 100TeV_5km, 100000., kFloorSteps100TeV5km)->Unit(benchmark::kMicrosecond);

// Mean loop iterations per muon of a beam, as recorded interactions plus the
// closing step (muons that fall below the tables take one or two more: the
// mean moves by less than 0.001). Not a timing: 10^5 muons once.
void BeamSteps(benchmark::State &state)
{
   KavraMuon &water = Water();
   KavraTrack muon;
   muon.energy = static_cast<double>(state.range(0));
   const double distance = static_cast<double>(state.range(1));
   constexpr long kMuons = 100000;
   water.SetSeed(65539);
   water.SetRecordLosses(true);
   long steps = 0;
   for (auto _ : state) {
      for (long i = 0; i < kMuons; ++i) {
         water.Propagate(muon, distance);
         steps += static_cast<long>(water.GetStochasticLosses().size()) + 1;
      }
   }
   water.SetRecordLosses(false);
   state.counters["steps_per_muon"] = static_cast<double>(steps) / kMuons;
}
BENCHMARK(BeamSteps)
   ->Args({1000, 1000})
   ->Args({10000, 3000})
   ->Args({100000, 5000})
   ->ArgNames({"E_GeV", "L_m"})
   ->Iterations(1)
   ->Unit(benchmark::kMillisecond);

} // namespace

// The tables are built before any benchmark starts, so that no timing or
// instruction count of a benchmark includes them.
int main(int argc, char **argv)
{
   WaterFloor();
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
