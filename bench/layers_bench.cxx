// Cost per muon of crossing layers against the same total distance of one
// medium: 1 TeV muons through 1 km of water as a stack of one layer, of
// 400 m + 600 m, and of ten 100 m layers (one shared medium), on one core.
// Each iteration times 500 muons through the bare propagator and 500 through
// the stack, one after the other, so that both see the same machine load;
// extra_percent compares the two sums. A boundary costs one more Propagate
// call and one more (truncated) continuous step with its scattering draws;
// a 1 TeV muon crossing 1 km of water takes about 13 steps.
#include "KavraLayers.h"
#include "bench_media.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// Argument: the number of layers making up the 1000 m.
void LayersAgainstOneMedium(benchmark::State &state)
{
   using Clock = std::chrono::steady_clock;
   const int n = static_cast<int>(state.range(0));
   std::vector<kavramuon::KavraLayers::Of> layers;
   if (n == 2)
      layers = {{&Water(), 400}, {&Water(), 600}};
   else
      for (int i = 0; i < n; ++i) layers.push_back({&Water(), 1000. / n});
   kavramuon::KavraLayers stack(layers);
   std::unique_ptr<KavraMuon> single = Water().Replicate();
   stack.SetSeed(7);
   single->SetSeed(7);
   KavraTrack muon;
   muon.energy = 1000;
   constexpr int kMuons = 500;
   double singleSeconds = 0, stackSeconds = 0, path = 0;
   for (auto _ : state) {
      const auto t0 = Clock::now();
      for (int i = 0; i < kMuons; ++i) {
         single->Propagate(muon, 1000);
         path += single->GetTotPath();
      }
      const auto t1 = Clock::now();
      for (int i = 0; i < kMuons; ++i) {
         stack.Propagate(muon);
         path -= stack.GetTotPath();
      }
      const auto t2 = Clock::now();
      singleSeconds += std::chrono::duration<double>(t1 - t0).count();
      stackSeconds += std::chrono::duration<double>(t2 - t1).count();
   }
   benchmark::DoNotOptimize(path);
   const double muons = static_cast<double>(kMuons) * state.iterations();
   state.counters["one_medium_us"] = singleSeconds / muons * 1e6;
   state.counters["layers_us"] = stackSeconds / muons * 1e6;
   state.counters["extra_percent"] = (stackSeconds / singleSeconds - 1) * 100;
}
BENCHMARK(LayersAgainstOneMedium)->Arg(1)->Arg(2)->Arg(10)->ArgName("layers")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
