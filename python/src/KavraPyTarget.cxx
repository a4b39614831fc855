#include "KavraPyTarget.h"

#include "KavraMedia.h"
#include "KavraPyArgs.h"
#include "KavraPyLayers.h"
#include "KavraPyPropagator.h"

#include <algorithm>
#include <optional>
#include <string>

namespace py = pybind11;

namespace {

std::string TypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

// The medium named by `target`, or nothing if it names no medium.
std::optional<kavramuon::KavraMedium> ReadMedium(py::handle target)
{
   if (PyUnicode_Check(target.ptr())) return kavramuon::MediumPreset(target.cast<std::string>());
   if (py::isinstance<kavramuon::KavraMedium>(target)) return target.cast<kavramuon::KavraMedium>();
   if ((PyTuple_Check(target.ptr()) || PyList_Check(target.ptr())) && py::len(target) == 2) {
      const py::sequence pair = py::reinterpret_borrow<py::sequence>(target);
      if (PyDict_Check(py::handle(pair[0]).ptr())) {
         kavramuon::KavraMedium medium;
         medium.composition = CheckedComposition(pair[0], "composition");
         medium.density = CheckedNumber(pair[1], "density");
         return medium;
      }
   }
   return std::nullopt;
}

} // namespace

KavraPyTarget ReadTarget(py::handle target, py::handle emaxArg, py::handle modelArg, double highestEnergy)
{
   // (A flag and a value rather than std::optional, which gcc takes for uninitialised.)
   const bool modelGiven = !modelArg.is_none();
   const KavraContinuousModel model = modelGiven ? ModelFromName(modelArg) : KavraContinuousModel::kFrozen;
   KavraPyTarget out;
   const bool given = py::isinstance<KavraPyPropagator>(target) || py::isinstance<KavraPyLayers>(target);
   if (given && !emaxArg.is_none())
      throw py::value_error("emax is for a medium whose tables are built here; a " + TypeName(target) +
                            " brings its own tables");
   if (py::isinstance<KavraPyPropagator>(target)) {
      out.muon = &target.cast<KavraPyPropagator &>().Use();
      if (modelGiven && model != out.muon->GetContinuousModel()) {
         out.ownedMuon = out.muon->Replicate();
         out.ownedMuon->SetContinuousModel(model);
         out.muon = out.ownedMuon.get();
      }
      return out;
   }
   if (py::isinstance<KavraPyLayers>(target)) {
      out.layers = &target.cast<KavraPyLayers &>().Use();
      if (modelGiven && model != out.layers->GetContinuousModel()) {
         out.ownedLayers = std::make_unique<kavramuon::KavraLayers>(out.layers->Replicate());
         out.ownedLayers->SetContinuousModel(model);
         out.layers = out.ownedLayers.get();
      }
      return out;
   }
   const std::optional<kavramuon::KavraMedium> medium = ReadMedium(target);
   if (!medium)
      throw py::type_error("the medium must be a preset name, a KavraMedium, a (composition, density) pair, a "
                           "KavraMuon or a KavraLayers, got " +
                           TypeName(target));
   double emax = std::max(kLowestDefaultEmax, highestEnergy);
   if (!emaxArg.is_none()) {
      emax = CheckedNumber(emaxArg, "emax");
      kavramuon::CheckMaximumEnergy(emax);
   } else if (emax > kavramuon::kTableEmax) {
      emax = kavramuon::kTableEmax; // the run refuses the energy, naming it
   }
   {
      py::gil_scoped_release release;
      out.ownedMuon = std::make_unique<KavraMuon>(medium->composition, medium->density, emax);
   }
   out.ownedMuon->SetContinuousModel(model);
   out.muon = out.ownedMuon.get();
   return out;
}
