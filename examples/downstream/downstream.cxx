// Propagates a few muons through standard rock with an installed KavraMuon.
#include "KavraMuon.h"

#include <cstdio>
#include <map>

int main()
{
   // Standard rock: one pseudo-element with Z = 11, A = 22, density 2.65 g/cm3.
   const std::map<int, double> rock{{1000110220, 1.0}};
   KavraMuon propagator(rock, 2.65, 1e5);

   int survivors = 0;
   for (int i = 0; i < 10; ++i) {
      KavraTrack muon;
      muon.label1 = i;
      muon.energy = 100.; // GeV
      if (propagator.Propagate(muon, 100.)) ++survivors;
      const KavraTrack out = propagator.GetKavraTrack();
      std::printf("muon %d: E = %.3f GeV, z = %.3f m, path = %.3f m\n", out.label1, out.energy, out.z,
                  propagator.GetTotPath());
   }
   std::printf("%d of 10 muons of 100 GeV crossed 100 m of standard rock\n", survivors);
   return survivors > 0 ? 0 : 1;
}
