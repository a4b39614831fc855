// The muon propagator: one object per medium. Construction tabulates the
// continuous-loss coefficients, mean free paths and v-sampling tables of the
// medium; Propagate then moves a muon through it with continuous losses,
// stochastic interactions and deflections, drawing from the object's own
// generator so that a seed reproduces a run exactly.
#ifndef KAVRAMUON_H
#define KAVRAMUON_H

#include "KavraPhysics.h"
#include "KavraUtils.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

class TGraph;
class TH2D;
class TRandom;

namespace kavramuon {
struct KavraContinuousStep;
struct KavraCurvePosition;
struct KavraDirectionFrame;
class KavraTables;
} // namespace kavramuon

// One recorded stochastic interaction (recording is off by default).
struct KavraStochasticLoss {
   KavraProcess process = KavraProcess::kBrem; // name: KavraProcessName
   double x = 0;                               // position of the interaction, m
   double y = 0;
   double z = 0;
   double time = 0;         // ns
   double energy = 0;       // muon energy before the interaction, GeV
   double lost = 0;         // energy handed to the secondary, GeV
   std::int32_t pdg = 0;    // target nuclide code, 0 when none was drawn
   std::uint32_t layer = 0; // through KavraLayers the index of the layer it happened in; 0 in one medium
};

// Generators a propagator can draw from. kBasic is the default 31-bit
// linear congruential generator (period 2^31); kMersenne64 is the 64-bit
// Mersenne Twister (period 2^19937 - 1), opt-in for long productions.
// A 1 TeV muon crossing 1 km of water draws about 130 numbers, so the basic
// sequence comes round again after some 10^7 such muons. Different seeds
// only start at different points of that one cycle: a production larger
// than that, on one object or spread over several jobs, needs kMersenne64.
enum class KavraRandomEngine { kBasic, kMersenne64 };

namespace kavramuon {

// One muon's step through the propagation loop, as one value: where the muon
// is (energy, position, direction and time in the track) and the
// bookkeeping of its Propagate call. The continuous step and the scattering
// take it and hand it back changed; the loop follows the muon by it alone.
struct KavraStep {
   KavraTrack track;
   double length = 0;       // m: the path of the step being taken (a stop or a pull-back shortens it)
   double distanceLeft = 0; // m: the distance asked, less the chords of the steps done
   double depthDone = 0;    // m: the last continuous step's advance along the direction it started with
   double path = 0;         // m: the path length so far (GetTotPath)
};

// Seeds of the basic generator lie below 2^31: it keeps 31 bits of state, so
// s and s + 2^31 would start the same stream.
constexpr unsigned int kBasicSeedLimit = 1u << 31;
// Whether `engine` takes `seed` as a stream of its own: any seed the 64-bit
// generator, one below kBasicSeedLimit the basic generator. The one rule
// for every seed check.
constexpr bool KavraSeedFits(std::uint64_t seed, KavraRandomEngine engine)
{
   return engine != KavraRandomEngine::kBasic || seed < kBasicSeedLimit;
}

// Largest difference from 1 of the length of a direction Propagate accepts.
constexpr double kDirectionTolerance = 1e-6;

// What makes the position, direction or time of a track unusable for
// propagation, in the words of Propagate's warning (for example "Muon
// direction is not a unit vector"); nullptr when they are usable: all
// finite, and a direction whose length differs from 1 by at most
// kDirectionTolerance. The energy is not examined here.
const char *TrackGeometryProblem(const KavraTrack &track);

} // namespace kavramuon

// How a continuous step is solved. kFrozen (the default) holds a(E) and
// b(E), and the momentum of the multiple-scattering width, at their values
// at the start of the step. kIntegrated follows the energy along the step:
// the exact solution of dE/dx = -(a(E) + b(E) E) over the tables, and a
// scattering width from the momentum over the step. Both draw the same
// random numbers in the same order.
enum class KavraContinuousModel { kFrozen, kIntegrated };
// "frozen" or "integrated", as descriptions of runs write it.
const char *KavraContinuousModelName(KavraContinuousModel model);

class KavraMuon {
public:
   // Throw std::invalid_argument for a composition, density or maximum
   // energy that cannot describe a medium; nothing is built then. A built
   // propagator logs "Initialization of KavraMuon... done." (info, KavraLog.h).
   // Without a physics set the propagator has the specified physics
   // (KavraPhysics::Spec()). Under a physics set the tables are built with
   // its choices (KavraTables::Build) and the continuous model starts as
   // kIntegrated when it asks for the integrated step.
   KavraMuon(std::map<int, double> composition, double density);
   KavraMuon(std::map<int, double> composition, double density, double emax);
   KavraMuon(std::map<int, double> composition, double density, const kavramuon::KavraPhysics &physics);
   KavraMuon(std::map<int, double> composition, double density, double emax, const kavramuon::KavraPhysics &physics);
   ~KavraMuon();
   // The propagator the constructor builds, without its start-up line (its
   // warnings are still logged): for one built as a part of something
   // larger, a stack of layers or a production of a named medium.
   static std::unique_ptr<KavraMuon> BuildSilently(std::map<int, double> composition, double density, double emax);
   static std::unique_ptr<KavraMuon> BuildSilently(std::map<int, double> composition, double density, double emax,
                                                   const kavramuon::KavraPhysics &physics);

