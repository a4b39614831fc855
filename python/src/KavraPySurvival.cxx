// Survival tables for Python: the library's table (one pass per muon, cut
// at every thickness) as numpy arrays, and its logarithmic grids.
#include "KavraPyBindings.h"

#include "KavraPyArgs.h"
#include "KavraPyBeam.h"
#include "KavraPyRun.h"
#include "KavraPyTarget.h"
#include "KavraSurvival.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;
using kavramuon::KavraSurvivalCell;
using kavramuon::KavraSurvivalTable;

namespace {

py::array_t<double> Column(const std::vector<double> &values)
{
   return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

// The cells' values (energy-major) as a (energies, distances) array.
template <class T, class F>
py::array_t<T> Cells(const KavraSurvivalTable &table, F value)
{
   const auto rows = static_cast<py::ssize_t>(table.energies.size());
   const auto columns = static_cast<py::ssize_t>(table.distances.size());
   py::array_t<T> out({rows, columns});
   T *data = out.mutable_data();
   for (std::size_t k = 0; k < table.cells.size(); ++k) data[k] = value(table.cells[k]);
   return out;
}

// A statistic of the survivors: a masked array, masked (and 0 beneath the
// mask) where no muon survived.
py::object Statistic(const KavraSurvivalTable &table, std::optional<double> KavraSurvivalCell::*field,
                     const py::array_t<bool> &none)
{
   const auto values = Cells<double>(table, [field](const KavraSurvivalCell &c) { return (c.*field).value_or(0); });
   return py::module_::import("numpy.ma").attr("masked_array")(values, py::arg("mask") = none);
}

py::dict TableArrays(const KavraSurvivalTable &table, std::uint64_t muons)
{
   const auto none = Cells<bool>(table, [](const KavraSurvivalCell &c) { return c.survivors == 0; });
   py::dict out;
   out["energy"] = Column(table.energies);
   out["distance"] = Column(table.distances);
   out["depth"] = Column(table.depths);
   out["muons"] = muons;
   out["survivors"] =
      Cells<std::int64_t>(table, [](const KavraSurvivalCell &c) { return static_cast<std::int64_t>(c.survivors); });
   out["survival"] = Cells<double>(table, [](const KavraSurvivalCell &c) { return c.survival; });
   out["survival_error"] = Cells<double>(table, [](const KavraSurvivalCell &c) { return c.survivalError; });
   out["mean"] = Statistic(table, &KavraSurvivalCell::mean, none);
   out["median"] = Statistic(table, &KavraSurvivalCell::median, none);
   out["q16"] = Statistic(table, &KavraSurvivalCell::q16, none);
   out["q84"] = Statistic(table, &KavraSurvivalCell::q84, none);
   return out;
}

py::dict Survival(py::object target, py::object energies, py::object distances, py::object depths, py::object muons,
                  py::object seed, py::object threads, py::object model, py::object maxEnergy, py::object blockSize,
                  py::object progress, py::object physics, py::object oldN, py::object oldEmax)
{
   const KavraPyKeyword n = Renamed(muons, "muons", oldN, "n");
   const py::object emax = Renamed(maxEnergy, "max_energy", oldEmax, "emax").value;
   kavramuon::KavraSurvivalSettings settings;
   settings.energies = ReadNumbers(energies, "energies");
   if (distances.is_none() && depths.is_none())
      throw py::type_error("a survival table needs distances= (m) or depths= (m.w.e.)");
   if (!distances.is_none() && !depths.is_none())
      throw py::value_error("give a survival table distances= (m) or depths= (m.w.e.), not both");
   settings.scale = depths.is_none() ? kavramuon::KavraDepthScale::kMetres : kavramuon::KavraDepthScale::kMwe;
   settings.thicknesses = depths.is_none() ? ReadNumbers(distances, "distances") : ReadNumbers(depths, "depths");
   if (n.value.is_none()) throw py::type_error("a survival table needs muons=, its number of muons per energy");
   if (seed.is_none()) throw py::type_error("seed must be an integer from 0 to 2**64 - 1, not None");
   settings.muons = static_cast<std::uint64_t>(CheckedCount(n.value, n.name, 1, LLONG_MAX));
   for (double energy : settings.energies)
      if (energy > 0) CheckAboveMuonMass(energy, "energies");
   settings.seed = CheckedUnsigned64(seed, "seed");
   settings.blockSize = static_cast<std::size_t>(CheckedInteger(blockSize, "block_size", 1, INT_MAX));
   kavramuon::KavraRunOptions options;
   options.threads = CheckedThreads(threads);
   const KavraPyProgress bar(progress);
   options.progress = bar.Callback();
   // Before any table of a medium is built.
   kavramuon::KavraCheckSurvivalSize(settings.energies.size(), settings.thicknesses.size(), settings.muons,
                                     settings.blockSize, options.threads);
   const double highest =
      settings.energies.empty() ? 0 : *std::max_element(settings.energies.begin(), settings.energies.end());
   // The run reads the target without the interpreter lock: a copy of a given one.
   const kavramuon::KavraTarget where = ReadTarget(target, emax, model, physics, highest, true);
   KavraSurvivalTable table;
   KavraPyRunInterruptibly([&](const std::atomic<bool> &cancel) {
      options.cancel = &cancel;
      table = kavramuon::KavraSurvival(where, settings, options);
   });
   return TableArrays(table, settings.muons);
}

} // namespace

void RegisterSurvival(py::module_ &m)
{
   m.def(
      "log_grid",
      [](py::object min, py::object max, py::object count) {
         const kavramuon::KavraLogGrid grid(CheckedNumber(min, "min"), CheckedNumber(max, "max"),
                                            static_cast<std::size_t>(CheckedInteger(count, "count", 1, INT_MAX)));
         return Column(grid.Values());
      },
      py::arg("min"), py::arg("max"), py::arg("count"),
      "count logarithmically spaced values from min to max, both included exactly (the grids of "
      "survival, MIN:MAX:COUNT on the command line). ValueError unless 0 < min < max (min == max for one "
      "value).");
   m.def(
      "parse_grid", [](const std::string &text) { return Column(kavramuon::KavraGrid::Parse(text, "").Values()); },
      py::arg("text"),
      "The grid written as the command line takes it: \"MIN:MAX:COUNT\" (e.g. \"1e2:1e6:21\"), "
      "log_grid(MIN, MAX, COUNT); \"lin:MIN:MAX:COUNT\" (e.g. \"lin:0:3000:7\"), COUNT evenly spaced values "
      "from MIN to MAX, both included exactly; or one number (\"2100\"). ValueError, quoting the text, for "
      "another form or bounds the grid refuses.");
   m.def(
      "survival", &Survival, py::arg("target"), py::arg("energies"), py::kw_only(), py::arg("distances") = py::none(),
      py::arg("depths") = py::none(), py::arg("muons") = py::none(), py::arg("seed") = kavramuon::kDefaultSeed,
      py::arg("threads") = py::none(), py::arg("continuous_model") = py::none(), py::arg("max_energy") = py::none(),
      py::arg("block_size") = kavramuon::kBlockSize, py::arg("progress") = py::none(), py::arg("physics") = py::none(),
      py::arg("n") = py::none(), py::arg("emax") = py::none(),
      R"doc(A survival table: for each start energy and thickness, the probability that a muon gets through and the energy it keeps.

target: a preset name, a KavraMedium, a (composition, density) pair, a
  KavraMuon or a KavraLayers (as for produce).
energies: start energies, GeV; distances: thicknesses along the line of
  flight, m, or depths: in m water equivalent (1 m.w.e. = 100 g/cm2), one
  of the two. Each grid finite, positive and strictly increasing (e.g.
  log_grid(1e2, 1e6, 21), or parse_grid("lin:100:3000:30") for a grid
  written as on the command line); through layers within the stack.
muons: per energy; seed: the table's seed (0 to 2**64 - 1, default 65539
  as on the command line).
threads: None for one per CPU the process may use (available_cpus()), or a
  number from 1 to constants.kMaxThreads; the table
  is the same for any number.
continuous_model, max_energy, physics: as for produce. block_size: muons
  per block. n= and emax= are the old names of muons= and max_energy=.
progress: None, True for a progress bar on standard error (tqdm's when it
  can be imported, a plain line otherwise) or a callable
  progress(muons_done, muons_total).

Each muon is propagated once, through the largest thickness, its energy
read at every thickness on the way. Row i (energy i) is the production of
`muons` muons through the medium or layers cut at the thicknesses, with a seed
derived from (seed, i).

Returns a dict: "energy" (E,) GeV, "distance" (D,) m and "depth" (D,)
m.w.e. (both given for either grid), "muons" (n), and per cell, arrays of
shape (E, D) indexed [energy, thickness]: "survivors" (int64),
"survival" (survivors / n) and "survival_error" (binomial, sqrt(p (1 - p)
/ n)); "mean", "median", "q16" and "q84" (16 % and 84 % quantiles) of the
survivors' energies (GeV) as numpy masked arrays, masked where no muon
survived: no NaN anywhere (use .filled(numpy.nan) to have NaN there).

ValueError for an empty, non-positive or unsorted grid, muons < 1, an energy
above the tables' emax or a thickness beyond the layers; TypeError for
text where a number belongs. Runs without the interpreter lock; Ctrl-C
interrupts it.)doc");
}
