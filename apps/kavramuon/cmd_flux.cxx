// kavramuon flux: muons underground. The sea-level flux folded with the
// propagation through an overburden at a list of depths (KavraFlux): the
// vertical intensity, the total and horizontal flux and the mean energy,
// each with its error; the energy spectrum, zenith or azimuth distribution
// at one depth; and `flux sample`: muons drawn from the flux at one depth
// for a detector simulation (KavraSampleFlux).
#include "KavraFlux.h"
#include "KavraFluxSampling.h"
#include "KavraSurvival.h"
#include "KavraText.h"
#include "cli_beam.h"
#include "cli_hdf5.h"
#include "cli_layers.h"
#include "cli_medium.h"
#include "cli_messages.h"
#include "cli_output.h"
#include "cli_physics.h"
#include "cli_rows.h"
#include "cli_run.h"
#include "commands.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace kavracli {

namespace {

const char *kDescription = "Muons underground: intensity, flux, spectra and angles at depth, and sampled muons.";

const char *kFooter = "The sea-level flux (--surface) folded with the propagation through the overburden, by\n"
                      "importance-sampled surface energies above what can reach each depth, adaptive until\n"
                      "every intensity has the relative error --precision. One row per depth:\n"
                      "  depth (vertical, m.w.e.), vertical_intensity (cm^-2 s^-1 sr^-1), total_flux (through\n"
                      "  a sphere of unit cross-section, cm^-2 s^-1), horizontal_flux (through a horizontal\n"
                      "  surface, cm^-2 s^-1), both over zenith angles up to --zenith-max, mean_energy (GeV, of\n"
                      "  the muons through the unit sphere), each with its statistical error (_error).\n"
                      "--energy-spectrum, --zenith-distribution, --azimuth-distribution (one depth) give that\n"
                      "table with its bin edges instead. The depths MIN:MAX:COUNT are logarithmic; a single\n"
                      "value is one depth. The result is the same for any number of threads.\n\n"
                      "  kavramuon flux sample --depths H -n N --surface-shape disc:R|sphere:R --output FILE\n"
                      "draws N muons at depth H, each an actually propagated surface muon, with a position on\n"
                      "the sampling surface (R in m), and records the exposure time they represent.\n\n"
                      "Examples:\n"
                      "  kavramuon flux --medium standard-rock --depths 500:10000:20 --output flux.csv\n"
                      "  kavramuon flux --layer water:1000 --layer standard-rock:5000 --depths 2000 --energy-spectrum\n"
                      "  kavramuon flux sample --medium standard-rock --depths 2000 -n 1e6 --surface-shape disc:5 \\\n"
                      "      --output muons.h5";

struct Options {
   std::string mode;
   KavraMediumOptions medium;
   KavraLayerOptions layers;
   KavraValue depths, distances, overburden, surface, zenithMax, precision, physics, continuous, maxEnergy, zenithBins,
      azimuthBins, maxMuons, format, output, muons, surfaceShape;
   KavraGeneratorOptions generator;
   KavraThreadOptions threads;
   CLI::Option *spectrum = nullptr, *zenith = nullptr, *azimuth = nullptr, *quiet = nullptr;
};

// MIN:MAX:COUNT or one value.
std::vector<double> Depths(const KavraValue &value)
{
   double one = 0;
   if (kavramuon::KavraParseNumber(value.Text(), one)) {
      if (!(one > 0)) throw KavraUsageError(value.Name() + ": " + value.Text() + " is not a positive number");
      return {one};
   }
   try {
      return kavramuon::KavraLogGrid::Parse(value.Text(), value.Name()).Values();
   } catch (const std::invalid_argument &error) {
      throw KavraUsageError(error.what());
   }
}

kavramuon::KavraOverburden Overburden(const KavraValue &value)
{
   const std::string text = value.Text("spherical");
   if (text == "spherical") return kavramuon::KavraOverburden::Spherical();
   if (text == "flat") return kavramuon::KavraOverburden::Flat();
   if (text.rfind("mountain:", 0) == 0 && text.size() > 9) {
      try {
         return kavramuon::KavraOverburden::Mountain(kavramuon::KavraMountain::ReadCsv(text.substr(9)));
      } catch (const std::invalid_argument &error) {
         throw KavraUsageError("--overburden: " + std::string(error.what()));
      }
   }
   throw KavraUsageError("--overburden: '" + text + "' is not spherical, flat or mountain:FILE");
}

kavramuon::KavraSurfaceFlux Surface(const KavraValue &value)
{
   const std::string text = value.Text("guan");
   if (text == "guan") return kavramuon::KavraSurfaceFlux::Guan();
   if (text == "gaisser") return kavramuon::KavraSurfaceFlux::Gaisser();
   try {
      return kavramuon::KavraSurfaceFlux::ReadCsv(text);
   } catch (const std::invalid_argument &error) {
      throw KavraUsageError("--surface: " + std::string(error.what()));
   }
}

// The format: --format, or the output's extension (.h5/.hdf5, .json,
// .jsonl), else CSV.
std::string FormatOf(const Options &o)
{
   if (o.format.Given()) return o.format.Text();
   const std::string path = o.output.Text("-");
   auto ends = [&](const std::string &tail) {
      return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
   };
   if (ends(".h5") || ends(".hdf5")) return "hdf5";
   if (ends(".jsonl")) return "jsonl";
   if (ends(".json")) return "json";
   return "csv";
}

// Where a table goes, in one of the formats, with the settings first (CSV
// comment lines, a JSON document's "description", HDF5 attributes). JSON is
// one document, written at the end.
class Sink {
public:
   Sink(const std::string &format, const std::string &path, std::vector<KavraColumn> columns, KavraFileLabel label)
      : fFormat(format), fColumns(std::move(columns)), fLabel(std::move(label))
   {
      if (format == "hdf5") {
         fHdf5 = std::make_unique<KavraHdf5Writer>(path, fColumns);
         fHdf5->Begin(fLabel);
         return;
      }
      fOut = std::make_unique<KavraOutput>(path);
      if (format == "json") return;
      const KavraFormat text = FormatFromName(format);
      if (text == KavraFormat::kCsv) {
         std::istringstream lines(fLabel.description);
         std::string line;
         while (std::getline(lines, line)) fOut->Write("# " + line + "\n");
         for (const auto &[name, value] : fLabel.attributes) fOut->Write("# " + name + " " + value + "\n");
      }
      fRows = std::make_unique<KavraRowWriter>(*fOut, text, ColumnNames(fColumns));
      fRows->Begin();
   }
   void Write(const std::vector<KavraCell> &row)
   {
      if (fHdf5) return fHdf5->Write(row);
      if (fRows) return fRows->Write(row);
      nlohmann::ordered_json object;
      for (std::size_t i = 0; i < row.size(); ++i) {
         const std::string &name = fColumns[i].name;
         if (const double *x = std::get_if<double>(&row[i]))
            object[name] = std::isfinite(*x) ? nlohmann::ordered_json(*x) : nlohmann::ordered_json(nullptr);
         else if (const std::int64_t *k = std::get_if<std::int64_t>(&row[i]))
            object[name] = *k;
         else
            object[name] = nullptr;
      }
      fJsonRows.push_back(object);
   }
   void Commit()
   {
      if (fHdf5) return fHdf5->Commit();
      if (fFormat == "json") {
         nlohmann::ordered_json document, units;
         document["description"] = fLabel.description;
         for (const auto &[name, value] : fLabel.attributes) document[name] = value;
         for (const KavraColumn &c : fColumns) units[c.name] = c.units;
         document["units"] = units;
         document["rows"] = fJsonRows;
         fOut->Write(document.dump(1) + "\n");
      }
      fOut->Commit();
   }

private:
   std::string fFormat;
   std::vector<KavraColumn> fColumns;
   KavraFileLabel fLabel;
   std::unique_ptr<KavraHdf5Writer> fHdf5;
   std::unique_ptr<KavraOutput> fOut;
   std::unique_ptr<KavraRowWriter> fRows;
   nlohmann::ordered_json fJsonRows = nlohmann::ordered_json::array();
};

KavraColumn Real(const std::string &name, const std::string &units) { return {name, KavraColumnType::kReal, units}; }

std::string Num(double value) { return FormatNumber(value); }

int Run(const Options &o)
{
   const bool sample = o.mode == "sample";
   if (!o.mode.empty() && !sample) throw KavraUsageError("flux: unknown mode '" + o.mode + "' (only: sample)");
   const bool layered = o.layers.Given();
   const std::optional<kavramuon::KavraMedium> medium = o.layers.MediumUnlessLayered(o.medium, "flux");
   if (medium && !(medium->density > 0)) throw KavraUsageError("--composition needs --density (g/cm3)");

   if (layered && o.overburden.Text("").rfind("mountain:", 0) == 0)
      throw KavraUsageError("--overburden mountain: the map gives whole paths through one medium (--medium or "
                            "--composition), not through --layer stacks");
   kavramuon::KavraFluxSettings settings;
   settings.overburden = Overburden(o.overburden);
   const bool mountain = settings.overburden.GetShape() == kavramuon::KavraOverburden::Shape::kMountain;
   if (o.depths.Given())
      settings.depths = Depths(o.depths);
   else if (o.distances.Given())
      settings.depths = Depths(o.distances);
   else if (mountain)
      settings.depths = {0};
   else
      throw KavraUsageError("flux needs --depths MIN:MAX:COUNT or DEPTH (m.w.e.) or --distances (m)");
   if (o.distances.Given()) settings.scale = kavramuon::KavraDepthScale::kMetres;
   if (mountain && settings.depths.size() != 1)
      throw KavraUsageError("--overburden mountain: one depth only (it names the row; the map gives the paths)");
   settings.surface = Surface(o.surface);
   settings.zenithMax = o.zenithMax.Number(90);
   if (!(settings.zenithMax > 0)) throw KavraUsageError("--zenith-max must lie above 0 degrees");
   settings.precision = o.precision.Number(0.01);
   settings.seed = o.generator.Read().seed;
   const kavramuon::KavraPhysics physics = Physics(o.physics, kavramuon::KavraPhysics::Precise());
   settings.maxEnergy = o.maxEnergy.Number(kavramuon::kFluxMaxEnergy);
   if (settings.maxEnergy > kavramuon::kTableEmax)
      throw KavraUsageError("--max-energy must be at most " + Num(kavramuon::kTableEmax) + " GeV");
   settings.maxEnergy = std::min(settings.maxEnergy, settings.surface.MaxEnergy());
   if (!(settings.maxEnergy > kavramuon::kTableEmin))
      throw KavraUsageError("--max-energy (or the surface table's top) must lie above " + Num(kavramuon::kTableEmin) +
                            " GeV");
   if (o.zenithBins.Given()) settings.zenithBins = static_cast<std::size_t>(o.zenithBins.Number());
   if (o.azimuthBins.Given()) settings.azimuthBins = static_cast<std::size_t>(o.azimuthBins.Number());
   if (o.maxMuons.Given()) settings.maxMuons = static_cast<std::uint64_t>(o.maxMuons.Number());
   const int tables = (o.spectrum->count() > 0) + (o.zenith->count() > 0) + (o.azimuth->count() > 0);
   if (tables > 1)
      throw KavraUsageError("--energy-spectrum, --zenith-distribution and --azimuth-distribution: choose one");
   if (tables && settings.depths.size() != 1) throw KavraUsageError("the distributions are for one depth");
   if (o.azimuth->count() && !mountain) throw KavraUsageError("--azimuth-distribution needs --overburden mountain");
   if (sample) {
      if (tables) throw KavraUsageError("flux sample writes muons, not distributions");
      if (settings.depths.size() != 1) throw KavraUsageError("flux sample: give one depth");
      if (!o.muons.Given()) throw KavraUsageError("flux sample needs -n N");
      if (!o.surfaceShape.Given()) throw KavraUsageError("flux sample needs --surface-shape disc:RADIUS|sphere:RADIUS");
      if (!o.output.Given()) throw KavraUsageError("flux sample needs --output FILE");
   } else {
      for (const KavraValue *v : {&o.muons, &o.surfaceShape})
         if (v->Given()) throw KavraUsageError(v->Name() + " belongs to flux sample");
   }
   kavramuon::KavraSampleSettings sampling;
   if (sample) {
      const std::string shape = o.surfaceShape.Text();
      const std::size_t colon = shape.find(':');
      const std::string kind = shape.substr(0, colon);
      if (colon == std::string::npos || (kind != "disc" && kind != "sphere") ||
          !kavramuon::KavraParseNumber(shape.substr(colon + 1), sampling.radius) || !(sampling.radius > 0))
         throw KavraUsageError("--surface-shape: '" + shape + "' is not disc:RADIUS or sphere:RADIUS (m, positive)");
      sampling.surface = kind == "disc" ? kavramuon::KavraSampleSettings::Surface::kDisc
                                        : kavramuon::KavraSampleSettings::Surface::kSphere;
      sampling.muons = static_cast<std::uint64_t>(o.muons.Number());
   }
   const std::vector<kavramuon::KavraLayer> layers =
      layered ? o.layers.Read(settings.maxEnergy) : std::vector<kavramuon::KavraLayer>();
   if (layered) {
      double total = 0; // m.w.e., or m with --distances
      for (const kavramuon::KavraLayer &layer : layers)
         total += layer.thickness * (o.distances.Given() ? 1 : layer.medium.density);
      if (settings.depths.back() > total * (1 + 1e-12))
         throw KavraUsageError("flux: depth " + Num(settings.depths.back()) + (o.distances.Given() ? " m" : " m.w.e.") +
                               " lies beyond the layers (" + Num(total) + ")");
   }
   const unsigned threads = o.threads.Read();
   const std::string format = FormatOf(o);
   if (format != "csv" && format != "json" && format != "jsonl" && format != "hdf5")
      throw KavraUsageError("--format: '" + format + "' is not csv, json, jsonl or hdf5");
   const std::string path = o.output.Text("-");
   if (format == "hdf5" && path == "-") throw KavraUsageError("--format hdf5 needs --output FILE");

   using Clock = std::chrono::steady_clock;
   const auto buildStart = Clock::now();
   const kavramuon::KavraTarget target =
      BuildTarget(medium, layers, settings.maxEnergy, ContinuousModel(o.continuous, physics), physics);
   const auto runStart = Clock::now();
   kavramuon::KavraRunOptions options;
   options.threads = threads;

   std::vector<kavramuon::KavraLayer> described = layers;
   if (medium) {
      kavramuon::KavraLayer layer;
      layer.medium = *medium;
      described.push_back(layer);
   }
   const std::string description =
      kavramuon::KavraFluxDescription(settings, described, target.GetPhysics(), target.GetContinuousModel());

   KavraFileLabel label;
   label.description = description;
   const bool quiet = o.quiet->count() > 0;
   auto summary = [&](const kavramuon::KavraFluxTable &t, double seconds) {
      if (quiet) return;
      std::uint64_t muons = 0;
      for (std::uint64_t n : t.muons) muons += n;
      fmt::print(stderr,
                 "kavramuon: flux at {} depth{}, {} overburden, {} surface flux, physics {}, precision {}, seed {}\n",
                 t.Size(), t.Size() == 1 ? "" : "s", settings.overburden.Describe(), settings.surface.Name(),
                 kavramuon::KavraPhysicsText(physics), settings.precision, settings.seed);
      fmt::print(stderr, "  time                tables {:.3g} s, fold {:.3g} s, {} muons on {} thread{}\n",
                 std::chrono::duration<double>(runStart - buildStart).count(), seconds, muons,
                 kavramuon::KavraThreadCount(threads, 1u << 30),
                 kavramuon::KavraThreadCount(threads, 1u << 30) == 1 ? "" : "s");
      for (std::size_t i = 0; i < t.Size(); ++i)
         if (!t.converged[i])
            fmt::print(stderr,
                       "kavramuon: warning: depth {} m.w.e. stopped at {} muons (--max-muons) short of the "
                       "precision {}, at {:.3g}\n",
                       FormatNumber(t.depth[i]), t.muons[i], settings.precision, t.reached[i]);
   };

   if (sample) {
      std::unique_ptr<kavramuon::KavraFluxSampler> sampler;
      try {
         sampler = layered
                      ? std::make_unique<kavramuon::KavraFluxSampler>(target.Stack(), settings, sampling, options)
                      : std::make_unique<kavramuon::KavraFluxSampler>(target.Medium(), settings, sampling, options);
      } catch (const std::invalid_argument &error) {
         throw KavraUsageError(error.what()); // named "flux: ..." or "flux sample: ..."
      }
      const kavramuon::KavraFluxTable &t = sampler->Flux();
      const bool disc = sampling.surface == kavramuon::KavraSampleSettings::Surface::kDisc;
      label.content = "flux-sample";
      label.attributes = {{"depth", Num(t.depth[0])},
                          {"surface_shape", std::string(disc ? "disc" : "sphere")},
                          {"radius", Num(sampling.radius)},
                          {"area", Num(sampler->Area())},
                          {"muons", std::to_string(sampling.muons)},
                          {"flux", Num(disc ? t.horizontalFlux[0] : t.totalFlux[0])},
                          {"flux_error", Num(disc ? t.horizontalFluxError[0] : t.totalFluxError[0])},
                          {"rate", Num(sampler->Rate())},
                          {"rate_error", Num(sampler->RateError())},
                          {"exposure_time", Num(sampler->Exposure())},
                          {"exposure_time_error", Num(sampler->ExposureError())}};
      const std::vector<KavraColumn> columns = {{"index", KavraColumnType::kInt64, ""},
                                                Real("energy", "GeV"),
                                                Real("x", "m"),
                                                Real("y", "m"),
                                                Real("z", "m"),
                                                Real("ux", "1"),
                                                Real("uy", "1"),
                                                Real("uz", "1"),
                                                Real("zenith", "deg"),
                                                Real("azimuth", "deg"),
                                                Real("surface_energy", "GeV"),
                                                Real("surface_zenith", "deg")};
      Sink sink(format, path, columns, label);
      const auto fluxEnd = Clock::now();
      std::vector<KavraCell> row;
      sampler->Run([&](const kavramuon::KavraSampledMuon &m) {
         row.assign({static_cast<std::int64_t>(m.index), m.energy, m.x, m.y, m.z, m.ux, m.uy, m.uz,
                     m.zenith / kavramuon::kFluxDegree, m.azimuth / kavramuon::kFluxDegree, m.surfaceEnergy,
                     m.surfaceZenith / kavramuon::kFluxDegree});
         sink.Write(row);
      });
      sink.Commit();
      const auto end = Clock::now();
      summary(t, std::chrono::duration<double>(fluxEnd - runStart).count());
      if (!quiet)
         fmt::print(stderr,
                    "  sample              {} muons through the {} of radius {} m in {:.3g} s: exposure {:.6g} +- "
                    "{:.2g} s ({} proposals, {} propagated)\n",
                    sampling.muons, disc ? "disc" : "sphere", FormatNumber(sampling.radius),
                    std::chrono::duration<double>(end - fluxEnd).count(), sampler->Exposure(), sampler->ExposureError(),
                    sampler->Proposed(), sampler->Propagated());
      if (sampler->Overweight() > 0)
         fmt::print(stderr, "kavramuon: warning: {} proposals weighed more than their bound; the sample is biased\n",
                    sampler->Overweight());
      return 0;
   }

   // The table's columns, and its file opened, before the fold runs.
   label.content = "flux";
   std::vector<KavraColumn> columns;
   auto withError = [&](const std::string &name, const std::string &units) {
      columns.push_back(Real(name, units));
      columns.push_back(Real(name + "_error", units));
   };
   if (o.spectrum->count()) {
      label.content = "flux-energy-spectrum";
      columns = {Real("energy_low", "GeV"), Real("energy_high", "GeV")};
      withError("vertical_intensity", "cm^-2 s^-1 sr^-1 GeV^-1");
      withError("total_flux", "cm^-2 s^-1 GeV^-1");
   } else if (o.zenith->count()) {
      label.content = "flux-zenith-distribution";
      columns = {Real("zenith_low", "deg"), Real("zenith_high", "deg"), Real("cos_zenith_low", "1"),
                 Real("cos_zenith_high", "1")};
      withError("intensity", "cm^-2 s^-1 sr^-1");
      withError("total_flux", "cm^-2 s^-1");
   } else if (o.azimuth->count()) {
      label.content = "flux-azimuth-distribution";
      columns = {Real("azimuth_low", "deg"), Real("azimuth_high", "deg")};
      withError("total_flux", "cm^-2 s^-1");
   } else {
      columns = {Real("depth", "m.w.e.")};
      withError("vertical_intensity", "cm^-2 s^-1 sr^-1");
      withError("total_flux", "cm^-2 s^-1");
      withError("horizontal_flux", "cm^-2 s^-1");
      withError("mean_energy", "GeV");
   }
   Sink sink(format, path, columns, label);

   kavramuon::KavraFluxTable t;
   try {
      t = layered ? kavramuon::KavraFlux(target.Stack(), settings, options)
                  : kavramuon::KavraFlux(target.Medium(), settings, options);
   } catch (const std::invalid_argument &error) {
      throw KavraUsageError(error.what()); // named "flux: ..."
   }
   const auto runEnd = Clock::now();
   std::vector<std::vector<double>> rows;
   if (o.spectrum->count()) {
      const kavramuon::KavraFluxHistogram &v = t.verticalSpectrum[0], &f = t.spectrum[0];
      for (std::size_t b = 0; b < v.value.size(); ++b)
         rows.push_back({v.edges[b], v.edges[b + 1], v.value[b], v.error[b], f.value[b], f.error[b]});
   } else if (o.zenith->count()) {
      const kavramuon::KavraFluxHistogram &i = t.zenithIntensity[0], &f = t.zenithFlux[0];
      // From the vertical down: cos theta descending.
      for (std::size_t b = f.value.size(); b-- > 0;)
         rows.push_back({std::acos(std::min(1.0, f.edges[b + 1])) / kavramuon::kFluxDegree,
                         std::acos(f.edges[b]) / kavramuon::kFluxDegree, f.edges[b], f.edges[b + 1], i.value[b],
                         i.error[b], f.value[b], f.error[b]});
   } else if (o.azimuth->count()) {
      const kavramuon::KavraFluxHistogram &a = t.azimuthFlux[0];
      for (std::size_t b = 0; b < a.value.size(); ++b)
         rows.push_back(
            {a.edges[b] / kavramuon::kFluxDegree, a.edges[b + 1] / kavramuon::kFluxDegree, a.value[b], a.error[b]});
   } else {
      for (std::size_t i = 0; i < t.Size(); ++i)
         rows.push_back({t.depth[i], t.verticalIntensity[i], t.verticalIntensityError[i], t.totalFlux[i],
                         t.totalFluxError[i], t.horizontalFlux[i], t.horizontalFluxError[i], t.meanEnergy[i],
                         t.meanEnergyError[i]});
   }
   std::vector<KavraCell> row;
   for (const std::vector<double> &values : rows) {
      row.assign(values.begin(), values.end());
      sink.Write(row);
   }
   sink.Commit();
   summary(t, std::chrono::duration<double>(runEnd - runStart).count());
   return 0;
}

} // namespace

