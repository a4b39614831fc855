#include "KavraSamplingMirror.h"

#include "TAxis.h"
#include "TH2.h"

#include <stdexcept>
#include <utility>

namespace kavramuon {

namespace {

bool SameAxis(const TAxis &a, const TAxis &b)
{
   return a.GetNbins() == b.GetNbins() && a.GetXmin() == b.GetXmin() && a.GetXmax() == b.GetXmax();
}

} // namespace

KavraSamplingMirror::KavraSamplingMirror(std::initializer_list<const TH2 *> tables)
{
   if (tables.size() == 0) throw std::invalid_argument("KavraSamplingMirror: no table to mirror");
   const TH2 *first = *tables.begin();
   if (!first) throw std::invalid_argument("KavraSamplingMirror: null table");
   const TAxis &xaxis = *first->GetXaxis(), &yaxis = *first->GetYaxis();
   const int nx = xaxis.GetNbins(), ny = yaxis.GetNbins();
   std::vector<double> cells;
   cells.reserve(tables.size() * static_cast<std::size_t>(nx) * ny);
   for (const TH2 *table : tables) {
      if (!table) throw std::invalid_argument("KavraSamplingMirror: null table");
      if (!SameAxis(*table->GetXaxis(), xaxis) || !SameAxis(*table->GetYaxis(), yaxis))
         throw std::invalid_argument("KavraSamplingMirror: tables on different axes");
      for (int i = 1; i <= nx; ++i)
         for (int j = 1; j <= ny; ++j) cells.push_back(table->GetBinContent(i, j));
   }
   // The scales as the histogram forms them, so that positions agree to the bit.
   fXAxis = {nx, xaxis.GetXmin(), nx / (xaxis.GetXmax() - xaxis.GetXmin())};
   fYAxis = {ny, yaxis.GetXmin(), ny / (yaxis.GetXmax() - yaxis.GetXmin())};
   fTables = static_cast<int>(tables.size());
   fCells = std::move(cells);
}

} // namespace kavramuon
