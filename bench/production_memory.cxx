// Peak memory of a production: production_memory THREADS [losses] runs
// 200 000 muons of 10 TeV through 3 km of water (tables built first, on one
// thread) on THREADS threads, the muons going to a consumer that keeps
// nothing, and prints the peak resident memory before and after the run.
// One run per process, as the peak never comes down: compare 1, 4 and 15.
#include "KavraMedia.h"
#include "KavraProduction.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long PeakKilobytes()
{
   std::ifstream in("/proc/self/status");
   for (std::string line; std::getline(in, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
   return -1;
}

} // namespace

int main(int argc, char **argv)
{
   if (argc < 2) {
      std::fprintf(stderr, "usage: production_memory THREADS [losses]\n");
      return 2;
   }
   KavraMuon::SetBuildThreads(1);
   const KavraMuon water(kavramuon::MediumPreset("water").composition, 1.0);
   kavramuon::KavraBeam beam;
   beam.spectrum = kavramuon::KavraSpectrum::Fixed(1e4);
   beam.count = 200000;
   beam.distance = 3000;
   beam.recordLosses = argc > 2 && std::strcmp(argv[2], "losses") == 0;
   const kavramuon::KavraProduction production(water, beam, 5);
   kavramuon::KavraRunOptions options;
   options.threads = static_cast<unsigned>(std::atoi(argv[1]));
   const long before = PeakKilobytes();
   double sum = 0;
   production.Run(options, [&](const kavramuon::KavraMuonOutcome &muon) { sum += muon.end.energy; });
   const long after = PeakKilobytes();
   std::printf("threads %u%s: peak %ld kB before the run, %ld kB after (+%ld kB); mean final energy %.6g GeV\n",
               options.threads, beam.recordLosses ? ", losses" : "", before, after, after - before,
               sum / static_cast<double>(beam.count));
}
