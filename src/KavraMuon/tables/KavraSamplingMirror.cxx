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
   Assign({nx, xaxis.GetXmin(), xaxis.GetXmax(), ny, yaxis.GetXmin(), yaxis.GetXmax()}, static_cast<int>(tables.size()),
          std::move(cells));
}

KavraSamplingMirror::KavraSamplingMirror(const Binning &binning, int tables, std::vector<double> cells)
{
   if (tables < 1 || binning.nx < 1 || binning.ny < 1 ||
       cells.size() != static_cast<std::size_t>(tables) * binning.nx * binning.ny)
      throw std::invalid_argument("KavraSamplingMirror: the cells do not fill the tables' bins");
   Assign(binning, tables, std::move(cells));
}

void KavraSamplingMirror::Assign(const Binning &binning, int tables, std::vector<double> cells)
{
   // The scales as the histogram forms them, so that positions agree to the bit.
   fXAxis = {binning.nx, binning.xmin, binning.nx / (binning.xmax - binning.xmin)};
   fYAxis = {binning.ny, binning.ymin, binning.ny / (binning.ymax - binning.ymin)};
   fBinning = binning;
   fTables = tables;
   fCells = std::move(cells);
}

} // namespace kavramuon
