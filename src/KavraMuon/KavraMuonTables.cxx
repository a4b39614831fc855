// The propagator's tables: continuous-loss coefficients a(E) and b(E), the
// mean free paths of the three stochastic processes, their v-sampling tables
// and the radiation length of the medium.
//
// The integrals are the expensive part; they are computed first, on several
// threads, into plain arrays (each energy and process is one independent
// work item writing only its own slots), and the curves and histograms are
// filled from the arrays afterwards in grid order. The tables therefore come
// out bit-identical whatever the number of threads.
#include "KavraMuon.h"

#include "KavraBrem.h"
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

enum Process { kBrem = 0, kPair = 1, kNucl = 2, kProcesses = 3 };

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
double SigmaTot(Process process, double E, const std::map<int, double> &composition, double vmin, double vmax)
{
   switch (process) {
   case kBrem: return KavraBrem(2).SigmaTot(E, composition, vmin, vmax);
   case kPair: return KavraPair().SigmaTot(E, composition, vmin, vmax);
   default: return KavraNucl().SigmaTot(E, composition, vmin, vmax);
   }
}

Process ProcessOf(const std::string &name)
{
   if (name == "Brem") return kBrem;
   if (name == "Pair") return kPair;
   return kNucl;
}

const char *const kNames[kProcesses] = {"Brem", "Pair", "Nucl"};

} // namespace

// Points (F, log10 v): log10 v from log10 fVcut by repeated addition of 0.05
// while at most 0, F the part of the cross section above v relative to the
// part above fVcut (clipped at 0). The ratios come from cumulative sums of the
// integrals between neighbouring points (the last one ending at v = 1), so
// each stretch of v is integrated once.
void KavraMuon::InverseCurve(const std::string &name, double energy, TGraph &curve) const
{
   const Process process = ProcessOf(name);
   std::vector<double> t;
   for (double tk = std::log10(fVcut); tk <= 0; tk += kInverseStep) t.push_back(tk);
   const std::size_t n = t.size();
   std::vector<double> sigma(n); // sigma[k]: cross section above 10^t[k]
   double above = 0;
   double upper = 1;
   for (std::size_t k = n; k-- > 0;) {
      const double lower = std::pow(10., t[k]);
      above += SigmaTot(process, energy, fComposition, lower, upper);
      sigma[k] = above;
      upper = lower;
   }
   for (std::size_t k = 0; k < n; ++k) {
      double F = sigma[k] / sigma[0];
      if (F < 0) F = 0;
      curve.SetPoint(static_cast<int>(k), F, t[k]);
   }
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
   std::vector<double> b(n1), lambda(static_cast<std::size_t>(kProcesses) * n1);
   std::vector<double> cells(static_cast<std::size_t>(kProcesses) * nCol * kCells);
   const std::map<int, double> &composition = fComposition;
   const double density = fDensity;
   const double vcut = fVcut;
   // Work items: the sampling columns (pair production, the slowest, first),
   // then the radiative-grid points.
   const std::size_t nColumns = static_cast<std::size_t>(kProcesses) * nCol;
   const Process order[kProcesses] = {kPair, kBrem, kNucl};
   auto work = [&](std::size_t item) {
      if (item < nColumns) {
         const Process process = order[item / nCol];
         const int j = static_cast<int>(item % nCol);
         const double E = std::pow(10., logEmin + kGridStep * j);
         // Cell l holds the inverse curve at the centre u of y bin l.
         TGraph inverse;
         InverseCurve(kNames[process], E, inverse);
         double *column = &cells[(static_cast<std::size_t>(process) * nCol + j) * kCells];
         for (int l = 1; l <= kCells; ++l) column[l - 1] = inverse.Eval((l - 1) / double(kCells) + 1. / (2 * kCells));
         return;
      }
      const int i = static_cast<int>(item - nColumns);
      const double E = std::pow(10., logEmin + i * kGridStep);
      KavraBrem brem(2);
      KavraPair pair;
      KavraNucl nucl;
      const double bB = brem.BCoeff(E, composition, 0, vcut) * density;
      const double bP = pair.BCoeff(E, composition, 0, vcut) * density;
      const double bN = nucl.BCoeff(E, composition, 0, vcut) * density;
      b[i] = kCmPerM * (bB + bP + bN);
      lambda[kBrem * n1 + i] = brem.Lambda(E, composition, vcut, 1) / density / kCmPerM;
      lambda[kPair * n1 + i] = pair.Lambda(E, composition, vcut, 1) / density / kCmPerM;
      lambda[kNucl * n1 + i] = nucl.Lambda(E, composition, vcut, 1) / density / kCmPerM;
   };
   unsigned int threads = gBuildThreads.load();
   if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
   // Integrals that missed their tolerance: each item is counted on the
   // thread that ran it, and the items' counts add up to the build's.
   std::atomic<unsigned long long> failed{0};
   auto counted = [&](std::size_t item) {
      const unsigned long long before = RadiativeFailures();
      work(item);
      failed += RadiativeFailures() - before;
   };
   RunItems(threads, nColumns + n1, counted);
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
      const double lB = lambda[kBrem * n1 + i];
      const double lP = lambda[kPair * n1 + i];
      const double lN = lambda[kNucl * n1 + i];
      fGraphB->SetPoint(i, E, b[i]);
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
