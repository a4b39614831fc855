#include "KavraPyTarget.h"

#include "KavraMedia.h"
#include "KavraPyArgs.h"
#include "KavraPyLayers.h"
#include "KavraPyPhysics.h"
#include "KavraPyPropagator.h"

#include <algorithm>
#include <optional>
#include <string>

namespace py = pybind11;

namespace {

std::string TypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

// The medium named by `target`, or nothing if it names no medium.
bool IsPair(py::handle target)
{
   return (PyTuple_Check(target.ptr()) || PyList_Check(target.ptr())) && py::len(target) == 2 &&
          PyDict_Check(py::handle(py::reinterpret_borrow<py::sequence>(target)[0]).ptr());
}

std::optional<kavramuon::KavraMedium> ReadMedium(py::handle target)
{
   if (PyUnicode_Check(target.ptr())) return kavramuon::MediumPreset(target.cast<std::string>());
   std::optional<kavramuon::KavraMedium> medium;
   if (py::isinstance<kavramuon::KavraMedium>(target)) {
      medium = target.cast<kavramuon::KavraMedium>();
   } else if (IsPair(target)) {
      const py::sequence pair = py::reinterpret_borrow<py::sequence>(target);
      medium.emplace();
      medium->composition = CheckedComposition(pair[0], "composition");
      medium->density = CheckedNumber(pair[1], "density");
   }
   if (medium) {
      // The library's checks first, then those of what users mean to give.
      kavramuon::CheckMedium(medium->composition, medium->density);
      CheckMassFractions(medium->composition, "composition");
      WarnUnlikelyDensity(medium->density, "");
   }
   return medium;
}

} // namespace

bool CheckTargetForm(py::handle target)
{
   if (py::isinstance<KavraPyLayers>(target)) return true;
   if (PyUnicode_Check(target.ptr()) || py::isinstance<kavramuon::KavraMedium>(target) ||
       py::isinstance<KavraPyPropagator>(target) || IsPair(target))
      return false;
   throw py::type_error("the medium must be a preset name, a KavraMedium, a (composition, density) pair, a "
                        "KavraMuon or a KavraLayers, got " +
                        TypeName(target));
}

kavramuon::KavraTarget ReadTarget(py::handle target, py::handle emaxArg, py::handle modelArg, py::handle physicsArg,
                                  double highestEnergy, bool copyGiven)
{
   const kavramuon::KavraPhysics physics = PhysicsFromArg(physicsArg);
   // (A flag and a value rather than std::optional, which gcc takes for uninitialised.)
   const bool modelGiven = !modelArg.is_none();
   const KavraContinuousModel model = ModelOrPhysics(modelArg, physics);
   const bool given = py::isinstance<KavraPyPropagator>(target) || py::isinstance<KavraPyLayers>(target);
   if (given && !emaxArg.is_none())
      throw py::value_error("emax is for a medium whose tables are built here; a " + TypeName(target) +
                            " brings its own tables");
   if (given) {
      const kavramuon::KavraTarget view = py::isinstance<KavraPyPropagator>(target)
                                             ? kavramuon::KavraTarget(target.cast<KavraPyPropagator &>().Use())
                                             : kavramuon::KavraTarget(target.cast<KavraPyLayers &>().Use());
      CheckSamePhysics(physicsArg, view.GetPhysics(), TypeName(target));
      if (!copyGiven && !(modelGiven && model != view.GetContinuousModel())) return view;
      kavramuon::KavraTarget copy = view.Replicate();
      if (modelGiven) copy.SetContinuousModel(model);
      return copy;
   }
   CheckTargetForm(target);
   const std::optional<kavramuon::KavraMedium> medium = ReadMedium(target);
   double emax = std::max(kLowestDefaultEmax, highestEnergy);
   if (!emaxArg.is_none()) {
      emax = CheckedNumber(emaxArg, "emax");
      kavramuon::CheckMaximumEnergy(emax);
   } else if (emax > kavramuon::kTableEmax) {
      emax = kavramuon::kTableEmax; // the run refuses the energy, naming it
   }
   std::shared_ptr<KavraMuon> built;
   {
      py::gil_scoped_release release;
      built = KavraMuon::BuildSilently(medium->composition, medium->density, emax, physics);
   }
   built->SetContinuousModel(model);
   return kavramuon::KavraTarget(std::move(built));
}
