// Layered media: an ordered stack of layers, each a medium and a thickness
// along the muon's line of flight, crossed one after the other. Every
// distinct medium has one propagator (its tables built once, shared by all
// the layers of that medium); the track, the time and the recorded losses
// run on in one frame from one layer to the next.
//
// Generators. Each distinct medium's propagator draws from its own
// generator. The media are numbered m = 0, 1, ... in the order in which they
// first appear in the list, and seeded as follows:
//   - SetSeed(s): medium 0 gets seed s itself, medium m >= 1 the seed
//     MediumSeed(s, m), the first word of std::seed_seq{s, m} cut to 31 bits. A new stack
//     is seeded as by SetSeed(65539) on the basic generator.
//   - SetRandomEngine(e): every medium switches to e and is seeded again by
//     the rule above with the stack's seed.
//   - SetSeedSequence(q): every medium switches to the 64-bit generator;
//     medium 0 is seeded from q itself, medium m >= 1 from the seed sequence
//     of q's own words (q.param) followed by m.
// So a stack of one layer draws exactly the numbers of a single propagator
// seeded the same way, and the draws in one medium do not depend on what the
// muons meet in the others: the energies at the end of the first layer are
// those of a run through that layer alone.
//
// A layer boundary ends one Propagate call and starts the next: the
// stochastic steps are memoryless, but the frozen continuous model starts a
// new step there (see KavraSurvival.h for what that changes near the end of
// a muon's range).
//
// Depths. A depth in metres water equivalent (m.w.e.) is a column density:
// 1 m.w.e. = kMweColumn = 100 g/cm2, the column of one metre of water at
// 1 g/cm3. The first x metres of a stack have the depth sum_i rho_i x_i / (1
// g/cm3), over the parts x_i of x in layer i of density rho_i (g/cm3).
#ifndef KAVRALAYERS_H
#define KAVRALAYERS_H

#include "KavraMedia.h"
#include "KavraMuon.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kavramuon {

// g/cm2 in one metre water equivalent.
constexpr double kMweColumn = 100;

// One layer: a medium (only its composition and density enter the
// propagation; name and description are for output), its thickness along the
// line of flight and the highest energy of its medium's tables.
struct KavraLayer {
   KavraMedium medium;
   double thickness = 0;     // m
   double emax = kTableEmax; // GeV
};

// A layer of a preset medium. Throws std::invalid_argument for an unknown
// preset (the message lists the known ones) or a thickness that is not a
// finite positive number.
KavraLayer KavraPresetLayer(const std::string &preset, double thickness, double emax = kTableEmax);
// A layer as the command line writes it: "PRESET:THICKNESS", e.g.
// "standard-rock:1000", or "COMPOSITION@DENSITY:THICKNESS" with a
// composition as KavraParseComposition reads it and its density in g/cm3,
// e.g. "1000010010:0.1119,1000080160:0.8881@1.0:200" (thickness in
// metres). Throws std::invalid_argument, quoting the text, when it is not
// of either form or a value in it is refused.
KavraLayer KavraParseLayer(const std::string &text, double emax = kTableEmax);

// Throws std::invalid_argument, naming the layer, for an empty list, a
// thickness that is not a finite positive number, a medium that cannot be
// built (CheckMedium) or a maximum energy the tables cannot cover.
void KavraCheckLayers(const std::vector<KavraLayer> &layers);

// 1 / cos(zenith) for a zenith angle in radians: the slant thickness of a
// flat layer of unit vertical thickness. Throws std::invalid_argument for an
// angle that is not finite or with |zenith| >= pi/2 (cos(zenith) <= 0: the
// muon never crosses the overburden).
double KavraSlantFactor(double zenith);
// The same flat overburden seen at a zenith angle (radians): each thickness
// divided by cos(zenith); the media are untouched.
std::vector<KavraLayer> KavraAtZenith(std::vector<KavraLayer> layers, double zenith);

