// Muons underground for Python (the compiled part of kavramuon.flux): the
// flux at depth folded by the library (KavraFlux) in the columns of the
// command `kavramuon flux`, the intensity along directions and muons sampled
// from the flux (KavraFluxSampler). The numbers are those the command
// writes, bit for bit: the same settings, the same columns, the same
// conversions to degrees. The models it takes: KavraPyFluxModels.
#include "KavraPyBindings.h"

#include "KavraFlux.h"
#include "KavraFluxSampling.h"
#include "KavraPyArgs.h"
#include "KavraPyBeam.h"
#include "KavraPyFluxModels.h"
#include "KavraPyPhysics.h"
#include "KavraPyRun.h"
#include "KavraPyTarget.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;
using kavramuon::KavraFluxSettings;
using kavramuon::KavraFluxTable;
using kavramuon::KavraOverburden;

namespace {

bool IsMountain(const KavraOverburden &overburden)
{
   return overburden.GetShape() == KavraOverburden::Shape::kMountain;
}

// The highest energy of the given propagator's or stack's tables.
double TablesTop(const kavramuon::KavraTarget &target)
{
   if (!target.IsLayered()) return target.Medium().GetEmax();
   double top = kavramuon::kTableEmax;
   for (std::size_t m = 0; m < target.Stack().MediumCount(); ++m)
      top = std::min(top, target.Stack().Propagator(m).GetEmax());
   return top;
}

// What the media are, for the settings' description: the layers of a
// stack, or the one medium with no thickness (as the command writes it).
std::vector<kavramuon::KavraLayer> Described(const kavramuon::KavraTarget &target)
{
   std::vector<kavramuon::KavraLayer> media;
   if (target.IsLayered()) {
      for (std::size_t i = 0; i < target.Stack().LayerCount(); ++i) media.push_back(target.Stack().Layer(i));
      return media;
   }
   kavramuon::KavraLayer layer;
   layer.medium.composition = target.Medium().GetComposition();
   layer.medium.density = target.Medium().GetDensity();
   media.push_back(layer);
   return media;
}

// One run's settings, options and target, read from the arguments shared
// by every entry point.
struct FluxRun {
   KavraFluxSettings settings;
   kavramuon::KavraRunOptions options;
   std::optional<kavramuon::KavraTarget> target; // read last, from the settings
   std::shared_ptr<KavraPyProgress> progress;    // what options.progress calls, alive as long as the run
};

// The settings' description, as the command writes it.
std::string Description(const FluxRun &run)
{
   return kavramuon::KavraFluxDescription(run.settings, Described(*run.target), run.target->GetPhysics(),
                                          run.target->GetContinuousModel());
}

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
   PhysicsFromArg(physics); // a bad set is refused before anything is built
   s.zenithBins = static_cast<std::size_t>(CheckedInteger(zenithBins, "zenith_bins", 1, INT_MAX));
   s.azimuthBins = static_cast<std::size_t>(CheckedInteger(azimuthBins, "azimuth_bins", 1, INT_MAX));
   s.maxMuons = static_cast<std::uint64_t>(CheckedInteger(maxMuons, "max_muons", 1, LLONG_MAX));
   if (!energyEdges.is_none()) s.energyEdges = ReadNumbers(energyEdges, "energy_edges");

   double top = kavramuon::kFluxMaxEnergy;
   if (!maxEnergy.is_none()) {
      top = CheckedNumber(maxEnergy, "max_energy");
      if (!(top <= kavramuon::kTableEmax))
         throw py::value_error("max_energy must be at most " + NumberText(kavramuon::kTableEmax) + " GeV, not " +
                               NumberText(top));
   }
   auto checkTop = [&s] {
      if (!(s.maxEnergy > kavramuon::kTableEmin))
         throw py::value_error("the highest surface energy (max_energy, the surface table's or the tables' top) "
                               "must lie above " +
                               NumberText(kavramuon::kTableEmin) + " GeV");
   };
   s.maxEnergy = std::min(top, s.surface.MaxEnergy());
   checkTop();
   run.options.threads = CheckedThreads(threads);
   run.progress = std::make_shared<KavraPyProgress>(progress);
   run.options.progress = run.progress->Callback();
   if (mountain && CheckTargetForm(medium)) throw py::value_error("a mountain is made of one medium, not of layers");
   // The tables of a medium named here reach the highest surface energy; a
   // given propagator or stack brings its own, which cap the default.
   run.target = ReadTarget(medium, py::none(), py::none(), physics, s.maxEnergy, true);
   if (maxEnergy.is_none()) {
      s.maxEnergy = std::min(s.maxEnergy, TablesTop(*run.target));
      checkTop();
   } else if (s.maxEnergy > TablesTop(*run.target)) {
      throw py::value_error("max_energy " + NumberText(s.maxEnergy) + " GeV lies above the tables of the given " +
                            PyTypeName(medium) + " (" + NumberText(TablesTop(*run.target)) + " GeV)");
   }
   return run;
}

