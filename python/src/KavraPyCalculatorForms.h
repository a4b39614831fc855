// The named operations of the calculators (BCoeff, dE_dx, SigmaTot,
// Lambda, each for an element and a composition, with and without limits)
// bound once for every calculator class, with their documentation.
#ifndef KAVRAPYCALCULATORFORMS_H
#define KAVRAPYCALCULATORFORMS_H

#include "KavraKnockOn.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <map>
#include <type_traits>

namespace py = pybind11;

inline const char *kBCoeffDoc = R"doc(Energy-loss coefficient b = (NA/A) * integral of v dsigma/dv dv, cm2/g.

Forms: (E, Z, A), (E, Z, A, vmin, vmax), (E, composition),
(E, composition, vmin, vmax); E total energy in GeV, composition a dict
{nuclide code: mass fraction}. The limits are clamped to the process's
own range of v; a composition gives the mass-fraction mean.)doc";

inline const char *kdEdxDoc = R"doc(Energy loss E * BCoeff with the same arguments, GeV cm2/g.

Forms as BCoeff: (E, Z, A[, vmin, vmax]) or (E, composition[, vmin, vmax]).)doc";

inline const char *kSigmaTotDoc = R"doc(Integrated cross section, cm2 per atom.

Forms: (E, Z, A[, vmin, vmax]) or (E, composition[, vmin, vmax]); a
composition gives the mass-fraction mean of the per-atom cross sections.)doc";

inline const char *kPairSigmaTotDoc = R"doc(Integrated cross section (over v and the pair asymmetry), cm2 per atom.

Forms: (E, Z[, vmin, vmax]) or (E, composition[, vmin, vmax]); a
composition gives the mass-fraction mean of the per-atom cross sections.)doc";

inline const char *kLambdaDoc = R"doc(Mean free path in mass thickness, 1 / ((NA/A) * SigmaTot), g/cm2.

Forms: (E, Z, A[, vmin, vmax]) or (E, composition[, vmin, vmax]); for a
composition 1 / (NA * sum of w * sigma / A).)doc";

// How a calculator's named operations are declared: non-const members
// taking the composition by value (the radiative calculators), or const ones
// taking it by reference (KavraKnockOn).
template <class Calc>
struct KavraPyForms {
   using Composition = std::map<int, double>;
   using Const = std::false_type;
};
template <>
struct KavraPyForms<KavraKnockOn> {
   using Composition = const std::map<int, double> &;
   using Const = std::true_type;
};

// The composition forms, the same for every calculator.
template <class Calc>
void AddCompositionForms(py::class_<Calc> &cls)
{
   using Composition = typename KavraPyForms<Calc>::Composition;
   using Release = py::call_guard<py::gil_scoped_release>;
   const typename KavraPyForms<Calc>::Const qualifier;
   cls.def("BCoeff", py::overload_cast<double, Composition>(&Calc::BCoeff, qualifier), py::arg("E"),
           py::arg("composition"), Release())
      .def("BCoeff", py::overload_cast<double, Composition, double, double>(&Calc::BCoeff, qualifier), py::arg("E"),
           py::arg("composition"), py::arg("vmin"), py::arg("vmax"), Release())
      .def("dE_dx", py::overload_cast<double, Composition>(&Calc::dE_dx, qualifier), py::arg("E"),
           py::arg("composition"), Release())
      .def("dE_dx", py::overload_cast<double, Composition, double, double>(&Calc::dE_dx, qualifier), py::arg("E"),
           py::arg("composition"), py::arg("vmin"), py::arg("vmax"), Release())
      .def("SigmaTot", py::overload_cast<double, Composition>(&Calc::SigmaTot, qualifier), py::arg("E"),
           py::arg("composition"), Release())
      .def("SigmaTot", py::overload_cast<double, Composition, double, double>(&Calc::SigmaTot, qualifier), py::arg("E"),
           py::arg("composition"), py::arg("vmin"), py::arg("vmax"), Release())
      .def("Lambda", py::overload_cast<double, Composition>(&Calc::Lambda, qualifier), py::arg("E"),
           py::arg("composition"), Release())
      .def("Lambda", py::overload_cast<double, Composition, double, double>(&Calc::Lambda, qualifier), py::arg("E"),
           py::arg("composition"), py::arg("vmin"), py::arg("vmax"), Release());
}

// The one-element forms taking (E, Z, A); KavraPair's SigmaTot takes (E, Z).
template <class Calc, bool kWithSigmaTot>
void AddElementForms(py::class_<Calc> &cls)
{
   using Release = py::call_guard<py::gil_scoped_release>;
   const typename KavraPyForms<Calc>::Const qualifier;
   cls.def("BCoeff", py::overload_cast<double, double, double>(&Calc::BCoeff, qualifier), py::arg("E"), py::arg("Z"),
           py::arg("A"), Release(), kBCoeffDoc)
      .def("BCoeff", py::overload_cast<double, double, double, double, double>(&Calc::BCoeff, qualifier), py::arg("E"),
           py::arg("Z"), py::arg("A"), py::arg("vmin"), py::arg("vmax"), Release())
      .def("dE_dx", py::overload_cast<double, double, double>(&Calc::dE_dx, qualifier), py::arg("E"), py::arg("Z"),
           py::arg("A"), Release(), kdEdxDoc)
      .def("dE_dx", py::overload_cast<double, double, double, double, double>(&Calc::dE_dx, qualifier), py::arg("E"),
           py::arg("Z"), py::arg("A"), py::arg("vmin"), py::arg("vmax"), Release())
      .def("Lambda", py::overload_cast<double, double, double>(&Calc::Lambda, qualifier), py::arg("E"), py::arg("Z"),
           py::arg("A"), Release(), kLambdaDoc)
      .def("Lambda", py::overload_cast<double, double, double, double, double>(&Calc::Lambda, qualifier), py::arg("E"),
           py::arg("Z"), py::arg("A"), py::arg("vmin"), py::arg("vmax"), Release());
   if constexpr (kWithSigmaTot) {
      cls.def("SigmaTot", py::overload_cast<double, double, double>(&Calc::SigmaTot, qualifier), py::arg("E"),
              py::arg("Z"), py::arg("A"), Release(), kSigmaTotDoc)
         .def("SigmaTot", py::overload_cast<double, double, double, double, double>(&Calc::SigmaTot, qualifier),
              py::arg("E"), py::arg("Z"), py::arg("A"), py::arg("vmin"), py::arg("vmax"), Release());
   }
}

#endif
