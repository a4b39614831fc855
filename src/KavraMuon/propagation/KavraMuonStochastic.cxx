// One stochastic interaction at the end of a step: the process is chosen by
// the inverse mean free paths, the target nuclide by weight fraction and v
// from the process's sampling table; the muon keeps E (1 - v) and is turned
// by the angle of that process.
#include "KavraMuon.h"

#include "KavraDirectionFrame.h"
#include "KavraProcessRegistry.h"
#include "KavraTables.h"
#include "KavraUniformDraws.h"

#include <cmath>
#include <stdexcept>

using namespace kavramuon;

namespace {

// The process that u picks from the free paths at `at` of the `count`
// processes of the tables (the first ones of KavraProcess): each with a
// probability proportional to its inverse free path, normalised to their sum
// (the total free path cancels out; an infinite free path gives its process
// none). u times the sum is compared with the running sums of the inverse
// free paths: the probabilities' comparisons without dividing by the sum.
template <int count>
inline KavraProcess ProcessOf(const KavraCurveMirror &radiative, const KavraCurvePosition &at, double u)
{
   double running[count]; // the running sums of the inverse free paths
   for (int p = 0; p < count; ++p) {
      const double w = 1 / radiative.Eval(KavraTableMirrors::PathCurve(KavraProcessAt(p)), at);
      running[p] = p == 0 ? w : running[p - 1] + w;
   }
   const double uS = u * running[count - 1];
   // The first process whose running sum lies above uS, the last if none
   // does; as conditional moves, the choice being a coin toss that no branch
   // predictor gets right.
   int chosen = count - 1;
   for (int p = count - 2; p >= 0; --p)
      if (running[p] > uS) chosen = p;
   return KavraProcessAt(chosen);
}

// ProcessOf for the tables' number of processes at the energy E, unrolled
// for each. Below the lowest energy of its tables a process is not drawn
// (its free path there is too long ever to be chosen): where the tables hold
// one process alone at E (the knock-on electrons below the radiative
// tables), it is the choice, and no free path is read.
inline KavraProcess ProcessOf(const KavraTableMirrors &mirrors, double E, const KavraCurvePosition &at, double u)
{
   static_assert(kProcessCount == 4, "a case per number of processes the tables can hold");
   int tabulated = 0, only = 0;
   for (int p = 0; p < mirrors.ProcessCount(); ++p)
      if (E >= KavraProcessEntryOf(KavraProcessAt(p)).lowestEnergy) {
         ++tabulated;
         only = p;
      }
   if (tabulated == 1) return KavraProcessAt(only);
   switch (mirrors.ProcessCount()) {
   case 1: return ProcessOf<1>(mirrors.radiative, at, u);
   case 2: return ProcessOf<2>(mirrors.radiative, at, u);
   case 3: return ProcessOf<3>(mirrors.radiative, at, u);
   default: return ProcessOf<4>(mirrors.radiative, at, u);
   }
}

// v = 10^t from the value t of a sampling table, as e^(t ln 10): within a
// few units in the last place of 10^t over the tables' range of t, for the
// cost of an exponential rather than a power.
inline double FractionOf(double t) { return std::exp(kLn10 * t); }

// log10 E, the sampling tables' abscissa, from ln E: one logarithm serves it
// and the angles that take ln E.
inline double Log10FromLn(double lnE) { return lnE * (1 / kLn10); }

// The fraction v that u draws from the sampling table of `process` at log10 E:
// from log10 v at u, or from 1/v at s = sqrt(u) (KavraSampledVariable), s
// placed on the bin centres, where the interpolation is linear.
inline double DrawnFraction(const KavraSamplingMirror &sampling, KavraProcess process, double log10E, double u)
{
   const int table = static_cast<int>(process);
   if (KavraProcessEntryOf(process).sampled == KavraSampledVariable::kInverseV) {
      constexpr double kCentres = kSamplingCells - 1; // from the first bin's centre to the last one's
      return 1 / sampling.Interpolate(table, log10E, (0.5 + std::sqrt(u) * kCentres) * (1. / kSamplingCells));
   }
   return FractionOf(sampling.Interpolate(table, log10E, u));
}

} // namespace

std::string KavraMuon::SelectProcess(double energy)
{
   const KavraTableMirrors &mirrors = fTables->Mirrors();
   const KavraCurvePosition at = mirrors.radiative.Locate(energy);
   return KavraProcessName(ProcessOf(mirrors, energy, at, Uniform()));
}

StochasOut KavraMuon::ComputeV(std::string process, double energy)
{
   StochasOut out;
   const KavraProcess p = KavraProcessFromName(process);
   const KavraTableMirrors &mirrors = fTables->Mirrors();
   if (!mirrors.Holds(p)) {
      // Without knock-on electrons ionization is continuous only: nothing drawn.
      if (p == KavraProcess::kIon) return out;
      throw std::invalid_argument("KavraMuon: the physics set has no stochastic process '" + process + "'");
   }
   out.pdg = mirrors.TargetOf(Uniform());
   const double u = Uniform();
   out.v = DrawnFraction(mirrors.sampling, p, Log10FromLn(std::log(energy)), u);
   return out;
}

KavraTrack KavraMuon::StochasticLosses(KavraTrack track)
{
   WithDraws(fEngine, *fRandom, fMersenne,
             [&](auto &draw) { Interact(track, nullptr, fTables->Mirrors().radiative.Locate(track.energy), draw); });
   return track;
}

template <class Draw>
KavraCurvePosition KavraMuon::Interact(KavraTrack &track, const KavraDirectionFrame *frame,
                                       const KavraCurvePosition &near, Draw &draw)
{
   const double E = track.energy;
   const double lnE = std::log(E);
   // SelectProcess and ComputeV at E, from one position on the grid.
   const KavraTableMirrors &mirrors = fTables->Mirrors();
   const KavraCurveMirror &radiative = mirrors.radiative;
   const KavraCurvePosition at = radiative.Locate(E, near);
   const KavraProcess process = ProcessOf(mirrors, E, at, draw());
   StochasOut s;
   s.pdg = mirrors.TargetOf(draw());
   const double u = draw();
   s.v = DrawnFraction(mirrors.sampling, process, Log10FromLn(lnE), u);

   const double lost = E * s.v;
   track.energy = E - lost;
   if (fRecordLosses)
      fLosses.push_back(KavraStochasticLoss{process, track.x, track.y, track.z, track.time, E, lost, s.pdg, 0});
   Deflect(track, frame, process, E, lnE, s, draw);
   return at;
}

template KavraCurvePosition KavraMuon::Interact(KavraTrack &, const KavraDirectionFrame *, const KavraCurvePosition &,
                                                KavraBasicDraws &);
template KavraCurvePosition KavraMuon::Interact(KavraTrack &, const KavraDirectionFrame *, const KavraCurvePosition &,
                                                KavraMersenneDraws &);
