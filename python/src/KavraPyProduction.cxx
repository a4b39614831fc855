// Productions for Python: KavraSpectrum, KavraProduction (the block rule,
// all cores, blocks one by one for a cluster, pickled as its recipe) and
// produce, the one-call form.
#include "KavraPyBindings.h"

#include "KavraPyArgs.h"
#include "KavraPyArrays.h"
#include "KavraPyBeam.h"
#include "KavraPyLayers.h"
#include "KavraPyProduction.h"
#include "KavraPyRun.h"
#include "KavraPyTarget.h"
#include "KavraVersion.h"

#include <pybind11/stl.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

namespace py = pybind11;
using kavramuon::KavraBatchResult;
using kavramuon::KavraProduction;
using kavramuon::KavraSpectrum;

namespace {

const char *kStateTag = "kavramuon-production";

std::string Repr(double value) { return py::repr(py::float_(value)).cast<std::string>(); }

py::tuple SpectrumState(const KavraSpectrum &s)
{
   if (s.IsFixed()) return py::make_tuple("fixed", s.Lowest());
   return py::make_tuple("power-law", s.Gamma(), s.Lowest(), s.Highest());
}

KavraSpectrum SpectrumFromState(const py::tuple &state)
{
   const std::string kind = state[0].cast<std::string>();
   if (kind == "fixed" && state.size() == 2) return KavraSpectrum::Fixed(state[1].cast<double>());
   if (kind == "power-law" && state.size() == 4)
      return KavraSpectrum::PowerLaw(state[1].cast<double>(), state[2].cast<double>(), state[3].cast<double>());
   throw py::value_error("not the state of a KavraSpectrum");
}

std::string SpectrumRepr(const KavraSpectrum &s)
{
   if (s.IsFixed()) return "KavraSpectrum.fixed(" + Repr(s.Lowest()) + ")";
   return "KavraSpectrum.power_law(" + Repr(s.Gamma()) + ", " + Repr(s.Lowest()) + ", " + Repr(s.Highest()) + ")";
}

bool SameSpectrum(const KavraSpectrum &a, const KavraSpectrum &b)
{
   return a.IsFixed() == b.IsFixed() && a.Gamma() == b.Gamma() && a.Lowest() == b.Lowest() &&
          a.Highest() == b.Highest();
}

KavraSpectrum ReadSpectrum(py::handle energy)
{
   if (energy.is_none()) throw py::type_error("a production needs energy=: a number (GeV) or a KavraSpectrum");
   if (py::isinstance<KavraSpectrum>(energy)) return energy.cast<KavraSpectrum>();
   if (PyUnicode_Check(energy.ptr()) || PyBool_Check(energy.ptr()) || !PyNumber_Check(energy.ptr()))
      throw py::type_error("energy must be a number (GeV) or a KavraSpectrum, got " +
                           py::str(py::type::handle_of(energy).attr("__name__")).cast<std::string>());
   return KavraSpectrum::Fixed(CheckedNumber(energy, "energy"));
}

// The arguments of KavraProduction(...) and produce(...).
struct ProductionArgs {
   py::object target, energy, distance;
   KavraPyKeyword n;
   py::object seed, position, direction;
   bool record = false;
   py::object model;
   KavraPyKeyword emax;
   py::object blockSize, physics;
};

std::unique_ptr<KavraPyProduction> MakeProduction(const ProductionArgs &a)
{
   // The cheap checks first: tables are built only for a valid production.
   kavramuon::KavraBeam beam;
   beam.spectrum = ReadSpectrum(a.energy);
   if (a.n.value.is_none()) throw py::type_error("a production needs muons=, its number of muons");
   if (a.seed.is_none()) throw py::type_error("seed must be an integer from 0 to 2**64 - 1, not None");
   beam.count = static_cast<std::uint64_t>(CheckedCount(a.n.value, a.n.name, 0, LLONG_MAX));
   CheckAboveMuonMass(beam.spectrum.Lowest(), beam.spectrum.IsFixed() ? "energy" : "the spectrum's emin");
   const std::uint64_t seed = CheckedUnsigned64(a.seed, "seed");
   const auto blockSize = static_cast<std::size_t>(CheckedInteger(a.blockSize, "block_size", 1, INT_MAX));
   const KavraPyVectors position = ReadVectors(a.position, "position", 1, false, 0, 0, 0);
   const KavraPyVectors direction = ReadVectors(a.direction, "direction", 1, false, 0, 0, 1);
   CheckUnit(direction.xyz[0], direction.xyz[1], direction.xyz[2], "direction must be a unit vector; it");
   beam.start.x = position.xyz[0];
   beam.start.y = position.xyz[1];
   beam.start.z = position.xyz[2];
   beam.start.ux = direction.xyz[0];
   beam.start.uy = direction.xyz[1];
   beam.start.uz = direction.xyz[2];
   beam.recordLosses = a.record;
   std::optional<double> distance;
   if (!a.distance.is_none()) {
      distance = CheckedNumber(a.distance, "distance");
      CheckFinite(*distance, "distance");
      if (!(*distance > 0)) throw py::value_error("distance must be positive, got " + Repr(*distance));
   }
   const bool layered = CheckTargetForm(a.target);
   if (!layered && !distance) throw py::type_error("a production through one medium needs distance= (m)");
   beam.distance = distance.value_or(0);

   const kavramuon::KavraTarget target =
      ReadTarget(a.target, a.emax.value, a.model, a.physics, beam.spectrum.Highest());
   auto production = std::make_unique<KavraProduction>(target, beam, seed, blockSize);
   KavraPyRecipe recipe;
   recipe.layered = target.IsLayered();
   recipe.model = target.GetContinuousModel();
   recipe.physics = target.GetPhysics();
   recipe.beam = production->Beam();
   recipe.seed = seed;
   recipe.blockSize = blockSize;
   const kavramuon::KavraLayers &stack = production->Target().Stack();
   for (std::size_t i = 0; i < stack.LayerCount(); ++i) {
      const kavramuon::KavraLayer &layer = stack.Layer(i);
      recipe.layers.push_back({layer.medium.composition, layer.medium.density, layer.emax, layer.thickness});
   }
   return std::make_unique<KavraPyProduction>(std::move(recipe), std::move(production));
}

// ValueError when the arrays of a run's result alone would not fit in this
// machine's memory (the library would fail to reserve them).
void CheckResultFits(std::uint64_t muons, bool layered)
{
   // Eleven reals and the survival flag per muon, and the layer.
   const double perMuon = 11 * sizeof(double) + sizeof(bool) + (layered ? sizeof(std::uint32_t) : 0);
   const double bytes = perMuon * static_cast<double>(muons);
   const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
   if (memory > 0 && bytes > memory) {
      std::ostringstream message;
      message << std::setprecision(3) << "n = " << muons << " muons: their result takes at least " << bytes
              << " bytes (" << perMuon << " per muon), more than the " << memory
              << " bytes of this machine's memory; run the production in parts (KavraProduction.run_block, "
                 "kavramuon.distributed)";
      throw py::value_error(message.str());
   }
}

py::dict Run(const KavraPyProduction &self, py::handle threads, py::handle progress)
{
   CheckResultFits(self.Production().Muons(), self.Production().IsLayered());
   kavramuon::KavraRunOptions options;
   options.threads = CheckedThreads(threads);
   const KavraPyProgress bar(progress);
   options.progress = bar.Callback();
   KavraBatchResult result;
   KavraPyRunInterruptibly([&](const std::atomic<bool> &cancel) {
      options.cancel = &cancel;
      result = self.Production().Run(options);
   });
   return BatchArrays(result, self.Production().Beam().recordLosses);
}

const char *kProductionArguments = R"doc(
target: what the muons cross: a preset name ("standard-rock"), a
  KavraMedium, a (composition, density) pair ({nuclide code: mass
  fraction}, g/cm3), a KavraMuon (its tables are shared, not built again)
  or a KavraLayers (the whole stack).
energy: the start energy (GeV) of every muon, or a KavraSpectrum
  (KavraSpectrum.power_law(gamma, emin, emax)).
distance: m, for one medium; for layers None (or their total thickness).
muons: the number of muons; seed: the production's seed, 0 to 2**64 - 1
  (default 65539, as on the command line).
position, direction: the start point (m) and unit direction every muon
  shares (default the origin, +z); every muon starts at time 0.
record_losses: also return the recorded stochastic interactions.
continuous_model: "frozen" or "integrated"; None keeps a KavraMuon's or
  KavraLayers' own (the physics set's for a medium built here: "frozen"
  for spec, "integrated" for precise).
