// Propagator lifecycle and the propagation loop: input checks, the shared
// tables and their views, the step loop with its refusals, the geometric bookkeeping and
// the choice of random-number generator.
#include "KavraMuon.h"

#include "KavraDirectionFrame.h"
#include "KavraLog.h"
#include "KavraRangeTable.h"
#include "KavraStepGeometry.h"
#include "KavraTables.h"
#include "KavraUniformDraws.h"
#include "TGraph.h"
#include "TH2D.h"
#include "TRandom.h"

#include <atomic>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace kavramuon;

namespace {

// Throws std::invalid_argument for a seed the engine cannot take.
void CheckSeed(KavraRandomEngine engine, unsigned int seed, const char *context)
{
   if (KavraSeedFits(seed, engine)) return;
   std::ostringstream message;
   message << "KavraMuon: " << context << seed << " is not below 2^31 = " << kBasicSeedLimit
           << ": the basic generator keeps 31 bits and would repeat the stream of seed " << seed - kBasicSeedLimit
           << " (use a smaller seed, or KavraRandomEngine::kMersenne64)";
   throw std::invalid_argument(message.str());
}

// Throws std::invalid_argument when the continuous solution of the tables
// is not finite throughout: `all` for the integrated model (the scattering
// integrals too), otherwise the paths to stop alone.
void CheckContinuousSolution(const KavraTables &tables, bool all)
{
   const KavraRangeTable &range = tables.Range();
   if (all ? range.Finite() : range.RangeFinite()) return;
   std::ostringstream message;
   message << "KavraMuon: the continuous solution of a medium of " << tables.Contents().density
           << " g/cm3 overflows the doubles (its "
           << (range.RangeFinite() ? "scattering integrals along the paths to stop" : "paths to stop")
           << " are not finite): "
           << (all ? "the integrated continuous model cannot follow it (the frozen model can)"
                   : "no continuous range to give");
   throw std::invalid_argument(message.str());
}

// Worker threads of table building (0: KavraThreadCount's rule).
std::atomic<unsigned int> gBuildThreads{0};

} // namespace

namespace kavramuon {

const char *TrackGeometryProblem(const KavraTrack &track)
{
   if (!std::isfinite(track.x) || !std::isfinite(track.y) || !std::isfinite(track.z))
      return "Muon position is not finite";
   if (!std::isfinite(track.ux) || !std::isfinite(track.uy) || !std::isfinite(track.uz))
      return "Muon direction is not finite";
   const double length = std::sqrt(track.ux * track.ux + track.uy * track.uy + track.uz * track.uz);
   if (!(std::fabs(length - 1) <= kDirectionTolerance)) return "Muon direction is not a unit vector";
   if (!std::isfinite(track.time)) return "Muon time is not finite";
   return nullptr;
}

} // namespace kavramuon

KavraMuon::KavraMuon(std::map<int, double> composition, double density)
   : KavraMuon(std::move(composition), density, kTableEmax)
{
}

KavraMuon::KavraMuon(std::map<int, double> composition, double density, double emax)
   : KavraMuon(std::move(composition), density, emax, KavraPhysics::Spec())
{
}

KavraMuon::KavraMuon(std::map<int, double> composition, double density, const KavraPhysics &physics)
   : KavraMuon(std::move(composition), density, kTableEmax, physics)
{
}

KavraMuon::KavraMuon(std::map<int, double> composition, double density, double emax, const KavraPhysics &physics)
   : KavraMuon(SilentBuild{}, std::move(composition), density, emax, physics)
{
   LogMessage(KavraLogLevel::kInfo, "Initialization of KavraMuon... done.");
}

std::unique_ptr<KavraMuon> KavraMuon::BuildSilently(std::map<int, double> composition, double density, double emax)
{
   return BuildSilently(std::move(composition), density, emax, KavraPhysics::Spec());
}

std::unique_ptr<KavraMuon> KavraMuon::BuildSilently(std::map<int, double> composition, double density, double emax,
                                                    const KavraPhysics &physics)
{
   return std::unique_ptr<KavraMuon>(new KavraMuon(SilentBuild{}, std::move(composition), density, emax, physics));
}

KavraMuon::KavraMuon(SilentBuild, std::map<int, double> composition, double density, double emax,
                     const KavraPhysics &physics)
{
   fTables = KavraTables::Build(composition, density, emax, physics, GetBuildThreads());
   if (physics.integratedStep) SetContinuousModel(KavraContinuousModel::kIntegrated);
   if (const unsigned long long failed = GetFailedIntegrals())
      LogMessage(KavraLogLevel::kWarning,
                 "WARNING KavraMuon: " + std::to_string(failed) +
                    " table integrals did not reach their tolerance, the tables are less accurate than 1e-4...");
   fRandom = std::make_unique<TRandom>(fSeed);
}

