// Cost of building a propagator's tables (all of them) over the default
// energy range for liquid water and standard rock, and for water up to
// 1e6 GeV, on one thread and on every hardware thread; and those of the
// precise physics set (four processes, the bremsstrahlung with the atomic
// electrons, the knock-on tables from below 1 GeV) for both media. The tables are
// bit-identical either way; only the wall time differs. The range table of
// the integrated continuous model is built with the others; its own cost and
// size are measured apart, and so is a replica's (what one more thread of a
// production costs: its generator and step state, the tables shared).
//
// Run: build/bench/tables_bench [--benchmark_filter=water]
#include "bench_media.h"

#include "KavraMedia.h"
#include "KavraMuon.h"
#include "KavraRangeTable.h"
#include "TGraph.h"
#include "TH2D.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bytes held by the values of the nine tables (points and cells).
double TableBytes(const KavraMuon &m)
{
   double bytes = 0;
   const TGraph *curves[6] = {m.GetGraphA(),     m.GetGraphB(),     m.GetLambdaBrem(),
                              m.GetLambdaPair(), m.GetLambdaNucl(), m.GetLambdaTot()};
   for (const TGraph *g : curves) bytes += 2. * sizeof(double) * g->GetN();
   const TH2D *tables[3] = {m.GetHistBrem(), m.GetHistPair(), m.GetHistNucl()};
   for (const TH2D *h : tables) bytes += sizeof(double) * (h->GetNbinsX() + 2.) * (h->GetNbinsY() + 2.);
   return bytes;
}

// Arguments: build threads (0: one per hardware thread), maximum energy (GeV).
void Build(benchmark::State &state, const std::string &medium, const std::string &physicsText = "spec")
{
   const kavramuon::KavraPhysics physics = kavramuon::KavraPhysicsParse(physicsText);
   const kavramuon::KavraMedium preset = kavramuon::MediumPreset(medium);
   const unsigned int threads = static_cast<unsigned int>(state.range(0));
   const double emax = static_cast<double>(state.range(1));
   KavraMuon::SetBuildThreads(threads);
   const BenchBuildMessages messages; // without the line of every propagator built
   double bytes = 0;
   for (auto _ : state) {
      KavraMuon m(preset.composition, preset.density, emax, physics);
      bytes = TableBytes(m);
      benchmark::DoNotOptimize(m.GetX0());
   }
   KavraMuon::SetBuildThreads(0);
   state.counters["table_kB"] = bytes / 1024; // the nine tables
   state.counters["threads"] = threads ? threads : std::thread::hardware_concurrency();
}

void Settings(benchmark::internal::Benchmark *b, bool withLowEmax)
{
   b->Args({1, 100000000000})->Args({0, 100000000000});
   if (withLowEmax) b->Args({1, 1000000})->Args({0, 1000000});
   b->ArgNames({"threads", "Emax_GeV"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}

BENCHMARK_CAPTURE(Build, water, std::string("water"))->Apply([](benchmark::internal::Benchmark *b) {
   Settings(b, true);
});
BENCHMARK_CAPTURE(Build, standard_rock, std::string("standard-rock"))->Apply([](benchmark::internal::Benchmark *b) {
   Settings(b, false);
});
BENCHMARK_CAPTURE(Build, water_precise, std::string("water"), std::string("precise"))
   ->Apply([](benchmark::internal::Benchmark *b) { Settings(b, false); });
BENCHMARK_CAPTURE(Build, standard_rock_precise, std::string("standard-rock"), std::string("precise"))
   ->Apply([](benchmark::internal::Benchmark *b) { Settings(b, false); });

// The range table alone, from the a and b curves of a built propagator.
// Argument: maximum energy (GeV).
void BuildRangeTable(benchmark::State &state)
{
   const std::map<int, double> composition = kavramuon::MediumPreset("water").composition;
   const double emax = static_cast<double>(state.range(0));
   const KavraMuon water = [&] {
      const BenchBuildMessages messages;
      return KavraMuon(composition, 1.0, emax);
   }();
   double bytes = 0;
   for (auto _ : state) {
      const kavramuon::KavraRangeTable table(*water.GetGraphA(), *water.GetGraphB(), water.GetEmin(), emax);
      bytes = static_cast<double>(table.Bytes());
      benchmark::DoNotOptimize(bytes);
   }
   state.counters["range_table_kB"] = bytes / 1024;
}
BENCHMARK(BuildRangeTable)->Arg(100000000000)->Arg(1000000)->ArgName("Emax_GeV")->Unit(benchmark::kMillisecond);

// A replica of a water propagator, and the heap it holds (over 1000 replicas
// kept at once).
void Replicate(benchmark::State &state)
{
   const KavraMuon &water = Water(); // the benchmarks' water (bench_media.h)
   constexpr int kKept = 1000;
   std::vector<std::unique_ptr<KavraMuon>> replicas;
   replicas.reserve(kKept);
   const std::size_t before = mallinfo2().uordblks;
   for (int i = 0; i < kKept; ++i) replicas.push_back(water.Replicate());
   const double bytes = static_cast<double>(mallinfo2().uordblks - before) / kKept;
   replicas.clear();
   for (auto _ : state) {
      std::unique_ptr<KavraMuon> replica = water.Replicate();
      benchmark::DoNotOptimize(replica.get());
   }
   state.counters["kB_per_replica"] = bytes / 1024;
}
BENCHMARK(Replicate)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
