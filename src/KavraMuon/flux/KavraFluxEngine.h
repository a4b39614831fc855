// The machinery under KavraFlux and KavraSampleFlux (internal): the cells
// of directions at every depth with their energy densities, the blocks of
// muons drawn and propagated for them, and the adaptive rounds. See
// KavraFlux.h for the method.
#ifndef KAVRAFLUXENGINE_H
#define KAVRAFLUXENGINE_H

#include "KavraEnergyProposal.h"
#include "KavraFlux.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace kavramuon {
namespace flux {

// Sums over the muons of a cell (or a block of it).
struct Sums {
   std::uint64_t n = 0;
   double w = 0;                                // weights, whether the muon got through or not
   double f = 0, f2 = 0;                        // contributions (weight where it got through) and their squares
   double fc = 0, fc2 = 0;                      // times cos theta
   double fe = 0, fe2 = 0, ffe = 0;             // times the energy at depth; f * fe
   std::vector<double> spectrum, spectrum2;     // contributions per energy bin at depth
   std::vector<std::uint64_t> tries, survivors; // per interval of the energy density
   void Resize(std::size_t energyBins, std::size_t segments);
   void Clear();
   void Add(const Sums &other);
};

// One muon drawn for a cell.
struct Draw {
   double cosZenith = 1, azimuth = 0; // at the detector (radians)
   double surfaceCos = 1;
   double energy = 0;     // at the surface, GeV
   double weight = 0;     // solid angle (1 for a direction) times flux / density
   double accept = 0;     // a uniform number of its own in (0, 1), for rejection
   double u1 = 0, u2 = 0; // two more, for a position
   bool survived = false;
   KavraTrack end; // in the frame of the line of flight (+z)
};

struct Cell {
   std::size_t depth = 0;
   bool point = false; // one direction: cosHi, phiLo
   double cosLo = 1, cosHi = 1, phiLo = 0, phiHi = 0;
   double solidAngle = 1;
   std::size_t zenithBin = 0, azimuthBin = 0;
   bool open = false; // some energy below the highest can cross its shortest path
   double emin = 0, emax = 0;
   double referenceCos = 1; // the surface cos of its middle, for the density's values
   std::uint64_t row = 0;   // of its seed
   KavraEnergyProposal proposal;
   Sums sums;
   std::uint64_t blocks = 0;
};

class Engine {
public:
   // media: the distinct media's propagators (copied per thread); stack:
   // the layers from the ground down with mediumOf (for one medium, one
   // layer whose thickness is ignored).
   Engine(std::vector<const KavraMuon *> media, std::vector<KavraLayer> stack, std::vector<std::size_t> mediumOf,
          bool oneMedium, const KavraFluxSettings &settings, const KavraRunOptions &options);
   ~Engine();

   // Cells for every depth: the vertical, and the strata unless `angular`
   // is false; or one direction only.
   void MakeCells();
   void MakeDirection(double cosZenith, double azimuth);
   // Adaptive rounds until every depth reaches the precision or its limit.
   void Run();

   KavraFluxTable Table() const;
   const std::vector<Cell> &Cells() const { return fCells; }
   const KavraFluxSettings &Settings() const { return fSettings; }
   const KavraRunOptions &Options() const { return fOptions; }
   unsigned Threads() const { return fThreads; }
   double DepthMwe(std::size_t depth) const { return fDepthMwe[depth]; }

   // The integrand's weight for a draw without the density (solid angle
   // times the surface flux at its surface angle), and the path of a cell's
   // direction.
   double Flux(const Cell &cell, double energy, double surfaceCos) const;
   KavraOverburden::Path PathOf(const Cell &cell, double cosZenith, double azimuth) const;

   // Draws `count` muons of cell `cell` from the streams of (row, block) on
   // worker `thread`; for each, keep(draw) decides whether it is propagated
   // (and so whether done(draw) is called). `pick`, when given, chooses the
   // cell of each draw from a uniform number (for the sampling).
   using Keep = std::function<bool(Draw &)>;
   using Done = std::function<void(const Draw &)>;
   void DrawBlock(unsigned thread, std::uint64_t row, std::uint64_t block, std::size_t count,
                  const std::function<const Cell &(double)> &pick, const Keep &keep, const Done &done,
                  const KavraStopFlag &stop);

private:
   // count muons of block `block` of cell `cell`.
   struct Task {
      std::size_t cell;
      std::uint64_t block;
      std::size_t count;
   };
   void Columns();
   void Open(Cell &cell);
   void Adapt(Cell &cell);
   bool Schedule(std::vector<Task> &tasks);
   void Accumulate(const Draw &draw, const Cell &cell, Sums &sums) const;
   std::size_t EnergyBin(double energy) const;
   // Edge i (0 .. zenithBins) of the zenith bins in cos theta, ascending from cos(zenithMax) to 1.
   double CosEdge(std::size_t i) const;

   std::vector<const KavraMuon *> fModels;
   std::vector<KavraLayer> fStack;
   std::vector<std::size_t> fMediumOf;
   bool fOneMedium;
   KavraFluxSettings fSettings;
   KavraRunOptions fOptions;
   unsigned fThreads = 1;
   double fEmax = 0;
   double fCosMin = 0;
   std::vector<double> fEdges; // of the spectrum at depth
   // Per depth: the layers above the detector and their media; its m.w.e.
   std::vector<std::vector<KavraLayer>> fColumns;
   std::vector<std::vector<std::size_t>> fColumnMedia;
   std::vector<double> fDepthMwe, fThickness;
   std::vector<std::uint8_t> fGaveUp;
   std::vector<Cell> fCells;
   // Per thread: a copy of every medium's propagator.
   std::vector<std::vector<std::unique_ptr<KavraMuon>>> fWorkers;
   std::uint64_t fBlocksDone = 0, fBlocksScheduled = 0, fMuonsDone = 0, fMuonsScheduled = 0;
};

// The engine of a medium or of layers (the one way both entry points build it).
std::unique_ptr<Engine> MakeEngine(const KavraMuon &medium, const KavraFluxSettings &settings,
                                   const KavraRunOptions &options);
std::unique_ptr<Engine> MakeEngine(const KavraLayers &layers, const KavraFluxSettings &settings,
                                   const KavraRunOptions &options);

} // namespace flux
} // namespace kavramuon

#endif