KavraMuon::~KavraMuon() = default;

void KavraMuon::SetBuildThreads(unsigned int n) { gBuildThreads.store(n); }

unsigned int KavraMuon::GetBuildThreads() { return gBuildThreads.load(); }

void KavraMuon::ComputeMeanFreePaths()
{
   fTables = KavraTables::Build(GetComposition(), GetDensity(), GetEmax(), GetPhysics(), GetBuildThreads());
}

const TGraph *KavraMuon::GetGraphA() const { return &fTables->GraphA(); }
const TGraph *KavraMuon::GetGraphB() const { return &fTables->GraphB(); }
const TGraph *KavraMuon::GetLambdaBrem() const { return &fTables->FreePath(KavraProcess::kBrem); }
const TGraph *KavraMuon::GetLambdaPair() const { return &fTables->FreePath(KavraProcess::kPair); }
const TGraph *KavraMuon::GetLambdaNucl() const { return &fTables->FreePath(KavraProcess::kNucl); }
const TGraph *KavraMuon::GetLambdaTot() const { return &fTables->TotalFreePath(); }
const TH2D *KavraMuon::GetHistBrem() const { return &fTables->SamplingTable(KavraProcess::kBrem); }
const TH2D *KavraMuon::GetHistPair() const { return &fTables->SamplingTable(KavraProcess::kPair); }
const TH2D *KavraMuon::GetHistNucl() const { return &fTables->SamplingTable(KavraProcess::kNucl); }
const TGraph *KavraMuon::GetLambdaIon() const
{
   return fTables->Holds(KavraProcess::kIon) ? &fTables->FreePath(KavraProcess::kIon) : nullptr;
}
const TH2D *KavraMuon::GetHistIon() const
{
   return fTables->Holds(KavraProcess::kIon) ? &fTables->SamplingTable(KavraProcess::kIon) : nullptr;
}
const KavraPhysics &KavraMuon::GetPhysics() const { return fTables->Physics(); }
unsigned long long KavraMuon::GetFailedIntegrals() const { return fTables->Status().failedIntegrals; }
double KavraMuon::GetX0() const { return fTables->Contents().x0; }
double KavraMuon::GetEmax() const { return fTables->Emax(); }
double KavraMuon::GetEmin() const { return fTables->Emin(); }
double KavraMuon::GetVcut() const { return fTables->Contents().vcut; }
double KavraMuon::GetDensity() const { return fTables->Contents().density; }
const std::map<int, double> &KavraMuon::GetComposition() const { return fTables->Contents().composition; }

double KavraMuon::GetContinuousRange(double energy) const
{
   CheckContinuousSolution(*fTables, false);
   return fTables->Range().Range(energy);
}

void KavraMuon::SetContinuousModel(KavraContinuousModel model)
{
   if (model == KavraContinuousModel::kIntegrated) CheckContinuousSolution(*fTables, true);
   fContinuousModel = model;
}

// Points (F, log10 v) of the builder's inverse grid.
void KavraMuon::InverseCurve(const std::string &name, double energy, TGraph &curve) const
{
   std::vector<double> F, t;
   KavraInverseCurve(KavraProcessFromName(name), energy, GetComposition(), GetVcut(), GetPhysics(), F, t);
   for (std::size_t k = 0; k < F.size(); ++k) curve.SetPoint(static_cast<int>(k), F[k], t[k]);
}

bool KavraMuon::Propagate(KavraTrack track, double distance)
{
   fState = KavraStep{track, 0, distance, 0, 0};
   fRange = 0;
   fLosses.clear();

   // A NaN or infinite distance would never be used up.
   if (!(distance > 0) || !std::isfinite(distance)) return false;
   if (track.energy > GetEmax()) {
      LogMessage(KavraLogLevel::kWarning,
                 "WARNING KavraMuon: Muon energy greater than maximum value, muon not propagated...");
      return false;
   }
   if (std::isnan(track.energy)) {
      LogMessage(KavraLogLevel::kWarning, "WARNING KavraMuon: Muon energy is not a number, muon not propagated...");
      return false;
   }
   // A position or direction the geometry cannot follow would never use up
   // the distance, or move the muon along a direction it was not given.
   if (const char *problem = TrackGeometryProblem(track)) {
      LogMessage(KavraLogLevel::kWarning, std::string("WARNING KavraMuon: ") + problem + ", muon not propagated...");
      return false;
   }

   WithDraws(fEngine, *fRandom, fMersenne, [&](auto &draw) { Run(fState, draw); });
   KavraTrack current = fState.track;
   ComputeRange(track, current);
   current.label1 = track.label1;
   current.label2 = track.label2;
   fTrack = current;
   return current.energy > kMuonMass;
}

