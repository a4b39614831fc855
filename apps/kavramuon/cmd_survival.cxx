// kavramuon survival: survival tables over a grid of start energies and
// thicknesses (KavraSurvival): each muon is propagated once through the
// largest thickness, its energy read at every requested one; per cell the
// survival probability with its binomial error and the survivors' mean,
// median and 16 % and 84 % quantiles.
#include "KavraSurvival.h"
#include "cli_beam.h"
#include "cli_layers.h"
#include "cli_medium.h"
#include "cli_messages.h"
#include "cli_output.h"
#include "cli_physics.h"
#include "cli_progress.h"
#include "cli_rows.h"
#include "cli_run.h"
#include "commands.h"

#include <fmt/core.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kavracli {

namespace {

const char *kDescription = "Survival probability and surviving energy over a grid of energies and thicknesses.";

const char *kFooter = "Every muon starts at the origin along +z with the row's energy and is propagated once\n"
                      "through the largest thickness, its energy read where it crosses each requested one.\n"
                      "One row per (energy, thickness), energy-major:\n"
                      "  energy (start, GeV), distance (m along the line of flight), survival (fraction of\n"
                      "  the muons still moving there), survival_error (binomial, sqrt(p (1 - p) / n)),\n"
                      "  mean, median, q16, q84 (the survivors' energies, GeV: mean, median and the 16 %\n"
                      "  and 84 % quantiles; an empty field, null in JSON lines, where none survived),\n"
                      "  and with --depths: depth (m.w.e.).\n"
                      "The grids MIN:MAX:COUNT are logarithmic: MIN (MAX/MIN)^(i/(COUNT-1)), i = 0 .. COUNT-1.\n"
                      "Row i is a production of n muons (blocks of 4096, each with its own streams) with a\n"
                      "seed drawn from (seed, i): the table is the same for any number of threads.\n\n"
                      "Example:\n"
                      "  kavramuon survival --medium standard-rock --energies 1e2:1e6:21 --distances 100:1e4:21 \\\n"
                      "      -n 1e4 --seed 7 --output survival.csv";

struct Options {
   KavraMediumOptions medium;
   KavraLayerOptions layers;
   KavraValue energies, distances, depths, muons;
   KavraGeneratorOptions generator;
   KavraThreadOptions threads;
   KavraValue maxEnergy, continuous, physics, format, output;
   CLI::Option *quiet = nullptr;
};

kavramuon::KavraLogGrid Grid(const KavraValue &value)
{
   return kavramuon::KavraLogGrid::Parse(value.Text(), value.Name());
}

void Optional(std::vector<KavraCell> &row, const std::optional<double> &value)
{
   if (value)
      row.push_back(*value);
   else
      row.push_back(std::monostate());
}

int Run(const Options &o)
{
   // Everything is checked before anything is built or written.
   const bool layered = o.layers.Given();
   const std::optional<kavramuon::KavraMedium> medium = o.layers.MediumUnlessLayered(o.medium, "survival");
   if (!o.energies.Given()) throw KavraUsageError("survival needs --energies MIN:MAX:COUNT");
   if (!o.distances.Given() && !o.depths.Given())
      throw KavraUsageError("survival needs --distances MIN:MAX:COUNT (m) or --depths MIN:MAX:COUNT (m.w.e.)");
   kavramuon::KavraSurvivalSettings settings;
   const kavramuon::KavraLogGrid energies = Grid(o.energies);
   const kavramuon::KavraLogGrid thicknesses = Grid(o.depths.Given() ? o.depths : o.distances);
   settings.muons = static_cast<std::uint64_t>(o.muons.Number(10000));
   const unsigned threads = o.threads.Read();
   // The table's size is known from the grids' counts: a table beyond the
   // memory bound is refused before its grids are made.
   kavramuon::KavraCheckSurvivalSize(energies.Count(), thicknesses.Count(), settings.muons, settings.blockSize,
                                     threads);
   settings.energies = energies.Values();
   settings.thicknesses = thicknesses.Values();
   settings.scale = o.depths.Given() ? kavramuon::KavraDepthScale::kMwe : kavramuon::KavraDepthScale::kMetres;
   settings.seed = o.generator.Read().seed;
   const double emax = MaxEnergy(o.maxEnergy, settings.energies.back(), "--energies");
   CheckStartEnergy("--energies", settings.energies.front(), emax);
   CheckStartEnergy("--energies", settings.energies.back(), emax);
   const std::vector<kavramuon::KavraLayer> layers =
      layered ? o.layers.Read(emax) : std::vector<kavramuon::KavraLayer>();
   const KavraFormat format = FormatFromName(o.format.Text("csv"));

   KavraOutput out(o.output.Text("-"));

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

   std::vector<std::string> columns = {"energy", "distance", "survival", "survival_error",
                                       "mean",   "median",   "q16",      "q84"};
   const bool depths = o.depths.Given();
   if (depths) columns.push_back("depth");
   KavraRowWriter rows(out, format, columns);
   rows.Begin();
   std::vector<KavraCell> row;
   for (const kavramuon::KavraSurvivalCell &cell : table.cells) {
      row.assign({cell.energy, cell.distance, cell.survival, cell.survivalError});
      for (const std::optional<double> &value : {cell.mean, cell.median, cell.q16, cell.q84}) Optional(row, value);
      if (depths) row.push_back(cell.depth);
      rows.Write(row);
   }
   out.Commit();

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
   o->energies.Add(*command, "--energies", "MIN:MAX:COUNT", "start energies, GeV, logarithmic (e.g. 1e2:1e6:21)",
                   Text());
   o->distances.Add(*command, "--distances", "MIN:MAX:COUNT",
                    "thicknesses along the line of flight, m, logarithmic\n(e.g. 100:1e4:21)", Text());
   o->depths.Add(*command, "--depths", "MIN:MAX:COUNT",
                 "thicknesses as depths, m.w.e. (100 g/cm2), logarithmic,\ninstead of --distances", Text());
   o->distances.Option()->excludes(o->depths.Option());
   o->muons.Add(*command, "-n,--muons", "N", "muons per energy (default 10000)", WholeCount());
   o->generator.Add(*command, false);
   o->threads.Add(*command);
   o->maxEnergy.Add(*command, "--max-energy", "GEV",
                    "highest energy of the tables (default: the highest\nstart energy)", PositiveNumber());
   AddContinuousModel(*command, o->continuous);
   AddPhysics(*command, o->physics);
   o->format.Add(*command, "--format", "csv|jsonl", "output format (default csv)", OneOf({"csv", "jsonl"}));
   o->output.Add(*command, "-o,--output", "FILE", "the table to FILE (default: standard output, -)", Text());
   o->quiet = AddQuiet(*command, " and no summary");
   return {command, [o] { return Run(*o); }};
}

} // namespace kavracli
