// kavramuon survival: survival tables over a grid of start energies and
// thicknesses (KavraSurvival): each muon is propagated once through the
// largest thickness, its energy read at every requested one; per cell the
// survival probability with its binomial error and the survivors' mean,
// median and 16 % and 84 % quantiles.
#include "KavraSurvival.h"
#include "cli_beam.h"
#include "cli_direction.h"
#include "cli_layers.h"
#include "cli_medium.h"
#include "cli_messages.h"
#include "cli_output.h"
#include "cli_physics.h"
#include "cli_progress.h"
#include "cli_rows.h"
#include "cli_run.h"
#include "cli_table.h"
#include "commands.h"

#include <fmt/core.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kavracli {

namespace {

const char *kDescription = "Survival probability and surviving energy over a grid of energies and thicknesses.";

const char *kFooter = "Every muon starts at the origin along +z with the row's energy and is propagated once\n"
                      "through the largest thickness, its energy read where it crosses each requested one.\n"
                      "With --zenith DEG (or --direction UX,UY,UZ) the muons start along (sin DEG, 0, cos DEG);\n"
                      "layers and --depths are then vertical, crossed along thickness / cos(zenith) (the depth\n"
                      "column keeps the vertical depth), while --distances stay paths along the line of flight.\n"
                      "One row per (energy, thickness), energy-major:\n"
                      "  energy (start, GeV), distance (m along the line of flight), survival (fraction of\n"
                      "  the muons still moving there), survival_error (binomial, sqrt(p (1 - p) / n)),\n"
                      "  mean, median, q16, q84 (the survivors' energies, GeV: mean, median and the 16 %\n"
                      "  and 84 % quantiles; an empty field, null in JSON lines, where none survived),\n"
                      "  and with --depths: depth (m.w.e.).\n"
                      "A GRID is one value (2100), MIN:MAX:COUNT, logarithmic: MIN (MAX/MIN)^(i/(COUNT-1)),\n"
                      "or lin:MIN:MAX:COUNT, linear: MIN + (MAX - MIN) i/(COUNT-1), i = 0 .. COUNT-1.\n"
                      "HDF5 (--format hdf5, to a file): one dataset per column, NaN where a field is empty,\n"
                      "and the table's settings as attributes of the root group.\n"
                      "Row i is a production of n muons (blocks of 4096, each with its own streams) with a\n"
                      "seed drawn from (seed, i): the table is the same for any number of threads.\n\n"
                      "Example:\n"
                      "  kavramuon survival --medium standard-rock --energies 1e2:1e6:21 --distances 100:1e4:21 \\\n"
                      "      -n 1e4 --seed 7 --output survival.csv\n"
                      "  kavramuon survival --medium standard-rock --energies 1e3:1e7:9 --depths 3000 \\\n"
                      "      -n 1e4 --format hdf5 --output survival.h5";

struct Options {
   KavraMediumOptions medium;
   KavraLayerOptions layers;
   KavraValue energies, distances, depths, muons;
   KavraDirectionOptions direction;
   KavraGeneratorOptions generator;
   KavraThreadOptions threads;
   KavraValue maxEnergy, continuous, physics, format, output;
   CLI::Option *quiet = nullptr;
};

kavramuon::KavraGrid Grid(const KavraValue &value) { return kavramuon::KavraGrid::Parse(value.Text(), value.Name()); }

// A statistic of no survivors: an empty field in text, NaN in HDF5 (whose
// columns of reals have no empty value).
void Optional(std::vector<KavraCell> &row, const std::optional<double> &value, KavraFormat format)
{
   if (value)
      row.push_back(*value);
   else if (format == KavraFormat::kHdf5)
      row.push_back(std::numeric_limits<double>::quiet_NaN());
   else
      row.push_back(std::monostate());
}

std::vector<KavraColumn> Columns(bool depths)
{
   std::vector<KavraColumn> columns = {
      {"energy", KavraColumnType::kReal, "GeV"}, {"distance", KavraColumnType::kReal, "m"},
      {"survival", KavraColumnType::kReal, "1"}, {"survival_error", KavraColumnType::kReal, "1"},
      {"mean", KavraColumnType::kReal, "GeV"},   {"median", KavraColumnType::kReal, "GeV"},
      {"q16", KavraColumnType::kReal, "GeV"},    {"q84", KavraColumnType::kReal, "GeV"}};
   if (depths) columns.push_back({"depth", KavraColumnType::kReal, "m.w.e."});
   return columns;
}

// The table's settings, as text attributes of an HDF5 file.
KavraFileLabel Label(const Options &o, const std::optional<kavramuon::KavraMedium> &medium,
                     const kavramuon::KavraSurvivalSettings &settings, double emax, const KavraDirection &direction)
{
   KavraFileLabel label;
   label.content = "survival";
   auto &s = label.attributes;
   if (medium) {
      s.emplace_back("medium", medium->name);
      s.emplace_back("density", FormatNumber(medium->density));
   } else {
      std::string layers;
      for (const std::string &text : o.layers.layers.Texts()) layers += (layers.empty() ? "" : " ") + text;
      s.emplace_back("layers", layers);
   }
   s.emplace_back("energies", o.energies.Text());
   if (o.depths.Given())
      s.emplace_back("depths", o.depths.Text());
   else
      s.emplace_back("distances", o.distances.Text());
   s.emplace_back("muons", std::to_string(settings.muons));
   s.emplace_back("seed", std::to_string(settings.seed));
   s.emplace_back("block_size", std::to_string(settings.blockSize));
   s.emplace_back("max_energy", FormatNumber(emax));
   s.emplace_back("continuous", o.continuous.Text("frozen"));
   if (o.direction.zenith.Given()) s.emplace_back("zenith", FormatNumber(o.direction.zenith.Number()));
   if (o.direction.direction.Given()) s.emplace_back("direction", direction.text.substr(direction.text.find(' ') + 1));
   return label;
}

int Run(const Options &o)
{
   // Everything is checked before anything is built or written.
   const bool layered = o.layers.Given();
   const std::optional<kavramuon::KavraMedium> medium = o.layers.MediumUnlessLayered(o.medium, "survival");
   if (!o.energies.Given()) throw KavraUsageError("survival needs --energies GRID (e.g. 1e2:1e6:21)");
   if (!o.distances.Given() && !o.depths.Given())
      throw KavraUsageError("survival needs --distances GRID (m) or --depths GRID (m.w.e.)");
   kavramuon::KavraSurvivalSettings settings;
   const kavramuon::KavraGrid energies = Grid(o.energies);
   const KavraValue &thicknessOption = o.depths.Given() ? o.depths : o.distances;
   const kavramuon::KavraGrid thicknesses = Grid(thicknessOption);
   settings.muons = static_cast<std::uint64_t>(o.muons.Number(10000));
   const unsigned threads = o.threads.Read();
   // The table's size is known from the grids' counts: a table beyond the
   // memory bound is refused before its grids are made.
   kavramuon::KavraCheckSurvivalSize(energies.Count(), thicknesses.Count(), settings.muons, settings.blockSize,
                                     threads);
   settings.energies = energies.Values();
   settings.thicknesses = thicknesses.Values();
   const std::vector<double> given = settings.thicknesses;
   // A linear grid or one value may start at or below 0, where no muon has gone anywhere.
   if (!(settings.thicknesses.front() > 0))
      throw KavraUsageError(thicknessOption.Name() + ": " + FormatNumber(settings.thicknesses.front()) +
                            " is not a positive thickness");
   settings.scale = o.depths.Given() ? kavramuon::KavraDepthScale::kMwe : kavramuon::KavraDepthScale::kMetres;
   settings.seed = o.generator.Read().seed;
   const double emax = MaxEnergy(o.maxEnergy, settings.energies.back(), "--energies");
   CheckStartEnergy("--energies", settings.energies.front(), emax);
   CheckStartEnergy("--energies", settings.energies.back(), emax);
   const KavraDirection direction = o.direction.Read();
   settings.start.ux = direction.ux;
   settings.start.uy = direction.uy;
   settings.start.uz = direction.uz;
   if (direction.given && o.depths.Given())
      for (double &depth : settings.thicknesses) depth *= direction.Slant();
   const std::vector<kavramuon::KavraLayer> layers =
      direction.Slanted(layered ? o.layers.Read(emax) : std::vector<kavramuon::KavraLayer>());
   const KavraFormat format = FormatFromName(o.format.Text("csv"));

   const bool depths = o.depths.Given();
   std::unique_ptr<KavraTableSink> out = OpenTable(o.output.Text("-"), format, Columns(depths));

   using Clock = std::chrono::steady_clock;
   const auto buildStart = Clock::now();
   const kavramuon::KavraPhysics physics = Physics(o.physics);
   const KavraContinuousModel model = ContinuousModel(o.continuous, physics);
   const kavramuon::KavraTarget target = BuildTarget(medium, layers, emax, model, physics);
   const auto runStart = Clock::now();
   const std::uint64_t blocks =
      settings.energies.size() * kavramuon::KavraBlockCount(settings.muons, settings.blockSize);
   KavraProgress bar("blocks", blocks);
   const kavramuon::KavraRunOptions options = RunOptions(threads, bar);
   kavramuon::KavraSurvivalTable table;
   try {
      table = kavramuon::KavraSurvival(target, settings, options);
   } catch (const std::invalid_argument &error) {
      // What only the built stack can tell, as a thickness beyond the layers.
      throw KavraUsageError(std::string("survival: ") + error.what());
   }
   bar.Finish();
   const auto runEnd = Clock::now();

   out->Begin(Label(o, medium, settings, emax, direction));
   std::vector<KavraCell> row;
   for (std::size_t k = 0; k < table.cells.size(); ++k) {
      const kavramuon::KavraSurvivalCell &cell = table.cells[k];
      row.assign({cell.energy, cell.distance, cell.survival, cell.survivalError});
      for (const std::optional<double> &value : {cell.mean, cell.median, cell.q16, cell.q84})
         Optional(row, value, format);
      // The depth as given: vertical at a zenith angle.
      if (depths) row.push_back(given[k % given.size()]);
      out->Write(row);
   }
   out->Commit();

   if (!o.quiet->count()) {
      const double seconds = std::chrono::duration<double>(runEnd - runStart).count();
      const double muons = static_cast<double>(settings.muons) * settings.energies.size();
      fmt::print(stderr, "kavramuon: survival table of {} energies x {} thicknesses, {} muons per energy, seed {}{}\n",
                 table.energies.size(), table.distances.size(), settings.muons, settings.seed, PhysicsNote(physics));
      fmt::print(
         stderr, "  time                tables {:.3g} s, propagation {:.3g} s, {:.3g} us per muon on {} thread{}\n",
         std::chrono::duration<double>(runStart - buildStart).count(), seconds, 1e6 * seconds / muons,
         kavramuon::KavraThreadCount(threads, blocks), kavramuon::KavraThreadCount(threads, blocks) == 1 ? "" : "s");
   }
   return 0;
}

} // namespace

