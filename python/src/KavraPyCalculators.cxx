// The energy-loss and cross-section calculators and the free cross
// sections. They work per unit mass thickness; calls release the
// interpreter lock, since the pair-production integrals nest.
#include "KavraPyBindings.h"
#include "KavraPyCalculatorForms.h"

#include "KavraBrem.h"
#include "KavraIon.h"
#include "KavraNucl.h"
#include "KavraPair.h"

#include <pybind11/stl.h>

#include <map>
#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace {

using Composition = std::map<int, double>;
using Release = py::call_guard<py::gil_scoped_release>;

int CheckedBremType(int type)
{
   if (type != 1 && type != 2)
      throw std::invalid_argument("bremsstrahlung parameterisation must be 1 or 2, got " + std::to_string(type));
   return type;
}

void RegisterIon(py::module_ &m)
{
   py::class_<KavraIon>(m, "KavraIon",
                        "Ionization loss of a muon: Bethe-Bloch for a spin-1/2 projectile with Sternheimer's "
                        "density-effect correction.")
      .def(py::init<>())
      .def("ACoeff", py::overload_cast<double, double, double>(&KavraIon::ACoeff), py::arg("E"), py::arg("Z"),
           py::arg("A"), Release(),
           "Ionization loss per unit mass thickness, GeV cm2/g. Forms: (E, Z, A) with E the total energy in "
           "GeV, or (E, composition). Raises ValueError for an element without density-effect coefficients.")
      .def("ACoeff", py::overload_cast<double, Composition>(&KavraIon::ACoeff), py::arg("E"), py::arg("composition"),
           Release())
      .def("dE_dx", py::overload_cast<double, double, double>(&KavraIon::dE_dx), py::arg("E"), py::arg("Z"),
           py::arg("A"), Release(), "Ionization energy loss, GeV cm2/g; forms as ACoeff.")
      .def("dE_dx", py::overload_cast<double, Composition>(&KavraIon::dE_dx), py::arg("E"), py::arg("composition"),
           Release())
      .def("CorrFactors", &KavraIon::CorrFactors, py::arg("Z"),
           "Density-effect coefficients of element Z as a SterCoeff; ValueError for an element outside the "
           "table.");
}

void RegisterRadiative(py::module_ &m)
{
   py::class_<KavraBrem> brem(m, "KavraBrem",
                              "Bremsstrahlung of a muon on an atom. KavraBrem(type=1): type 1 is the closed-form "
                              "screening, type 2 the one with the radiation constant B(Z) and the nuclear-size "
                              "correction, which the propagator's tables use.");
   brem.def(py::init([](int type) { return KavraBrem(CheckedBremType(type)); }), py::arg("type") = 1);
   AddElementForms<KavraBrem, true>(brem);
   AddCompositionForms(brem);

   py::class_<KavraPair> pair(m, "KavraPair", "Direct electron-pair production by a muon in the field of a nucleus.");
   pair.def(py::init<>());
   AddElementForms<KavraPair, false>(pair);
   pair
      .def("SigmaTot", py::overload_cast<double, double>(&KavraPair::SigmaTot), py::arg("E"), py::arg("Z"), Release(),
           kPairSigmaTotDoc)
      .def("SigmaTot", py::overload_cast<double, double, double, double>(&KavraPair::SigmaTot), py::arg("E"),
           py::arg("Z"), py::arg("vmin"), py::arg("vmax"), Release());
   AddCompositionForms(pair);

   py::class_<KavraNucl> nucl(m, "KavraNucl", "Photonuclear interaction of a muon.");
   nucl.def(py::init<>());
   AddElementForms<KavraNucl, true>(nucl);
   AddCompositionForms(nucl);
}

void RegisterFreeFunctions(py::module_ &m)
{
   m.def("B", &B, py::arg("Z"), "Radiation constant B(Z) of the type-2 bremsstrahlung screening.");
   m.def(
      "BremXSecDiff",
      [](double E, double Z, double A, double v, int type) { return BremXSecDiff(E, Z, A, v, CheckedBremType(type)); },
      py::arg("E"), py::arg("Z"), py::arg("A"), py::arg("v"), py::arg("type"),
      "Bremsstrahlung d sigma / dv in cm2 per atom; E total energy (GeV), type 1 or 2.");
   m.def("PairXSecDiff", &PairXSecDiff, py::arg("E"), py::arg("Z"), py::arg("v"), py::arg("rho"),
         "Pair production d2 sigma / (dv drho) in cm2 per atom; 0 outside the kinematic region.");
   m.def("NuclXSecDiff", &NuclXSecDiff, py::arg("E"), py::arg("A"), py::arg("v"),
         "Photonuclear d sigma / dv in cm2 per atom; E total energy (GeV), A mass number.");
}

} // namespace

void RegisterCalculators(py::module_ &m)
{
   RegisterIon(m);
   RegisterRadiative(m);
   RegisterFreeFunctions(m);
}
