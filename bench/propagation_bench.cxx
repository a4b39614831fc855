// Cost of propagating one muon through liquid water, per muon, at three
// energies and distances, on one core, with each continuous model (0: frozen,
// the default; 1: integrated). The tables are built once, before the
// timing starts. Heap allocations made while propagating are counted too
// (the loop should make none).
#include "KavraMuon.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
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

KavraMuon &Water()
{
   static const std::unique_ptr<KavraMuon> water = [] {
      const std::map<int, double> composition{{1000010010, 0.111894}, {1000080160, 0.888106}};
      return std::make_unique<KavraMuon>(composition, 1.0);
   }();
   return *water;
}

// Arguments: energy (GeV), distance (m), continuous model.
void PropagateMuon(benchmark::State &state)
{
   KavraMuon &water = Water();
   water.SetContinuousModel(state.range(2) ? KavraContinuousModel::kIntegrated : KavraContinuousModel::kFrozen);
   KavraTrack muon;
   muon.energy = static_cast<double>(state.range(0));
   const double distance = static_cast<double>(state.range(1));
   long survivors = 0;
   double path = 0;
   const long allocations = gAllocations.load();
   for (auto _ : state) {
      survivors += water.Propagate(muon, distance);
      path += water.GetTotPath();
      benchmark::DoNotOptimize(path);
   }
   const double n = static_cast<double>(state.iterations());
   state.counters["survival"] = survivors / n;
   state.counters["path_m"] = path / n;
   state.counters["allocs_per_muon"] = (gAllocations.load() - allocations) / n;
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
   ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
