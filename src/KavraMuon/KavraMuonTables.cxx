// The propagator's tables: continuous-loss coefficients a(E) and b(E), the
// mean free paths of the three stochastic processes, their v-sampling tables
// and the radiation length of the medium.
//
// The integrals are the expensive part; they are computed first, on several
// threads, into plain arrays: each work item is one independent integral (or
// a few cheap ones) writing only its own slots, the costly ones handed out
// first, and the item that completes the integrals of a sampling column
// assembles that column, also in plain arrays. The curves and histograms are
// filled from the arrays afterwards in grid order. The tables therefore come
// out bit-identical whatever the number of threads.
#include "KavraMuon.h"

#include "KavraBrem.h"
#include "KavraCpus.h"
#include "KavraIon.h"
#include "KavraNucl.h"
#include "KavraPair.h"
#include "KavraRadiative.h"
#include "TGraph.h"
#include "TH2D.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

using namespace kavramuon;

namespace {

constexpr int kCells = kSamplingCells;
constexpr double kIonGridStart = kMuonMass; // GeV: the ionization grid starts at the muon mass

std::atomic<unsigned int> gBuildThreads{0};

constexpr int kProcesses = kProcessCount;

// A process as the index of its rows in the tables' arrays.
constexpr std::size_t Row(KavraProcess process) { return static_cast<std::size_t>(process); }

// Runs work(0) .. work(n - 1) on up to `threads` threads (the calling one
// included), handing out items in order; the first exception is rethrown
// once every thread has finished.
void RunItems(unsigned int threads, std::size_t n, const std::function<void(std::size_t)> &work)
{
   std::atomic<std::size_t> next{0};
   std::exception_ptr failure;
   std::mutex failureMutex;
   auto worker = [&]() {
      for (;;) {
         const std::size_t item = next.fetch_add(1);
         if (item >= n) return;
         try {
            work(item);
         } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
            next.store(n); // nothing more to do
         }
      }
   };
   std::vector<std::thread> pool;
   const std::size_t extra = threads > 1 ? std::min<std::size_t>(threads - 1, n) : 0;
   pool.reserve(extra);
   for (std::size_t i = 0; i < extra; ++i) {
      try {
         pool.emplace_back(worker);
      } catch (const std::system_error &) {
         break; // fewer threads than asked: the others share the work
      }
   }
   worker();
   for (auto &thread : pool) thread.join();
   if (failure) std::rethrow_exception(failure);
}

// Cross section of one process over [vmin, vmax] for the medium.
double SigmaTot(KavraProcess process, double E, const std::map<int, double> &composition, double vmin, double vmax)
{
   switch (process) {
   case KavraProcess::kBrem: return KavraBrem(2).SigmaTot(E, composition, vmin, vmax);
   case KavraProcess::kPair: return KavraPair().SigmaTot(E, composition, vmin, vmax);
   case KavraProcess::kNucl: break;
   }
   return KavraNucl().SigmaTot(E, composition, vmin, vmax);
}

// The v grid of the inverse curves: log10 v from log10 vcut by repeated
// addition of kInverseStep while at most 0, and the edges 10^t[k] of the
// intervals between neighbouring points, the last one ending at v = 1
// (edges[n] = 1).
struct InverseGrid {
   explicit InverseGrid(double vcut)
   {
      for (double tk = std::log10(vcut); tk <= 0; tk += kInverseStep) t.push_back(tk);
      for (const double tk : t) edges.push_back(std::pow(10., tk));
      edges.push_back(1);
   }
   std::size_t Size() const { return t.size(); }
   std::vector<double> t, edges;
};

// Cross section of one process over the interval k of the grid.
double IntervalSigma(KavraProcess process, double E, const std::map<int, double> &composition, const InverseGrid &grid,
                     std::size_t k)
{
   return SigmaTot(process, E, composition, grid.edges[k], grid.edges[k + 1]);
}

// The inverse curve's F from the interval cross sections: F[k], the part of
// the cross section above 10^t[k] relative to the part above vcut (clipped at
// 0), from the sums of the intervals above, taken from the top down.
void InverseRatios(const double *interval, std::size_t n, double *F)
{
   double above = 0;
   for (std::size_t k = n; k-- > 0;) {
      above += interval[k];
      F[k] = above; // cross section above 10^t[k]
   }
   const double total = F[0];
   for (std::size_t k = 0; k < n; ++k) {
      F[k] /= total;
      if (F[k] < 0) F[k] = 0;
   }
}

