// Muons underground in standard rock (Guan's sea-level flux, the precise
// physics set, spherical overburden): the full table (vertical intensity, total
// and horizontal flux, mean energy) at 20 depths from 500 to 10 000 m.w.e.,
// and the vertical intensity alone at one depth for several depths and
// precisions (how the cost grows). One run each, on every hardware thread;
// the counters give the muons propagated.
#include "KavraFlux.h"
#include "bench_media.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

namespace {

const KavraMuon &Rock()
{
   static const std::unique_ptr<KavraMuon> rock = QuietPreset("standard-rock", kavramuon::KavraPhysics::Precise());
   return *rock;
}

void Count(benchmark::State &state, const kavramuon::KavraFluxTable &table)
{
   double muons = 0;
   for (std::uint64_t n : table.muons) muons += static_cast<double>(n);
   state.counters["muons"] = muons;
   state.counters["threads"] = std::thread::hardware_concurrency();
}

void DepthTable(benchmark::State &state)
{
   kavramuon::KavraFluxSettings settings;
   settings.depths = kavramuon::KavraLogGrid(500, 1e4, 20).Values();
   kavramuon::KavraFluxTable table;
   for (auto _ : state) table = kavramuon::KavraFlux(Rock(), settings);
   Count(state, table);
}
BENCHMARK(DepthTable)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The whole table at one depth (m.w.e.): the vertical intensity and the
// zenith integrals to 1 %.
void OneDepth(benchmark::State &state)
{
   kavramuon::KavraFluxSettings settings;
   settings.depths = {static_cast<double>(state.range(0))};
   kavramuon::KavraFluxTable table;
   for (auto _ : state) table = kavramuon::KavraFlux(Rock(), settings);
   Count(state, table);
}
BENCHMARK(OneDepth)
   ->Arg(1000)
   ->Arg(3000)
   ->Arg(6000)
   ->Arg(10000)
   ->ArgName("depth_mwe")
   ->Iterations(1)
   ->UseRealTime()
   ->Unit(benchmark::kSecond);

// Arguments: depth (m.w.e.), precision (per mille).
void VerticalIntensity(benchmark::State &state)
{
   kavramuon::KavraFluxSettings settings;
   settings.depths = {static_cast<double>(state.range(0))};
   settings.precision = static_cast<double>(state.range(1)) / 1000;
   settings.angular = false;
   kavramuon::KavraFluxTable table;
   for (auto _ : state) table = kavramuon::KavraFlux(Rock(), settings);
   Count(state, table);
}
BENCHMARK(VerticalIntensity)
   ->ArgsProduct({{1000, 3000, 6000, 10000}, {20, 10, 5}})
   ->ArgNames({"depth_mwe", "precision_permille"})
   ->Iterations(1)
   ->UseRealTime()
   ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
