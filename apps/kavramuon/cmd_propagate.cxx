// kavramuon propagate: a beam of muons through a slab of one medium or
// through layers; the final tracks (and, on request, every recorded
// stochastic interaction) as CSV, JSON lines or HDF5, and a summary on
// standard error. By default the beam is a production (KavraProduction): its
// blocks run on all cores, or one shard of them, and the output is the same
// whatever runs it. --engine basic keeps the one sequence of the basic
// generator through the library's beam loop.
#include "KavraBatch.h"
#include "KavraBlocks.h"
#include "KavraProduction.h"
#include "KavraUtils.h"
#include "cli_beam.h"
#include "cli_direction.h"
#include "cli_layers.h"
#include "cli_medium.h"
#include "cli_messages.h"
#include "cli_output.h"
#include "cli_physics.h"
#include "cli_production.h"
#include "cli_progress.h"
#include "cli_rows.h"
#include "cli_run.h"
#include "cli_stats.h"
#include "cli_table.h"
#include "cli_tracks.h"
#include "commands.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kavracli {

namespace {

const char *kDescription = "Propagates a beam of muons through a slab of one medium or through layers.";

const char *kFooter = "Every muon starts at the origin along +z and travels DISTANCE metres through the medium,\n"
                      "or crosses the layers one after the other; one row per muon:\n"
                      "  index, start_energy, final_energy (GeV), x, y, z (m), ux, uy, uz, time (ns),\n"
                      "  range (straight start-to-end distance, m), path_length (m), survived (1/0),\n"
                      "  and with --layer: layer (index of the layer where the muon ended, from 0).\n"
                      "With --losses, also one row per stochastic interaction:\n"
                      "  index (of the muon), process (Brem, Pair, Nucl; Ion, a knock-on electron, under a\n"
                      "  --physics set with knock-on electrons), x, y, z (m), time (ns),\n"
                      "  energy (of the muon before it, GeV), lost (handed to the secondary, GeV), pdg (target),\n"
                      "  and with --layer: layer (index of the layer it happened in, from 0).\n"
                      "A summary goes to standard error (and a progress bar, when it is a terminal).\n"
                      "Directions. --zenith DEG starts the muons along (sin DEG, 0, cos DEG), --direction\n"
                      "UX,UY,UZ along that vector; the layers are then flat vertical slabs crossed along\n"
                      "THICKNESS / cos(zenith), while --distance stays the path along the line of flight.\n"
                      "Distances count along each muon's own path: one that scatters ends with z short of\n"
                      "(or, at a zenith angle, also beyond) the straight line's z.\n\n"
                      "Productions. The muons are cut into blocks of 4096; block k draws only from its own\n"
                      "64-bit Mersenne Twister streams seeded from (seed, k), so every track, in muon order,\n"
                      "is the same on one thread, on all cores (the default) or in shards on many machines.\n"
                      "(This differs from versions before productions, whose one sequence of the basic\n"
                      "generator --engine basic still draws: the same --seed gives other muons otherwise.)\n"
                      "--shard K/N runs shard K of N (a contiguous run of blocks) and writes it with the\n"
                      "production's description and the SHA-256 checksum of its data ('#' lines in CSV, a\n"
                      "first JSON line, HDF5 attributes), to a file (not standard output); N is at most the\n"
                      "number of blocks;\n"
                      "'kavramuon merge' puts the shards back together, byte-identical to one run.\n"
                      "HDF5 (--format hdf5): one compressed dataset per column, named as the CSV column,\n"
                      "with its units; it needs a file name (no standard output, FIFO or device).\n\n"
                      "Examples:\n"
                      "  kavramuon propagate --medium water --energy 1000 --distance 1000 -n 1000 --seed 7 \\\n"
                      "      --format csv --output tracks.csv\n"
                      "  kavramuon propagate --layer water:200 --layer standard-rock:1000 --energy 1e4 \\\n"
                      "      -n 1e6 --seed 7 --shard 3/100 --format hdf5 --output tracks-3.h5";

struct Options {
   KavraMediumOptions medium;
   KavraLayerOptions layers;
   KavraValue energy, spectrum, gamma, emin, emax;
   KavraValue distance, muons;
   KavraDirectionOptions direction;
   KavraGeneratorOptions generator;
   KavraThreadOptions threads;
   KavraValue shard;
   KavraValue maxEnergy, continuous, physics, format, output, losses;
   CLI::Option *quiet = nullptr;
};

kavramuon::KavraSpectrum Spectrum(const Options &o)
{
   if (!o.spectrum.Given()) {
      if (!o.energy.Given()) throw KavraUsageError("propagate needs --energy GEV or --spectrum powerlaw");
      return kavramuon::KavraSpectrum::Fixed(o.energy.Number());
   }
   for (const KavraValue *needed : {&o.gamma, &o.emin, &o.emax})
      if (!needed->Given()) throw KavraUsageError("--spectrum powerlaw needs " + needed->Name());
   if (!(o.emin.Number() < o.emax.Number())) throw KavraUsageError("--emin must be below --emax");
   if (o.gamma.Number() < 0)
      fmt::print(stderr,
                 "kavramuon: warning: --gamma {0} is negative: the spectrum rises with energy, dN/dE ~ E^{1} "
                 "(a falling spectrum has a positive index)\n",
                 FormatNumber(o.gamma.Number()), FormatNumber(-o.gamma.Number()));
   return kavramuon::KavraSpectrum::PowerLaw(o.gamma.Number(), o.emin.Number(), o.emax.Number());
}

// How the beam ran, for the summary.
struct KavraRunInfo {
   unsigned threads = 1;
   std::string how; // the production's seed and blocks, or the basic sequence
};

std::string TargetText(const std::optional<kavramuon::KavraMedium> &medium, double distance,
                       const std::vector<kavramuon::KavraLayer> &layers)
{
   if (medium) return fmt::format("{} m of {} ({:.3g} g/cm3)", FormatNumber(distance), medium->name, medium->density);
   std::string text;
   for (const kavramuon::KavraLayer &layer : layers)
      text += fmt::format("{}{} m of {} ({:.3g} g/cm3)", text.empty() ? "" : ", then ", FormatNumber(layer.thickness),
                          layer.medium.name, layer.medium.density);
   return text;
}

void PrintSummary(KavraBeamTally &s, const KavraRunInfo &run, const kavramuon::KavraSpectrum &spectrum,
                  const std::string &target, double buildSeconds, double runSeconds)
{
   fmt::print(stderr, "kavramuon: {} muons of {} through {}\n", s.count, spectrum.Describe(), target);
   fmt::print(stderr, "  run                 {}\n", run.how);
   if (s.count == 0) {
      fmt::print(stderr, "  (this shard holds no muons)\n");
      return;
   }
   fmt::print(stderr, "  survival fraction   {:.6g} ({} of {})\n", static_cast<double>(s.survivors) / s.count,
              s.survivors, s.count);
   if (s.survivors == 0) {
      fmt::print(stderr, "  final energy, GeV   none survived\n");
   } else if (s.survivorEnergies.size() < s.survivors) {
      fmt::print(stderr, "  final energy, GeV   mean {:.6g} (survivors; no median beyond {} survivors)\n",
                 s.survivorEnergySum / s.survivors, KavraBeamTally::kMedianSample);
   } else {
      fmt::print(stderr, "  final energy, GeV   mean {:.6g}, median {:.6g} (survivors)\n", Mean(s.survivorEnergies),
                 Median(s.survivorEnergies));
   }
   fmt::print(stderr, "  mean range, m       {:.6g}\n", s.rangeSum / s.count);
   fmt::print(stderr,
              "  time                tables {:.3g} s, propagation with output {:.3g} us per muon "
              "({:.3g} muons/s on {} thread{})\n",
              buildSeconds, 1e6 * runSeconds / s.count, s.count / runSeconds, run.threads, run.threads == 1 ? "" : "s");
}

kavramuon::KavraShard ParseShard(const KavraValue &value)
{
   try {
      return kavramuon::KavraShard::Parse(value.Text());
   } catch (const std::invalid_argument &error) {
      throw KavraUsageError(value.Name() + ": " + error.what());
   }
}

int Run(const Options &o)
{
   // Everything is checked before anything is built or written.
   const KavraGenerator generator = o.generator.Read();
   const bool layered = o.layers.Given();
   const std::optional<kavramuon::KavraMedium> medium = o.layers.MediumUnlessLayered(o.medium, "propagate");
   if (!layered && !o.distance.Given())
      throw KavraUsageError("propagate needs --distance M (or --layer NAME:THICKNESS)");
   kavramuon::KavraBeam beam;
   beam.spectrum = Spectrum(o);
   const std::string highestOption = o.spectrum.Given() ? "--emax" : "--energy";
   const double emax = MaxEnergy(o.maxEnergy, beam.spectrum.Highest(), highestOption);
   CheckStartEnergy(highestOption, beam.spectrum.Highest(), emax);
   if (o.spectrum.Given()) CheckStartEnergy("--emin", beam.spectrum.Lowest(), emax);
   const KavraDirection direction = o.direction.Read();
   // Layers as the user gave them (vertical), and as the muons cross them.
   const std::vector<kavramuon::KavraLayer> vertical =
      layered ? o.layers.Read(emax) : std::vector<kavramuon::KavraLayer>();
   const std::vector<kavramuon::KavraLayer> layers = direction.Slanted(vertical);
   beam.distance = layered ? 0 : o.distance.Number();
   beam.start.ux = direction.ux;
   beam.start.uy = direction.uy;
   beam.start.uz = direction.uz;
   beam.count = static_cast<std::uint64_t>(o.muons.Number(1000));
   beam.energySeed = generator.seed; // for the basic sequence; a production seeds its blocks
   beam.recordLosses = o.losses.Given();
   const unsigned threads = o.threads.Read();
   std::optional<kavramuon::KavraShard> shard;
   if (o.shard.Given()) shard = ParseShard(o.shard);
   if (!generator.production && (o.threads.threads.Given() || shard))
      throw KavraUsageError(std::string(o.threads.threads.Given() ? "--threads" : "--shard") +
                            " needs a production: --engine basic draws one sequence through one propagator, on one "
                            "thread (leave out --engine, or give --engine mt64)");
   // Every shard of a production holds at least one of its blocks: more
   // shards than blocks would only add empty ones.
   const std::uint64_t blocks = kavramuon::KavraBlockCount(beam.count, kavramuon::kBlockSize);
   if (shard && shard->count > std::max<std::uint64_t>(blocks, 1))
      throw KavraUsageError(fmt::format(
         "--shard {}: {} muons make {} block{} of {}, so at most {} shard{}", shard->Text(), beam.count, blocks,
         blocks == 1 ? "" : "s", kavramuon::kBlockSize, std::max<std::uint64_t>(blocks, 1), blocks > 1 ? "s" : ""));
   const KavraFormat format = FormatFromName(o.format.Text("csv"));
   const std::string outputPath = o.output.Text("-");
   if (beam.recordLosses && SameOutput(o.losses.Text(), outputPath))
      throw KavraUsageError("--losses and --output must name different files");

   if (shard)
      for (const KavraValue *file : {&o.output, &o.losses})
         if (file->Given() || file == &o.output)
            if (IsStreamed(file->Text("-")))
               throw KavraUsageError("--shard needs " + file->Name() + " FILE, a file of its own: the checksum in " +
                                     "a shard's label is written once its rows are complete (" + file->Text("-") +
                                     " is " + (file->Text("-") == "-" ? "standard output" : "a stream") + ")");
   const std::vector<KavraColumn> trackColumns = TrackColumns(layered);
   std::unique_ptr<KavraTableSink> tracks = OpenTable(outputPath, format, trackColumns);
   std::unique_ptr<KavraTableSink> losses;
   if (beam.recordLosses) losses = OpenTable(o.losses.Text(), format, LossColumns(layered));
   using Clock = std::chrono::steady_clock;
   const auto buildStart = Clock::now();
   const kavramuon::KavraPhysics physics = Physics(o.physics);
   const KavraContinuousModel model = ContinuousModel(o.continuous, physics);
   const kavramuon::KavraTarget target = BuildTarget(medium, layers, emax, model, physics);
   std::optional<kavramuon::KavraProduction> production;
   if (generator.production) production = kavramuon::KavraProduction(target, beam, generator.seed);
   const auto runStart = Clock::now();

   KavraFileLabel label;
   if (production) label.description = production->Description();
   label.shard = shard;
   label.content = "tracks";
   tracks->Begin(label);
   if (losses) {
      label.content = "losses";
      losses->Begin(label);
   }

   KavraBeamTally tally;
   KavraRunInfo run;
   if (production) {
      const kavramuon::KavraShard part = shard.value_or(kavramuon::KavraShard());
      const auto blocks = part.Blocks(production->Blocks());
      run.how = fmt::format("production, seed {}, {} of {} blocks of {}", generator.seed, blocks.second - blocks.first,
                            production->Blocks(), production->BlockSize()) +
                (!shard ? ""
                 : blocks.second == blocks.first
                    ? fmt::format(" (shard {}: no block)", shard->Text())
                    : fmt::format(" (shard {}: blocks {} to {})", shard->Text(), blocks.first, blocks.second - 1));
      run.threads = RunProduction(*production, part, threads, *tracks, losses.get(), tally);
   } else {
      // The one sequence of the basic generator, as the C++ single-propagator
      // interface draws it, muon by muon on this thread.
      run.how = fmt::format("one sequence of the basic generator, seed {}", generator.seed);
      KavraProgress bar("propagating", beam.count);
      std::vector<KavraCell> row;
      const kavramuon::KavraMuonCallback each = [&](const kavramuon::KavraMuonOutcome &m) {
         CheckFinite(m);
         TrackRow(m, layered, row);
         tracks->Write(row);
         if (losses)
            for (const KavraStochasticLoss &loss : m.losses) {
               LossRow(m.index, loss, layered, row);
               losses->Write(row);
            }
         tally.Add(m);
         bar.Update(m.index + 1);
      };
      const kavramuon::KavraTarget run = kavramuon::KavraBeamTarget(target, beam);
      run.Stack().SetSeed(static_cast<unsigned int>(generator.seed));
      kavramuon::KavraPropagateBeam(run, beam, each);
   }
   const auto runEnd = Clock::now();

   tracks->Commit();
   if (losses) losses->Commit();

   if (!o.quiet->count()) {
      const double buildSeconds = std::chrono::duration<double>(runStart - buildStart).count();
      const double runSeconds = std::chrono::duration<double>(runEnd - runStart).count();
      std::string target = TargetText(medium, beam.distance, vertical);
      if (direction.given)
         target += layered ? fmt::format(", along the {} ({:.6g} m of path)", direction.text, TotalThickness(layers))
                           : " along the " + direction.text;
      run.how += PhysicsNote(physics);
      PrintSummary(tally, run, beam.spectrum, target, buildSeconds, runSeconds);
   }
   return 0;
}

} // namespace