   KavraMuon(const KavraMuon &) = delete;
   KavraMuon &operator=(const KavraMuon &) = delete;

   // Propagates the track over distance (m); true if the muon still moves.
   // Never throws. Refused with false, before anything is drawn and with
   // fTrack left as the last call made it: a distance that is not a finite
   // positive number (silently), and with one "WARNING KavraMuon: ... muon
   // not propagated..." warning to the log sink (KavraLog.h; standard output
   // by default) an energy above GetEmax() or not a number, and a track for
   // which TrackGeometryProblem names a problem.
   bool Propagate(KavraTrack track, double distance);

   KavraTrack GetKavraTrack() const;
   double GetRange() const;
   double GetTotPath() const;

   void ComputeRange(KavraTrack track1, KavraTrack track2);
   void ComputeDepthDone(KavraTrack track1, KavraTrack track2);

   // Tables (built once by the constructor). Called again, builds this
   // propagator's tables anew; the objects of the accessors of the earlier
   // tables then live only as long as a replica still shares those.
   void ComputeMeanFreePaths();

   // The steps of the propagation loop, one at a time. ContinuousLosses,
   // StochasticLosses and MultipleScattering run the loop's own steps; they
   // and PathOnlyContinuous, ContinuousEnergyLosses, SelectProcess and
   // ComputeV read the same flat tables as the loop (the values of
   // TGraph::Eval and TH2::Interpolate on the accessors' objects, bit for
   // bit).

   // Continuous step.
   double PathOnlyContinuous(double energy);
   double ContinuousEnergyLosses(double energy);
   KavraTrack ContinuousLosses(KavraTrack track);

   // Stochastic interaction. Process names are "Brem", "Pair" and "Nucl",
   // and "Ion" (knock-on electrons) under a physics set with knock-on
   // electrons; without them ionization is continuous only and
   // ComputeV("Ion") draws nothing. Any other name throws
   // std::invalid_argument (KavraProcessFromName) before anything is drawn.
   KavraTrack StochasticLosses(KavraTrack track);
   std::string SelectProcess(double energy);
   StochasOut ComputeV(std::string process, double energy);

   // Deflections. BremPairScattering takes the bremsstrahlung angle for
   // "Brem" and the pair-production angle for "Pair" and "Nucl" (any other
   // name throws std::invalid_argument). At a knock-on ("Ion") the muon
   // turns by the angle of two-body kinematics on an electron at rest
   // (KnockOnMuonAngle) about its direction.
   KavraTrack MultipleScattering(KavraTrack track);
   std::pair<double, double> BremPairScattering(double energy, StochasOut out, std::string process);
   std::pair<double, double> NuclScattering(double energy, StochasOut out);
   KavraTrack RotoTranslation(KavraTrack track0, KavraTrack track);

   // Seeds and generators. SetSeed restarts the current generator's sequence
   // from the seed (65539 by default). Under kBasic a seed at or above
   // kBasicSeedLimit throws std::invalid_argument; SetRandomEngine(kBasic)
   // throws likewise when the current seed is that large (set under
   // kMersenne64). A refused call changes nothing.
   void SetSeed(unsigned int seed);
   unsigned int GetSeed() const { return fSeed; }
   void SetRandomEngine(KavraRandomEngine engine);
   KavraRandomEngine GetRandomEngine() const { return fEngine; }

   // Path (m) to stop from `energy` (GeV) under the continuous losses
   // alone, dE/dx = -(a(E) + b(E) E) integrated over the tabulated a and b
   // (b only above fEmin): the continuous-slowing-down range of the medium.
   // Throws std::invalid_argument for a medium so thin (below about 1e-151
   // g/cm3) that its paths to stop overflow the doubles.
   double GetContinuousRange(double energy) const;

   // A new propagator sharing this one's tables (nothing is integrated
   // again, nothing copied: the tables are immutable), with the same
   // continuous model and a fresh generator: the basic engine with the
   // default seed 65539.
   std::unique_ptr<KavraMuon> Replicate() const;

   // Switches to kMersenne64 seeded from a seed sequence: independent
   // streams, for example for the blocks of a production. GetSeed is then
   // no longer the state's origin.
   void SetSeedSequence(std::seed_seq &seeds);

   // Continuous model (kFrozen by default). kIntegrated throws
   // std::invalid_argument, changing nothing, for a medium whose continuous
   // solution overflows the doubles (KavraMuon's constructor likewise under a
   // physics set with the integrated step): one thinner than about 1e-101
   // g/cm3, where the frozen model still propagates.
   void SetContinuousModel(KavraContinuousModel model);
   KavraContinuousModel GetContinuousModel() const { return fContinuousModel; }

   // Recording of the stochastic interactions of the last Propagate call.
   void SetRecordLosses(bool record) { fRecordLosses = record; }
   bool GetRecordLosses() const { return fRecordLosses; }
   const std::vector<KavraStochasticLoss> &GetStochasticLosses() const { return fLosses; }