physics: the physics set of the tables of a medium built here, as for
  KavraMuon (None: spec); a KavraMuon or KavraLayers brings its own, which
  a physics given must be. It is part of the production's description.
max_energy: the highest energy (GeV) of the tables of a medium built
  here (default: the highest start energy, at least 10 GeV); not with a
  KavraMuon or KavraLayers.
n= and emax= are the old names of muons= and max_energy= (they still
work, with a DeprecationWarning).
block_size: muons per block (4096): part of the production's definition.)doc";

const char *kResultDoc = R"doc(
The result is a KavraTracks, as from KavraMuon.propagate_many, in muon
order: a dict of 1-D columns named as the command line's tracks ("index",
"start_energy", "final_energy", "x", "y", "z", "ux", "uy", "uz", "time",
"range", "path_length", "survived", through layers "layer"), with
record_losses "losses" (a KavraLosses, its "index" the production's muon).
to_dataframe(result) makes a pandas DataFrame of it.)doc";

const char *kRuleDoc = R"doc(
The block rule: muons 0 .. n - 1 are cut into blocks of block_size; block
k draws from its own streams, the 64-bit Mersenne Twister seeded through
std::seed_seq from (seed, k), so every block is computed the same by any
thread, process or machine, and the result depends only on the production,
never on the number of threads.)doc";

