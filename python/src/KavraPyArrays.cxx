#include "KavraPyArrays.h"

#include "TGraph.h"
#include "TH2D.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace py = pybind11;

namespace {

// A numpy unicode array holding the process names: fixed-width UCS-4.
py::array ProcessArray(const std::vector<KavraProcess> &processes)
{
   constexpr std::size_t width = 4; // no process name has more than four letters
   py::array out(py::dtype("<U" + std::to_string(width)),
                 std::vector<py::ssize_t>{static_cast<py::ssize_t>(processes.size())});
   auto *chars = static_cast<std::uint32_t *>(out.mutable_data());
   std::fill(chars, chars + processes.size() * width, 0u);
   for (std::size_t i = 0; i < processes.size(); ++i)
      for (std::size_t c = 0; c < width; ++c)
         chars[i * width + c] = static_cast<unsigned char>(KavraProcessName(processes[i])[c]);
   return out;
}

template <class T>
py::array_t<T> Column(const std::vector<T> &values)
{
   return py::array_t<T>(static_cast<py::ssize_t>(values.size()), values.data());
}

// Unsigned indices (muons, layers) as the int64 numpy and pandas take.
template <class T>
py::array_t<std::int64_t> IndexColumn(const std::vector<T> &values)
{
   py::array_t<std::int64_t> out(static_cast<py::ssize_t>(values.size()));
   std::copy(values.begin(), values.end(), out.mutable_data());
   return out;
}

// A table of the package's kavramuon._columns (`kind` "KavraTracks" or
// "KavraLosses"): the dict of columns that also answers to the old names.
py::dict Table(const char *kind, py::dict columns)
{
   return py::module_::import("kavramuon._columns").attr(kind)(columns);
}

} // namespace

py::dict LossArrays(const kavramuon::KavraBatchResult::Losses &losses, bool withMuon, bool withLayer)
{
   py::dict out;
   if (withMuon) out["index"] = IndexColumn(losses.index);
   out["process"] = ProcessArray(losses.process);
   out["x"] = Column(losses.x);
   out["y"] = Column(losses.y);
   out["z"] = Column(losses.z);
   out["time"] = Column(losses.time);
   out["energy"] = Column(losses.energy);
   out["lost"] = Column(losses.lost);
   out["pdg"] = Column(losses.pdg);
   if (withLayer) out["layer"] = IndexColumn(losses.layer);
   return Table("KavraLosses", out);
}

py::dict LossArrays(const std::vector<KavraStochasticLoss> &losses, bool withLayer)
{
   // The batch's columns hold the losses of one muon as well.
   kavramuon::KavraBatchResult one;
   const KavraTrack none;
   std::optional<std::uint32_t> layer;
   if (withLayer) layer = 0; // a muon through layers: its losses keep theirs
   one.Add(kavramuon::KavraMuonOutcome{0, none, none, 0, 0, false, losses, layer});
   return LossArrays(one.losses, false, withLayer);
}

py::dict BatchArrays(const kavramuon::KavraBatchResult &batch, bool withLosses, std::uint64_t firstIndex)
{
   py::array_t<std::int64_t> index(static_cast<py::ssize_t>(batch.Size()));
   for (std::size_t i = 0; i < batch.Size(); ++i) index.mutable_data()[i] = static_cast<std::int64_t>(firstIndex + i);
   py::array_t<bool> survived(static_cast<py::ssize_t>(batch.Size()));
   std::transform(batch.survived.begin(), batch.survived.end(), survived.mutable_data(),
                  [](std::uint8_t s) { return s != 0; });
   py::dict out;
   out["index"] = index;
   out["start_energy"] = Column(batch.startEnergy);
   out["final_energy"] = Column(batch.finalEnergy);
   out["x"] = Column(batch.x);
   out["y"] = Column(batch.y);
   out["z"] = Column(batch.z);
   out["ux"] = Column(batch.ux);
   out["uy"] = Column(batch.uy);
   out["uz"] = Column(batch.uz);
   out["time"] = Column(batch.time);
   out["range"] = Column(batch.range);
   out["path_length"] = Column(batch.pathLength);
   out["survived"] = survived;
   if (batch.hasLayers) out["layer"] = IndexColumn(batch.layer);
   if (withLosses) out["losses"] = LossArrays(batch.losses, true, batch.hasLayers);
   return Table("KavraTracks", out);
}

py::tuple CurveArrays(const TGraph &graph)
{
   const auto n = static_cast<py::ssize_t>(graph.GetN());
   return py::make_tuple(py::array_t<double>(n, graph.GetX()), py::array_t<double>(n, graph.GetY()));
}

py::dict HistArrays(const TH2D &hist)
{
   const int nx = hist.GetNbinsX();
   const int ny = hist.GetNbinsY();
   py::array_t<double> content({py::ssize_t(nx + 2), py::ssize_t(ny + 2)});
   auto v = content.mutable_unchecked<2>();
   for (int i = 0; i <= nx + 1; ++i)
      for (int j = 0; j <= ny + 1; ++j) v(i, j) = hist.GetBinContent(i, j);
   py::array_t<double> xEdges(nx + 1), yEdges(ny + 1);
   auto xe = xEdges.mutable_unchecked<1>();
   auto ye = yEdges.mutable_unchecked<1>();
   for (int i = 1; i <= nx; ++i) xe(i - 1) = hist.GetXaxis()->GetBinLowEdge(i);
   xe(nx) = hist.GetXaxis()->GetBinUpEdge(nx);
   for (int j = 1; j <= ny; ++j) ye(j - 1) = hist.GetYaxis()->GetBinLowEdge(j);
   ye(ny) = hist.GetYaxis()->GetBinUpEdge(ny);
   py::dict out;
   out["content"] = content;
   out["x_edges"] = xEdges;
   out["y_edges"] = yEdges;
   return out;
}
