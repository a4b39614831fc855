#include "KavraTables.h"

#include "KavraProcessRegistry.h"
#include "TGraph.h"
#include "TH2D.h"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace kavramuon {

struct KavraTables::Views {
   std::unique_ptr<TGraph> a, b, total;
   std::array<std::unique_ptr<TGraph>, kProcessCount> paths;
   std::array<std::unique_ptr<TH2D>, kProcessCount> sampling;
};

namespace {

// A ROOT real or stand-in creates histograms in its current directory, a
// process-wide setting: one set of views is made at a time.
std::mutex gViewsMutex;

std::unique_ptr<TGraph> CurveOf(const KavraCurveMirror &mirror, int curve)
{
   const int n = mirror.GetN();
   std::vector<double> y(static_cast<std::size_t>(n));
   for (int i = 0; i < n; ++i) y[i] = mirror.GetY(curve, i);
   return std::make_unique<TGraph>(n, mirror.GetX(), y.data());
}

std::unique_ptr<TH2D> HistogramOf(const KavraSamplingMirror &mirror, int table)
{
   const KavraSamplingMirror::Binning &b = mirror.GetBinning();
   auto hist = std::make_unique<TH2D>("", "", b.nx, b.xmin, b.xmax, b.ny, b.ymin, b.ymax);
   // The tables own their histograms: a real ROOT would also attach them to
   // its current directory, which deletes them again when it closes.
   hist->SetDirectory(nullptr);
   for (int i = 0; i < b.nx; ++i)
      for (int j = 0; j < b.ny; ++j) hist->SetBinContent(i + 1, j + 1, mirror.GetCell(table, i, j));
   return hist;
}

} // namespace

KavraTables::KavraTables(KavraTableContents contents) : fContents(std::move(contents)), fInverseX0(1 / fContents.x0) {}

KavraTables::~KavraTables() = default;

const KavraTables::Views &KavraTables::RootViews() const
{
   std::call_once(fViewsOnce, [this] {
      std::lock_guard<std::mutex> lock(gViewsMutex);
      auto views = std::make_unique<Views>();
      const KavraTableMirrors &m = fContents.mirrors;
      views->a = CurveOf(m.ion, 0);
      views->b = CurveOf(m.radiative, KavraTableMirrors::kB);
      views->total = CurveOf(m.radiative, KavraTableMirrors::kTotalPath);
      for (std::size_t p = 0; p < static_cast<std::size_t>(m.ProcessCount()); ++p) {
         views->paths[p] = CurveOf(m.radiative, KavraTableMirrors::PathCurve(KavraProcessAt(p)));
         views->sampling[p] = HistogramOf(m.sampling, static_cast<int>(p));
      }
      fViews = std::move(views);
   });
   return *fViews;
}

const TGraph &KavraTables::GraphA() const { return *RootViews().a; }
const TGraph &KavraTables::GraphB() const { return *RootViews().b; }
const TGraph &KavraTables::TotalFreePath() const { return *RootViews().total; }
namespace {

void CheckHeld(const KavraTables &tables, KavraProcess process)
{
   if (!tables.Holds(process))
      throw std::invalid_argument(std::string("KavraMuon: the tables of physics \"") +
                                  KavraPhysicsText(tables.Physics()) + "\" have no " +
                                  KavraProcessEntryOf(process).freePathName + " (no such stochastic process)");
}

} // namespace

const TGraph &KavraTables::FreePath(KavraProcess process) const
{
   CheckHeld(*this, process);
   return *RootViews().paths[KavraProcessIndex(process)];
}
const TH2D &KavraTables::SamplingTable(KavraProcess process) const
{
   CheckHeld(*this, process);
   return *RootViews().sampling[KavraProcessIndex(process)];
}

} // namespace kavramuon