void RegisterSpectrum(py::module_ &m)
{
   py::class_<KavraSpectrum>(m, "KavraSpectrum", R"doc(Start energies of a production (total energy, GeV).

KavraSpectrum.fixed(energy): every muon at one energy.
KavraSpectrum.power_law(gamma, emin, emax): dN/dE ~ E**-gamma on [emin, emax].
ValueError for an energy that is not a finite positive number, a gamma
that is not finite, or emin >= emax.)doc")
      .def_static(
         "fixed", [](py::object energy) { return KavraSpectrum::Fixed(CheckedNumber(energy, "energy")); },
         py::arg("energy"), "Every muon at `energy` (GeV).")
      .def_static(
         "power_law",
         [](py::object gamma, py::object emin, py::object emax) {
            return KavraSpectrum::PowerLaw(CheckedNumber(gamma, "gamma"), CheckedNumber(emin, "emin"),
                                           CheckedNumber(emax, "emax"));
         },
         py::arg("gamma"), py::arg("emin"), py::arg("emax"), "dN/dE ~ E**-gamma between emin and emax (GeV).")
      .def_property_readonly("is_fixed", &KavraSpectrum::IsFixed, "True for one fixed energy.")
      .def_property_readonly("gamma", &KavraSpectrum::Gamma, "The power law's index (0 for a fixed energy).")
      .def_property_readonly("lowest", &KavraSpectrum::Lowest, "The lowest energy, GeV.")
      .def_property_readonly("highest", &KavraSpectrum::Highest, "The highest energy, GeV.")
      .def(
         "sample",
         [](const KavraSpectrum &s, py::object uArg) {
            const double u = CheckedNumber(uArg, "u");
            if (!(u > 0 && u < 1)) throw py::value_error("u must lie in (0, 1), got " + Repr(u));
            return s.Sample(u);
         },
         py::arg("u"), "The energy (GeV) at cumulative probability u in (0, 1).")
      .def("__repr__", &SpectrumRepr)
      .def("__str__", &KavraSpectrum::Describe)
      .def(
         "__eq__", [](const KavraSpectrum &a, const KavraSpectrum &b) { return SameSpectrum(a, b); }, py::is_operator())
      .def(py::pickle([](const KavraSpectrum &s) { return SpectrumState(s); },
                      [](const py::tuple &state) { return SpectrumFromState(state); }));
}