template <class Draw>
void KavraMuon::Run(KavraStep &step, Draw &draw)
{
   const KavraTrack &current = step.track;
   const KavraTableMirrors &mirrors = fTables->Mirrors();
   const KavraCurveMirror &radiative = mirrors.radiative;
   const double emin = fTables->Emin(), lossEmin = fTables->LossEmin();
   KavraDirectionFrame frame; // of the direction after each continuous step
   // The energy's last positions on the grids: the energy moves little from
   // one read to the next, so its new place is sought from there.
   KavraCurvePosition radiativeNear = radiative.Locate(current.energy);
   KavraCurvePosition ionNear = mirrors.ion.Locate(current.energy);
   while (current.energy > kMuonMass) {
      const double previous[3] = {current.x, current.y, current.z};
      // One position on the radiative grid for the free path and b.
      const KavraCurvePosition at = radiative.Locate(current.energy, radiativeNear);
      double a = 0, b = 0; // read by the frozen model only
      if (fContinuousModel == KavraContinuousModel::kFrozen) {
         ionNear = mirrors.ion.Locate(current.energy, ionNear);
         mirrors.LossCoefficients(current.energy, ionNear, at, lossEmin, a, b);
      }
      if (current.energy <= emin) {
         // Below the radiative tables only ionization acts: one continuous
         // step over the rest of the distance.
         step.length = step.distanceLeft;
         ContinuousStep(step, a, b, frame, draw);
         break;
      }
      const double lambda = radiative.Eval(KavraTableMirrors::kTotalPath, at);
      step.length = -lambda * std::log(draw());
      if (step.length > step.distanceLeft) {
         // The next interaction lies beyond the end: no interaction.
         step.length = step.distanceLeft;
         ContinuousStep(step, a, b, frame, draw);
         break;
      }
      ContinuousStep(step, a, b, frame, draw);
      radiativeNear = current.energy > emin ? Interact(step.track, &frame, at, draw) : at;
      // The distance left shrinks by the chord of the step (ComputeRange of
      // the previous and the current track, without copying two tracks).
      step.distanceLeft -= Distance(previous[0], previous[1], previous[2], current);
      if (step.distanceLeft < kDistanceDone) break;
   }
}

void KavraMuon::ComputeRange(KavraTrack track1, KavraTrack track2)
{
   fRange = Distance(track1.x, track1.y, track1.z, track2);
}

void KavraMuon::ComputeDepthDone(KavraTrack track1, KavraTrack track2)
{
   fState.depthDone = Depth(track1.x, track1.y, track1.z, track1.ux, track1.uy, track1.uz, track2);
}

KavraTrack KavraMuon::GetKavraTrack() const { return fTrack; }

double KavraMuon::GetRange() const { return fRange; }

double KavraMuon::GetTotPath() const { return fState.path; }

double KavraMuon::Uniform()
{
   return WithDraws(fEngine, *fRandom, fMersenne, [](auto &draw) { return draw(); });
}

void KavraMuon::SetSeed(unsigned int seed)
{
   CheckSeed(fEngine, seed, "seed ");
   fSeed = seed;
   if (fEngine == KavraRandomEngine::kBasic)
      fRandom->SetSeed(seed);
   else
      fMersenne.seed(seed);
}

void KavraMuon::SetSeedSequence(std::seed_seq &seeds)
{
   fEngine = KavraRandomEngine::kMersenne64;
   fMersenne.seed(seeds);
}

std::unique_ptr<KavraMuon> KavraMuon::Replicate() const
{
   std::unique_ptr<KavraMuon> copy(new KavraMuon());
   copy->fTables = fTables;
   copy->fContinuousModel = fContinuousModel;
   copy->fRandom = std::make_unique<TRandom>(copy->fSeed);
   return copy;
}

void KavraMuon::SetRandomEngine(KavraRandomEngine engine)
{
   // Checked before anything changes: a refused switch keeps the current
   // engine and its stream.
   CheckSeed(engine, fSeed, "the basic generator cannot take the current seed ");
   fEngine = engine;
   SetSeed(fSeed);
}
