// The build of a medium's tables (KavraTables::Build).
//
// The integrals are the expensive part; they are computed first, on several
// threads (KavraRunInOrder), into plain arrays: each work item is one
// independent integral (or a few cheap ones) writing only its own slots,
// the costly ones handed out first, and the item that completes the
// integrals of a sampling column assembles that column. The tables are then
// put together from the arrays in grid order, so that they come out
// bit-identical whatever the number of threads. Every integral reports
// whether it reached its tolerance to the status its item hands in; the
// items' counts add up to the status of the build, delivered with the
// tables.
#include "KavraTables.h"

#include "KavraCompoundConstants.h"
#include "KavraGraphEval.h"
#include "KavraIon.h"
#include "KavraKnockOn.h"
#include "KavraMedia.h"
#include "KavraParallel.h"
#include "KavraProcessRegistry.h"
#include "KavraRadiative.h"
#include "TGraph.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kavramuon {

namespace {

constexpr int kCells = kSamplingCells;
constexpr double kIonGridStart = kMuonMass; // GeV: the ionization grid starts at the muon mass
// m: the free path of a process at the energies of the tables below its
// lowest one. Finite, so that the curves interpolate without an inf - inf,
// and so long that the process is never drawn there.
constexpr double kNoInteractionPath = 1e300;

// The v grid of the inverse curves: log10 v from log10 vcut by repeated
// addition of kInverseStep while at most 0, and the edges 10^t[k] of the
// intervals between neighbouring points, the last one ending at v = 1
// (edges[n] = 1).
struct InverseGrid {
   explicit InverseGrid(double vcut)
   {
      for (double tk = std::log10(vcut); tk <= 0; tk += kInverseStep) t.push_back(tk);
      for (const double tk : t) edges.push_back(std::pow(10., tk));
      for (const double vk : edges) inverse.push_back(1 / vk);
      edges.push_back(1);
   }
   std::size_t Size() const { return t.size(); }
   std::vector<double> t, edges, inverse; // log10 v, v, 1 / v
};

// The sampled variable of a process at v.
double SampledAt(KavraProcess process, double v)
{
   return KavraProcessEntryOf(process).sampled == KavraSampledVariable::kInverseV ? 1 / v : std::log10(v);
}

// The energy grids of the tables.
struct Grids {
   Grids(double emin, double emax) : logEmin(std::log10(emin)), logIon(std::log10(kIonGridStart))
   {
      const double logEmax = std::log10(emax);
      n1 = static_cast<int>((logEmax - logEmin) / kGridStep + 1);
      while (std::pow(10., logEmin + kGridStep * last) < emax) ++last;
      nCol = last + 1;
      n2 = static_cast<int>((logEmax - logIon) / kGridStep + 1);
   }
   // Radiative grid: E_i = 10^(log10 emin + 0.1 i), i < n1.
   double Radiative(int i) const { return std::pow(10., logEmin + i * kGridStep); }
   // Ionization grid from the muon mass, n2 points.
   double Ionization(int k) const { return std::pow(10., logIon + k * kGridStep); }

