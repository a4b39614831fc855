// Internal: the stochastic processes as the tables, the interaction and the
// deflection see them, one entry per value of KavraProcess. The table
// builder integrates each process through its entry, the table check names
// its tables from it, and the deflection takes the angle it names; a new
// process is its kernel, its value (and name) in KavraProcess and its entry
// here.
#ifndef KAVRAPROCESSREGISTRY_H
#define KAVRAPROCESSREGISTRY_H

#include "KavraPhysics.h"
#include "KavraRadiative.h"
#include "KavraUtils.h"

#include <array>
#include <cstddef>
#include <map>

namespace kavramuon {

// The angle an interaction of a process turns the muon by.
enum class KavraDeflection : unsigned char {
   kBremAngle,   // bremsstrahlung
   kPairAngle,   // pair production
   kNuclAngle,   // photonuclear two-body kinematics
   kKnockOnAngle // knock-on electron: two-body kinematics on an electron at rest
};

// What the cells of a process's sampling table hold, as a function of the
// part u of the cross section above v. kLog10V: log10 v at the centres u of
// the table's bins, read at u (the histogram's interpolation, flat over the
// outer half bins). kInverseV: 1/v at u = s^2 for s = l / (n - 1), l = 0 ..
// n - 1 (n bins, s from 0 to 1 on the bin centres), read at s = sqrt(u). For
// a cross section like 1/v^2 (knock-on electrons) 1/v is nearly linear in u,
// and the hardest transfers, at the smallest u, carry much of the mean loss
// and most of the straggling: the cells in s resolve them (the first
// interval spans u below 1e-4, not 1e-2) up to the end of the spectrum at
// u = 0, where log10 v, flat over the half bin at u = 0, would cut them off.
enum class KavraSampledVariable : unsigned char { kLog10V, kInverseV };

struct KavraProcessEntry {
   KavraProcess process;     // its name is KavraProcessName(process)
   const char *freePathName; // the free-path table in messages
   const char *samplingName; // the sampling table in messages
   KavraDeflection deflection;
   KavraSampledVariable sampled;
   // kInverseV: the largest v at a muon energy (GeV), where the sampled
   // curve ends (1/v no lower); nullptr otherwise.
   double (*vmax)(double energy);
   // Its integrals take long enough (up to a millisecond each) that the
   // builder hands them out one by one, each interval of a sampling column
   // on its own; the others go a column or a grid point at a time.
   bool costly;
   // Lowest energy (GeV) of its tables: below it the process is not drawn
   // (an endless free path, no loss in b). The radiative processes start at
   // kTableEmin; 0 for a process tabulated wherever the tables start.
   double lowestEnergy;
   // Whether a physics set has the process among its stochastic ones. The
   // processes a set can leave out come after those it always has, so
   // that the tables of every set hold the first processes of KavraProcess.
   bool (*active)(const KavraPhysics &physics);
   // Cross section (cm2/g) over [vmin, vmax], mean free path (g/cm2) and
   // loss coefficient (cm2/g) in b(E) below vcut, under the physics set;
   // their integrals that miss the tolerance are counted in status.
   double (*sigma)(double energy, const std::map<int, double> &composition, double vmin, double vmax,
                   const KavraPhysics &physics, KavraIntegralStatus &status);
   double (*freePath)(double energy, const std::map<int, double> &composition, double vcut, const KavraPhysics &physics,
                      KavraIntegralStatus &status);
   double (*lossCoefficient)(double energy, const std::map<int, double> &composition, double vcut,
                             const KavraPhysics &physics, KavraIntegralStatus &status);
};

// Every process, in the order of KavraProcess.
extern const std::array<KavraProcessEntry, kProcessCount> kProcessRegistry;

// The number of processes the tables of a physics set hold: the first ones
// of KavraProcess (3 for the specified physics, 4 with knock-on electrons).
int KavraProcessCount(const KavraPhysics &physics);

inline const KavraProcessEntry &KavraProcessEntryOf(KavraProcess process)
{
   return kProcessRegistry[static_cast<std::size_t>(process)];
}

// A process as the index of its rows in the tables' arrays.
constexpr std::size_t KavraProcessIndex(KavraProcess process) { return static_cast<std::size_t>(process); }

// The process at index `index` of the tables' arrays.
constexpr KavraProcess KavraProcessAt(std::size_t index) { return static_cast<KavraProcess>(index); }

} // namespace kavramuon

#endif
