// Propagates 10000 muons of 1 TeV through 1 km of liquid water and prints
// what became of them: survival, final energies, range and path length, and
// what the table build and the propagation cost.
#include "KavraMuon.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

int main()
{
   // Liquid water: hydrogen-1 and oxygen-16 in the mass fractions of H2O.
   const std::map<int, double> water{{1000010010, 0.111894}, {1000080160, 0.888106}};
   const double density = 1.0;    // g/cm3
   const double energy = 1000.;   // GeV
   const double distance = 1000.; // m
   const int muons = 10000;

   using Clock = std::chrono::steady_clock;
   const Clock::time_point built0 = Clock::now();
   KavraMuon propagator(water, density);
   const double buildSeconds = std::chrono::duration<double>(Clock::now() - built0).count();

   std::vector<double> finals;
   finals.reserve(muons);
   double rangeSum = 0, pathSum = 0;
   KavraTrack muon; // at the origin, moving along +z
   muon.energy = energy;
   const Clock::time_point run0 = Clock::now();
   for (int i = 0; i < muons; ++i) {
      muon.label1 = i;
      if (propagator.Propagate(muon, distance)) finals.push_back(propagator.GetKavraTrack().energy);
      rangeSum += propagator.GetRange();
      pathSum += propagator.GetTotPath();
   }
   const double runSeconds = std::chrono::duration<double>(Clock::now() - run0).count();

   double mean = 0, median = 0;
   if (!finals.empty()) {
      for (double e : finals) mean += e;
      mean /= finals.size();
      std::sort(finals.begin(), finals.end());
      const std::size_t half = finals.size() / 2;
      median = finals.size() % 2 ? finals[half] : (finals[half - 1] + finals[half]) / 2;
   }

   std::printf("\nMuons of %.0f GeV through %.0f m of liquid water (density %.2f g/cm3)\n", energy, distance, density);
   std::printf("  table build             %10.3f s\n", buildSeconds);
   std::printf("  muons propagated        %10d\n", muons);
   std::printf("  survival fraction       %10.4f\n", double(finals.size()) / muons);
   std::printf("  mean final energy       %10.2f GeV (survivors)\n", mean);
   std::printf("  median final energy     %10.2f GeV (survivors)\n", median);
   std::printf("  mean range              %10.2f m\n", rangeSum / muons);
   std::printf("  mean path length        %10.2f m\n", pathSum / muons);
   std::printf("  propagation per muon    %10.2f us\n", runSeconds / muons * 1e6);
   return 0;
}