void RegisterProductionClass(py::module_ &m)
{
   const std::string doc =
      std::string(R"doc(A production: (medium or layers, beam, distance, muons, seed) as one object.

KavraProduction(target, energy=None, distance=None, *, muons, seed=65539,
position=None, direction=None, record_losses=False, continuous_model=None,
max_energy=None, block_size=4096)
)doc") +
      kProductionArguments + "\n" + kRuleDoc + R"doc(

run(threads=None) runs it on all cores (or `threads`); run_block(k) runs
one block, for whoever shares the blocks out (kavramuon.distributed).
Pickling sends the recipe: the unpickled production builds its tables
again from the media (the same tables), so it can run in another process
of the same kavramuon version. ValueError or TypeError for bad arguments,
before any table is built.)doc";
   py::class_<KavraPyProduction>(m, "KavraProduction", doc.c_str())
      .def(py::init([](py::object target, py::object energy, py::object distance, py::object muons, py::object seed,
                       py::object position, py::object direction, bool record, py::object model, py::object maxEnergy,
                       py::object blockSize, py::object physics, py::object oldN, py::object oldEmax) {
              return MakeProduction({target, energy, distance, Renamed(muons, "muons", oldN, "n"), seed, position,
                                     direction, record, model, Renamed(maxEnergy, "max_energy", oldEmax, "emax"),
                                     blockSize, physics});
           }),
           py::arg("target"), py::arg("energy") = py::none(), py::arg("distance") = py::none(), py::kw_only(),
           py::arg("muons") = py::none(), py::arg("seed") = kavramuon::kDefaultSeed, py::arg("position") = py::none(),
           py::arg("direction") = py::none(), py::arg("record_losses") = false,
           py::arg("continuous_model") = py::none(), py::arg("max_energy") = py::none(),
           py::arg("block_size") = kavramuon::kBlockSize, py::arg("physics") = py::none(), py::arg("n") = py::none(),
           py::arg("emax") = py::none())
      .def_property_readonly(
         "muons", [](const KavraPyProduction &self) { return self.Production().Muons(); }, "The number of muons.")
      .def_property_readonly(
         "seed", [](const KavraPyProduction &self) { return self.Production().Seed(); }, "The production's seed.")
      .def_property_readonly(
         "block_size", [](const KavraPyProduction &self) { return self.Production().BlockSize(); }, "Muons per block.")
      .def_property_readonly(
         "blocks", [](const KavraPyProduction &self) { return self.Production().Blocks(); },
         "The number of blocks: block k holds muons k * block_size up to the next block's first.")
      .def_property_readonly(
         "layered", [](const KavraPyProduction &self) { return self.Production().IsLayered(); },
         "True through layers (the result then has \"layer\").")
      .def_property_readonly(
         "record_losses", [](const KavraPyProduction &self) { return self.Production().Beam().recordLosses; },
         "Whether the result has the recorded losses.")
      .def_property_readonly(
         "spectrum", [](const KavraPyProduction &self) { return self.Production().Beam().spectrum; },
         "The start energies, a KavraSpectrum.")
      .def_property_readonly(
         "description", [](const KavraPyProduction &self) { return self.Production().Description(); },
         "The canonical description of every setting that changes the result, one \"key value\" line each "
         "(the library's; equal productions have equal descriptions).")
      .def(
         "run",
         [](const KavraPyProduction &self, py::object threads, py::object progress) {
            return Run(self, threads, progress);
         },
         py::arg("threads") = py::none(), py::arg("progress") = py::none(),
         (std::string("Run every block; the same result for any number of threads.\n\nthreads: None for one per CPU "
                      "the process may use (available_cpus()), or a number from 1 to constants.kMaxThreads. progress: None, "
                      "True for a progress bar on standard error (tqdm's when it can be imported, a plain line "
                      "otherwise) or a callable progress(muons_done, muons_total), called after each block in muon "
                      "order. The loop runs without the interpreter lock; Ctrl-C interrupts it within one muon.\n") +
          kResultDoc)
            .c_str())
      .def(
         "run_block",
         [](KavraPyProduction &self, py::object blockArg) {
            const std::uint64_t block = CheckedUnsigned64(blockArg, "block");
            if (block >= self.Production().Blocks())
               throw py::value_error("block " + std::to_string(block) + " is beyond the production's " +
                                     std::to_string(self.Production().Blocks()) + " blocks");
            return BatchArrays(self.RunBlock(block), self.Production().Beam().recordLosses,
                               block * self.Production().BlockSize());
         },
         py::arg("block"),
         "Block `block` alone, on this object's own propagator on the shared tables (made on first use and kept): the "
         "same arrays as the block's slice of run(), with \"losses\" \"muon\" the production's muon index. "
         "One thread at a time; without the interpreter lock; Ctrl-C interrupts it.")
      .def("__repr__",
           [](const KavraPyProduction &self) {
              const KavraProduction &p = self.Production();
              return "<KavraProduction of " + std::to_string(p.Muons()) + " muons, " + p.Beam().spectrum.Describe() +
                     ", seed " + std::to_string(p.Seed()) + ", " + std::to_string(p.Blocks()) + " blocks of " +
                     std::to_string(p.BlockSize()) + (p.IsLayered() ? ", through layers>" : ">");
           })
      .def(py::pickle([](const KavraPyProduction &self) { return self.Recipe().State(); },
                      [](const py::tuple &state) {
                         KavraPyRecipe recipe = KavraPyRecipe::FromState(state);
                         auto production = recipe.Build();
                         return std::make_unique<KavraPyProduction>(std::move(recipe), std::move(production));
                      }));
}

} // namespace

