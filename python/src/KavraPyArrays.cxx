#include "KavraPyArrays.h"

#include "KavraMuon.h"
#include "TGraph.h"
#include "TH2D.h"

#include <algorithm>
#include <string>

namespace py = pybind11;

namespace {

// A numpy unicode array holding the process names: fixed-width UCS-4.
py::array ProcessArray(const std::vector<KavraStochasticLoss> &losses)
{
   constexpr std::size_t width = 4; // every process name has four letters
   py::array out(py::dtype("<U" + std::to_string(width)),
                 std::vector<py::ssize_t>{static_cast<py::ssize_t>(losses.size())});
   auto *chars = static_cast<std::uint32_t *>(out.mutable_data());
   std::fill(chars, chars + losses.size() * width, 0u);
   for (std::size_t i = 0; i < losses.size(); ++i)
      for (std::size_t c = 0; c < width; ++c)
         chars[i * width + c] = static_cast<unsigned char>(KavraProcessName(losses[i].process)[c]);
   return out;
}

} // namespace

py::dict LossArrays(const std::vector<KavraStochasticLoss> &losses, const std::vector<std::int64_t> *muon)
{
   const auto n = static_cast<py::ssize_t>(losses.size());
   py::array_t<double> position({n, py::ssize_t(3)});
   py::array_t<double> time(n), energy(n), lost(n);
   py::array_t<std::int32_t> pdg(n);
   auto p = position.mutable_unchecked<2>();
   auto t = time.mutable_unchecked<1>();
   auto e = energy.mutable_unchecked<1>();
   auto d = lost.mutable_unchecked<1>();
   auto c = pdg.mutable_unchecked<1>();
   for (py::ssize_t i = 0; i < n; ++i) {
      const auto &l = losses[static_cast<std::size_t>(i)];
      p(i, 0) = l.x;
      p(i, 1) = l.y;
      p(i, 2) = l.z;
      t(i) = l.time;
      e(i) = l.energy;
      d(i) = l.lost;
      c(i) = l.pdg;
   }
   py::dict out;
   if (muon) out["muon"] = py::array_t<std::int64_t>(n, muon->data());
   out["process"] = ProcessArray(losses);
   out["position"] = position;
   out["time"] = time;
   out["energy"] = energy;
   out["lost"] = lost;
   out["pdg"] = pdg;
   return out;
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
