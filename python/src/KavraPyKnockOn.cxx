// Knock-on electrons, the precise ionization loss, a compound's own
// ionization constants and the physics set.
#include "KavraPyBindings.h"
#include "KavraPyCalculatorForms.h"

#include "KavraKnockOn.h"
#include "KavraPhysics.h"

#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include <map>
#include <string>

namespace py = pybind11;

namespace {

using Composition = std::map<int, double>;
using Release = py::call_guard<py::gil_scoped_release>;
using kavramuon::KavraIonConstants;
using kavramuon::KavraPhysics;

void RegisterConstantsOfACompound(py::module_ &m)
{
   py::class_<KavraIonConstants>(m, "KavraIonConstants",
                                 "A medium's own ionization constants: I (eV), Cbar, X0, X1, a, k, delta0, "
                                 "and their source.")
      .def(py::init<>())
      .def(py::init(
              [](double I, double Cbar, double X0, double X1, double a, double k, double delta0, std::string source) {
                 return KavraIonConstants{I, Cbar, X0, X1, a, k, delta0, std::move(source)};
              }),
           py::arg("I"), py::arg("Cbar"), py::arg("X0"), py::arg("X1"), py::arg("a"), py::arg("k"),
           py::arg("delta0") = 0.0, py::arg("source") = "")
      .def_readwrite("I", &KavraIonConstants::I, "Mean excitation energy, eV.")
      .def_readwrite("Cbar", &KavraIonConstants::Cbar, "Sternheimer's Cbar (minus C).")
      .def_readwrite("X0", &KavraIonConstants::X0, "log10(beta gamma) below which only delta0's term acts.")
      .def_readwrite("X1", &KavraIonConstants::X1, "log10(beta gamma) above which the correction is asymptotic.")
      .def_readwrite("a", &KavraIonConstants::a, "Coefficient of the power term.")
      .def_readwrite("k", &KavraIonConstants::k, "Exponent of the power term.")
      .def_readwrite("delta0", &KavraIonConstants::delta0, "Conductors' correction at X0 (0 for insulators).")
      .def_readwrite("source", &KavraIonConstants::source, "Where the constants are published.");
}

void RegisterKnockOnCalculator(py::module_ &m)
{
   using K = KavraKnockOn;
   py::class_<K> cls(m, "KavraKnockOn",
                     "Knock-on electrons: the spin-1/2 cross section up to the two-body maximum (with its "
                     "radiative correction when radiative=True), its integrals, and the restricted and full "
                     "ionization loss. Units as the radiative calculators'.");
   cls.def(py::init<bool>(), py::arg("radiative") = false);
   AddElementForms<K, true>(cls);
   AddCompositionForms(cls);
   cls.def("RestrictedLoss", py::overload_cast<double, double, double, double>(&K::RestrictedLoss, py::const_),
           py::arg("E"), py::arg("Z"), py::arg("A"), py::arg("vcut"), Release(),
           "Ionization loss of the transfers below vcut * E, GeV cm2/g. Forms: (E, Z, A, vcut), (E, "
           "composition, vcut), (E, composition, compound, vcut) with a compound's KavraIonConstants.")
      .def("RestrictedLoss", py::overload_cast<double, const Composition &, double>(&K::RestrictedLoss, py::const_),
           py::arg("E"), py::arg("composition"), py::arg("vcut"), Release())
      .def("RestrictedLoss",
           py::overload_cast<double, const Composition &, const KavraIonConstants &, double>(&K::RestrictedLoss,
                                                                                             py::const_),
           py::arg("E"), py::arg("composition"), py::arg("compound"), py::arg("vcut"), Release())
      .def("IonizationLoss", py::overload_cast<double, double, double>(&K::IonizationLoss, py::const_), py::arg("E"),
           py::arg("Z"), py::arg("A"), Release(), "The full ionization loss, GeV cm2/g; forms as RestrictedLoss.")
      .def("IonizationLoss", py::overload_cast<double, const Composition &>(&K::IonizationLoss, py::const_),
           py::arg("E"), py::arg("composition"), Release())
      .def("IonizationLoss",
           py::overload_cast<double, const Composition &, const KavraIonConstants &>(&K::IonizationLoss, py::const_),
           py::arg("E"), py::arg("composition"), py::arg("compound"), Release());

   m.def("KnockOnXSecDiff", &KnockOnXSecDiff, py::arg("E"), py::arg("Z"), py::arg("v"), py::arg("radiative") = false,
         "Knock-on d sigma / dv on the Z electrons of an atom, cm2 per atom; 0 outside (0, KnockOnVMax(E)].");
   m.def("KnockOnVMax", &KnockOnVMax, py::arg("E"), "Largest fraction of E a muon hands to an electron at rest.");
   m.def("KnockOnMuonAngle", &KnockOnMuonAngle, py::arg("E"), py::arg("v"),
         "Polar angle (rad) of the muon after a knock-on taking the fraction v of E, from two-body kinematics.");
}

void RegisterPhysics(py::module_ &m)
{
   py::class_<KavraPhysics> cls(m, "KavraPhysics",
                                "A physics set: KavraPhysics('spec'), KavraPhysics('precise') or a comma-separated "
                                "list of choices ('precise,no-knock-on', 'knock-on,compound-constants'); str() "
                                "gives its canonical text.");
   cls.def(py::init<>())
      .def(py::init(&kavramuon::KavraPhysicsParse), py::arg("text"))
      .def_readwrite("integrated_step", &KavraPhysics::integratedStep,
                     "Continuous steps follow the energy along the step.")
      .def_readwrite("knock_on", &KavraPhysics::knockOn, "Knock-on electrons above v_cut as a stochastic process.")
      .def_readwrite("radiative_corrections", &KavraPhysics::radiativeCorrections,
                     "Radiative corrections to ionization.")
      .def_readwrite("compound_constants", &KavraPhysics::compoundConstants,
                     "A medium's own ionization constants where published.")
      .def(py::self == py::self)
      .def(py::self != py::self)
      .def("__str__", &kavramuon::KavraPhysicsText)
      .def("__repr__",
           [](const KavraPhysics &physics) { return "KavraPhysics('" + kavramuon::KavraPhysicsText(physics) + "')"; });
   m.def("physics_items", &kavramuon::KavraPhysicsItems, "The items a physics text accepts.");
}

} // namespace

void RegisterKnockOn(py::module_ &m)
{
   RegisterConstantsOfACompound(m);
   RegisterKnockOnCalculator(m);
   RegisterPhysics(m);
}