   double logEmin, logIon;
   int n1 = 0;
   // Sampling grid: the radiative grid's energies j = 0 .. nCol - 1, the
   // last column the first at or above emax.
   int last = 0, nCol = 0;
   int n2 = 0;
};

// Cross section of one process over the interval k of the grid.
double IntervalSigma(KavraProcess process, double E, const std::map<int, double> &composition, const InverseGrid &grid,
                     std::size_t k, const KavraPhysics &physics, KavraIntegralStatus &status)
{
   return KavraProcessEntryOf(process).sigma(E, composition, grid.edges[k], grid.edges[k + 1], physics, status);
}

// Whether the tables hold `process` at the grid energy E: at and above its
// lowest energy (a grid point within rounding of it counts as on it).
bool Tabulated(KavraProcess process, double E) { return E >= KavraProcessEntryOf(process).lowestEnergy * (1 - 1e-9); }

// Lowest energy of the stochastic tables. The radiative processes start at
// kTableEmin; knock-on electrons go on below it, down the same grid (steps
// of kGridStep in log10 E), to its lowest point with knock-ons above vcut:
// the muons' last metres are where the hard collisions make the range
// straggle.
double StochasticEmin(const KavraPhysics &physics, double vcut)
{
   if (!physics.knockOn) return kTableEmin;
   int steps = 0;
   while (KnockOnVMax(kTableEmin * std::pow(10., -kGridStep * (steps + 1))) > vcut) ++steps;
   return steps == 0 ? kTableEmin : std::pow(10., std::log10(kTableEmin) - kGridStep * steps);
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

// The integrals of the tables, as the work items fill them.
struct Integrals {
   Integrals(const Grids &g, std::size_t nk, std::size_t processes)
      : processes(processes), bPart(processes * g.n1), lambda(processes * g.n1), interval(processes * g.nCol * nk),
        cells(processes * g.nCol * kCells), missing(processes * g.nCol)
   {
      for (auto &count : missing) count.store(nk);
   }
   std::size_t processes; // the first ones of KavraProcess
   // Per process p and radiative point i, at [p n1 + i]: the loss
   // coefficient below vcut (1/cm) and the free path above it (m).
   std::vector<double> bPart, lambda;
   // interval[(p nCol + j) nk + k]: cross section of process p at column
   // energy j over interval k of the inverse curves' grid.
   std::vector<double> interval;
   // cells[(p nCol + j) kCells + l]: sampling column j of process p.
   std::vector<double> cells;
   std::vector<std::atomic<std::size_t>> missing; // per column: intervals still to integrate
};

// A work item of the build.
struct Item {
   enum Kind {
      kPath,     // the free path of a costly process at a grid point
      kLoss,     // its loss coefficient there
      kInterval, // its cross section over one interval of a sampling column
      kColumn,   // every interval of a sampling column of a cheap process
      kGridPoint // loss coefficients and free paths of the cheap processes at a grid point
   } kind;
   KavraProcess process;
   int index;     // grid point i or column j
   std::size_t k; // interval
};

// The items, the costly ones first so that the cheap ones fill in at the
// end: the free paths and loss coefficients of the costly processes (up to a
// millisecond each), their cross sections over single intervals of the
// sampling columns (0.1 ms, higher energies first), then whole columns and
// grid points of the others (microseconds per integral).
// A process's columns and grid points below its lowest energy are no work:
// Untabulated fills them.
std::vector<Item> WorkItems(const Grids &g, std::size_t nk, std::size_t processes)
{
   std::vector<Item> items;
   const auto active = [processes](const KavraProcessEntry &e) { return KavraProcessIndex(e.process) < processes; };
   for (const KavraProcessEntry &e : kProcessRegistry)
      if (active(e) && e.costly)
         for (int i = 0; i < g.n1; ++i)
            if (Tabulated(e.process, g.Radiative(i))) items.push_back({Item::kPath, e.process, i, 0});
   for (const KavraProcessEntry &e : kProcessRegistry)
      if (active(e) && e.costly)
         for (int i = 0; i < g.n1; ++i)
            if (Tabulated(e.process, g.Radiative(i))) items.push_back({Item::kLoss, e.process, i, 0});
   for (const KavraProcessEntry &e : kProcessRegistry)
      if (active(e) && e.costly)
         for (int j = g.nCol; j-- > 0;)
            if (Tabulated(e.process, g.Radiative(j)))
               for (std::size_t k = 0; k < nk; ++k) items.push_back({Item::kInterval, e.process, j, k});
   for (const KavraProcessEntry &e : kProcessRegistry)
      if (active(e) && !e.costly)
         for (int j = 0; j < g.nCol; ++j)
            if (Tabulated(e.process, g.Radiative(j))) items.push_back({Item::kColumn, e.process, j, 0});
   for (int i = 0; i < g.n1; ++i) items.push_back({Item::kGridPoint, KavraProcess::kBrem, i, 0});
   return items;
}

// The medium and grids the items integrate over.
struct Medium {
   const std::map<int, double> &composition;
   double density, vcut;
   const KavraPhysics &physics;
   const Grids &grids;
   const InverseGrid &inverse;
};

// A sampling column from its intervals: cell l holds the inverse curve (the
// process's sampled variable against F) at the centre u of y bin l, or for
// 1/v at u = s^2, s = (l - 1) / (cells - 1) (KavraSampledVariable). Called by the
// item that completes the column.
void AssembleColumn(const Medium &m, Integrals &out, std::size_t column)
{
   const std::size_t nk = m.inverse.Size();
   std::vector<double> F(nk);
   InverseRatios(&out.interval[column * nk], nk, F.data());
   const KavraProcess process = KavraProcessAt(column / m.grids.nCol);
   const KavraProcessEntry &entry = KavraProcessEntryOf(process);
   const bool inverse = entry.sampled == KavraSampledVariable::kInverseV;
   const double *y = m.inverse.t.data();
   std::vector<double> w;
   if (inverse) {
      // 1/v, no lower than at the process's largest v: the curve ends there,
      // not at the grid point above it.
      const double wmin = 1 / entry.vmax(m.grids.Radiative(static_cast<int>(column % m.grids.nCol)));
      for (const double wk : m.inverse.inverse) w.push_back(wk > wmin ? wk : wmin);
      y = w.data();
   }
   double *cells = &out.cells[column * kCells];
   for (int l = 1; l <= kCells; ++l) {
      const double centre = (l - 1) / double(kCells) + 1. / (2 * kCells);
      const double s = (l - 1) / double(kCells - 1);
      // F falls along the curve: TGraph::Eval's reading of points out of
      // order (on this worker thread, where no ROOT object is made).
      cells[l - 1] = KavraGraphEval(F.data(), y, nk, inverse ? s * s : centre, false);
   }
}

// The intervals of a column done: the last of them assembles it.
void Integrated(const Medium &m, Integrals &out, std::size_t column, std::size_t count)
{
   if (out.missing[column].fetch_sub(count, std::memory_order_acq_rel) == count) AssembleColumn(m, out, column);
}

double FreePathAt(const Medium &m, KavraProcess p, double E, KavraIntegralStatus &status)
{
   return KavraProcessEntryOf(p).freePath(E, m.composition, m.vcut, m.physics, status) / m.density / kCmPerM;
}

double LossAt(const Medium &m, KavraProcess p, double E, KavraIntegralStatus &status)
{
   return KavraProcessEntryOf(p).lossCoefficient(E, m.composition, m.vcut, m.physics, status) * m.density;
}

// A process below its lowest energy: never drawn, no loss, and its sampling
// columns (never read) at v = vcut.
void Untabulated(const Medium &m, Integrals &out)
{
   const Grids &g = m.grids;
   for (std::size_t p = 0; p < out.processes; ++p)
      for (int i = 0; i < g.n1; ++i) {
         if (Tabulated(KavraProcessAt(p), g.Radiative(i))) continue;
         out.bPart[p * g.n1 + i] = 0;
         out.lambda[p * g.n1 + i] = kNoInteractionPath;
         if (i < g.nCol) {
            double *cells = &out.cells[(p * g.nCol + i) * kCells];
            for (int l = 0; l < kCells; ++l) cells[l] = SampledAt(KavraProcessAt(p), m.vcut);
         }
      }
}

// Runs one item; its integrals count their failures in status.
void RunItem(const Medium &m, const Item &item, Integrals &out, KavraIntegralStatus &status)
{
   const Grids &g = m.grids;
   const std::size_t nk = m.inverse.Size();
   const int i = item.index;
   const double E = g.Radiative(i);
   const std::size_t row = KavraProcessIndex(item.process);
   const std::size_t column = row * g.nCol + i;
   switch (item.kind) {
   case Item::kPath: out.lambda[row * g.n1 + i] = FreePathAt(m, item.process, E, status); break;
   case Item::kLoss: out.bPart[row * g.n1 + i] = LossAt(m, item.process, E, status); break;
   case Item::kInterval:
      out.interval[column * nk + item.k] =
         IntervalSigma(item.process, E, m.composition, m.inverse, item.k, m.physics, status);
      Integrated(m, out, column, 1);
      break;
   case Item::kColumn:
      for (std::size_t k = 0; k < nk; ++k)
         out.interval[column * nk + k] = IntervalSigma(item.process, E, m.composition, m.inverse, k, m.physics, status);
      Integrated(m, out, column, nk);
      break;
   case Item::kGridPoint:
      for (const KavraProcessEntry &e : kProcessRegistry) {
         const std::size_t p = KavraProcessIndex(e.process);
         if (e.costly || p >= out.processes || !Tabulated(e.process, E)) continue;
         out.bPart[p * g.n1 + i] = LossAt(m, e.process, E, status);
         out.lambda[p * g.n1 + i] = FreePathAt(m, e.process, E, status);
      }
      break;
   }
}

// Every integral, on up to `threads` threads; the status is the sum of
// what the items' integrals returned: those that missed their tolerance.
KavraTableStatus Integrate(const Medium &m, Integrals &out, unsigned threads)
{
   Untabulated(m, out);
   const std::vector<Item> items = WorkItems(m.grids, m.inverse.Size(), out.processes);
   // A build takes any number of threads asked for, up to kMaxThreads.
   const unsigned workers = KavraThreadCount(std::min(threads, kMaxThreads), items.size());
   // Every item has a slot of its own: no item waits for another's delivery.
   const std::size_t slots = KavraWindowSize(workers, items.size());
   std::vector<unsigned long long> failed(slots, 0);
   KavraTableStatus status;
   KavraRunInOrder(
      items.size(), workers, slots, nullptr,
      [&](unsigned, std::uint64_t task, std::size_t slot, const KavraStopFlag &) {
         KavraIntegralStatus item;
         RunItem(m, items[task], out, item);
         failed[slot] = item.failed;
      },
      [&](std::uint64_t, std::size_t slot) { status.failedIntegrals += failed[slot]; });
   return status;
}

// The curves of the radiative grid, in the order of KavraTableMirrors: the
// total free path, b, then each process's free path.
KavraCurveMirror RadiativeCurves(const Grids &g, const Integrals &in)
{
   const std::size_t n1 = g.n1;
   std::vector<double> E(n1), total(n1), b(n1);
   for (std::size_t i = 0; i < n1; ++i) {
      E[i] = g.Radiative(static_cast<int>(i));
      double loss = 0, inverse = 0;
      for (std::size_t p = 0; p < in.processes; ++p) {
         loss += in.bPart[p * n1 + i];
         inverse += 1 / in.lambda[p * n1 + i];
      }
      b[i] = kCmPerM * loss;
      total[i] = 1 / inverse;
   }
   std::vector<const double *> curves = {total.data(), b.data()};
   for (std::size_t p = 0; p < in.processes; ++p) curves.push_back(&in.lambda[p * n1]);
   return KavraCurveMirror(E.data(), g.n1, curves);
}

// The sampling tables: x bins of width 0.1 centred on log10 of the column
// energies (column j in bin j + 1), u in kCells bins.
KavraSamplingMirror SamplingTables(const Grids &g, std::size_t processes, std::vector<double> cells)
{
   const double xlow = g.logEmin - kGridStep / 2;
   const double xup = g.logEmin + kGridStep * g.last + kGridStep / 2;
   return KavraSamplingMirror({g.nCol, xlow, xup, kCells, 0, 1}, static_cast<int>(processes), std::move(cells));
}

// The ionization loss a(E) of the physics set, GeV cm2/g: the specified
// Bethe-Bloch loss summed over the elements; under the precise choices the
// loss restricted to transfers below vcut E when knock-on electrons above it
// are drawn, with the radiative correction, and with the compound's own
// constants where they are published.
double IonizationLoss(double E, const std::map<int, double> &composition, const KavraPhysics &physics,
                      const KavraIonConstants *compound, double vcut)
{
   if (!physics.knockOn && !physics.radiativeCorrections && !compound) return KavraIon().ACoeff(E, composition);
   const KavraKnockOn knockOn(physics.radiativeCorrections);
   const double cut = physics.knockOn ? vcut : HUGE_VAL;
   return compound ? knockOn.RestrictedLoss(E, composition, *compound, cut)
                   : knockOn.RestrictedLoss(E, composition, cut);
}

// a(E) on the ionization grid. The formula is singular at the muon mass
// itself, so the first point repeats the second: a(E) stays finite and
// positive down to the stopping energy.
KavraCurveMirror IonizationCurve(const Grids &g, const std::map<int, double> &composition, double density,
                                 const KavraPhysics &physics, double vcut)
{
   const std::optional<KavraIonConstants> compound =
      physics.compoundConstants ? PublishedIonConstants(composition, density) : std::nullopt;
   std::vector<double> E(g.n2), a(g.n2);
   for (int k = 0; k < g.n2; ++k) {
      E[k] = g.Ionization(k);
      a[k] = IonizationLoss(E[k], composition, physics, compound ? &*compound : nullptr, vcut) * density * kCmPerM;
   }
   if (g.n2 > 1) a[0] = a[1];
   return KavraCurveMirror(E.data(), g.n2, {a.data()});
}

// Radiation length (m): the inverse radiation lengths of the elements, each
// times its partial density, add up (1/cm).
double RadiationLength(const std::map<int, double> &composition, double density)
{
   double sum = 0;
   for (const auto &entry : composition) {
      const double Z = PdgToZ(entry.first);
      const double A = PdgToA(entry.first);
      const double w = entry.second;
      sum += 4 * kAem * Z * (Z + 1) * kRe * kRe * kNA * std::log(kLnRadiationLength * std::pow(Z, -1. / 3.)) / A *
             (density * w);
   }
   return 1 / sum / kCmPerM;
}

[[noreturn]] void RefuseTable(const char *table, double energy, double value)
{
   std::ostringstream message;
   message << "KavraMuon: the medium's " << table << " is not finite (" << value << " at " << energy
           << " GeV): the composition or density cannot be tabulated";
   throw std::invalid_argument(message.str());
}

// Throws std::invalid_argument naming the first table (or the radiation
// length) with a value that is not finite: a, b, the free paths, the total
// free path, then the sampling tables.
void CheckTables(const KavraTableMirrors &m, double x0)
{
   auto check = [](const KavraCurveMirror &curves, int curve, const char *name) {
      for (int i = 0; i < curves.GetN(); ++i)
         if (!std::isfinite(curves.GetY(curve, i))) RefuseTable(name, curves.GetX()[i], curves.GetY(curve, i));
   };
   check(m.ion, 0, "ionization coefficient a(E)");
   check(m.radiative, KavraTableMirrors::kB, "radiative coefficient b(E)");
   const std::size_t processes = static_cast<std::size_t>(m.ProcessCount());
   for (std::size_t p = 0; p < processes; ++p)
      check(m.radiative, KavraTableMirrors::PathCurve(KavraProcessAt(p)), kProcessRegistry[p].freePathName);
   check(m.radiative, KavraTableMirrors::kTotalPath, "total free path");
   const KavraSamplingMirror::Binning &bins = m.sampling.GetBinning();
   const double width = (bins.xmax - bins.xmin) / bins.nx;
   for (std::size_t p = 0; p < processes; ++p)
      for (int j = 0; j < bins.nx; ++j)
         for (int l = 0; l < bins.ny; ++l) {
            const double value = m.sampling.GetCell(static_cast<int>(p), j, l);
            // At the energy of the bin's centre, as the histogram places it.
            if (!std::isfinite(value))
               RefuseTable(kProcessRegistry[p].samplingName, std::pow(10., bins.xmin + (j + 0.5) * width), value);
         }
   if (!std::isfinite(x0) || !(x0 > 0)) {
      std::ostringstream message;
      message << "KavraMuon: the medium's radiation length " << x0
              << " m is not a finite positive number: the composition or density cannot be tabulated";
      throw std::invalid_argument(message.str());
   }
}

// The range table from a and b as the ROOT curves of the tables read them.
KavraRangeTable RangeTable(const KavraTableMirrors &m, double emin, double emax)
{
   auto curve = [](const KavraCurveMirror &mirror, int c) {
      std::vector<double> y(mirror.GetN());
      for (int i = 0; i < mirror.GetN(); ++i) y[i] = mirror.GetY(c, i);
      return TGraph(mirror.GetN(), mirror.GetX(), y.data());
   };
   return KavraRangeTable(curve(m.ion, 0), curve(m.radiative, KavraTableMirrors::kB), emin, emax);
}

} // namespace

void KavraInverseCurve(KavraProcess process, double energy, const std::map<int, double> &composition, double vcut,
                       const KavraPhysics &physics, std::vector<double> &F, std::vector<double> &t)
{
   const InverseGrid grid(vcut);
   const std::size_t n = grid.Size();
   std::vector<double> interval(n);
   KavraIntegralStatus status; // the curve's user asks for the values alone
   for (std::size_t k = 0; k < n; ++k)
      interval[k] = IntervalSigma(process, energy, composition, grid, k, physics, status);
   F.assign(n, 0);
   InverseRatios(interval.data(), n, F.data());
   t = grid.t;
}

std::shared_ptr<const KavraTables> KavraTables::Build(const std::map<int, double> &composition, double density,
                                                      double emax, unsigned threads)
{
   return Build(composition, density, emax, KavraPhysics::Spec(), threads);
}

std::shared_ptr<const KavraTables> KavraTables::Build(const std::map<int, double> &composition, double density,
                                                      double emax, const KavraPhysics &physics, unsigned threads)
{
   CheckMedium(composition, density);
   CheckMaximumEnergy(emax);
   const double vcut = kVcut, emin = StochasticEmin(physics, vcut);
   const std::size_t processes = static_cast<std::size_t>(KavraProcessCount(physics));
   const Grids grids(emin, emax);
   const InverseGrid inverse(vcut);
   Integrals integrals(grids, inverse.Size(), processes);
   const KavraTableStatus status = Integrate({composition, density, vcut, physics, grids, inverse}, integrals, threads);
   KavraTableMirrors mirrors(RadiativeCurves(grids, integrals),
                             IonizationCurve(grids, composition, density, physics, vcut),
                             SamplingTables(grids, processes, std::move(integrals.cells)), composition);
   const double x0 = RadiationLength(composition, density);
   CheckTables(mirrors, x0);
   KavraRangeTable range = RangeTable(mirrors, kTableEmin, emax); // b above the radiative tables' start
   return std::make_shared<const KavraTables>(KavraTableContents{composition, density, emin, emax, vcut, x0, status,
                                                                 std::move(mirrors), std::move(range), physics});
}

} // namespace kavramuon
