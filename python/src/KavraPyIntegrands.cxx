// The integrand objects behind the calculators' integrals, as callables,
// for looking at what the integrators see.
#include "KavraPyBindings.h"

#include "KavraBrem.h"
#include "KavraNucl.h"
#include "KavraPair.h"

#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace {

template <class F>
void AddCall(py::class_<F> &cls, const char *arg)
{
   cls.def(
      "__call__", [](const F &f, double x) { return f(x); }, py::arg(arg), py::call_guard<py::gil_scoped_release>());
}

int CheckedType(int type)
{
   if (type != 1 && type != 2)
      throw std::invalid_argument("bremsstrahlung parameterisation must be 1 or 2, got " + std::to_string(type));
   return type;
}

} // namespace

void RegisterIntegrands(py::module_ &m)
{
   py::class_<KavraBremBCoeff> bremB(m, "KavraBremBCoeff",
                                     "v * d sigma / dv of bremsstrahlung at (E, Z, A, type), a callable of v.");
   bremB.def(
      py::init([](double E, double Z, double A, int type) { return KavraBremBCoeff(E, Z, A, CheckedType(type)); }),
      py::arg("E"), py::arg("Z"), py::arg("A"), py::arg("type"));
   AddCall(bremB, "v");

   py::class_<KavraBremXSec> bremX(m, "KavraBremXSec",
                                   "d sigma / dv of bremsstrahlung at (E, Z, A, type), a callable of v.");
   bremX.def(py::init([](double E, double Z, double A, int type) { return KavraBremXSec(E, Z, A, CheckedType(type)); }),
             py::arg("E"), py::arg("Z"), py::arg("A"), py::arg("type"));
   AddCall(bremX, "v");

   py::class_<KavraPairBCoeff> pairB(m, "KavraPairBCoeff",
                                     "2 v I(v) of pair production at (E, Z), I the integral over the asymmetry "
                                     "rho; a callable of v.");
   pairB.def(py::init<double, double>(), py::arg("E"), py::arg("Z"));
   AddCall(pairB, "v");

   py::class_<KavraPairXSec> pairX(m, "KavraPairXSec",
                                   "d sigma / dv = 2 I(v) of pair production at (E, Z); a callable of v.");
   pairX.def(py::init<double, double>(), py::arg("E"), py::arg("Z"));
   AddCall(pairX, "v");

   py::class_<KavraPairXSecV> pairV(m, "KavraPairXSecV",
                                    "PairXSecDiff at fixed (E, Z, v) as a callable of the asymmetry rho.");
   pairV.def(py::init<double, double, double>(), py::arg("E"), py::arg("Z"), py::arg("v"));
   AddCall(pairV, "rho");

   py::class_<KavraPairXSec2Dim>(m, "KavraPairXSec2Dim", "PairXSecDiff at (E, Z) as a callable of (v, rho).")
      .def(py::init<double, double>(), py::arg("E"), py::arg("Z"))
      .def(
         "__call__",
         [](const KavraPairXSec2Dim &f, double v, double rho) {
            const double x[2] = {v, rho};
            return f(x);
         },
         py::arg("v"), py::arg("rho"));

   py::class_<KavraNuclBCoeff> nuclB(m, "KavraNuclBCoeff",
                                     "v * d sigma / dv of the photonuclear interaction at (E, A); a callable of v.");
   nuclB.def(py::init<double, double>(), py::arg("E"), py::arg("A"));
   AddCall(nuclB, "v");

   py::class_<KavraNuclXSec> nuclX(m, "KavraNuclXSec",
                                   "d sigma / dv of the photonuclear interaction at (E, A); a callable of v.");
   nuclX.def(py::init<double, double>(), py::arg("E"), py::arg("A"));
   AddCall(nuclX, "v");
}
