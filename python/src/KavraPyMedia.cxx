// Ready-made media as Python objects, and the library's checks of a medium.
#include "KavraPyBindings.h"

#include "KavraMedia.h"

#include <pybind11/stl.h>

namespace py = pybind11;

void RegisterMedia(py::module_ &m)
{
   py::class_<kavramuon::KavraMedium>(m, "KavraMedium",
                                      "A ready-made medium: name, description (with the source of the numbers), "
                                      "composition {nuclide code: mass fraction} and density (g/cm3).")
      .def_readonly("name", &kavramuon::KavraMedium::name, "Preset name, as MediumPreset takes it.")
      .def_readonly("description", &kavramuon::KavraMedium::description, "One line, with the source of the numbers.")
      .def_readonly("composition", &kavramuon::KavraMedium::composition, "Nuclide code -> mass fraction (a copy).")
      .def_readonly("density", &kavramuon::KavraMedium::density, "Density, g/cm3.")
      .def_readonly("ionization", &kavramuon::KavraMedium::ionization,
                    "The compound's own KavraIonConstants where published, else None.")
      .def("__repr__", [](const kavramuon::KavraMedium &medium) {
         return "KavraMedium(name='" + medium.name +
                "', density=" + py::repr(py::float_(medium.density)).cast<std::string>() + ")";
      });

   m.def("MediumPresetNames", &kavramuon::MediumPresetNames, "Names of the ready-made media.");
   m.def("MediumPreset", &kavramuon::MediumPreset, py::arg("name"),
         "The ready-made medium of that name (see MediumPresetNames); ValueError for an unknown name.");
   m.def("CheckMedium", &kavramuon::CheckMedium, py::arg("composition"), py::arg("density"),
         "ValueError, naming the value, for a composition {nuclide code: mass fraction} or a density "
         "(g/cm3) that cannot describe a medium; the checks a propagator's construction makes. The "
         "weights are mass fractions used as given.");
   m.def("parse_composition", &kavramuon::KavraParseComposition, py::arg("text"),
         "The composition {nuclide code: mass fraction} written as \"CODE:FRACTION,...\" (e.g. "
         "\"1000010010:0.1119,1000080160:0.8881\"), as the command line takes it: codes 100ZZZAAA0, positive "
         "fractions summing to 1 within 1 % (divided by their sum). ValueError, quoting the part at fault.");
   m.def("CheckMaximumEnergy", &kavramuon::CheckMaximumEnergy, py::arg("emax"),
         "ValueError for a maximum energy (GeV) the tables cannot cover.");
}
