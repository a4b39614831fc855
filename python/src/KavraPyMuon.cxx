// KavraMuon for Python: construction, single-track propagation, seeds and
// generators, recorded losses and read-only views of the tables.
#include "KavraPyBindings.h"

#include "KavraCpus.h"

#include "KavraMedia.h"
#include "KavraPyArgs.h"
#include "KavraPyArrays.h"
#include "KavraPyPhysics.h"
#include "KavraPyPropagator.h"

#include <pybind11/stl.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace py = pybind11;

namespace {

using Composition = std::map<int, double>;

const char *kClassDoc = R"doc(Muon propagator for one homogeneous medium.

KavraMuon(composition, density[, max_energy], *, continuous_model=None, physics=None):
composition is a dict {nuclide code 10LZZZAAAI: mass fraction}, density
in g/cm3, max_energy the highest energy (GeV) it will propagate (default
1e11; emax= is its old name, with a DeprecationWarning).
The weights are mass fractions and are used as given: weights that do
not sum to 1 are not rescaled, and atom counts (2 for the H of H2O) give
another medium altogether. Construction tabulates every cross section
(the costly part: a smaller max_energy builds faster) and raises ValueError
for a medium it cannot describe.

physics is the physics set of the tables: None or "spec" (the specified
models), "precise" (knock-on electrons above the cut as a fourth
stochastic process "Ion", radiative corrections to ionization, a
compound's own ionization constants, bremsstrahlung on the atomic
electrons, the integrated step), a text with single choices
("precise,no-knock-on", see physics_items) or a KavraPhysics.

continuous_model chooses how a continuous step is solved: "frozen" holds
the loss coefficients and the scattering momentum at their values at the
start of the step; "integrated" follows the energy along the step. Both
draw the same random numbers in the same order. None (the default) takes
the physics set's: integrated for precise, frozen for spec.

Each propagation draws from the object's own generator (seed 65539 by
default), so equal seeds and equal calls give identical tracks. One
propagator serves one thread at a time.)doc";

const TGraph &Curve(const TGraph *graph)
{
   if (!graph) throw std::runtime_error("table not built");
   return *graph;
}

const TH2D &Hist(const TH2D *hist)
{
   if (!hist) throw std::runtime_error("table not built");
   return *hist;
}

// The highest energy of the tables, given as max_energy or under its old
// name emax; none for the library's default.
std::optional<double> MaxEnergy(py::object maxEnergy, py::object oldEmax)
{
   const KavraPyKeyword given = Renamed(std::move(maxEnergy), "max_energy", std::move(oldEmax), "emax");
   if (given.value.is_none()) return std::nullopt;
   return CheckedNumber(given.value, given.name);
}

void AddConstruction(py::class_<KavraPyPropagator> &cls)
{
   cls.def(py::init([](Composition composition, double density, py::object maxEnergy, py::object model,
                       py::object physicsArg, py::object oldEmax) {
              const std::optional<double> emax = MaxEnergy(maxEnergy, oldEmax);
              const kavramuon::KavraPhysics physics = PhysicsFromArg(physicsArg);
              const KavraContinuousModel continuous = ModelOrPhysics(model, physics);
              std::unique_ptr<KavraPyPropagator> built;
              {
                 py::gil_scoped_release release;
                 built = std::make_unique<KavraPyPropagator>(std::move(composition), density,
                                                             emax.value_or(kavramuon::kTableEmax), physics);
              }
              built->Use().SetContinuousModel(continuous);
              return built;
           }),
           py::arg("composition"), py::arg("density"), py::arg("max_energy") = py::none(), py::kw_only(),
           py::arg("continuous_model") = py::none(), py::arg("physics") = py::none(), py::arg("emax") = py::none())
      .def_static(
         "from_preset",
         [](const std::string &name, py::object maxEnergy, py::object model, py::object physicsArg, py::object oldEmax) {
            const std::optional<double> emax = MaxEnergy(maxEnergy, oldEmax);
            const kavramuon::KavraPhysics physics = PhysicsFromArg(physicsArg);
            const KavraContinuousModel continuous = ModelOrPhysics(model, physics);
            const kavramuon::KavraMedium medium = kavramuon::MediumPreset(name);
            std::unique_ptr<KavraPyPropagator> built;
            {
               py::gil_scoped_release release;
               built = std::make_unique<KavraPyPropagator>(medium.composition, medium.density,
                                                           emax.value_or(kavramuon::kTableEmax), physics);
            }
            built->Use().SetContinuousModel(continuous);
            return built;
         },
         py::arg("name"), py::arg("max_energy") = py::none(), py::kw_only(), py::arg("continuous_model") = py::none(),
         py::arg("physics") = py::none(), py::arg("emax") = py::none(),
         "A propagator for the ready-made medium of that name (see MediumPresetNames); max_energy, "
         "continuous_model and physics as in the constructor (emax= the old name of max_energy=).")
      .def_static(
         "set_build_threads",
         [](py::object n) {
            KavraMuon::SetBuildThreads(static_cast<unsigned>(CheckedInteger(n, "n", 0, kavramuon::kMaxThreads)));
         },
         py::arg("n"),
         "Worker threads for table building (0: one per available CPU, available_cpus()); the tables are the "
         "same whatever the number.")
      .def_static("get_build_threads", &KavraMuon::GetBuildThreads, "Worker threads used for table building.");
}