// Straight line through (x1, y1) and (x2, y2), x1 < x2, at x; flat between
// equal values.
double Line(double x1, double y1, double x2, double y2, double x)
{
   if (y1 == y2) return y1;
   return y1 + (x - x1) * (y2 - y1) / (x2 - x1);
}

// The curve through the points (x[i], y[i]), i < n, in any order, read at x
// as TGraph::Eval reads it, to the bit: the y of the first point set at x
// itself; otherwise the line through the nearest points below and above x;
// outside them the line through the two nearest distinct x (0 points: 0;
// one point, or a single x: that y).
double CurveEval(const double *px, const double *py, std::size_t n, double x)
{
   if (n == 0) return 0;
   if (n == 1) return py[0];
   if (std::isnan(x)) return x;
   const std::size_t kNone = n;
   std::size_t below = kNone, above = kNone; // nearest point below and above x
   std::size_t low1 = kNone, low2 = kNone;   // smallest and second-smallest distinct x
   std::size_t high1 = kNone, high2 = kNone; // largest and second-largest distinct x
   for (std::size_t i = 0; i < n; ++i) {
      const double xi = px[i];
      if (xi == x) return py[i];
      // Strict comparisons keep the first-set point among equal x.
      if (xi < x && (below == kNone || xi > px[below])) below = i;
      if (xi > x && (above == kNone || xi < px[above])) above = i;
      if (low1 == kNone || xi < px[low1]) {
         low2 = low1;
         low1 = i;
      } else if (xi > px[low1] && (low2 == kNone || xi < px[low2])) {
         low2 = i;
      }
      if (high1 == kNone || xi > px[high1]) {
         high2 = high1;
         high1 = i;
      } else if (xi < px[high1] && (high2 == kNone || xi > px[high2])) {
         high2 = i;
      }
   }
   if (below != kNone && above != kNone) return Line(px[below], py[below], px[above], py[above], x);
   if (low2 == kNone) return py[low1];
   if (above != kNone) return Line(px[low1], py[low1], px[low2], py[low2], x);
   return Line(px[high2], py[high2], px[high1], py[high1], x);
}

} // namespace

// Points (F, log10 v) of InverseGrid: F the part of the cross section above v
// relative to the part above fVcut (clipped at 0). The ratios come from
// cumulative sums of the integrals between neighbouring points (the last one
// ending at v = 1), so each stretch of v is integrated once.
void KavraMuon::InverseCurve(const std::string &name, double energy, TGraph &curve) const
{
   const KavraProcess process = KavraProcessFromName(name);
   const InverseGrid grid(fVcut);
   const std::size_t n = grid.Size();
   std::vector<double> interval(n), F(n);
   for (std::size_t k = 0; k < n; ++k) interval[k] = IntervalSigma(process, energy, fComposition, grid, k);
   InverseRatios(interval.data(), n, F.data());
   for (std::size_t k = 0; k < n; ++k) curve.SetPoint(static_cast<int>(k), F[k], grid.t[k]);
}

void KavraMuon::SetBuildThreads(unsigned int n) { gBuildThreads.store(n); }

unsigned int KavraMuon::GetBuildThreads() { return gBuildThreads.load(); }