KavraCommand AddSurvival(CLI::App &program)
{
   CLI::App *command = program.add_subcommand("survival", kDescription);
   command->footer(kFooter);
   auto o = std::make_shared<Options>();
   o->medium.Add(*command, true);
   o->layers.Add(*command, o->medium);
   o->energies.Add(*command, "--energies", "GRID", "start energies, GeV (e.g. 1e2:1e6:21, lin:100:1000:10\nor 1000)",
                   Text());
   o->distances.Add(*command, "--distances", "GRID",
                    "thicknesses along the line of flight, m (e.g. 100:1e4:21\nor 2100)", Text());
   o->depths.Add(*command, "--depths", "GRID",
                 "thicknesses as depths, m.w.e. (100 g/cm2), instead of\n--distances (e.g. 3000)", Text());
   o->distances.Option()->excludes(o->depths.Option());
   o->direction.Add(*command);
   o->muons.Add(*command, "-n,--muons", "N", "muons per energy (default 10000)", WholeCount());
   o->generator.Add(*command, false);
   o->threads.Add(*command);
   o->maxEnergy.Add(*command, "--max-energy", "GEV",
                    "highest energy of the tables (default: the highest\nstart energy)", PositiveNumber());
   AddContinuousModel(*command, o->continuous);
   AddPhysics(*command, o->physics);
   o->format.Add(*command, "--format", "csv|jsonl|hdf5", "output format (default csv)",
                 OneOf({"csv", "jsonl", "hdf5"}));
   o->output.Add(*command, "-o,--output", "FILE", "the table to FILE (default: standard output, -)", Text());
   o->quiet = AddQuiet(*command, " and no summary");
   return {command, [o] { return Run(*o); }};
}

} // namespace kavracli