void AddPropagation(py::class_<KavraPyPropagator> &cls)
{
   cls.def(
         "propagate",
         [](KavraPyPropagator &self, const KavraTrack &track, py::object distanceArg) {
            CheckTrack(track);
            const double distance = CheckedNumber(distanceArg, "distance");
            CheckFinite(distance, "distance");
            return self.Use().Propagate(track, distance);
         },
         py::arg("track"), py::arg("distance"),
         R"doc(Propagate the track over distance (m); True if the muon still moves.

As in C++: a distance that is not positive returns False; an energy above
emax logs a warning (logger "kavramuon") and returns False, and the final
track is then not replaced. Non-finite fields or distance and a direction
whose length differs from 1 by more than 1e-6 raise ValueError, a distance
that is not a number TypeError. Read the result with get_track, get_range and
get_tot_path.)doc")
      .def(
         "get_track", [](KavraPyPropagator &self) { return self.Use().GetKavraTrack(); },
         "The track at the end of the last propagation, with the input's labels.")
      .def(
         "get_range", [](KavraPyPropagator &self) { return self.Use().GetRange(); },
         "Straight-line distance (m) from the start to the end point of the last propagation.")
      .def(
         "get_tot_path", [](KavraPyPropagator &self) { return self.Use().GetTotPath(); },
         "Path length (m) travelled in the last propagation.")
      .def(
         "path_only_continuous",
         [](KavraPyPropagator &self, double energy) {
            CheckFinite(energy, "energy");
            return self.Use().PathOnlyContinuous(energy);
         },
         py::arg("energy"), "Path (m) in which continuous losses alone would stop a muon of that energy (GeV).")
      .def(
         "continuous_range",
         [](KavraPyPropagator &self, py::object energyArg) {
            const double energy = CheckedNumber(energyArg, "energy");
            CheckFinite(energy, "energy");
            return self.Use().GetContinuousRange(energy);
         },
         py::arg("energy"),
         "Continuous-slowing-down range (m) of a muon of that total energy (GeV): the path to stop under "
         "the continuous losses alone, dE/dx = -(a(E) + b(E) E) over the tables; 0 at or below the muon "
         "mass. No muon goes farther, since the stochastic losses only add to it.")
      .def_property(
         "continuous_model", [](KavraPyPropagator &self) { return ModelName(self.Use().GetContinuousModel()); },
         [](KavraPyPropagator &self, py::object model) { self.Use().SetContinuousModel(ModelFromName(model)); },
         "How a continuous step is solved: \"frozen\" (the default: coefficients and scattering momentum "
         "at the start of the step) or \"integrated\" (the energy followed along the step).")
      .def_property_readonly(
         "physics", [](KavraPyPropagator &self) { return self.Use().GetPhysics(); },
         "The physics set of the tables (a KavraPhysics; str() gives its text).");
}

void AddRandom(py::class_<KavraPyPropagator> &cls)
{
   cls.def(
         "set_seed",
         [](KavraPyPropagator &self, py::object seed) {
            KavraMuon &muon = self.Use();
            muon.SetSeed(CheckedSeed(seed, muon.GetRandomEngine()));
         },
         py::arg("seed"),
         "Restart the current generator's sequence from seed (65539 by default): an integer in "
         "[0, 2**31 - 1] for the basic generator, whose 31 bits of state would make s and s + 2**31 the "
         "same stream, or in [0, 2**32 - 1] for kMersenne64; ValueError outside. Separate jobs with "
         "separate seeds give independent samples.")
      .def(
         "get_seed", [](KavraPyPropagator &self) { return self.Use().GetSeed(); }, "The seed last set.")
      .def(
         "set_random_engine",
         [](KavraPyPropagator &self, KavraRandomEngine engine) {
            KavraMuon &muon = self.Use();
            CheckSeedFits(muon.GetSeed(), engine);
            muon.SetRandomEngine(engine);
         },
         py::arg("engine"),
         "Select the generator, restarted from the current seed: KavraRandomEngine.kBasic (the default, "
         "period 2**31; ValueError if the current seed is at or above 2**31) or "
         "KavraRandomEngine.kMersenne64 (64-bit Mersenne Twister, for long productions).")
      .def(
         "get_random_engine", [](KavraPyPropagator &self) { return self.Use().GetRandomEngine(); },
         "The generator in use.");
}

