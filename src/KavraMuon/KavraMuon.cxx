// Propagator lifecycle and the propagation loop: input checks, table
// ownership, the step loop with its refusals, the geometric bookkeeping and
// the choice of random-number generator.
#include "KavraMuon.h"

#include "KavraDirectionFrame.h"
#include "KavraMedia.h"
#include "KavraRangeTable.h"
#include "KavraStepGeometry.h"
#include "KavraTableMirrors.h"
#include "KavraUniformDraws.h"
#include "TGraph.h"
#include "TH2D.h"
#include "TRandom.h"

#include <cmath>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

using namespace kavramuon;

namespace {

// Throws std::invalid_argument for a seed the engine cannot take.
void CheckSeed(KavraRandomEngine engine, unsigned int seed, const char *context)
{
   if (engine != KavraRandomEngine::kBasic || seed < kBasicSeedLimit) return;
   std::ostringstream message;
   message << "KavraMuon: " << context << seed << " is not below 2^31 = " << kBasicSeedLimit
           << ": the basic generator keeps 31 bits and would repeat the stream of seed " << seed - kBasicSeedLimit
           << " (use a smaller seed, or KavraRandomEngine::kMersenne64)";
   throw std::invalid_argument(message.str());
}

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

KavraMuon::KavraMuon(std::map<int, double> composition, double density, double emax) : fComposition()
{
   // A constructor that throws never runs the destructor: release whatever
   // the table build had already created before passing the error on.
   try {
      Initialize(std::move(composition), density, emax);
   } catch (...) {
      ReleaseTables();
      throw;
   }
}

void KavraMuon::Initialize(std::map<int, double> composition, double density, double emax)
{
   CheckMedium(composition, density);
   CheckMaximumEnergy(emax);
   fVcut = kVcut;
   fEmin = kTableEmin;
   fEmax = emax;
   fDensity = density;
   fComposition = composition;
   ComputeMeanFreePaths();
   CheckTables();
   if (fFailedIntegrals != 0)
      std::cout << "WARNING KavraMuon: " << fFailedIntegrals
                << " table integrals did not reach their tolerance, the tables are less accurate than 1e-4..."
                << std::endl;
   fRandom = new TRandom(fSeed);
   std::cout << "Initialization of KavraMuon... done." << std::endl;
}

void KavraMuon::CheckTables() const
{
   auto refuse = [](const char *table, double energy, double value) {
      std::ostringstream message;
      message << "KavraMuon: the medium's " << table << " is not finite (" << value << " at " << energy
              << " GeV): the composition or density cannot be tabulated";
      throw std::invalid_argument(message.str());
   };
   const struct {
      const TGraph *graph;
      const char *name;
   } graphs[] = {{fGraphA, "ionization coefficient a(E)"},  {fGraphB, "radiative coefficient b(E)"},
                 {fLambdaBrem, "bremsstrahlung free path"}, {fLambdaPair, "pair-production free path"},
                 {fLambdaNucl, "photonuclear free path"},   {fLambdaTot, "total free path"}};
   for (const auto &g : graphs)
      for (int i = 0; i < g.graph->GetN(); ++i)
         if (!std::isfinite(g.graph->GetY()[i])) refuse(g.name, g.graph->GetX()[i], g.graph->GetY()[i]);
   const struct {
      const TH2D *hist;
      const char *name;
   } hists[] = {{fHistBrem, "bremsstrahlung sampling table"},
                {fHistPair, "pair-production sampling table"},
                {fHistNucl, "photonuclear sampling table"}};
   for (const auto &h : hists)
      for (int j = 1; j <= h.hist->GetNbinsX(); ++j)
         for (int l = 1; l <= h.hist->GetNbinsY(); ++l)
            if (!std::isfinite(h.hist->GetBinContent(j, l)))
               refuse(h.name, std::pow(10., h.hist->GetXaxis()->GetBinCenter(j)), h.hist->GetBinContent(j, l));
   if (!std::isfinite(fX0) || !(fX0 > 0)) {
      std::ostringstream message;
      message << "KavraMuon: the medium's radiation length " << fX0
              << " m is not a finite positive number: the composition or density cannot be tabulated";
      throw std::invalid_argument(message.str());
   }
}

KavraMuon::~KavraMuon() { ReleaseTables(); }

void KavraMuon::ReleaseTables()
{
   delete fGraphA;
   fGraphA = nullptr;
   delete fGraphB;
   fGraphB = nullptr;
   delete fLambdaBrem;
   fLambdaBrem = nullptr;
   delete fLambdaPair;
   fLambdaPair = nullptr;
   delete fLambdaNucl;
   fLambdaNucl = nullptr;
   delete fLambdaTot;
   fLambdaTot = nullptr;
   delete fHistBrem;
   fHistBrem = nullptr;
   delete fHistPair;
   fHistPair = nullptr;
   delete fHistNucl;
   fHistNucl = nullptr;
   delete fRandom;
   fRandom = nullptr;
}

bool KavraMuon::Propagate(KavraTrack track, double distance)
{
   fStep = 0;
   fRange = 0;
   fTotPath = 0;
   fDistanceLeft = distance;
   fDepthDone = 0;
   fLosses.clear();

   // A NaN or infinite distance would never be used up.
   if (!(distance > 0) || !std::isfinite(distance)) return false;
   if (track.energy > fEmax) {
      std::cout << "WARNING KavraMuon: Muon energy greater than maximum value, muon not propagated..." << std::endl;
      return false;
   }
   if (std::isnan(track.energy)) {
      std::cout << "WARNING KavraMuon: Muon energy is not a number, muon not propagated..." << std::endl;
      return false;
   }
   // A position or direction the geometry cannot follow would never use up
   // the distance, or move the muon along a direction it was not given.
   if (const char *problem = TrackGeometryProblem(track)) {
      std::cout << "WARNING KavraMuon: " << problem << ", muon not propagated..." << std::endl;
      return false;
   }

   KavraTrack current = track;
   WithDraws(fEngine, *fRandom, fMersenne, [&](auto &draw) { Run(current, draw); });
   ComputeRange(track, current);
   current.label1 = track.label1;
   current.label2 = track.label2;
   fTrack = current;
   return current.energy > kMuonMass;
}

template <class Draw>
void KavraMuon::Run(KavraTrack &current, Draw &draw)
{
   const KavraCurveMirror &radiative = fMirrors->radiative;
   KavraDirectionFrame frame; // of the direction after each continuous step
   // The energy's last positions on the grids: the energy moves little from
   // one read to the next, so its new place is sought from there.
   KavraCurvePosition radiativeNear = radiative.Locate(current.energy);
   KavraCurvePosition ionNear = fMirrors->ion.Locate(current.energy);
   while (current.energy > kMuonMass) {
      const double previous[3] = {current.x, current.y, current.z};
      // One position on the radiative grid for the free path and b.
      const KavraCurvePosition at = radiative.Locate(current.energy, radiativeNear);
      double a = 0, b = 0; // read by the frozen model only
      if (fContinuousModel == KavraContinuousModel::kFrozen) {
         ionNear = fMirrors->ion.Locate(current.energy, ionNear);
         fMirrors->LossCoefficients(current.energy, ionNear, at, fEmin, a, b);
      }
      if (current.energy <= fEmin) {
         // Below the radiative tables only ionization acts: one continuous
         // step over the rest of the distance.
         fStep = fDistanceLeft;
         ContinuousStepIn(current, a, b, frame, draw);
         break;
      }
      const double lambda = radiative.Eval(KavraTableMirrors::kTotalPath, at);
      fStep = -lambda * std::log(draw());
      if (fStep > fDistanceLeft) {
         // The next interaction lies beyond the end: no interaction.
         fStep = fDistanceLeft;
         ContinuousStepIn(current, a, b, frame, draw);
         break;
      }
      ContinuousStepIn(current, a, b, frame, draw);
      radiativeNear = current.energy > fEmin ? Interact(current, &frame, at, draw) : at;
      // ComputeRange of the previous and the current track, without copying
      // two tracks: the distance left shrinks by the chord of the step.
      fRange = Distance(previous[0], previous[1], previous[2], current);
      fDistanceLeft -= fRange;
      if (fDistanceLeft < kDistanceDone) break;
   }
}

void KavraMuon::ComputeRange(KavraTrack track1, KavraTrack track2)
{
   fRange = Distance(track1.x, track1.y, track1.z, track2);
}

void KavraMuon::ComputeDepthDone(KavraTrack track1, KavraTrack track2)
{
   fDepthDone = Depth(track1.x, track1.y, track1.z, track1.ux, track1.uy, track1.uz, track2);
}

KavraTrack KavraMuon::GetKavraTrack() const { return fTrack; }

double KavraMuon::GetRange() const { return fRange; }

double KavraMuon::GetTotPath() const { return fTotPath; }

double KavraMuon::Uniform()
{
   return WithDraws(fEngine, *fRandom, fMersenne, [](auto &draw) { return draw(); });
}

void KavraMuon::BuildMirrors()
{
   fInverseX0 = 1 / fX0;
   fMirrors = std::make_shared<const KavraTableMirrors>(*fLambdaTot, *fGraphB, *fLambdaBrem, *fLambdaPair, *fLambdaNucl,
                                                        *fGraphA, *fHistBrem, *fHistPair, *fHistNucl, fComposition);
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
   copy->fEmax = fEmax;
   copy->fVcut = fVcut;
   copy->fEmin = fEmin;
   copy->fX0 = fX0;
   copy->fFailedIntegrals = fFailedIntegrals;
   copy->fComposition = fComposition;
   copy->fDensity = fDensity;
   copy->fContinuousModel = fContinuousModel;
   copy->fGraphA = new TGraph(*fGraphA);
   copy->fGraphB = new TGraph(*fGraphB);
   copy->fLambdaBrem = new TGraph(*fLambdaBrem);
   copy->fLambdaPair = new TGraph(*fLambdaPair);
   copy->fLambdaNucl = new TGraph(*fLambdaNucl);
   copy->fLambdaTot = new TGraph(*fLambdaTot);
   copy->fHistBrem = new TH2D(*fHistBrem);
   copy->fHistPair = new TH2D(*fHistPair);
   copy->fHistNucl = new TH2D(*fHistNucl);
   // A real ROOT attaches copied histograms to its current directory too.
   copy->fHistBrem->SetDirectory(nullptr);
   copy->fHistPair->SetDirectory(nullptr);
   copy->fHistNucl->SetDirectory(nullptr);
   copy->fRangeTable = std::make_shared<const KavraRangeTable>(*fRangeTable);
   copy->BuildMirrors(); // from the copied tables: the replica reads only its own
   copy->fRandom = new TRandom(copy->fSeed);
   return copy; // a failed allocation above releases the copy's tables through its destructor
}

void KavraMuon::SetRandomEngine(KavraRandomEngine engine)
{
   // Checked before anything changes: a refused switch keeps the current
   // engine and its stream.
   CheckSeed(engine, fSeed, "the basic generator cannot take the current seed ");
   fEngine = engine;
   SetSeed(fSeed);
}