void KavraMuon::ComputeMeanFreePaths()
{
   const double logEmin = std::log10(fEmin);
   const double logEmax = std::log10(fEmax);

   // Radiative grid: E_i = 10^(log10 fEmin + 0.1 i), i < n1.
   const int n1 = static_cast<int>((logEmax - logEmin) / kGridStep + 1);
   // Sampling grid: E_j = 10^(log10 fEmin + 0.1 j), j = 0 .. nCol - 1, the
   // last column the first at or above fEmax.
   int last = 0;
   while (std::pow(10., logEmin + kGridStep * last) < fEmax) ++last;
   const int nCol = last + 1;
   // Ionization grid from the muon mass, n2 points.
   const double logIon = std::log10(kIonGridStart);
   const int n2 = static_cast<int>((logEmax - logIon) / kGridStep + 1);

   // Integrals, on several threads.
   std::vector<double> bPart(static_cast<std::size_t>(kProcesses) * n1),
      lambda(static_cast<std::size_t>(kProcesses) * n1);
   const InverseGrid grid(fVcut);
   const std::size_t nk = grid.Size();
   // interval[(p nCol + j) nk + k]: cross section of process p at column
   // energy j over interval k of the inverse curves' grid.
   std::vector<double> interval(static_cast<std::size_t>(kProcesses) * nCol * nk);
   std::vector<double> cells(static_cast<std::size_t>(kProcesses) * nCol * kCells);
   const std::map<int, double> &composition = fComposition;
   const double density = fDensity;
   const double vcut = fVcut;
   // A sampling column from its intervals: cell l holds the inverse curve at
   // the centre u of y bin l. The work item that completes a column's
   // intervals assembles it.
   const std::size_t nColumns = static_cast<std::size_t>(kProcesses) * nCol;
   std::vector<std::atomic<std::size_t>> missing(nColumns); // intervals still to integrate
   for (auto &count : missing) count.store(nk);
   auto integrated = [&](std::size_t column, std::size_t count) {
      if (missing[column].fetch_sub(count, std::memory_order_acq_rel) != count) return;
      std::vector<double> F(nk);
      InverseRatios(&interval[column * nk], nk, F.data());
      double *out = &cells[column * kCells];
      for (int l = 1; l <= kCells; ++l)
         out[l - 1] = CurveEval(F.data(), grid.t.data(), nk, (l - 1) / double(kCells) + 1. / (2 * kCells));
   };
   // Work items, the costly ones first, so that the cheap ones fill in at
   // the end: the pair free paths and loss coefficients (up to a millisecond
   // each), the pair cross sections over single intervals of the sampling
   // columns (0.1 ms, higher energies first), then whole columns and grid
   // points of bremsstrahlung and photonuclear interaction (microseconds
   // per integral).
   enum ItemKind { kPairPath, kPairLoss, kPairInterval, kColumn, kGridPoint };
   struct Item {
      ItemKind kind;
      KavraProcess process; // of a column
      int index;            // grid point i or column j
      std::size_t k;        // interval
   };
   std::vector<Item> items;
   for (int i = 0; i < n1; ++i) items.push_back({kPairPath, KavraProcess::kPair, i, 0});
   for (int i = 0; i < n1; ++i) items.push_back({kPairLoss, KavraProcess::kPair, i, 0});
   for (int j = nCol; j-- > 0;)
      for (std::size_t k = 0; k < nk; ++k) items.push_back({kPairInterval, KavraProcess::kPair, j, k});
   for (const KavraProcess process : {KavraProcess::kBrem, KavraProcess::kNucl})
      for (int j = 0; j < nCol; ++j) items.push_back({kColumn, process, j, 0});
   for (int i = 0; i < n1; ++i) items.push_back({kGridPoint, KavraProcess::kBrem, i, 0});
   auto integrals = [&](std::size_t n) {
      const Item &item = items[n];
      const int i = item.index;
      const double E = std::pow(10., logEmin + i * kGridStep);
      const std::size_t column = Row(item.process) * nCol + i;
      switch (item.kind) {
      case kPairPath:
         lambda[Row(KavraProcess::kPair) * n1 + i] = KavraPair().Lambda(E, composition, vcut, 1) / density / kCmPerM;
         break;
      case kPairLoss:
         bPart[Row(KavraProcess::kPair) * n1 + i] = KavraPair().BCoeff(E, composition, 0, vcut) * density;
         break;
      case kPairInterval:
         interval[column * nk + item.k] = IntervalSigma(KavraProcess::kPair, E, composition, grid, item.k);
         integrated(column, 1);
         break;
      case kColumn:
         for (std::size_t k = 0; k < nk; ++k)
            interval[column * nk + k] = IntervalSigma(item.process, E, composition, grid, k);
         integrated(column, nk);
         break;
      case kGridPoint: {
         KavraBrem brem(2);
         KavraNucl nucl;
         bPart[Row(KavraProcess::kBrem) * n1 + i] = brem.BCoeff(E, composition, 0, vcut) * density;
         bPart[Row(KavraProcess::kNucl) * n1 + i] = nucl.BCoeff(E, composition, 0, vcut) * density;
         lambda[Row(KavraProcess::kBrem) * n1 + i] = brem.Lambda(E, composition, vcut, 1) / density / kCmPerM;
         lambda[Row(KavraProcess::kNucl) * n1 + i] = nucl.Lambda(E, composition, vcut, 1) / density / kCmPerM;
         break;
      }
      }
   };
   unsigned int threads = gBuildThreads.load();
   threads = threads == 0 ? KavraAvailableCpus() : std::min(threads, kMaxThreads);
   // Integrals that missed their tolerance: each item is counted on the
   // thread that ran it, and the items' counts add up to the build's.
   std::atomic<unsigned long long> failed{0};
   auto counted = [&](std::size_t item) {
      const unsigned long long before = RadiativeFailures();
      integrals(item);
      failed += RadiativeFailures() - before;
   };
   RunItems(threads, items.size(), counted);
   fFailedIntegrals = failed.load();

   // Curves of the radiative grid.
   fLambdaBrem = new TGraph();
   fLambdaPair = new TGraph();
   fLambdaNucl = new TGraph();
   fLambdaTot = new TGraph();
   fGraphA = new TGraph();
   fGraphB = new TGraph();
   for (int i = 0; i < n1; ++i) {
      const double E = std::pow(10., logEmin + i * kGridStep);
      const double lB = lambda[Row(KavraProcess::kBrem) * n1 + i];
      const double lP = lambda[Row(KavraProcess::kPair) * n1 + i];
      const double lN = lambda[Row(KavraProcess::kNucl) * n1 + i];
      fGraphB->SetPoint(i, E,
                        kCmPerM * (bPart[Row(KavraProcess::kBrem) * n1 + i] + bPart[Row(KavraProcess::kPair) * n1 + i] +
                                   bPart[Row(KavraProcess::kNucl) * n1 + i]));
      fLambdaBrem->SetPoint(i, E, lB);
      fLambdaPair->SetPoint(i, E, lP);
      fLambdaNucl->SetPoint(i, E, lN);
      fLambdaTot->SetPoint(i, E, 1 / (1 / lB + 1 / lP + 1 / lN));
   }

   // Sampling tables: x bins of width 0.1 centred on log10 of the column
   // energies (column j in bin j + 1), u in 100 bins.
   const double xlow = logEmin - kGridStep / 2;
   const double xup = logEmin + kGridStep * last + kGridStep / 2;
   fHistBrem = new TH2D("", "", nCol, xlow, xup, kCells, 0, 1);
   fHistPair = new TH2D("", "", nCol, xlow, xup, kCells, 0, 1);
   fHistNucl = new TH2D("", "", nCol, xlow, xup, kCells, 0, 1);
   TH2D *hists[kProcesses] = {fHistBrem, fHistPair, fHistNucl};
   // The propagator owns its tables: a real ROOT would also attach them to
   // its current directory, which deletes them again when it closes.
   for (TH2D *hist : hists) hist->SetDirectory(nullptr);
   for (int p = 0; p < kProcesses; ++p)
      for (int j = 0; j < nCol; ++j)
         for (int l = 1; l <= kCells; ++l)
            hists[p]->SetBinContent(j + 1, l, cells[(static_cast<std::size_t>(p) * nCol + j) * kCells + l - 1]);

   // Ionization. The formula is singular at the muon mass itself, so the
   // first point repeats the second: a(E) stays finite and positive down to
   // the stopping energy.
   KavraIon ion;
   std::vector<double> a(n2);
   for (int k = 0; k < n2; ++k)
      a[k] = ion.ACoeff(std::pow(10., logIon + k * kGridStep), composition) * fDensity * kCmPerM;
   if (n2 > 1) a[0] = a[1];
   for (int k = 0; k < n2; ++k) fGraphA->SetPoint(k, std::pow(10., logIon + k * kGridStep), a[k]);

   // Radiation length: the inverse radiation lengths of the elements, each
   // times its partial density, add up (1/cm); fX0 in m.
   double sum = 0;
   for (const auto &entry : fComposition) {
      const double Z = PdgToZ(entry.first);
      const double A = PdgToA(entry.first);
      const double w = entry.second;
      sum += 4 * kAem * Z * (Z + 1) * kRe * kRe * kNA * std::log(kLnRadiationLength * std::pow(Z, -1. / 3.)) / A *
             (fDensity * w);
   }
   fX0 = 1 / sum / kCmPerM;

   BuildRangeTable();
   BuildMirrors();
}
