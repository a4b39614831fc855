// KavraLayers for Python: a stack of layers built from a list, crossed in
// order with one propagator per distinct medium; seeds, generators,
// recorded losses, the continuous model, single and vectorised propagation.
#include "KavraPyBindings.h"

#include "KavraMedia.h"
#include "KavraPyArgs.h"
#include "KavraPyArrays.h"
#include "KavraPyBeam.h"
#include "KavraPyLayers.h"
#include "KavraPyPhysics.h"
#include "KavraPyPropagator.h"

#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;
using kavramuon::KavraLayer;
using kavramuon::KavraLayers;

KavraPyLayers::KavraPyLayers(KavraLayers layers) : fLayers(std::make_unique<KavraLayers>(std::move(layers))) {}

KavraLayers &KavraPyLayers::Use()
{
   fBusy.Check();
   return *fLayers;
}

namespace {

const char *kClassDoc = R"doc(Layered media: an ordered stack of layers crossed one after the other.

KavraLayers(layers, *, max_energy=None, continuous_model=None, physics=None). Each entry of
the list `layers` is one layer, its thickness in m along the muon's line
of flight, written as one of
    ("standard-rock", 1000.0)            a preset name (see MediumPresetNames)
    (km.MediumPreset("ice"), 500.0)      a KavraMedium
    ({1000080160: 1.0}, 1.14, 300.0)     a composition {nuclide code: mass
                                         fraction} with its density (g/cm3)
    "water:200"                          PRESET:THICKNESS, as on the command line
    (mu, 200.0)                          a KavraMuon, whose tables are shared
Either every layer is a medium or every layer a KavraMuon. max_energy
(GeV, default 1e11; emax= its old name, with a DeprecationWarning) is the
highest energy of the media's tables (not with KavraMuon layers, which
bring their own); physics the physics set of the media's tables, as for
KavraMuon (KavraMuon layers bring theirs, which must agree, and a physics
given must be it); continuous_model is "frozen" or "integrated", by
default the physics set's for media (KavraMuon layers keep theirs, which
must agree).

One propagator is built per distinct medium (composition, density, emax),
shared by all its layers. The track and time run on from one layer to the
next and recorded losses carry their positions in the frame of the start
track. Generators: medium 0 draws from the stack's seed (65539 by default,
basic generator), the others from seeds derived from it, so a stack of one
layer gives exactly the tracks of a KavraMuon with the same seed.

Bad layers (an empty list, a thickness that is not positive, an unknown
preset, a medium that cannot be built) raise ValueError before any table
is built; a value of the wrong type raises TypeError. One stack serves one
thread at a time.)doc";

// One entry of the list: a layer of a medium, or one of a propagator.
struct Entry {
   std::optional<KavraLayer> layer;
   const KavraMuon *muon = nullptr;
   double thickness = 0;
};

std::string TypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

Entry ReadEntry(py::handle item, std::size_t i, double emax)
{
   const std::string what = "layer " + std::to_string(i);
   Entry entry;
   if (PyUnicode_Check(item.ptr())) {
      entry.layer = kavramuon::KavraParseLayer(item.cast<std::string>(), emax);
      return entry;
   }
   if (!PyTuple_Check(item.ptr()) && !PyList_Check(item.ptr()))
      throw py::type_error(what +
                           " must be a tuple (medium, thickness), (composition, density, thickness) or "
                           "\"PRESET:THICKNESS\", got " +
                           TypeName(item));
   const py::sequence parts = py::reinterpret_borrow<py::sequence>(item);
   if (parts.size() == 3) {
      KavraLayer layer;
      layer.medium.composition = CheckedComposition(parts[0], what + " composition");
      layer.medium.density = CheckedNumber(parts[1], what + " density");
      layer.thickness = CheckedNumber(parts[2], what + " thickness");
      layer.emax = emax;
      entry.layer = layer;
      return entry;
   }
   if (parts.size() != 2)
      throw py::value_error(what + " has " + std::to_string(parts.size()) +
                            " entries; write (medium, thickness) or (composition, density, thickness)");
   const py::handle medium = parts[0];
   const double thickness = CheckedNumber(parts[1], what + " thickness");
   if (py::isinstance<KavraPyPropagator>(medium)) {
      entry.muon = &medium.cast<KavraPyPropagator &>().Use();
      entry.thickness = thickness;
      return entry;
   }
   KavraLayer layer;
   if (PyUnicode_Check(medium.ptr()))
      layer.medium = kavramuon::MediumPreset(medium.cast<std::string>());
   else if (py::isinstance<kavramuon::KavraMedium>(medium))
      layer.medium = medium.cast<kavramuon::KavraMedium>();
   else
      throw py::type_error(what + ": the medium must be a preset name, a KavraMedium or a KavraMuon, got " +
                           TypeName(medium) + " (a composition needs its density: (composition, density, thickness))");
   layer.thickness = thickness;
   layer.emax = emax;
   entry.layer = layer;
   return entry;
}