KavraCommand AddFlux(CLI::App &program)
{
   CLI::App *command = program.add_subcommand("flux", kDescription);
   command->footer(kFooter);
   auto o = std::make_shared<Options>();
   command->add_option("mode", o->mode, "sample: draw muons at the depth (see below)");
   o->medium.Add(*command, true);
   o->layers.Add(*command, o->medium);
   o->depths.Add(*command, "--depths", "MIN:MAX:COUNT|H",
                 "vertical depths of the detector, m.w.e., logarithmic, or\none depth", Text());
   o->distances.Add(*command, "--distances", "MIN:MAX:COUNT|D",
                    "vertical thicknesses of the overburden, m, instead of\n--depths", Text());
   o->distances.Option()->excludes(o->depths.Option());
   o->overburden.Add(*command, "--overburden", "spherical|flat|mountain:FILE",
                     "flat layers on a spherical Earth (default), on a flat one,\n"
                     "or a mountain's slant depths per direction (CSV)",
                     Text());
   o->surface.Add(*command, "--surface", "guan|gaisser|FILE",
                  "sea-level flux: Guan et al. 2015 (default), Gaisser (PDG),\n"
                  "or a CSV table energy,cos_zenith,flux",
                  Text());
   o->zenithMax.Add(*command, "--zenith-max", "DEG", "largest zenith angle of the fluxes (default 90)", Between(0, 90));
   o->precision.Add(*command, "--precision", "REL", "target relative error of each intensity (default 0.01)",
                    StrictlyBetween(0, 1));
   o->generator.Add(*command, false);
   o->threads.Add(*command);
   AddPhysics(*command, o->physics, kavramuon::KavraPhysics::Precise());
   AddContinuousModel(*command, o->continuous);
   o->maxEnergy.Add(*command, "--max-energy", "GEV", "highest surface energy folded in (default 1e7)",
                    PositiveNumber());
   o->zenithBins.Add(*command, "--zenith-bins", "N", "bins (strata) in cos(zenith) (default 20)", WholeCount());
   o->azimuthBins.Add(*command, "--azimuth-bins", "N", "azimuth bins of a mountain (default 12)", WholeCount());
   o->maxMuons.Add(*command, "--max-muons", "N",
                   "muons per depth at most (two per cell or more); a depth\n"
                   "short of the precision stops there, with a warning naming\n"
                   "the precision it reached (default 1e7)",
                   WholeCount());
   o->spectrum = command->add_flag("--energy-spectrum", "the energy spectrum at the depth instead of the table");
   o->zenith = command->add_flag("--zenith-distribution", "the zenith distribution at the depth instead");
   o->azimuth = command->add_flag("--azimuth-distribution", "the azimuth distribution (a mountain) instead");
   o->muons.Add(*command, "-n,--muons", "N", "flux sample: the number of muons", WholeCount());
   o->surfaceShape.Add(*command, "--surface-shape", "disc:R|sphere:R",
                       "flux sample: a horizontal disc or a sphere of radius R (m)\nabout the detector", Text());
   o->format.Add(*command, "--format", "csv|json|jsonl|hdf5",
                 "output format (default: by the output's extension, else csv)",
                 OneOf({"csv", "json", "jsonl", "hdf5"}));
   o->output.Add(*command, "-o,--output", "FILE", "the table to FILE (default: standard output, -)", Text());
   o->quiet = AddQuiet(*command, " and no summary");
   return {command, [o] { return Run(*o); }};
}

} // namespace kavracli