py::tuple KavraPyRecipe::State() const
{
   py::list media;
   for (const Layer &layer : layers)
      media.append(py::make_tuple(layer.composition, layer.density, layer.emax, layer.thickness));
   const KavraTrack &s = beam.start;
   return py::make_tuple(kStateTag, KAVRAMUON_VERSION, layered, media, ModelName(model), SpectrumState(beam.spectrum),
                         beam.count, py::make_tuple(s.x, s.y, s.z, s.ux, s.uy, s.uz), beam.recordLosses, seed,
                         blockSize, kavramuon::KavraPhysicsText(physics));
}

KavraPyRecipe KavraPyRecipe::FromState(const py::tuple &state)
{
   if (state.size() != 12 || !PyUnicode_Check(py::handle(state[0]).ptr()) || state[0].cast<std::string>() != kStateTag)
      throw py::value_error("not the state of a KavraProduction");
   const std::string version = state[1].cast<std::string>();
   if (version != KAVRAMUON_VERSION)
      throw py::value_error("this production was made by kavramuon " + version + ", this is kavramuon " +
                            KAVRAMUON_VERSION + ": every process of a production needs the same version");
   KavraPyRecipe recipe;
   recipe.layered = state[2].cast<bool>();
   for (const py::handle item : state[3].cast<py::list>()) {
      const py::tuple t = item.cast<py::tuple>();
      recipe.layers.push_back(
         {t[0].cast<std::map<int, double>>(), t[1].cast<double>(), t[2].cast<double>(), t[3].cast<double>()});
   }
   if (recipe.layers.empty() || (!recipe.layered && recipe.layers.size() != 1))
      throw py::value_error("not the state of a KavraProduction");
   recipe.model = ModelFromName(state[4]);
   recipe.beam.spectrum = SpectrumFromState(state[5].cast<py::tuple>());
   recipe.beam.count = state[6].cast<std::uint64_t>();
   const py::tuple start = state[7].cast<py::tuple>();
   recipe.beam.start.x = start[0].cast<double>();
   recipe.beam.start.y = start[1].cast<double>();
   recipe.beam.start.z = start[2].cast<double>();
   recipe.beam.start.ux = start[3].cast<double>();
   recipe.beam.start.uy = start[4].cast<double>();
   recipe.beam.start.uz = start[5].cast<double>();
   recipe.beam.recordLosses = state[8].cast<bool>();
   recipe.seed = state[9].cast<std::uint64_t>();
   recipe.blockSize = state[10].cast<std::size_t>();
   recipe.physics = kavramuon::KavraPhysicsParse(state[11].cast<std::string>());
   recipe.beam.distance = recipe.layered ? 0 : recipe.layers.front().thickness;
   return recipe;
}