std::unique_ptr<KavraPyLayers> Build(py::handle layers, py::object maxEnergy, py::handle modelArg, py::handle physicsArg,
                                     py::object oldEmax)
{
   const KavraPyKeyword given = Renamed(maxEnergy, "max_energy", oldEmax, "emax");
   const py::handle emaxArg = given.value;
   if (!PyList_Check(layers.ptr()) && !PyTuple_Check(layers.ptr()))
      throw py::type_error("layers must be a list of layers, got " + TypeName(layers));
   const kavramuon::KavraPhysics physics = PhysicsFromArg(physicsArg);
   // (A flag and a value rather than std::optional, which gcc takes for uninitialised.)
   const bool modelGiven = !modelArg.is_none();
   const KavraContinuousModel model = ModelOrPhysics(modelArg, physics);
   double emax = kavramuon::kTableEmax;
   if (!emaxArg.is_none()) {
      emax = CheckedNumber(emaxArg, given.name);
      kavramuon::CheckMaximumEnergy(emax);
   }
   std::vector<KavraLayer> media;
   std::vector<KavraLayers::Of> propagators;
   const py::sequence list = py::reinterpret_borrow<py::sequence>(layers);
   for (std::size_t i = 0; i < list.size(); ++i) {
      const Entry entry = ReadEntry(list[i], i, emax);
      if (entry.layer)
         media.push_back(*entry.layer);
      else
         propagators.push_back({entry.muon, entry.thickness});
   }
   if (!media.empty()) {
      // The library's checks first, then those of what users mean to give.
      kavramuon::KavraCheckLayers(media);
      for (std::size_t i = 0; i < media.size(); ++i) {
         const std::string what = "layer " + std::to_string(i);
         CheckMassFractions(media[i].medium.composition, what + " composition");
         WarnUnlikelyDensity(media[i].medium.density, what);
      }
   }
   if (!media.empty() && !propagators.empty())
      throw py::value_error("give every layer as a medium or every layer as a KavraMuon, not both");
   if (!propagators.empty() && !emaxArg.is_none())
      throw py::value_error(std::string(given.name) +
                            " is for layers of media; KavraMuon layers bring their own tables");
   std::unique_ptr<KavraPyLayers> built;
   if (!propagators.empty()) {
      built = std::make_unique<KavraPyLayers>(KavraLayers(propagators));
      CheckSamePhysics(physicsArg, built->Use().GetPhysics(), "KavraMuon layers");
   } else {
      kavramuon::KavraCheckLayers(media); // also for an empty list
      py::gil_scoped_release release;
      built = std::make_unique<KavraPyLayers>(KavraLayers(media, physics));
   }
   if (modelGiven) built->Use().SetContinuousModel(model);
   return built;
}

py::dict LayerDict(const KavraLayers &layers, std::size_t i)
{
   const KavraLayer &layer = layers.Layer(i);
   py::dict out;
   out["name"] = layer.medium.name;
   out["composition"] = layer.medium.composition;
   out["density"] = layer.medium.density;
   out["thickness"] = layer.thickness;
   out["emax"] = layer.emax;
   out["start"] = layers.LayerStart(i);
   out["medium"] = layers.MediumOf(i);
   return out;
}

std::string Repr(KavraLayers &layers)
{
   std::string text = "KavraLayers([";
   for (std::size_t i = 0; i < layers.LayerCount(); ++i) {
      const KavraLayer &layer = layers.Layer(i);
      const std::string medium = layer.medium.name.empty()
                                    ? py::repr(py::cast(layer.medium.composition)).cast<std::string>() + ", " +
                                         py::repr(py::float_(layer.medium.density)).cast<std::string>()
                                    : "'" + layer.medium.name + "'";
      text += (i ? ", (" : "(") + medium + ", " + py::repr(py::float_(layer.thickness)).cast<std::string>() + ")";
   }
   return text + "])";
}

double Checked(py::handle value, const char *name)
{
   const double number = CheckedNumber(value, name);
   CheckFinite(number, name);
   return number;
}