KavraCommand AddPropagate(CLI::App &program)
{
   CLI::App *command = program.add_subcommand("propagate", kDescription);
   command->footer(kFooter);
   auto o = std::make_shared<Options>();
   o->medium.Add(*command, true);
   o->layers.Add(*command, o->medium);
   o->energy.Add(*command, "--energy", "GEV", "start energy of every muon (total energy, GeV)", PositiveNumber());
   o->spectrum.Add(*command, "--spectrum", "powerlaw", "draw start energies from dN/dE ~ E^-gamma instead",
                   OneOf({"powerlaw"}));
   o->energy.Option()->excludes(o->spectrum.Option());
   o->gamma.Add(*command, "--gamma", "G", "spectral index of the power law", FiniteNumber());
   o->emin.Add(*command, "--emin", "GEV", "lowest energy of the power law", PositiveNumber());
   o->emax.Add(*command, "--emax", "GEV", "highest energy of the power law", PositiveNumber());
   for (KavraValue *part : {&o->gamma, &o->emin, &o->emax}) part->Option()->needs(o->spectrum.Option());
   o->distance.Add(*command, "--distance", "M", "thickness of the medium to cross, m (not with --layer)",
                   PositiveNumber());
   o->layers.layers.Option()->excludes(o->distance.Option());
   o->direction.Add(*command);
   o->muons.Add(*command, "-n,--muons", "N", "number of muons (default 1000)", WholeCount());
   o->generator.Add(*command, true);
   o->threads.Add(*command);
   o->shard.Add(*command, "--shard", "K/N",
                "run shard K of N (0 <= K < N) of the production: a\n"
                "contiguous run of its blocks, labelled for 'kavramuon merge'",
                Text());
   o->maxEnergy.Add(*command, "--max-energy", "GEV",
                    "highest energy of the tables (default: the highest\n"
                    "start energy, at least 10 GeV; lower is faster to build)",
                    PositiveNumber());
   AddContinuousModel(*command, o->continuous);
   AddPhysics(*command, o->physics);
   o->format.Add(*command, "--format", "csv|jsonl|hdf5", "output format (default csv)",
                 OneOf({"csv", "jsonl", "hdf5"}));
   o->output.Add(*command, "-o,--output", "FILE", "final tracks to FILE (default: standard output, -)", Text());
   o->losses.Add(*command, "--losses", "FILE", "recorded stochastic interactions to FILE (same format)", Text());
   o->quiet = AddQuiet(*command, " and no summary");
   return {command, [o] { return Run(*o); }};
}

} // namespace kavracli