std::unique_ptr<KavraProduction> KavraPyRecipe::Build() const
{
   std::vector<kavramuon::KavraLayer> list;
   for (const Layer &layer : layers) {
      kavramuon::KavraLayer l;
      l.medium.composition = layer.composition;
      l.medium.density = layer.density;
      l.thickness = layer.thickness;
      l.emax = layer.emax;
      list.push_back(l);
   }
   // One medium is its propagator over the beam's distance, as recorded.
   kavramuon::KavraTarget target = [&] {
      py::gil_scoped_release release;
      const kavramuon::KavraLayer &first = list.front();
      return layered ? kavramuon::KavraTarget(std::make_shared<kavramuon::KavraLayers>(list, physics))
                     : kavramuon::KavraTarget(std::shared_ptr<KavraMuon>(KavraMuon::BuildSilently(
                          first.medium.composition, first.medium.density, first.emax, physics)));
   }();
   target.SetContinuousModel(model);
   return std::make_unique<KavraProduction>(target, beam, seed, blockSize);
}

KavraPyProduction::KavraPyProduction(KavraPyRecipe recipe, std::unique_ptr<KavraProduction> production)
   : fRecipe(std::move(recipe)), fProduction(std::move(production))
{
}

KavraBatchResult KavraPyProduction::RunBlock(std::uint64_t block)
{
   const KavraPyBusyFlag::Guard busy(fBusy);
   KavraBatchResult result;
   result.hasLayers = fProduction->IsLayered();
   result.Reserve(kavramuon::KavraBlockLength(fProduction->Muons(), fProduction->BlockSize(), block));
   KavraPyRunInterruptibly([&](const std::atomic<bool> &cancel) {
      if (!fWorker) fWorker = std::make_unique<KavraProduction::Worker>(*fProduction);
      fWorker->RunBlock(block, [&](const kavramuon::KavraMuonOutcome &muon) {
         if (cancel.load(std::memory_order_relaxed)) throw kavramuon::KavraCancelled();
         result.Add(muon);
      });
   });
   return result;
}

void RegisterProduction(py::module_ &m)
{
   RegisterSpectrum(m);
   RegisterProductionClass(m);
   const std::string doc = std::string(R"doc(A production of muons by the block rule, on all cores by default.

produce(target, energy=None, distance=None, *, muons, seed=65539,
threads=None, position=None, direction=None, record_losses=False,
continuous_model=None, max_energy=None, block_size=4096, progress=None): KavraProduction(...) with these
arguments, run at once (see KavraProduction.run).
)doc") +
      kProductionArguments +
      "\nthreads: None for one per CPU the process may use (available_cpus()), or a number from 1 to constants.kMaxThreads.\n" +
      "progress: None, True (a progress bar) or a callable progress(muons_done, muons_total).\n" + kResultDoc + "\n" +
      kRuleDoc + R"doc(

The loop runs without the interpreter lock; Ctrl-C interrupts it within one
muon. ValueError for values the production cannot take (a distance that is
not positive, an energy above emax, a medium the library refuses),
TypeError for arguments of the wrong type (text where a number belongs).)doc";
   m.def(
      "produce",
      [](py::object target, py::object energy, py::object distance, py::object muons, py::object seed,
         py::object threads, py::object position, py::object direction, bool record, py::object model,
         py::object maxEnergy, py::object blockSize, py::object progress, py::object physics, py::object oldN,
         py::object oldEmax) {
         const KavraPyKeyword n = Renamed(muons, "muons", oldN, "n");
         const KavraPyKeyword emax = Renamed(maxEnergy, "max_energy", oldEmax, "emax");
         CheckedThreads(threads); // refused before any table is built
         KavraPyProgress::Check(progress);
         if (!n.value.is_none()) CheckResultFits(CheckedCount(n.value, n.name, 0, LLONG_MAX), CheckTargetForm(target));
         const auto production = MakeProduction(
            {target, energy, distance, n, seed, position, direction, record, model, emax, blockSize, physics});
         return Run(*production, threads, progress);
      },
      py::arg("target"), py::arg("energy") = py::none(), py::arg("distance") = py::none(), py::kw_only(),
      py::arg("muons") = py::none(), py::arg("seed") = kavramuon::kDefaultSeed, py::arg("threads") = py::none(),
      py::arg("position") = py::none(), py::arg("direction") = py::none(), py::arg("record_losses") = false,
      py::arg("continuous_model") = py::none(), py::arg("max_energy") = py::none(),
      py::arg("block_size") = kavramuon::kBlockSize, py::arg("progress") = py::none(), py::arg("physics") = py::none(),
      py::arg("n") = py::none(), py::arg("emax") = py::none(), doc.c_str());
}