void AddLosses(py::class_<KavraPyPropagator> &cls)
{
   cls.def(
         "set_record_losses", [](KavraPyPropagator &self, bool record) { self.Use().SetRecordLosses(record); },
         py::arg("record"),
         "Record the stochastic interactions of each propagation (off by default; never changes the "
         "random sequence).")
      .def(
         "get_record_losses", [](KavraPyPropagator &self) { return self.Use().GetRecordLosses(); },
         "Whether stochastic interactions are recorded.")
      .def(
         "get_stochastic_losses", [](KavraPyPropagator &self) { return self.Use().GetStochasticLosses(); },
         "The recorded interactions of the last propagation, as a list of KavraStochasticLoss.")
      .def(
         "get_loss_arrays", [](KavraPyPropagator &self) { return LossArrays(self.Use().GetStochasticLosses(), false); },
         R"doc(The recorded interactions of the last propagation as numpy arrays.

A KavraLosses, a dict of 1-D columns named as the command line's losses
(without the muon's index): "process" (str array), "x", "y", "z" (m),
"time" (ns),
"energy" (muon energy before the interaction, GeV), "lost" (energy handed
to the secondary, GeV) and "pdg" (target nuclide code, int32).)doc");
}

void AddTables(py::class_<KavraPyPropagator> &cls)
{
   const char *curveDoc = " as (E, value) numpy arrays, E in GeV.";
   cls.def(
         "graph_a", [](KavraPyPropagator &self) { return CurveArrays(Curve(self.Use().GetGraphA())); },
         (std::string("Continuous-loss coefficient a(E) in GeV/m (ionization)") + curveDoc).c_str())
      .def(
         "graph_b", [](KavraPyPropagator &self) { return CurveArrays(Curve(self.Use().GetGraphB())); },
         (std::string("Continuous-loss coefficient b(E) in 1/m (radiative losses below vcut)") + curveDoc).c_str())
      .def(
         "lambda_brem", [](KavraPyPropagator &self) { return CurveArrays(Curve(self.Use().GetLambdaBrem())); },
         (std::string("Bremsstrahlung mean free path in m (v above vcut)") + curveDoc).c_str())
      .def(
         "lambda_pair", [](KavraPyPropagator &self) { return CurveArrays(Curve(self.Use().GetLambdaPair())); },
         (std::string("Pair-production mean free path in m (v above vcut)") + curveDoc).c_str())
      .def(
         "lambda_nucl", [](KavraPyPropagator &self) { return CurveArrays(Curve(self.Use().GetLambdaNucl())); },
         (std::string("Photonuclear mean free path in m (v above vcut)") + curveDoc).c_str())
      .def(
         "lambda_tot", [](KavraPyPropagator &self) { return CurveArrays(Curve(self.Use().GetLambdaTot())); },
         (std::string("Total stochastic mean free path in m") + curveDoc).c_str());

   const char *histDoc = R"doc( sampling table of log10 v.

A dict: "content" indexed [binx, biny] as the table's own bins, with the
under- and overflow bins 0 and n + 1 (x is log10 E, column j holds the
j-th sampling energy; y is the fraction u of the cross section above v);
"x_edges" and "y_edges", the bin edges.)doc";
   cls.def(
         "hist_brem", [](KavraPyPropagator &self) { return HistArrays(Hist(self.Use().GetHistBrem())); },
         (std::string("Bremsstrahlung") + histDoc).c_str())
      .def(
         "hist_pair", [](KavraPyPropagator &self) { return HistArrays(Hist(self.Use().GetHistPair())); },
         (std::string("Pair-production") + histDoc).c_str())
      .def(
         "hist_nucl", [](KavraPyPropagator &self) { return HistArrays(Hist(self.Use().GetHistNucl())); },
         (std::string("Photonuclear") + histDoc).c_str());
}

void AddConfiguration(py::class_<KavraPyPropagator> &cls)
{
   cls.def_property_readonly(
         "x0", [](KavraPyPropagator &self) { return self.Use().GetX0(); }, "Radiation length of the medium, m.")
      .def_property_readonly(
         "emax", [](KavraPyPropagator &self) { return self.Use().GetEmax(); },
         "Highest energy propagated and upper end of the tables, GeV.")
      .def_property_readonly(
         "emin", [](KavraPyPropagator &self) { return self.Use().GetEmin(); },
         "Lowest energy of the radiative tables, GeV; at or below it losses are continuous only.")
      .def_property_readonly(
         "vcut", [](KavraPyPropagator &self) { return self.Use().GetVcut(); },
         "Energy fraction separating continuous from stochastic radiative losses.")
      .def_property_readonly(
         "density", [](KavraPyPropagator &self) { return self.Use().GetDensity(); }, "Density, g/cm3.")
      .def_property_readonly(
         "composition", [](KavraPyPropagator &self) { return self.Use().GetComposition(); },
         "Nuclide code -> mass fraction (a copy).")
      .def("__repr__", [](KavraPyPropagator &self) {
         KavraMuon &mu = self.Use();
         return "KavraMuon(" + py::repr(py::cast(mu.GetComposition())).cast<std::string>() + ", " +
                py::repr(py::float_(mu.GetDensity())).cast<std::string>() + ", " +
                py::repr(py::float_(mu.GetEmax())).cast<std::string>() + ")";
      });
}

} // namespace

void RegisterPropagator(py::module_ &m)
{
   py::class_<KavraPyPropagator> cls(m, "KavraMuon", kClassDoc);
   AddConstruction(cls);
   AddPropagation(cls);
   AddRandom(cls);
   AddLosses(cls);
   AddTables(cls);
   AddConfiguration(cls);
   RegisterPropagateMany(cls);
}
