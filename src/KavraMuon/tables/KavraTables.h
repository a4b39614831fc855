// Internal: the tables of one medium as one immutable value: the
// continuous-loss coefficients a(E) and b(E), the free path of every
// stochastic process and their total, one v-sampling table per process, the
// continuous-slowing-down range table and the radiation length, with the
// status of their build. They are built once per (composition, density,
// maximum energy, physics set) and shared read-only by every propagator that reads them
// (replicas, layers, the threads of productions and survival tables):
// std::shared_ptr<const KavraTables>.
//
// The flat tables (KavraTableMirrors) are the only storage. The ROOT curves
// and histograms of the propagator's accessors are made from them on first
// use, once, and live as long as the tables.
#ifndef KAVRATABLES_H
#define KAVRATABLES_H

#include "KavraPhysics.h"
#include "KavraRangeTable.h"
#include "KavraTableMirrors.h"
#include "KavraUtils.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TGraph;
class TH2D;

namespace kavramuon {

// How a build went.
struct KavraTableStatus {
   // Integrals that did not reach their tolerance (relative 1e-4): 0 for a
   // sound medium.
   unsigned long long failedIntegrals = 0;
};

// Everything a set of tables is made of.
struct KavraTableContents {
   std::map<int, double> composition; // nuclide code -> mass fraction
   double density;                    // g/cm3
   double emin;                       // GeV: lowest energy of the radiative tables
   double emax;                       // GeV: highest energy of the tables
   double vcut;                       // v below it is continuous, above it stochastic
   double x0;                         // m: radiation length
   KavraTableStatus status;
   KavraTableMirrors mirrors;
   KavraRangeTable range;
   KavraPhysics physics; // the physics set they were built with
};

class KavraTables {
public:
   // The tables of a medium, their integrals on up to `threads` threads (0:
   // one per CPU the process may use, as KavraThreadCount counts them; at
   // most kMaxThreads), bit-identical whatever the number. Throws
   // std::invalid_argument for a composition, density or maximum energy that
   // cannot describe a medium, and naming the first table (or the radiation
   // length) with a value that is not finite; nothing is kept then.
   // The tables of the specified physics, as Build with KavraPhysics::Spec().
   static std::shared_ptr<const KavraTables> Build(const std::map<int, double> &composition, double density,
                                                   double emax, unsigned threads);
   // The tables under a physics set: the processes it draws, a(E) and b(E)
   // from its models (b below vcut; a the restricted ionization loss when
   // knock-on electrons above vcut are drawn) and, with knock-on electrons,
   // stochastic tables that begin below kTableEmin, at the lowest grid
   // energy with knock-ons above vcut (Emin() says where).
   static std::shared_ptr<const KavraTables> Build(const std::map<int, double> &composition, double density,
                                                   double emax, const KavraPhysics &physics, unsigned threads);

   explicit KavraTables(KavraTableContents contents);
   ~KavraTables();
   KavraTables(const KavraTables &) = delete;
   KavraTables &operator=(const KavraTables &) = delete;

   const KavraTableContents &Contents() const { return fContents; }
   const KavraTableMirrors &Mirrors() const { return fContents.mirrors; }
   const KavraRangeTable &Range() const { return fContents.range; }
   const KavraTableStatus &Status() const { return fContents.status; }
   // Lowest energy of the stochastic tables: below it a muon only loses
   // energy continuously.
   double Emin() const { return fContents.emin; }
   // b(E) is read above this energy only (0 at and below it): the lowest
   // energy of the radiative processes' tables, kTableEmin in every physics
   // set (where knock-on electrons take the stochastic tables lower, the
   // radiative losses stay off below it).
   double LossEmin() const { return kTableEmin; }
   double Emax() const { return fContents.emax; }
   double InverseX0() const { return fInverseX0; }
   const KavraPhysics &Physics() const { return fContents.physics; }
   bool Holds(KavraProcess process) const { return fContents.mirrors.Holds(process); }

   // The ROOT objects made from the tables (the same values, bit for bit).
   // FreePath and SamplingTable throw std::invalid_argument for a process
   // the tables do not hold (Holds).
   const TGraph &GraphA() const;
   const TGraph &GraphB() const;
   const TGraph &TotalFreePath() const;
   const TGraph &FreePath(KavraProcess process) const;
   const TH2D &SamplingTable(KavraProcess process) const;

private:
   struct Views;
   const Views &RootViews() const;

   KavraTableContents fContents;
   double fInverseX0; // 1 / x0, for the loop
   mutable std::once_flag fViewsOnce;
   mutable std::unique_ptr<const Views> fViews;
};

// The inverse curve of a process at `energy` over the builder's v grid:
// points (F[k], t[k]) with t = log10 v from log10 vcut, F the part of the
// cross section above v relative to the part above vcut (clipped at 0).
void KavraInverseCurve(KavraProcess process, double energy, const std::map<int, double> &composition, double vcut,
                       const KavraPhysics &physics, std::vector<double> &F, std::vector<double> &t);

} // namespace kavramuon

#endif