KavraFluxTable RunFlux(FluxRun &run)
{
   KavraFluxTable table;
   KavraPyRunInterruptibly([&](const std::atomic<bool> &cancel) {
      run.options.cancel = &cancel;
      table = run.target->IsLayered() ? kavramuon::KavraFlux(run.target->Stack(), run.settings, run.options)
                                      : kavramuon::KavraFlux(run.target->Medium(), run.settings, run.options);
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
   c["depth"] = NumpyColumn(t.depth);
   c["vertical_intensity"] = NumpyColumn(t.verticalIntensity);
   c["vertical_intensity_error"] = NumpyColumn(t.verticalIntensityError);
   c["total_flux"] = NumpyColumn(t.totalFlux);
   c["total_flux_error"] = NumpyColumn(t.totalFluxError);
   c["horizontal_flux"] = NumpyColumn(t.horizontalFlux);
   c["horizontal_flux_error"] = NumpyColumn(t.horizontalFluxError);
   c["mean_energy"] = NumpyColumn(t.meanEnergy);
   c["mean_energy_error"] = NumpyColumn(t.meanEnergyError);
   AddCounts(c, t.muons, t.converged);
   return c;
}

py::dict SpectrumColumns(const KavraFluxTable &t)
{
   const kavramuon::KavraFluxHistogram &v = t.verticalSpectrum[0], &f = t.spectrum[0];
   const std::size_t n = v.value.size();
   py::dict c;
   c["energy_low"] = NumpyColumn(std::vector<double>(v.edges.begin(), v.edges.begin() + n));
   c["energy_high"] = NumpyColumn(std::vector<double>(v.edges.begin() + 1, v.edges.end()));
   c["vertical_intensity"] = NumpyColumn(v.value);
   c["vertical_intensity_error"] = NumpyColumn(v.error);
   c["total_flux"] = NumpyColumn(f.value);
   c["total_flux_error"] = NumpyColumn(f.error);
   return c;
}

py::dict ZenithColumns(const KavraFluxTable &t)
{
   const kavramuon::KavraFluxHistogram &i = t.zenithIntensity[0], &f = t.zenithFlux[0];
   std::vector<double> low, high, cosLow, cosHigh, intensity, intensityError, flux, fluxError;
   // From the vertical down: cos theta descending.
   for (std::size_t b = f.value.size(); b-- > 0;) {
      low.push_back(std::acos(std::min(1.0, f.edges[b + 1])) / kavramuon::kFluxDegree);
      high.push_back(std::acos(f.edges[b]) / kavramuon::kFluxDegree);
      cosLow.push_back(f.edges[b]);
      cosHigh.push_back(f.edges[b + 1]);
      intensity.push_back(i.value[b]);
      intensityError.push_back(i.error[b]);
      flux.push_back(f.value[b]);
      fluxError.push_back(f.error[b]);
   }
   py::dict c;
   c["zenith_low"] = NumpyColumn(low);
   c["zenith_high"] = NumpyColumn(high);
   c["cos_zenith_low"] = NumpyColumn(cosLow);
   c["cos_zenith_high"] = NumpyColumn(cosHigh);
   c["intensity"] = NumpyColumn(intensity);
   c["intensity_error"] = NumpyColumn(intensityError);
   c["total_flux"] = NumpyColumn(flux);
   c["total_flux_error"] = NumpyColumn(fluxError);
   return c;
}

py::dict AzimuthColumns(const KavraFluxTable &t)
{
   const kavramuon::KavraFluxHistogram &a = t.azimuthFlux[0];
   std::vector<double> low, high;
   for (std::size_t b = 0; b < a.value.size(); ++b) {
      low.push_back(a.edges[b] / kavramuon::kFluxDegree);
      high.push_back(a.edges[b + 1] / kavramuon::kFluxDegree);
   }
   py::dict c;
   c["azimuth_low"] = NumpyColumn(low);
   c["azimuth_high"] = NumpyColumn(high);
   c["total_flux"] = NumpyColumn(a.value);
   c["total_flux_error"] = NumpyColumn(a.error);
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
   const std::string description = Description(run);
   const KavraFluxTable table = RunFlux(run);
   py::dict columns = mode == "depths"                ? DepthColumns(table)
                      : mode == "energy_spectrum"     ? SpectrumColumns(table)
                      : mode == "zenith_distribution" ? ZenithColumns(table)
                                                      : AzimuthColumns(table);
   py::dict attrs;
   attrs["description"] = description;
   attrs["depth"] = NumpyColumn(table.depth);
   attrs["muons"] = std::vector<std::uint64_t>(table.muons.begin(), table.muons.end());
   std::vector<bool> converged;
   for (std::uint8_t c : table.converged) converged.push_back(c != 0);
   attrs["converged"] = converged;
   attrs["reached"] = NumpyColumn(table.reached);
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
   sampling.muons = static_cast<std::uint64_t>(CheckedInteger(muons, "muons", 1, LLONG_MAX));
   FluxRun run = ReadRun(medium, depth, distances, overburden, surface, zenithMax, precision, seed, threads, physics,
                         maxEnergy, zenithBins, azimuthBins, py::none(), maxMuons, progress);
   if (run.settings.depths.size() != 1) throw py::value_error("the sample is drawn at one depth");
   const std::string description = Description(run);
   std::unique_ptr<kavramuon::KavraFluxSampler> sampler;
   std::vector<kavramuon::KavraSampledMuon> drawn;
   KavraPyRunInterruptibly([&](const std::atomic<bool> &cancel) {
      run.options.cancel = &cancel;
      sampler =
         run.target->IsLayered()
            ? std::make_unique<kavramuon::KavraFluxSampler>(run.target->Stack(), run.settings, sampling, run.options)
            : std::make_unique<kavramuon::KavraFluxSampler>(run.target->Medium(), run.settings, sampling, run.options);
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
                            m.zenith / kavramuon::kFluxDegree,
                            m.azimuth / kavramuon::kFluxDegree,
                            m.surfaceEnergy,
                            m.surfaceZenith / kavramuon::kFluxDegree};
      for (std::size_t j = 0; j < real.size(); ++j) real[j][k] = row[j];
   }
   py::dict columns;
   columns["index"] = index;
   const char *names[] = {"energy",        "x", "y", "z", "ux", "uy", "uz", "zenith", "azimuth", "surface_energy",
                          "surface_zenith"};
   for (std::size_t j = 0; j < real.size(); ++j) columns[names[j]] = NumpyColumn(real[j]);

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
   attrs["reached"] = t.reached[0];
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
   const std::string description = Description(run);
   std::vector<kavramuon::KavraFluxValue> values(cosines.size());
   KavraPyRunInterruptibly([&](const std::atomic<bool> &cancel) {
      run.options.cancel = &cancel;
      for (std::size_t k = 0; k < cosines.size(); ++k) {
         const double phi = azimuths[azimuths.size() == 1 ? 0 : k] * kavramuon::kFluxDegree;
         values[k] = run.target->IsLayered()
                        ? kavramuon::KavraIntensityAt(run.target->Stack(), run.settings, cosines[k], phi, run.options)
                        : kavramuon::KavraIntensityAt(run.target->Medium(), run.settings, cosines[k], phi, run.options);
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
   columns["cos_zenith"] = NumpyColumn(cosines);
   columns["azimuth"] = NumpyColumn(azimuths.size() == 1 ? std::vector<double>(cosines.size(), azimuths[0]) : azimuths);
   columns["intensity"] = NumpyColumn(value);
   columns["intensity_error"] = NumpyColumn(error);
   AddCounts(columns, muons, converged);
   py::dict attrs;
   attrs["description"] = description;
   attrs["depth"] = run.settings.depths[0];
   attrs["precision"] = run.settings.precision;
   return py::make_tuple(columns, attrs);
}

} // namespace

void RegisterFlux(py::module_ &m)
{
   py::module_ f = m.def_submodule("_flux", "The compiled part of kavramuon.flux.");
   RegisterFluxModels(f);
   // The library's defaults, which the Python functions' signatures show.
   const KavraFluxSettings defaults;
   f.attr("default_max_energy") = kavramuon::kFluxMaxEnergy;
   f.attr("default_seed") = defaults.seed;
   f.attr("default_max_muons") = defaults.maxMuons;
   f.def("table", &Table, py::arg("mode"), py::arg("medium"), py::arg("depths"), py::arg("distances"),
         py::arg("overburden"), py::arg("surface"), py::arg("zenith_max"), py::arg("precision"), py::arg("seed"),
         py::arg("threads"), py::arg("physics"), py::arg("max_energy"), py::arg("zenith_bins"), py::arg("azimuth_bins"),
         py::arg("energy_edges"), py::arg("max_muons"), py::arg("progress"));
   f.def("sample", &Sample, py::arg("medium"), py::arg("depth"), py::arg("muons"), py::arg("shape"), py::arg("radius"),
         py::arg("distances"), py::arg("overburden"), py::arg("surface"), py::arg("zenith_max"), py::arg("precision"),
         py::arg("seed"), py::arg("threads"), py::arg("physics"), py::arg("max_energy"), py::arg("zenith_bins"),
         py::arg("azimuth_bins"), py::arg("max_muons"), py::arg("progress"));
   f.def("intensity_at", &IntensityAt, py::arg("medium"), py::arg("depth"), py::arg("distance"), py::arg("cos_zenith"),
         py::arg("azimuth"), py::arg("overburden"), py::arg("surface"), py::arg("precision"), py::arg("seed"),
         py::arg("threads"), py::arg("physics"), py::arg("max_energy"), py::arg("max_muons"), py::arg("progress"));
}
