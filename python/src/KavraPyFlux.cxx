// Muons underground for Python (the compiled part of kavramuon.flux): the
// flux at depth folded by the library (KavraFlux) in the columns of the
// command `kavramuon flux`, muons sampled from it (KavraFluxSampler), the
// sea-level flux models and the overburden's paths. The numbers are those
// the command writes, bit for bit: the same settings, the same columns, the
// same conversions to degrees.
#include "KavraPyBindings.h"

#include "KavraFlux.h"
#include "KavraFluxSampling.h"
#include "KavraLayers.h"
#include "KavraMedia.h"
#include "KavraOverburden.h"
#include "KavraPyArgs.h"
#include "KavraPyBeam.h"
#include "KavraPyRun.h"
#include "KavraPyTarget.h"
#include "KavraSurfaceFlux.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace py = pybind11;
using kavramuon::KavraFluxSettings;
using kavramuon::KavraFluxTable;
using kavramuon::KavraMountain;
using kavramuon::KavraOverburden;
using kavramuon::KavraSurfaceFlux;

namespace {

// Radians per degree, as the command converts its angles.
constexpr double kDegree = 3.14159265358979323846 / 180;

py::array_t<double> Column(const std::vector<double> &values)
{
   return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

// A number as Python writes it.
std::string Number(double value) { return py::repr(py::float_(value)); }

std::string TypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

// A path as text: str or os.PathLike.
bool IsPath(py::handle value) { return PyUnicode_Check(value.ptr()) || py::hasattr(value, "__fspath__"); }

std::string PathText(py::handle value)
{
   const py::object path = py::module_::import("os").attr("fspath")(value);
   if (!PyUnicode_Check(path.ptr())) throw py::type_error("a file name must be text, got bytes");
   return path.cast<std::string>();
}

// "guan", "gaisser", a CSV file, or a SurfaceFlux.
KavraSurfaceFlux ReadSurface(py::handle surface)
{
   if (py::isinstance<KavraSurfaceFlux>(surface)) return surface.cast<KavraSurfaceFlux>();
   if (!IsPath(surface))
      throw py::type_error("surface must be \"guan\", \"gaisser\", the name of a CSV table or a SurfaceFlux, got " +
                           TypeName(surface));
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
                           TypeName(overburden));
   const std::string text = overburden.cast<std::string>();
   if (text == "spherical") return KavraOverburden::Spherical();
   if (text == "flat") return KavraOverburden::Flat();
   if (text.rfind("mountain:", 0) == 0 && text.size() > 9)
      return KavraOverburden::Mountain(KavraMountain::ReadCsv(text.substr(9)));
   throw py::value_error("overburden: '" + text + "' is not spherical, flat or mountain:FILE");
}

bool IsMountain(const KavraOverburden &overburden)
{
   return overburden.GetShape() == KavraOverburden::Shape::kMountain;
}

// The highest energy of the given propagator's or stack's tables.
double TablesTop(const KavraPyTarget &target)
{
   if (!target.IsLayered()) return target.muon->GetEmax();
   double top = kavramuon::kTableEmax;
   for (std::size_t m = 0; m < target.layers->MediumCount(); ++m)
      top = std::min(top, target.layers->Propagator(m).GetEmax());
   return top;
}

// What the media are, for the settings' description: the layers of a
// stack, or the one medium with no thickness (as the command writes it).
std::vector<kavramuon::KavraLayer> Described(const KavraPyTarget &target)
{
   std::vector<kavramuon::KavraLayer> media;
   if (target.IsLayered()) {
      for (std::size_t i = 0; i < target.layers->LayerCount(); ++i) media.push_back(target.layers->Layer(i));
      return media;
   }
   kavramuon::KavraLayer layer;
   layer.medium.composition = target.muon->GetComposition();
   layer.medium.density = target.muon->GetDensity();
   media.push_back(layer);
   return media;
}

// One run's settings, options and target, read from the arguments shared
// by every entry point.
struct FluxRun {
   KavraFluxSettings settings;
   kavramuon::KavraRunOptions options;
   KavraPyTarget target;
};

FluxRun ReadRun(py::handle medium, py::handle depths, py::handle distances, py::handle overburden, py::handle surface,
                py::handle zenithMax, py::handle precision, py::handle seed, py::handle threads, py::handle physics,
                py::handle maxEnergy, py::handle zenithBins, py::handle azimuthBins, py::handle energyEdges,
                py::handle maxMuons, py::handle progress)
{
   FluxRun run;
   KavraFluxSettings &s = run.settings;
   s.overburden = ReadOverburden(overburden);
   const bool mountain = IsMountain(s.overburden);
   if (!depths.is_none() && !distances.is_none())
      throw py::value_error("give depths= (m.w.e.) or distances= (m), not both");
   if (!depths.is_none())
      s.depths = ReadNumbers(depths, "depths");
   else if (!distances.is_none())
      s.depths = ReadNumbers(distances, "distances");
   else if (mountain)
      s.depths = {0};
   else
      throw py::type_error("the flux needs depths= (vertical, m.w.e.) or distances= (vertical thicknesses, m)");
   if (!distances.is_none()) s.scale = kavramuon::KavraDepthScale::kMetres;
   s.surface = ReadSurface(surface);
   s.zenithMax = CheckedNumber(zenithMax, "zenith_max");
   s.precision = CheckedNumber(precision, "precision");
   s.seed = CheckedUnsigned64(seed, "seed");
   if (!PyUnicode_Check(physics.ptr()))
      throw py::type_error("physics must be \"spec\" or \"precise\", got " + TypeName(physics));
   s.physics = kavramuon::KavraFluxPhysicsFromName(physics.cast<std::string>());
   s.zenithBins = static_cast<std::size_t>(CheckedInteger(zenithBins, "zenith_bins", 1, INT_MAX));
   s.azimuthBins = static_cast<std::size_t>(CheckedInteger(azimuthBins, "azimuth_bins", 1, INT_MAX));
   s.maxMuons = static_cast<std::uint64_t>(CheckedInteger(maxMuons, "max_muons", 1, LLONG_MAX));
   if (!energyEdges.is_none()) s.energyEdges = ReadNumbers(energyEdges, "energy_edges");

   double top = kavramuon::kFluxMaxEnergy;
   if (!maxEnergy.is_none()) {
      top = CheckedNumber(maxEnergy, "max_energy");
      if (!(top <= kavramuon::kTableEmax))
         throw py::value_error("max_energy must be at most " + Number(kavramuon::kTableEmax) + " GeV, not " +
                               Number(top));
   }
   auto checkTop = [&s] {
      if (!(s.maxEnergy > kavramuon::kTableEmin))
         throw py::value_error("the highest surface energy (max_energy, the surface table's or the tables' top) "
                               "must lie above " +
                               Number(kavramuon::kTableEmin) + " GeV");
   };
   s.maxEnergy = std::min(top, s.surface.MaxEnergy());
   checkTop();
   run.options.threads = CheckedThreads(threads);
   run.options.progress = KavraPyProgress(progress);
   if (mountain && CheckTargetForm(medium)) throw py::value_error("a mountain is made of one medium, not of layers");
   // The tables of a medium named here reach the highest surface energy; a
   // given propagator or stack brings its own, which cap the default.
   run.target = ReadTarget(medium, py::none(), py::none(), s.maxEnergy, true);
   if (maxEnergy.is_none()) {
      s.maxEnergy = std::min(s.maxEnergy, TablesTop(run.target));
      checkTop();
   } else if (s.maxEnergy > TablesTop(run.target)) {
      throw py::value_error("max_energy " + Number(s.maxEnergy) + " GeV lies above the tables of the given " +
                            TypeName(medium) + " (" + Number(TablesTop(run.target)) + " GeV)");
   }
   return run;
}

KavraFluxTable RunFlux(FluxRun &run)
{
   KavraFluxTable table;
   KavraPyRunInterruptibly([&](const std::atomic<bool> &cancel) {
      run.options.cancel = &cancel;
      table = run.target.IsLayered() ? kavramuon::KavraFlux(*run.target.layers, run.settings, run.options)
                                     : kavramuon::KavraFlux(*run.target.muon, run.settings, run.options);
   });
   return table;
}

// The muons propagated for each row and whether it reached the precision.
template <class Muons, class Converged>
void AddCounts(py::dict &out, const Muons &muons, const Converged &converged)
{
   py::array_t<std::int64_t> counts(static_cast<py::ssize_t>(muons.size()));
   py::array_t<bool> reached(static_cast<py::ssize_t>(muons.size()));
   for (std::size_t i = 0; i < muons.size(); ++i) {
      counts.mutable_at(i) = static_cast<std::int64_t>(muons[i]);
      reached.mutable_at(i) = converged[i] != 0;
   }
   out["muons"] = counts;
   out["converged"] = reached;
}

// The tables' columns as the command writes them, in its order, each a 1-D array.
py::dict DepthColumns(const KavraFluxTable &t)
{
   py::dict c;
   c["depth"] = Column(t.depth);
   c["vertical_intensity"] = Column(t.verticalIntensity);
   c["vertical_intensity_error"] = Column(t.verticalIntensityError);
   c["total_flux"] = Column(t.totalFlux);
   c["total_flux_error"] = Column(t.totalFluxError);
   c["horizontal_flux"] = Column(t.horizontalFlux);
   c["horizontal_flux_error"] = Column(t.horizontalFluxError);
   c["mean_energy"] = Column(t.meanEnergy);
   c["mean_energy_error"] = Column(t.meanEnergyError);
   AddCounts(c, t.muons, t.converged);
   return c;
}

py::dict SpectrumColumns(const KavraFluxTable &t)
{
   const kavramuon::KavraFluxHistogram &v = t.verticalSpectrum[0], &f = t.spectrum[0];
   const std::size_t n = v.value.size();
   py::dict c;
   c["energy_low"] = Column(std::vector<double>(v.edges.begin(), v.edges.begin() + n));
   c["energy_high"] = Column(std::vector<double>(v.edges.begin() + 1, v.edges.end()));
   c["vertical_intensity"] = Column(v.value);
   c["vertical_intensity_error"] = Column(v.error);
   c["total_flux"] = Column(f.value);
   c["total_flux_error"] = Column(f.error);
   return c;
}

py::dict ZenithColumns(const KavraFluxTable &t)
{
   const kavramuon::KavraFluxHistogram &i = t.zenithIntensity[0], &f = t.zenithFlux[0];
   std::vector<double> low, high, cosLow, cosHigh, intensity, intensityError, flux, fluxError;
   // From the vertical down: cos theta descending.
   for (std::size_t b = f.value.size(); b-- > 0;) {
      low.push_back(std::acos(std::min(1.0, f.edges[b + 1])) / kDegree);
      high.push_back(std::acos(f.edges[b]) / kDegree);
      cosLow.push_back(f.edges[b]);
      cosHigh.push_back(f.edges[b + 1]);
      intensity.push_back(i.value[b]);
      intensityError.push_back(i.error[b]);
      flux.push_back(f.value[b]);
      fluxError.push_back(f.error[b]);
   }
   py::dict c;
   c["zenith_low"] = Column(low);
   c["zenith_high"] = Column(high);
   c["cos_zenith_low"] = Column(cosLow);
   c["cos_zenith_high"] = Column(cosHigh);
   c["intensity"] = Column(intensity);
   c["intensity_error"] = Column(intensityError);
   c["total_flux"] = Column(flux);
   c["total_flux_error"] = Column(fluxError);
   return c;
}

py::dict AzimuthColumns(const KavraFluxTable &t)
{
   const kavramuon::KavraFluxHistogram &a = t.azimuthFlux[0];
   std::vector<double> low, high;
   for (std::size_t b = 0; b < a.value.size(); ++b) {
      low.push_back(a.edges[b] / kDegree);
      high.push_back(a.edges[b + 1] / kDegree);
   }
   py::dict c;
   c["azimuth_low"] = Column(low);
   c["azimuth_high"] = Column(high);
   c["total_flux"] = Column(a.value);
   c["total_flux_error"] = Column(a.error);
   return c;
}

py::tuple Table(const std::string &mode, py::handle medium, py::handle depths, py::handle distances,
                py::handle overburden, py::handle surface, py::handle zenithMax, py::handle precision, py::handle seed,
                py::handle threads, py::handle physics, py::handle maxEnergy, py::handle zenithBins,
                py::handle azimuthBins, py::handle energyEdges, py::handle maxMuons, py::handle progress)
{
   if (mode != "depths" && mode != "energy_spectrum" && mode != "zenith_distribution" && mode != "azimuth_distribution")
      throw py::value_error("unknown table '" + mode + "'");
   FluxRun run = ReadRun(medium, depths, distances, overburden, surface, zenithMax, precision, seed, threads, physics,
                         maxEnergy, zenithBins, azimuthBins, energyEdges, maxMuons, progress);
   if (mode != "depths" && run.settings.depths.size() != 1)
      throw py::value_error("the " + mode.substr(0, mode.find('_')) + " " + mode.substr(mode.find('_') + 1) +
                            " is for one depth, not " + std::to_string(run.settings.depths.size()));
   if (mode == "azimuth_distribution" && !IsMountain(run.settings.overburden))
      throw py::value_error("the azimuth distribution needs a mountain (overburden=\"mountain:FILE\" or a Mountain)");
   const std::string description = kavramuon::KavraFluxDescription(run.settings, Described(run.target));
   const KavraFluxTable table = RunFlux(run);
   py::dict columns = mode == "depths"                ? DepthColumns(table)
                      : mode == "energy_spectrum"     ? SpectrumColumns(table)
                      : mode == "zenith_distribution" ? ZenithColumns(table)
                                                      : AzimuthColumns(table);
   py::dict attrs;
   attrs["description"] = description;
   attrs["depth"] = Column(table.depth);
   attrs["muons"] = std::vector<std::uint64_t>(table.muons.begin(), table.muons.end());
   std::vector<bool> converged;
   for (std::uint8_t c : table.converged) converged.push_back(c != 0);
   attrs["converged"] = converged;
   attrs["precision"] = run.settings.precision;
   return py::make_tuple(columns, attrs);
}

py::tuple Sample(py::handle medium, py::handle depth, py::handle muons, const std::string &shape, py::handle radius,
                 py::handle distances, py::handle overburden, py::handle surface, py::handle zenithMax,
                 py::handle precision, py::handle seed, py::handle threads, py::handle physics, py::handle maxEnergy,
                 py::handle zenithBins, py::handle azimuthBins, py::handle maxMuons, py::handle progress)
{
   kavramuon::KavraSampleSettings sampling;
   if (shape != "disc" && shape != "sphere")
      throw py::value_error("the sampling surface must be \"disc\" or \"sphere\", not '" + shape + "'");
   sampling.surface = shape == "disc" ? kavramuon::KavraSampleSettings::Surface::kDisc
                                      : kavramuon::KavraSampleSettings::Surface::kSphere;
   sampling.radius = CheckedNumber(radius, "radius");
   if (!(sampling.radius > 0) || !std::isfinite(sampling.radius))
      throw py::value_error("radius must be a finite positive number (m)");
   sampling.muons = static_cast<std::uint64_t>(CheckedInteger(muons, "n", 1, LLONG_MAX));
   FluxRun run = ReadRun(medium, depth, distances, overburden, surface, zenithMax, precision, seed, threads, physics,
                         maxEnergy, zenithBins, azimuthBins, py::none(), maxMuons, progress);
   if (run.settings.depths.size() != 1) throw py::value_error("the sample is drawn at one depth");
   const std::string description = kavramuon::KavraFluxDescription(run.settings, Described(run.target));
   std::unique_ptr<kavramuon::KavraFluxSampler> sampler;
   std::vector<kavramuon::KavraSampledMuon> drawn;
   KavraPyRunInterruptibly([&](const std::atomic<bool> &cancel) {
      run.options.cancel = &cancel;
      sampler =
         run.target.IsLayered()
            ? std::make_unique<kavramuon::KavraFluxSampler>(*run.target.layers, run.settings, sampling, run.options)
            : std::make_unique<kavramuon::KavraFluxSampler>(*run.target.muon, run.settings, sampling, run.options);
      drawn = sampler->Run();
   });
   const std::size_t n = drawn.size();
   py::array_t<std::int64_t> index(static_cast<py::ssize_t>(n));
   std::vector<std::vector<double>> real(11, std::vector<double>(n));
   for (std::size_t k = 0; k < n; ++k) {
      const kavramuon::KavraSampledMuon &m = drawn[k];
      index.mutable_at(k) = static_cast<std::int64_t>(m.index);
      const double row[] = {m.energy,
                            m.x,
                            m.y,
                            m.z,
                            m.ux,
                            m.uy,
                            m.uz,
                            m.zenith / kDegree,
                            m.azimuth / kDegree,
                            m.surfaceEnergy,
                            m.surfaceZenith / kDegree};
      for (std::size_t j = 0; j < real.size(); ++j) real[j][k] = row[j];
   }
   py::dict columns;
   columns["index"] = index;
   const char *names[] = {"energy",        "x", "y", "z", "ux", "uy", "uz", "zenith", "azimuth", "surface_energy",
                          "surface_zenith"};
   for (std::size_t j = 0; j < real.size(); ++j) columns[names[j]] = Column(real[j]);

   const KavraFluxTable &t = sampler->Flux();
   const bool disc = sampling.surface == kavramuon::KavraSampleSettings::Surface::kDisc;
   py::dict attrs;
   attrs["description"] = description;
   attrs["depth"] = t.depth[0];
   attrs["surface_shape"] = shape;
   attrs["radius"] = sampling.radius;
   attrs["area"] = sampler->Area();
   attrs["muons"] = sampling.muons;
   attrs["flux"] = disc ? t.horizontalFlux[0] : t.totalFlux[0];
   attrs["flux_error"] = disc ? t.horizontalFluxError[0] : t.totalFluxError[0];
   attrs["rate"] = sampler->Rate();
   attrs["rate_error"] = sampler->RateError();
   attrs["exposure_time"] = sampler->Exposure();
   attrs["exposure_time_error"] = sampler->ExposureError();
   attrs["converged"] = t.converged[0] != 0;
   attrs["proposed"] = sampler->Proposed();
   attrs["propagated"] = sampler->Propagated();
   attrs["overweight"] = sampler->Overweight();
   return py::make_tuple(columns, attrs);
}

// The intensity along each direction (cos theta, azimuth in degrees) at
// one depth, each direction folded on its own to the precision.
py::tuple IntensityAt(py::handle medium, py::handle depth, py::handle distance, py::handle cosZenith,
                      py::handle azimuth, py::handle overburden, py::handle surface, py::handle precision,
                      py::handle seed, py::handle threads, py::handle physics, py::handle maxEnergy,
                      py::handle maxMuons, py::handle progress)
{
   const std::vector<double> cosines = ReadNumbers(cosZenith, "cos_zenith");
   const std::vector<double> azimuths = ReadNumbers(azimuth, "azimuth");
   if (azimuths.size() != 1 && azimuths.size() != cosines.size())
      throw py::value_error("azimuth must be one number or one per cos_zenith");
   FluxRun run = ReadRun(medium, depth, distance, overburden, surface, py::float_(90.0), precision, seed, threads,
                         physics, maxEnergy, py::int_(1), py::int_(1), py::none(), maxMuons, progress);
   if (run.settings.depths.size() != 1) throw py::value_error("the intensity along a direction is at one depth");
   const std::string description = kavramuon::KavraFluxDescription(run.settings, Described(run.target));
   std::vector<kavramuon::KavraFluxValue> values(cosines.size());
   KavraPyRunInterruptibly([&](const std::atomic<bool> &cancel) {
      run.options.cancel = &cancel;
      for (std::size_t k = 0; k < cosines.size(); ++k) {
         const double phi = azimuths[azimuths.size() == 1 ? 0 : k] * kDegree;
         values[k] = run.target.IsLayered()
                        ? kavramuon::KavraIntensityAt(*run.target.layers, run.settings, cosines[k], phi, run.options)
                        : kavramuon::KavraIntensityAt(*run.target.muon, run.settings, cosines[k], phi, run.options);
      }
   });
   std::vector<double> value, error;
   std::vector<std::uint64_t> muons;
   std::vector<bool> converged;
   for (const kavramuon::KavraFluxValue &v : values) {
      value.push_back(v.value);
      error.push_back(v.error);
      muons.push_back(v.muons);
      converged.push_back(v.converged);
   }
   py::dict columns;
   columns["cos_zenith"] = Column(cosines);
   columns["azimuth"] = Column(azimuths.size() == 1 ? std::vector<double>(cosines.size(), azimuths[0]) : azimuths);
   columns["intensity"] = Column(value);
   columns["intensity_error"] = Column(error);
   AddCounts(columns, muons, converged);
   py::dict attrs;
   attrs["description"] = description;
   attrs["depth"] = run.settings.depths[0];
   attrs["precision"] = run.settings.precision;
   return py::make_tuple(columns, attrs);
}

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
   return py::make_tuple(Column(length), Column(slant), Column(surfaceCos));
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
      .def_property_readonly("zeniths", [](const KavraMountain &m) { return Column(m.Zeniths()); })
      .def_property_readonly("azimuths", [](const KavraMountain &m) { return Column(m.Azimuths()); })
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

void RegisterFlux(py::module_ &m)
{
   py::module_ f = m.def_submodule("_flux", "The compiled part of kavramuon.flux.");
   // The classes belong to kavramuon.flux (see the package's module).
   f.attr("__module__") = "kavramuon.flux";
   RegisterSurfaceFlux(f);
   RegisterMountain(f);
   py::delattr(f, "__module__");
   f.def("cos_theta_star", py::vectorize(&kavramuon::KavraCosThetaStar), py::arg("cos_zenith"));
   // The library's defaults, which the Python functions' signatures show.
   const KavraFluxSettings defaults;
   f.attr("default_max_energy") = kavramuon::kFluxMaxEnergy;
   f.attr("default_seed") = defaults.seed;
   f.attr("default_max_muons") = defaults.maxMuons;
   f.attr("earth_radius") = kavramuon::kEarthRadius;
   f.def("table", &Table, py::arg("mode"), py::arg("medium"), py::arg("depths"), py::arg("distances"),
         py::arg("overburden"), py::arg("surface"), py::arg("zenith_max"), py::arg("precision"), py::arg("seed"),
         py::arg("threads"), py::arg("physics"), py::arg("max_energy"), py::arg("zenith_bins"), py::arg("azimuth_bins"),
         py::arg("energy_edges"), py::arg("max_muons"), py::arg("progress"));
   f.def("sample", &Sample, py::arg("medium"), py::arg("depth"), py::arg("n"), py::arg("shape"), py::arg("radius"),
         py::arg("distances"), py::arg("overburden"), py::arg("surface"), py::arg("zenith_max"), py::arg("precision"),
         py::arg("seed"), py::arg("threads"), py::arg("physics"), py::arg("max_energy"), py::arg("zenith_bins"),
         py::arg("azimuth_bins"), py::arg("max_muons"), py::arg("progress"));
   f.def("intensity_at", &IntensityAt, py::arg("medium"), py::arg("depth"), py::arg("distance"), py::arg("cos_zenith"),
         py::arg("azimuth"), py::arg("overburden"), py::arg("surface"), py::arg("precision"), py::arg("seed"),
         py::arg("threads"), py::arg("physics"), py::arg("max_energy"), py::arg("max_muons"), py::arg("progress"));
   f.def("paths", &Paths, py::arg("density"), py::arg("depth"), py::arg("metres"), py::arg("cos_zenith"),
         py::arg("azimuth"), py::arg("overburden"));
}