void AddGeometry(py::class_<KavraPyLayers> &cls)
{
   cls.def("__len__", [](KavraPyLayers &self) { return self.Use().LayerCount(); })
      .def("__repr__", [](KavraPyLayers &self) { return Repr(self.Use()); })
      .def(
         "layer", [](KavraPyLayers &self, std::size_t i) { return LayerDict(self.Use(), i); }, py::arg("index"),
         "Layer `index` as a dict: name (the preset's, empty for a composition), composition, density "
         "(g/cm3), thickness (m), emax (GeV), start (depth of its front face, m) and medium (the index of "
         "its propagator). IndexError beyond the last layer.")
      .def_property_readonly(
         "thicknesses",
         [](KavraPyLayers &self) {
            std::vector<double> out;
            for (std::size_t i = 0; i < self.Use().LayerCount(); ++i) out.push_back(self.Use().Layer(i).thickness);
            return out;
         },
         "The thicknesses of the layers in order, m.")
      .def_property_readonly(
         "total_thickness", [](KavraPyLayers &self) { return self.Use().TotalThickness(); },
         "The sum of the thicknesses, m: the distance a muon crosses.")
      .def_property_readonly(
         "medium_count", [](KavraPyLayers &self) { return self.Use().MediumCount(); },
         "The number of distinct media, one propagator each.")
      .def_property_readonly(
         "max_energy", [](KavraPyLayers &self) { return self.Use().MaxEnergy(); },
         "The lowest emax of the media: the highest start energy accepted, GeV.")
      .def(
         "depth_at", [](KavraPyLayers &self, py::object x) { return self.Use().DepthAt(Checked(x, "thickness")); },
         py::arg("thickness"),
         "The depth in m water equivalent (1 m.w.e. = 100 g/cm2) of the first `thickness` metres of the stack; "
         "ValueError for a negative value or one beyond the stack.")
      .def(
         "thickness_at", [](KavraPyLayers &self, py::object d) { return self.Use().ThicknessAt(Checked(d, "depth")); },
         py::arg("depth"),
         "The thickness (m) of the first `depth` m.w.e. of the stack; ValueError for a negative depth or one "
         "beyond the stack.")
      .def(
         "at_zenith",
         [](KavraPyLayers &self, py::object zenith) {
            return std::make_unique<KavraPyLayers>(self.Use().AtZenith(Checked(zenith, "zenith")));
         },
         py::arg("zenith"),
         "The same flat overburden seen at a zenith angle (radians): every thickness divided by cos(zenith), "
         "the tables shared (nothing is built again), the generators fresh as in a new stack. ValueError for "
         "cos(zenith) <= 0, where the muon never crosses the overburden.");
}

void AddSettings(py::class_<KavraPyLayers> &cls)
{
   cls.def(
         "set_seed",
         [](KavraPyLayers &self, py::object seed) {
            KavraLayers &layers = self.Use();
            layers.SetSeed(CheckedSeed(seed, layers.GetRandomEngine()));
         },
         py::arg("seed"),
         "Restart the generators: medium 0 from seed, medium m >= 1 from the first word of "
         "std::seed_seq{seed, m} cut to 31 bits. Seeds as for KavraMuon.set_seed.")
      .def(
         "get_seed", [](KavraPyLayers &self) { return self.Use().GetSeed(); }, "The seed last set.")
      .def(
         "set_random_engine",
         [](KavraPyLayers &self, KavraRandomEngine engine) {
            KavraLayers &layers = self.Use();
            CheckSeedFits(layers.GetSeed(), engine);
            layers.SetRandomEngine(engine);
         },
         py::arg("engine"), "Switch every medium to the generator, seeded again from the stack's seed.")
      .def(
         "get_random_engine", [](KavraPyLayers &self) { return self.Use().GetRandomEngine(); }, "The generator in use.")
      .def(
         "set_record_losses", [](KavraPyLayers &self, bool record) { self.Use().SetRecordLosses(record); },
         py::arg("record"), "Record the stochastic interactions of each propagation (off by default).")
      .def(
         "get_record_losses", [](KavraPyLayers &self) { return self.Use().GetRecordLosses(); },
         "Whether stochastic interactions are recorded.")
      .def_property(
         "continuous_model", [](KavraPyLayers &self) { return ModelName(self.Use().GetContinuousModel()); },
         [](KavraPyLayers &self, py::object model) { self.Use().SetContinuousModel(ModelFromName(model)); },
         "How a continuous step is solved in every medium: \"frozen\" or \"integrated\" (see KavraMuon).")
      .def_property_readonly(
         "physics", [](KavraPyLayers &self) { return self.Use().GetPhysics(); },
         "The physics set of every medium's tables (a KavraPhysics).");
}