   // Read-only views of the tables, for inspection and tooling: ROOT
   // objects made from the tables on first use (the values the propagation
   // reads, bit for bit), owned by the tables and shared with the replicas.
   const TGraph *GetGraphA() const;
   const TGraph *GetGraphB() const;
   const TGraph *GetLambdaBrem() const;
   const TGraph *GetLambdaPair() const;
   const TGraph *GetLambdaNucl() const;
   const TGraph *GetLambdaTot() const;
   const TH2D *GetHistBrem() const;
   const TH2D *GetHistPair() const;
   const TH2D *GetHistNucl() const;
   // The knock-on electrons' tables; nullptr when the physics set has none.
   const TGraph *GetLambdaIon() const;
   const TH2D *GetHistIon() const;
   // The physics set of the tables.
   const kavramuon::KavraPhysics &GetPhysics() const;
   // Table integrals of the build that did not reach their tolerance
   // (relative 1e-4), from the status of the build: 0 for a sound medium;
   // the constructor logs one warning otherwise. A replica reports
   // its original's count.
   unsigned long long GetFailedIntegrals() const;
   double GetX0() const;
   double GetEmax() const;
   double GetEmin() const;
   double GetVcut() const;
   double GetDensity() const;
   const std::map<int, double> &GetComposition() const;

   // Worker threads used by table building (0, the default: one per CPU
   // the process may use, KavraAvailableCpus; at most kMaxThreads, and no
   // more than there are integrals). The tables come out bit-identical
   // whatever the number.
   // The setting is process-wide, not per object: it holds for every
   // propagator built afterwards, in any thread.
   static void SetBuildThreads(unsigned int n);
   static unsigned int GetBuildThreads();

private:
   friend class KavraMuonTester; // unit tests set the step state of the single steps directly

   struct SilentBuild {}; // BuildSilently's
   KavraMuon(SilentBuild, std::map<int, double> composition, double density, double emax,
             const kavramuon::KavraPhysics &physics);

   KavraMuon() = default; // for Replicate

   // The inverse curve (F, log10 v) from which the sampling column of a
   // process ("Brem", "Pair", "Nucl") at that energy is read.
   void InverseCurve(const std::string &process, double energy, TGraph &curve) const;
   // One draw of the current generator (the loop draws through a Draw
   // object of KavraUniformDraws.h instead, its generator picked once).
   double Uniform();

   // The propagation loop over step.distanceLeft from step.track, the step
   // in and out.
   template <class Draw>
   void Run(kavramuon::KavraStep &step, Draw &draw);
   // The continuous step of step.length from step.track, the step in and
   // out: losses with a and b at the track's energy (frozen model), the
   // scattering, the pull-back of a step that overshoots step.distanceLeft,
   // step.depthDone and step.path. `after` receives the frame of the new
   // direction.
   template <class Draw>
   void ContinuousStep(kavramuon::KavraStep &step, double a, double b, kavramuon::KavraDirectionFrame &after,
                       Draw &draw) const;
   // Scattering of step.track over step.length, the step in and out: the
   // frozen model reads the track's energy, the integrated one the step's
   // continuous solution `continuous`. `after` receives the frame of the new
   // direction.
   template <class Draw>
   void Scatter(kavramuon::KavraStep &step, const kavramuon::KavraContinuousStep &continuous,
                kavramuon::KavraDirectionFrame &after, Draw &draw) const;
   // StochasticLosses on `track` in place; `frame` is the frame of its
   // direction when the caller has it (nullptr otherwise), `near` a nearby
   // position on the radiative grid to look for the energy's from. Returns
   // the position of the energy before the interaction on that grid.
   template <class Draw>
   kavramuon::KavraCurvePosition Interact(KavraTrack &track, const kavramuon::KavraDirectionFrame *frame,
                                          const kavramuon::KavraCurvePosition &near, Draw &draw);
   // The deflection of an interaction of `process` that took the fraction
   // out.v of `energy` (lnEnergy its natural logarithm): the angles drawn
   // for that process turn the direction of `track` (in place, `frame` its
   // frame or nullptr) about itself.
   template <class Draw>
   void Deflect(KavraTrack &track, const kavramuon::KavraDirectionFrame *frame, KavraProcess process, double energy,
                double lnEnergy, const StochasOut &out, Draw &draw);

   KavraTrack fTrack;
   double fRange = 0;
   // The step of the last Propagate call as it ended, and the state the
   // single steps (ContinuousLosses, ContinuousEnergyLosses,
   // MultipleScattering) read their length and bookkeeping from.
   kavramuon::KavraStep fState;
   std::shared_ptr<const kavramuon::KavraTables> fTables; // immutable, shared with the replicas
   std::unique_ptr<TRandom> fRandom;

   unsigned int fSeed = 65539;
   KavraRandomEngine fEngine = KavraRandomEngine::kBasic;
   std::mt19937_64 fMersenne;
   KavraContinuousModel fContinuousModel = KavraContinuousModel::kFrozen;
   bool fRecordLosses = false;
   std::vector<KavraStochasticLoss> fLosses;
};

#endif
