// Cost of propagating one muon through liquid water, per muon, at three
// energies and distances, on one core, with each continuous model (0: frozen,
// the default; 1: integrated), side by side with the floor of the loop
// (floor_kernel.h): every iteration propagates one muon and then runs one
// floor muon of the same beam, as listed and with the library's forms of
// 10^t and log10 E, each timed on its own, so that all see the same machine
// load. The reported time is the propagation's; the counters give the
// floor's time per muon and the ratios to both floors. The tables are
// built once, before the timing starts. Heap allocations made while
// propagating are counted too (the loop should make none).
#include "bench_media.h"
#include "floor_kernel.h"

#include "KavraMuon.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocations{0};
}

// Kept out of line, so that the compiler pairs new with delete rather than
// the malloc inside one with the free inside the other.
__attribute__((noinline)) void *operator new(std::size_t size)
{
   gAllocations.fetch_add(1, std::memory_order_relaxed);
   if (void *p = std::malloc(size ? size : 1)) return p;
   throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void *p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

// One floor muon, out of line: an instruction count of the benchmark run
// (valgrind --tool=callgrind --toggle-collect=) can tell it from Propagate.
template <class Kernel>
__attribute__((noinline)) double FloorMuon(Kernel &kernel, double energy, int steps)
{
   return kernel.Muon(energy, steps);
}

// Mean steps per muon of the benchmark beams, for the floor.
double FloorSteps(long energy)
{
   switch (energy) {
   case 1000: return kFloorSteps1TeV1km;
   case 10000: return kFloorSteps10TeV3km;
   default: return kFloorSteps100TeV5km;
   }
}

// Arguments: energy (GeV), distance (m), continuous model.
void PropagateMuon(benchmark::State &state)
{
   using Clock = std::chrono::steady_clock;
   KavraMuon &water = Water();
   KavraFloorKernel &kernel = WaterFloor();
   KavraFloorKernelOf<true> &kernelWithLibraryForms = WaterFloor<true>();
   water.SetContinuousModel(state.range(2) ? KavraContinuousModel::kIntegrated : KavraContinuousModel::kFrozen);
   KavraTrack muon;
   muon.energy = static_cast<double>(state.range(0));
   const double distance = static_cast<double>(state.range(1));
   const double floorSteps = FloorSteps(state.range(0));
   long survivors = 0, floorMuon = 0;
   double path = 0, floorSum = 0, propagationSeconds = 0, floorSeconds = 0, libraryFormsSeconds = 0;
   const long allocationsBefore = gAllocations.load();
   for (auto _ : state) {
      const Clock::time_point start = Clock::now();
      survivors += water.Propagate(muon, distance);
      const Clock::time_point propagated = Clock::now();
      // Floor muons take floor((i + 1) m) - floor(i m) steps: on average the beam's mean m.
      const int steps = static_cast<int>(std::floor((floorMuon + 1) * floorSteps) - std::floor(floorMuon * floorSteps));
      floorSum += FloorMuon(kernel, muon.energy, steps);
      const Clock::time_point floored = Clock::now();
      floorSum += FloorMuon(kernelWithLibraryForms, muon.energy, steps);
      const Clock::time_point flooredWithLibraryForms = Clock::now();
      ++floorMuon;
      path += water.GetTotPath();
      benchmark::DoNotOptimize(path);
      benchmark::DoNotOptimize(floorSum);
      const double seconds = std::chrono::duration<double>(propagated - start).count();
      propagationSeconds += seconds;
      floorSeconds += std::chrono::duration<double>(floored - propagated).count();
      libraryFormsSeconds += std::chrono::duration<double>(flooredWithLibraryForms - floored).count();
      state.SetIterationTime(seconds);
   }
   const long allocations = gAllocations.load() - allocationsBefore;
   const double n = static_cast<double>(state.iterations());
   state.counters["survival"] = survivors / n;
   state.counters["path_m"] = path / n;
   state.counters["allocs_per_muon"] = allocations / n;
   state.counters["floor_us"] = 1e6 * floorSeconds / n;
   state.counters["floor_ratio"] = propagationSeconds / floorSeconds;
   state.counters["floor_ratio_library_forms"] = propagationSeconds / libraryFormsSeconds;
   state.SetItemsProcessed(state.iterations());
   water.SetContinuousModel(KavraContinuousModel::kFrozen);
}
BENCHMARK(PropagateMuon)
   ->Args({1000, 1000, 0})
   ->Args({1000, 1000, 1})
   ->Args({10000, 3000, 0})
   ->Args({10000, 3000, 1})
   ->Args({100000, 5000, 0})
   ->Args({100000, 5000, 1})
   ->ArgNames({"E_GeV", "L_m", "integrated"})
   ->UseManualTime()
   ->Unit(benchmark::kMicrosecond);

} // namespace

// The tables and the floor's mirrors are built before any benchmark starts,
// so that no timing or instruction count includes them.
int main(int argc, char **argv)
{
   WaterFloor();
   WaterFloor<true>();
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
