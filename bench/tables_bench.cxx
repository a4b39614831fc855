// Cost of building the liquid-water propagator with the default energy range
// (all tables), on one thread and on every hardware thread. The tables are
// bit-identical either way; only the wall time differs.
#include "KavraMuon.h"
#include "TGraph.h"
#include "TH2D.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <sstream>
#include <thread>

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
void BuildWater(benchmark::State &state)
{
   const std::map<int, double> composition{{1000010010, 0.111894}, {1000080160, 0.888106}};
   const unsigned int threads = static_cast<unsigned int>(state.range(0));
   const double emax = static_cast<double>(state.range(1));
   KavraMuon::SetBuildThreads(threads);
   std::ostringstream quiet;
   std::streambuf *saved = std::cout.rdbuf(quiet.rdbuf()); // the line printed per propagator
   double bytes = 0;
   for (auto _ : state) {
      KavraMuon water(composition, 1.0, emax);
      bytes = TableBytes(water);
      benchmark::DoNotOptimize(water.GetX0());
   }
   std::cout.rdbuf(saved);
   state.counters["table_kB"] = bytes / 1024;
   state.counters["threads"] = threads ? threads : std::thread::hardware_concurrency();
}
BENCHMARK(BuildWater)
   ->Args({1, 100000000000})
   ->Args({0, 100000000000})
   ->Args({1, 1000000})
   ->ArgNames({"threads", "Emax_GeV"})
   ->Unit(benchmark::kMillisecond)
   ->UseRealTime()
   ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
