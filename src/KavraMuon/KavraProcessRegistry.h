// Internal: the stochastic processes as the tables, the interaction and the
// deflection see them, one entry per value of KavraProcess. The table
// builder integrates each process through its entry, the table check names
// its tables from it, and the deflection takes the angle it names; a new
// process is its kernel, its value in KavraProcess and its entry here.
#ifndef KAVRAPROCESSREGISTRY_H
#define KAVRAPROCESSREGISTRY_H

#include "KavraUtils.h"

#include <array>
#include <cstddef>
#include <map>

namespace kavramuon {

// The angle an interaction of a process turns the muon by.
enum class KavraDeflection : unsigned char {
   kBremAngle, // bremsstrahlung
   kPairAngle, // pair production
   kNuclAngle  // photonuclear two-body kinematics
};

struct KavraProcessEntry {
   KavraProcess process;
   const char *name;         // the name of the named operations, e.g. "Brem"
   const char *freePathName; // the free-path table in messages
   const char *samplingName; // the sampling table in messages
   KavraDeflection deflection;
   // Its integrals take long enough (up to a millisecond each) that the
   // builder hands them out one by one, each interval of a sampling column
   // on its own; the others go a column or a grid point at a time.
   bool costly;
   // Cross section (cm2/g) over [vmin, vmax], mean free path (g/cm2) and
   // radiative loss coefficient (cm2/g) above vcut and below it.
   double (*sigma)(double energy, const std::map<int, double> &composition, double vmin, double vmax);
   double (*freePath)(double energy, const std::map<int, double> &composition, double vcut);
   double (*lossCoefficient)(double energy, const std::map<int, double> &composition, double vcut);
};

// Every process, in the order of KavraProcess.
extern const std::array<KavraProcessEntry, kProcessCount> kProcessRegistry;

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