class KavraLayers {
public:
   // Builds one propagator per distinct (composition, density, emax), in
   // order of first appearance, silently (no start-up line per medium; its
   // warnings still go to the log sink), every one with the physics set (the
   // specified physics without one; the stack's continuous model is
   // kIntegrated when the set asks for the integrated step). Everything is
   // checked (KavraCheckLayers) before any table is built.
   explicit KavraLayers(const std::vector<KavraLayer> &layers);
   KavraLayers(const std::vector<KavraLayer> &layers, const KavraPhysics &physics);
   // Layers of the media of existing propagators: their tables are shared
   // (Replicate), not built again, one propagator per distinct medium as above;
   // the propagators must share one continuous model and one physics set,
   // which the stack takes (std::invalid_argument otherwise, or for a null
   // propagator).
   struct Of {
      const KavraMuon *medium;
      double thickness; // m
   };
   explicit KavraLayers(const std::vector<Of> &layers);
   // One layer of one propagator's medium.
   KavraLayers(const KavraMuon &medium, double thickness);
   ~KavraLayers();
   KavraLayers(KavraLayers &&) noexcept;
   KavraLayers &operator=(KavraLayers &&) noexcept;
   KavraLayers(const KavraLayers &) = delete;
   KavraLayers &operator=(const KavraLayers &) = delete;

   // A stack of the same layers whose propagators are copies of this one's
   // tables (nothing is integrated again), with the same continuous model and
   // recording setting and fresh generators, seeded as those of a new stack
   // (as KavraMuon::Replicate does for one propagator).
   KavraLayers Replicate() const;
   // The same stack seen at a zenith angle (radians): every thickness and
   // checkpoint divided by cos(zenith), propagators as for Replicate.
   // Throws as KavraSlantFactor.
   KavraLayers AtZenith(double zenith) const;
   // The stack cut at the depths along the line of flight (m, from the front
   // of the first layer), ending at the last of them: Propagate then stops at
   // each depth (one Propagate call of the medium's propagator ends there and
   // the next begins) and GetCheckpointTracks has the track at every depth
   // the muon reached moving. This is exactly the propagation through the
   // pieces of the layers between the depths, each its own layer (for one
   // medium: layers of thickness d1, d2 - d1, ...). The depths must be
   // finite, positive, strictly increasing and not beyond TotalThickness
   // (std::invalid_argument); one within 1e-9 m of a layer boundary (a
   // millionth of the layer's thickness for a layer thinner than 1 mm) falls
   // on it. They replace any checkpoints of this stack. Propagators as for
   // Replicate.
   KavraLayers WithCheckpoints(const std::vector<double> &depths) const;

   // The layers, in order, as given (a stack from WithCheckpoints ends in its
   // last depth: its last layer is shortened and later layers dropped).
   std::size_t LayerCount() const { return fLayers.size(); }
   const KavraLayer &Layer(std::size_t layer) const { return fLayers.at(layer); }
   double TotalThickness() const { return fTotal; }
   // Depth along the line of flight of the front face of a layer, m.
   double LayerStart(std::size_t layer) const { return fStarts.at(layer); }
   // The checkpoint depths (empty unless made by WithCheckpoints).
   const std::vector<double> &Checkpoints() const { return fCheckpoints; }

   // Distinct media and their propagators.
   std::size_t MediumCount() const { return fMedia.size(); }
   std::size_t MediumOf(std::size_t layer) const { return fMediumOf.at(layer); }
   const KavraMuon &Propagator(std::size_t medium) const { return *fMedia.at(medium); }
   // The lowest maximum energy of the media: the highest start energy
   // Propagate accepts.
   double MaxEnergy() const { return fMaxEnergy; }

   // m.w.e. of the first `thickness` metres, and the thickness (m) of the
   // first `depth` m.w.e. Both throw std::invalid_argument for a value that
   // is negative, not finite, or beyond the stack.
   double DepthAt(double thickness) const;
   double ThicknessAt(double depth) const;