void AddPropagation(py::class_<KavraPyLayers> &cls)
{
   cls.def(
         "propagate",
         [](KavraPyLayers &self, const KavraTrack &track) {
            CheckTrack(track);
            return self.Use().Propagate(track);
         },
         py::arg("track"),
         "Propagate the track through every layer in order; True if it comes out of the last one still "
         "moving. ValueError for a start energy above max_energy or a track with values that are not finite.")
      .def(
         "get_track", [](KavraPyLayers &self) { return self.Use().GetKavraTrack(); },
         "The track at the end of the last propagation.")
      .def(
         "get_range", [](KavraPyLayers &self) { return self.Use().GetRange(); },
         "Straight-line distance (m) from the start to the end point of the last propagation.")
      .def(
         "get_tot_path", [](KavraPyLayers &self) { return self.Use().GetTotPath(); },
         "Path length (m) summed over the layers in the last propagation.")
      .def(
         "get_layer", [](KavraPyLayers &self) { return self.Use().GetLayer(); },
         "The layer where the last muon ended: where it stopped, or the last layer if it came through.")
      .def(
         "get_stochastic_losses", [](KavraPyLayers &self) { return self.Use().GetStochasticLosses(); },
         "The recorded interactions of the last propagation, all layers in order, as KavraStochasticLoss.")
      .def(
         "get_loss_arrays", [](KavraPyLayers &self) { return LossArrays(self.Use().GetStochasticLosses(), true); },
         "The recorded interactions of the last propagation as numpy arrays (see KavraMuon.get_loss_arrays), with "
         "\"layer\", the layer each happened in.")
      .def(
         "propagate_many",
         [](KavraPyLayers &self, py::object energy, py::object muons, py::object position, py::object direction,
            bool record, py::object progress, py::object oldN) {
            const KavraPyKeyword n = Renamed(muons, "muons", oldN, "n");
            const KavraPyStarts starts = ReadStarts(energy, n.value, position, direction, self.Use().MaxEnergy(),
                                                    "the layers' maximum energy", n.name);
            const KavraPyProgress bar(progress);
            kavramuon::KavraBatchResult result;
            {
               KavraPyLayers::BusyGuard busy(self);
               result = RunStarts(kavramuon::KavraTarget(busy.Layers()), starts, record, bar);
            }
            return BatchArrays(result, record);
         },
         py::arg("energy"), py::kw_only(), py::arg("muons") = py::none(), py::arg("position") = py::none(),
         py::arg("direction") = py::none(), py::arg("record_losses") = false, py::arg("progress") = py::none(),
         py::arg("n") = py::none(),
         R"doc(Propagate many muons through the whole stack; the results as numpy arrays.

The arguments are those of KavraMuon.propagate_many without the distance
(the stack's total thickness): energy (one number for n muons, or a 1-D
array), position and direction ((3,) or (n, 3)), record_losses, progress. Each muon
is one propagate call, in order, from the stack's generators.

Returns the KavraTracks of KavraMuon.propagate_many (the command line's
columns, with record_losses "losses") and "layer" (n,) int64: the index of the layer where each muon
ended (where it stopped, or the last layer if it came through). Ctrl-C
interrupts the loop.)doc");
}

} // namespace

void RegisterLayers(py::module_ &m)
{
   m.def(
      "parse_layer",
      [](const std::string &text) {
         const KavraLayer layer = kavramuon::KavraParseLayer(text);
         return py::make_tuple(layer.medium, layer.thickness);
      },
      py::arg("text"),
      "The layer written as \"PRESET:THICKNESS\" (e.g. \"water:200\") or \"COMPOSITION@DENSITY:THICKNESS\" "
      "(e.g. \"1000010010:0.1119,1000080160:0.8881@1.0:200\"), thickness in m, as the command line takes "
      "it: (KavraMedium, thickness), a layer as KavraLayers takes it. ValueError, quoting the text.");
   py::class_<KavraPyLayers> cls(m, "KavraLayers", kClassDoc);
   cls.def(py::init(&Build), py::arg("layers"), py::kw_only(), py::arg("max_energy") = py::none(),
           py::arg("continuous_model") = py::none(), py::arg("physics") = py::none(), py::arg("emax") = py::none());
   AddGeometry(cls);
   AddSettings(cls);
   AddPropagation(cls);
}
