// The pieces of the flux for Python: the sea-level flux models (SurfaceFlux),
// a mountain's map (Mountain), Chirkin's cos(theta*) and the paths through
// an overburden, and how the arguments name a surface flux and an
// overburden.
#include "KavraPyFluxModels.h"

#include "KavraLayers.h"
#include "KavraMedia.h"
#include "KavraPyArgs.h"
#include "KavraPyBeam.h"

#include <pybind11/numpy.h>

#include <cmath>
#include <string>
#include <vector>

namespace py = pybind11;
using kavramuon::KavraMountain;
using kavramuon::KavraOverburden;
using kavramuon::KavraSurfaceFlux;

py::array_t<double> NumpyColumn(const std::vector<double> &values)
{
   return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

// A number as Python writes it.
std::string NumberText(double value) { return py::repr(py::float_(value)); }

std::string PyTypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

namespace {

// A path as text: str or os.PathLike.
bool IsPath(py::handle value) { return PyUnicode_Check(value.ptr()) || py::hasattr(value, "__fspath__"); }

std::string PathText(py::handle value)
{
   const py::object path = py::module_::import("os").attr("fspath")(value);
   if (!PyUnicode_Check(path.ptr())) throw py::type_error("a file name must be text, got bytes");
   return path.cast<std::string>();
}

} // namespace

// "guan", "gaisser", a CSV file, or a SurfaceFlux.
KavraSurfaceFlux ReadSurface(py::handle surface)
{
   if (py::isinstance<KavraSurfaceFlux>(surface)) return surface.cast<KavraSurfaceFlux>();
   if (!IsPath(surface))
      throw py::type_error("surface must be \"guan\", \"gaisser\", the name of a CSV table or a SurfaceFlux, got " +
                           PyTypeName(surface));
   const std::string text = PathText(surface);
   if (text == "guan") return KavraSurfaceFlux::Guan();
   if (text == "gaisser") return KavraSurfaceFlux::Gaisser();
   return KavraSurfaceFlux::ReadCsv(text);
}

// "spherical", "flat", "mountain:FILE", or a Mountain.
KavraOverburden ReadOverburden(py::handle overburden)
{
   if (py::isinstance<KavraMountain>(overburden)) return KavraOverburden::Mountain(overburden.cast<KavraMountain>());
   if (!PyUnicode_Check(overburden.ptr()))
      throw py::type_error("overburden must be \"spherical\", \"flat\", \"mountain:FILE\" or a Mountain, got " +
                           PyTypeName(overburden));
   const std::string text = overburden.cast<std::string>();
   if (text == "spherical") return KavraOverburden::Spherical();
   if (text == "flat") return KavraOverburden::Flat();
   if (text.rfind("mountain:", 0) == 0 && text.size() > 9)
      return KavraOverburden::Mountain(KavraMountain::ReadCsv(text.substr(9)));
   throw py::value_error("overburden: '" + text + "' is not spherical, flat or mountain:FILE");
}

namespace {

// The path from a detector under `depth` of one medium of `density` along
// each direction: (slant thickness m, slant depth m.w.e., cos of the zenith
// angle where the path leaves the ground).
py::tuple Paths(py::handle density, py::handle depth, bool metres, py::handle cosZenith, py::handle azimuth,
                py::handle overburden)
{
   const KavraOverburden shape = ReadOverburden(overburden);
   kavramuon::KavraLayer layer;
   layer.medium.density = CheckedNumber(density, "density");
   if (!(layer.medium.density > 0) || !std::isfinite(layer.medium.density))
      throw py::value_error("the density must be a finite positive number (g/cm3)");
   const double h = CheckedNumber(depth, metres ? "distance" : "depth");
   if (!(h > 0) || !std::isfinite(h))
      throw py::value_error(std::string(metres ? "distance" : "depth") + " must be a finite positive number");
   layer.thickness = metres ? h : kavramuon::Metres(h * kavramuon::kMweColumn, layer.medium.density);
   const std::vector<double> cosines = ReadNumbers(cosZenith, "cos_zenith");
   const std::vector<double> azimuths = ReadNumbers(azimuth, "azimuth");
   if (azimuths.size() != 1 && azimuths.size() != cosines.size())
      throw py::value_error("azimuth must be one number or one per cos_zenith");
   std::vector<double> length(cosines.size()), slant(cosines.size()), surfaceCos(cosines.size());
   const std::vector<kavramuon::KavraLayer> column = {layer};
   for (std::size_t k = 0; k < cosines.size(); ++k) {
      const KavraOverburden::Path path = shape.At(column, cosines[k], azimuths[azimuths.size() == 1 ? 0 : k]);
      length[k] = path.lengths.at(0);
      slant[k] = length[k] * layer.medium.density * kavramuon::kCmPerM / kavramuon::kMweColumn;
      surfaceCos[k] = path.surfaceCos;
   }
   return py::make_tuple(NumpyColumn(length), NumpyColumn(slant), NumpyColumn(surfaceCos));
}

void RegisterSurfaceFlux(py::module_ &f)
{
   py::class_<KavraSurfaceFlux>(
      f, "SurfaceFlux",
      R"doc(A sea-level muon flux model: dN/(dE dOmega dA dt) of muons of both charges, cm^-2 s^-1 sr^-1 GeV^-1, of the total energy E (GeV) and the cosine of the zenith angle at the surface.

SurfaceFlux.guan(): Guan et al. 2015 (arXiv:1509.06176), Gaisser's form with
  a low-energy correction, good down to a few GeV and out to the horizon
  (the default of the flux).
SurfaceFlux.gaisser(): Gaisser's parameterisation as in the PDG's cosmic-ray
  review, with the curved atmosphere's cos(theta*); it overestimates the
  flux below about 100 GeV.
SurfaceFlux.table(energy, cos_zenith, flux): a full grid of points (e.g.
  from a cascade code), interpolated linearly in ln E for ln flux and
  linearly in cos theta; SurfaceFlux.read_csv(path): the same from a CSV
  file with the columns energy, cos_zenith and flux.)doc")
      .def_static("guan", &KavraSurfaceFlux::Guan)
      .def_static("gaisser", &KavraSurfaceFlux::Gaisser)
      .def_static(
         "table",
         [](py::handle energy, py::handle cosZenith, py::handle flux, const std::string &name) {
            const std::vector<double> e = ReadNumbers(energy, "energy"), c = ReadNumbers(cosZenith, "cos_zenith"),
                                      v = ReadNumbers(flux, "flux");
            if (e.size() != c.size() || e.size() != v.size())
               throw py::value_error("energy, cos_zenith and flux must have one value per point (" +
                                     std::to_string(e.size()) + ", " + std::to_string(c.size()) + " and " +
                                     std::to_string(v.size()) + " given)");
            std::vector<kavramuon::KavraFluxPoint> points(e.size());
            for (std::size_t k = 0; k < e.size(); ++k) points[k] = {e[k], c[k], v[k]};
            return KavraSurfaceFlux::Table(points, name);
         },
         py::arg("energy"), py::arg("cos_zenith"), py::arg("flux"), py::arg("name") = "table",
         "A tabulated flux on a full grid: one point per (energy GeV, cos_zenith) pair, flux in "
         "cm^-2 s^-1 sr^-1 GeV^-1. ValueError for a missing or doubled grid point or a value out of range.")
      .def_static(
         "read_csv", [](py::handle path) { return KavraSurfaceFlux::ReadCsv(PathText(path)); }, py::arg("path"),
         "The table of a CSV file: a header naming energy, cos_zenith and flux, one point per line.")
      .def_property_readonly("name", &KavraSurfaceFlux::Name)
      .def_property_readonly("model",
                             [](const KavraSurfaceFlux &s) {
                                switch (s.GetModel()) {
                                case KavraSurfaceFlux::Model::kGaisser: return "gaisser";
                                case KavraSurfaceFlux::Model::kGuan: return "guan";
                                default: return "table";
                                }
                             })
      .def_property_readonly("min_energy", &KavraSurfaceFlux::MinEnergy)
      .def_property_readonly("max_energy", &KavraSurfaceFlux::MaxEnergy)
      .def_property_readonly("min_cos", &KavraSurfaceFlux::MinCos)
      .def_property_readonly("max_cos", &KavraSurfaceFlux::MaxCos)
      .def("intensity", py::vectorize(&KavraSurfaceFlux::Intensity), py::arg("energy"), py::arg("cos_zenith"),
           "cm^-2 s^-1 sr^-1 GeV^-1 at total energy (GeV) and cos(zenith) at the surface, broadcast as numpy "
           "does. ValueError outside the model's ranges.")
      .def("__repr__", [](const KavraSurfaceFlux &s) { return "<SurfaceFlux " + s.Name() + ">"; });
}

void RegisterMountain(py::module_ &f)
{
   py::class_<KavraMountain>(
      f, "Mountain", R"doc(A mountain's slant thickness seen from the detector, over zenith angle and azimuth (degrees).

Mountain(zeniths, azimuths, values, quantity="slant_depth"): values of shape
  (len(zeniths), len(azimuths)), slant depths in m.w.e. or, with
  quantity="rock_length", lengths of rock in m; zeniths ascending from 0 to
  at most 90, azimuths ascending within [0, 360). Interpolated bilinearly,
  the azimuth going round. Mountain.read_csv(path): the same from a CSV file
  with the columns zenith, azimuth and slant_depth or rock_length.)doc")
      .def(py::init([](py::handle zeniths, py::handle azimuths, py::handle values, const std::string &quantity,
                       const std::string &name) {
              if (quantity != "slant_depth" && quantity != "rock_length")
                 throw py::value_error("quantity must be \"slant_depth\" or \"rock_length\", not '" + quantity + "'");
              const py::array_t<double> grid =
                 py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
              if (!grid) throw py::type_error("values must be numbers");
              std::vector<double> z = ReadNumbers(zeniths, "zeniths"), a = ReadNumbers(azimuths, "azimuths");
              if (grid.ndim() != 2 || static_cast<std::size_t>(grid.shape(0)) != z.size() ||
                  static_cast<std::size_t>(grid.shape(1)) != a.size())
                 throw py::value_error("values must have the shape (len(zeniths), len(azimuths)) = (" +
                                       std::to_string(z.size()) + ", " + std::to_string(a.size()) + ")");
              std::vector<double> v(grid.data(), grid.data() + grid.size());
              return KavraMountain(std::move(z), std::move(a), std::move(v),
                                   quantity == "slant_depth" ? KavraMountain::Quantity::kSlantDepth
                                                             : KavraMountain::Quantity::kRockLength,
                                   name);
           }),
           py::arg("zeniths"), py::arg("azimuths"), py::arg("values"), py::arg("quantity") = "slant_depth",
           py::arg("name") = "mountain")
      .def_static(
         "read_csv", [](py::handle path) { return KavraMountain::ReadCsv(PathText(path)); }, py::arg("path"))
      .def_property_readonly("name", &KavraMountain::Name)
      .def_property_readonly("quantity",
                             [](const KavraMountain &m) {
                                return m.GetQuantity() == KavraMountain::Quantity::kSlantDepth ? "slant_depth"
                                                                                               : "rock_length";
                             })
      .def_property_readonly("zeniths", [](const KavraMountain &m) { return NumpyColumn(m.Zeniths()); })
      .def_property_readonly("azimuths", [](const KavraMountain &m) { return NumpyColumn(m.Azimuths()); })
      .def_property_readonly("max_zenith", &KavraMountain::MaxZenith)
      .def("value_at", py::vectorize(&KavraMountain::ValueAt), py::arg("zenith"), py::arg("azimuth"),
           "The map's value (m.w.e. or m) along directions given in degrees, broadcast as numpy does. ValueError "
           "beyond the map's largest zenith angle.")
      .def("__repr__", [](const KavraMountain &m) {
         return "<Mountain " + m.Name() + ", " + std::to_string(m.Zeniths().size()) + " x " +
                std::to_string(m.Azimuths().size()) + " directions>";
      });
}

} // namespace

void RegisterFluxModels(py::module_ &f)
{
   // The classes belong to kavramuon.flux (see the package's module).
   f.attr("__module__") = "kavramuon.flux";
   RegisterSurfaceFlux(f);
   RegisterMountain(f);
   py::delattr(f, "__module__");
   f.def("cos_theta_star", py::vectorize(&kavramuon::KavraCosThetaStar), py::arg("cos_zenith"));
   f.attr("earth_radius") = kavramuon::kEarthRadius;
   f.def("paths", &Paths, py::arg("density"), py::arg("depth"), py::arg("metres"), py::arg("cos_zenith"),
         py::arg("azimuth"), py::arg("overburden"));
}
