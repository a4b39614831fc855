// Propagates 10000 muons of 1 TeV through 1 km of liquid water and prints
// what became of them: survival, final energies, range and path length, and
// what the table build and the propagation cost.
//
// It propagates the same beam as
//   kavramuon propagate --medium water --energy 1000 --distance 1000 -n 10000 --seed 65539
// (the water preset, tables up to the start energy, the default seed), and
// prints the survival, final-energy and range lines in that command's format:
// the two agree to the last digit.
#include "KavraMedia.h"
#include "KavraMuon.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main()
{
   // Liquid water: hydrogen-1 and oxygen-16 in the mass fractions of H2O.
   const kavramuon::KavraMedium water = kavramuon::MediumPreset("water");
   const double energy = 1000.;   // GeV
   const double distance = 1000.; // m
   const int muons = 10000;

   // Tables up to the highest energy a muon will have: the start energy.
   // (Tables to another maximum energy lie on another grid, and the same seed
   // then gives other tracks.)
   using Clock = std::chrono::steady_clock;
   const Clock::time_point built0 = Clock::now();
   KavraMuon propagator(water.composition, water.density, energy);
   const double buildSeconds = std::chrono::duration<double>(Clock::now() - built0).count();
   propagator.SetSeed(65539); // the default, set here for all to see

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

   std::printf("\nMuons of %.0f GeV through %.0f m of %s (%.3g g/cm3), from the C++ interface\n", energy, distance,
               water.name.c_str(), water.density);
   std::printf("  survival fraction   %.6g (%zu of %d)\n", double(finals.size()) / muons, finals.size(), muons);
   if (!finals.empty()) {
      double mean = 0;
      for (double e : finals) mean += e;
      mean /= finals.size();
      std::sort(finals.begin(), finals.end());
      const std::size_t half = finals.size() / 2;
      const double median = finals.size() % 2 ? finals[half] : (finals[half - 1] + finals[half]) / 2;
      std::printf("  final energy, GeV   mean %.6g, median %.6g (survivors)\n", mean, median);
   } else {
      std::printf("  final energy, GeV   none survived\n");
   }
   std::printf("  mean range, m       %.6g\n", rangeSum / muons);
   std::printf("  mean path length, m %.6g\n", pathSum / muons);
   std::printf("  time                tables %.3g s, propagation %.3g us per muon\n", buildSeconds,
               runSeconds / muons * 1e6);
   return 0;
}