   // Propagates a muon through every layer in order; true if it comes out of
   // the last one still moving. Throws std::invalid_argument, with nothing
   // propagated and the last result kept, for a start energy that is not a
   // finite number or lies above MaxEnergy, and for a track whose position,
   // direction or time the geometry cannot follow (TrackGeometryProblem).
   bool Propagate(const KavraTrack &track);
   // After Propagate: the end track; the straight start-to-end distance (m);
   // the path length summed over the layers (m); the layer where the muon
   // ended (where it stopped, or the last layer if it came through); the
   // recorded losses of all layers, in order, positions and times in the
   // frame of the start track; and the track at each checkpoint reached.
   const KavraTrack &GetKavraTrack() const { return fTrack; }
   double GetRange() const { return fRange; }
   double GetTotPath() const { return fPath; }
   std::size_t GetLayer() const { return fLayer; }
   const std::vector<KavraStochasticLoss> &GetStochasticLosses() const { return fLosses; }
   const std::vector<KavraTrack> &GetCheckpointTracks() const { return fCheckpointTracks; }

   // Generators (see the seeding rule at the top of this file).
   void SetSeed(unsigned int seed);
   unsigned int GetSeed() const { return fSeed; }
   void SetRandomEngine(KavraRandomEngine engine);
   KavraRandomEngine GetRandomEngine() const { return fEngine; }
   void SetSeedSequence(std::seed_seq &seeds);
   // The seed SetSeed(seed) gives medium m.
   static unsigned int MediumSeed(unsigned int seed, std::size_t medium);

   // The physics set of every medium's tables.
   const KavraPhysics &GetPhysics() const { return fPhysics; }

   // Settings applied to every medium's propagator. A model that one
   // medium refuses (KavraMuon::SetContinuousModel) throws as it does and
   // changes nothing.
   void SetContinuousModel(KavraContinuousModel model);
   KavraContinuousModel GetContinuousModel() const { return fModel; }
   void SetRecordLosses(bool record);
   bool GetRecordLosses() const { return fRecord; }

private:
   friend class KavraTarget;

   // A piece of one layer crossed in one Propagate call of its medium.
   struct Segment {
      std::size_t medium;
      double thickness;
      std::size_t layer;
      std::size_t checkpoints; // how many checkpoints lie at its end
   };

   KavraLayers() = default;
   // One layer crossed by `propagator` itself, not a copy: its tables,
   // generator and settings as they are (the stack's settings are read from
   // it), for a target of one medium.
   static KavraLayers Slab(std::shared_ptr<KavraMuon> propagator, double thickness);
   // A stack over these layers with copies of `from`'s propagators and
   // settings, cut at `checkpoints`.
   static KavraLayers CopyOf(const KavraLayers &from, std::vector<KavraLayer> layers, std::vector<double> checkpoints);
   void Arrange(); // starts, total, segments and the maximum energy from the layers
   void Reseed();

   std::vector<KavraLayer> fLayers;
   std::vector<std::size_t> fMediumOf;
   std::vector<std::shared_ptr<KavraMuon>> fMedia; // owned, except a Slab's
   std::vector<double> fStarts;
   std::vector<double> fCheckpoints;
   std::vector<Segment> fSegments;
   double fTotal = 0;
   double fMaxEnergy = 0;

   unsigned int fSeed = 65539;
   KavraRandomEngine fEngine = KavraRandomEngine::kBasic;
   KavraContinuousModel fModel = KavraContinuousModel::kFrozen;
   KavraPhysics fPhysics;
   bool fRecord = false;

   KavraTrack fTrack;
   double fRange = 0;
   double fPath = 0;
   std::size_t fLayer = 0;
   std::vector<KavraStochasticLoss> fLosses;
   std::vector<KavraTrack> fCheckpointTracks;
};

} // namespace kavramuon

#endif
