// The value records that cross the interface: tracks, recorded losses,
// sampled interactions, density-effect coefficients, generator choice.
#include "KavraPyBindings.h"

#include "KavraIon.h"
#include "KavraMuon.h"
#include "KavraUtils.h"

#include <cstdint>
#include <string>

namespace py = pybind11;

namespace {

std::string Repr(double value) { return py::repr(py::float_(value)).cast<std::string>(); }

std::string TrackRepr(const KavraTrack &t)
{
   return "KavraTrack(x=" + Repr(t.x) + ", y=" + Repr(t.y) + ", z=" + Repr(t.z) + ", ux=" + Repr(t.ux) +
          ", uy=" + Repr(t.uy) + ", uz=" + Repr(t.uz) + ", energy=" + Repr(t.energy) + ", time=" + Repr(t.time) +
          ", aux=" + Repr(t.aux) + ", label1=" + std::to_string(t.label1) + ", label2=" + std::to_string(t.label2) +
          ")";
}

bool SameTrack(const KavraTrack &a, const KavraTrack &b)
{
   return a.label1 == b.label1 && a.label2 == b.label2 && a.x == b.x && a.y == b.y && a.z == b.z && a.ux == b.ux &&
          a.uy == b.uy && a.uz == b.uz && a.energy == b.energy && a.aux == b.aux && a.time == b.time;
}

void RegisterTrack(py::module_ &m)
{
   py::class_<KavraTrack>(m, "KavraTrack", R"doc(One muon: labels, position, direction, energy and time.

Fields: x, y, z (m); ux, uy, uz (direction cosines, a unit vector);
energy (total energy, GeV); time (ns); aux (a caller's value carried
through untouched); label1, label2 (32-bit caller labels, copied to the
final track). All fields are keyword arguments of the constructor; the
default is a muon at the origin moving along +z with energy 0.)doc")
      .def(py::init([](double x, double y, double z, double ux, double uy, double uz, double energy, double time,
                       double aux, std::int32_t label1, std::int32_t label2) {
              KavraTrack t;
              t.x = x;
              t.y = y;
              t.z = z;
              t.ux = ux;
              t.uy = uy;
              t.uz = uz;
              t.energy = energy;
              t.time = time;
              t.aux = aux;
              t.label1 = label1;
              t.label2 = label2;
              return t;
           }),
           py::kw_only(), py::arg("x") = 0.0, py::arg("y") = 0.0, py::arg("z") = 0.0, py::arg("ux") = 0.0,
           py::arg("uy") = 0.0, py::arg("uz") = 1.0, py::arg("energy") = 0.0, py::arg("time") = 0.0,
           py::arg("aux") = 0.0, py::arg("label1") = 0, py::arg("label2") = 0)
      .def_readwrite("x", &KavraTrack::x, "Position x, m.")
      .def_readwrite("y", &KavraTrack::y, "Position y, m.")
      .def_readwrite("z", &KavraTrack::z, "Position z, m.")
      .def_readwrite("ux", &KavraTrack::ux, "Direction cosine along x.")
      .def_readwrite("uy", &KavraTrack::uy, "Direction cosine along y.")
      .def_readwrite("uz", &KavraTrack::uz, "Direction cosine along z.")
      .def_readwrite("energy", &KavraTrack::energy, "Total energy, GeV.")
      .def_readwrite("time", &KavraTrack::time, "Time, ns.")
      .def_readwrite("aux", &KavraTrack::aux, "Caller's value, carried through untouched.")
      .def_readwrite("label1", &KavraTrack::label1, "First caller label (32-bit integer).")
      .def_readwrite("label2", &KavraTrack::label2, "Second caller label (32-bit integer).")
      .def("__repr__", &TrackRepr)
      .def(
         "__eq__", [](const KavraTrack &a, const KavraTrack &b) { return SameTrack(a, b); }, py::is_operator())
      .def("__copy__", [](const KavraTrack &t) { return t; })
      .def(
         "__deepcopy__", [](const KavraTrack &t, py::dict) { return t; }, py::arg("memo"))
      .def(py::pickle(
         [](const KavraTrack &t) {
            return py::make_tuple(t.x, t.y, t.z, t.ux, t.uy, t.uz, t.energy, t.time, t.aux, t.label1, t.label2);
         },
         [](const py::tuple &s) {
            if (s.size() != 11) throw std::invalid_argument("KavraTrack state must have 11 entries");
            KavraTrack t;
            t.x = s[0].cast<double>();
            t.y = s[1].cast<double>();
            t.z = s[2].cast<double>();
            t.ux = s[3].cast<double>();
            t.uy = s[4].cast<double>();
            t.uz = s[5].cast<double>();
            t.energy = s[6].cast<double>();
            t.time = s[7].cast<double>();
            t.aux = s[8].cast<double>();
            t.label1 = s[9].cast<std::int32_t>();
            t.label2 = s[10].cast<std::int32_t>();
            return t;
         }));
}

void RegisterLoss(py::module_ &m)
{
   py::class_<KavraStochasticLoss>(m, "KavraStochasticLoss", R"doc(One recorded stochastic interaction.

process ("Brem", "Pair" or "Nucl"); x, y, z (m) and time (ns) of the
interaction; energy (GeV) of the muon before it; lost (GeV), the energy
handed to the secondary; pdg, the target's nuclide code (0 when none);
layer, through KavraLayers the layer it happened in (0 in one medium).)doc")
      .def_property_readonly(
         "process", [](const KavraStochasticLoss &l) { return std::string(KavraProcessName(l.process)); },
         "\"Brem\", \"Pair\" or \"Nucl\".")
      .def_readonly("x", &KavraStochasticLoss::x, "Position x of the interaction, m.")
      .def_readonly("y", &KavraStochasticLoss::y, "Position y of the interaction, m.")
      .def_readonly("z", &KavraStochasticLoss::z, "Position z of the interaction, m.")
      .def_readonly("time", &KavraStochasticLoss::time, "Time of the interaction, ns.")
      .def_readonly("energy", &KavraStochasticLoss::energy, "Muon energy before the interaction, GeV.")
      .def_readonly("lost", &KavraStochasticLoss::lost, "Energy handed to the secondary, GeV.")
      .def_readonly("pdg", &KavraStochasticLoss::pdg, "Target nuclide code, 0 when none was drawn.")
      .def_readonly("layer", &KavraStochasticLoss::layer,
                    "Through KavraLayers the index of the layer it happened in; 0 in one medium.")
      .def("__repr__", [](const KavraStochasticLoss &l) {
         return "KavraStochasticLoss(process='" + std::string(KavraProcessName(l.process)) + "', x=" + Repr(l.x) +
                ", y=" + Repr(l.y) + ", z=" + Repr(l.z) + ", time=" + Repr(l.time) + ", energy=" + Repr(l.energy) +
                ", lost=" + Repr(l.lost) + ", pdg=" + std::to_string(l.pdg) + ", layer=" + std::to_string(l.layer) +
                ")";
      });
}

void RegisterSmallRecords(py::module_ &m)
{
   py::class_<StochasOut>(m, "StochasOut",
                          "A sampled interaction: v, the fraction of the total energy lost, and pdg, the "
                          "target's nuclide code (0 when none was drawn).")
      .def(py::init<>())
      .def_readwrite("v", &StochasOut::v, "Fraction of the muon's total energy lost.")
      .def_readwrite("pdg", &StochasOut::pdg, "Target nuclide code, 0 when none was drawn.")
      .def("__repr__",
           [](const StochasOut &s) { return "StochasOut(v=" + Repr(s.v) + ", pdg=" + std::to_string(s.pdg) + ")"; });

   py::class_<SterCoeff>(m, "SterCoeff",
                         "Sternheimer density-effect coefficients of one element: mean excitation energy I "
                         "(GeV), X0, X1, a, k, C and the element's symbol.")
      .def_readonly("I", &SterCoeff::I, "Mean excitation energy, GeV.")
      .def_readonly("X0", &SterCoeff::X0, "log10(beta gamma) at or below which the density correction is 0.")
      .def_readonly("X1", &SterCoeff::X1, "log10(beta gamma) above which the correction is the asymptotic form.")
      .def_readonly("a", &SterCoeff::a, "Coefficient of the power law between X0 and X1.")
      .def_readonly("k", &SterCoeff::k, "Exponent of the power law between X0 and X1.")
      .def_readonly("C", &SterCoeff::C, "Constant added to the correction (minus Sternheimer's C-bar, negative).")
      .def_readonly("element", &SterCoeff::element, "Chemical symbol.")
      .def("__repr__", [](const SterCoeff &c) {
         return "SterCoeff(element='" + c.element + "', I=" + Repr(c.I) + ", X0=" + Repr(c.X0) + ", X1=" + Repr(c.X1) +
                ", a=" + Repr(c.a) + ", k=" + Repr(c.k) + ", C=" + Repr(c.C) + ")";
      });

   py::enum_<KavraRandomEngine>(m, "KavraRandomEngine",
                                "Generators a propagator can draw from: kBasic, the default 31-bit linear "
                                "congruential generator (period 2**31), and kMersenne64, the 64-bit Mersenne "
                                "Twister (period 2**19937 - 1), for productions that would exhaust the basic "
                                "period.")
      .value("kBasic", KavraRandomEngine::kBasic)
      .value("kMersenne64", KavraRandomEngine::kMersenne64);
   m.def("seed_fits", &kavramuon::KavraSeedFits, py::arg("seed"), py::arg("engine"),
         "Whether the generator `engine` takes `seed` (0 to 2**64 - 1) as a stream of its own: any seed "
         "kMersenne64, one below 2**31 kBasic (whose 31 bits of state make s and s + 2**31 one stream).");
}

} // namespace

void RegisterRecords(py::module_ &m)
{
   RegisterTrack(m);
   RegisterLoss(m);
   RegisterSmallRecords(m);
}
