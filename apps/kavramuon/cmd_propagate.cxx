// kavramuon propagate: a beam of muons through a slab of one medium; the
// final tracks (and, on request, every recorded stochastic interaction) as
// CSV or JSON lines, and a summary on standard error. The beam runs through
// the library's one beam loop.
#include "KavraBatch.h"
#include "KavraUtils.h"
#include "cli_beam.h"
#include "cli_medium.h"
#include "cli_output.h"
#include "cli_progress.h"
#include "cli_quiet.h"
#include "cli_rows.h"
#include "cli_stats.h"
#include "commands.h"

#include <fmt/core.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace kavracli {

namespace {

const char *kDescription = "Propagates a beam of muons through a slab of one medium.";

const char *kFooter = "Every muon starts at the origin along +z and crosses DISTANCE metres of the medium;\n"
                      "one row per muon:\n"
                      "  index, start_energy, final_energy (GeV), x, y, z (m), ux, uy, uz, time (ns),\n"
                      "  range (straight start-to-end distance, m), path_length (m), survived (1/0).\n"
                      "With --losses, also one row per stochastic interaction:\n"
                      "  index (of the muon), process (Brem, Pair, Nucl), x, y, z (m), time (ns),\n"
                      "  energy (of the muon before it, GeV), lost (handed to the secondary, GeV), pdg (target).\n"
                      "A summary goes to standard error (and a progress bar, when it is a terminal).\n\n"
                      "Example:\n"
                      "  kavramuon propagate --medium water --energy 1000 --distance 1000 -n 1000 --seed 7 \\\n"
                      "      --format csv --output tracks.csv";

const std::vector<std::string> kTrackColumns = {"index", "start_energy", "final_energy", "x",  "y",
                                                "z",     "ux",           "uy",           "uz", "time",
                                                "range", "path_length",  "survived"};
const std::vector<std::string> kLossColumns = {"index", "process", "x", "y", "z", "time", "energy", "lost", "pdg"};

struct Options {
   KavraMediumOptions medium;
   KavraValue energy, spectrum, gamma, emin, emax;
   KavraValue distance, muons;
   KavraGeneratorOptions generator;
   KavraValue maxEnergy, continuous, format, output, losses;
   CLI::Option *quiet = nullptr;
};

bool Finite(const KavraTrack &t)
{
   for (double value : {t.x, t.y, t.z, t.ux, t.uy, t.uz, t.energy, t.time})
      if (!std::isfinite(value)) return false;
   return true;
}

kavramuon::KavraSpectrum Spectrum(const Options &o)
{
   if (!o.spectrum.Given()) {
      if (!o.energy.Given()) throw KavraUsageError("propagate needs --energy GEV or --spectrum powerlaw");
      return kavramuon::KavraSpectrum::Fixed(o.energy.Number());
   }
   for (const KavraValue *needed : {&o.gamma, &o.emin, &o.emax})
      if (!needed->Given()) throw KavraUsageError("--spectrum powerlaw needs " + needed->Name());
   if (!(o.emin.Number() < o.emax.Number())) throw KavraUsageError("--emin must be below --emax");
   return kavramuon::KavraSpectrum::PowerLaw(o.gamma.Number(), o.emin.Number(), o.emax.Number());
}

struct Summary {
   std::uint64_t count = 0;
   std::uint64_t survivors = 0;
   std::vector<double> survivorEnergies;
   double rangeSum = 0;
};

void PrintSummary(Summary &s, const kavramuon::KavraSpectrum &spectrum, double distance,
                  const kavramuon::KavraMedium &medium, double buildSeconds, double runSeconds)
{
   fmt::print(stderr, "kavramuon: {} muons of {} through {} m of {} ({:.3g} g/cm3)\n", s.count, spectrum.Describe(),
              FormatNumber(distance), medium.name, medium.density);
   fmt::print(stderr, "  survival fraction   {:.6g} ({} of {})\n", static_cast<double>(s.survivors) / s.count,
              s.survivors, s.count);
   if (s.survivors) {
      fmt::print(stderr, "  final energy, GeV   mean {:.6g}, median {:.6g} (survivors)\n", Mean(s.survivorEnergies),
                 Median(s.survivorEnergies));
   } else {
      fmt::print(stderr, "  final energy, GeV   none survived\n");
   }
   fmt::print(stderr, "  mean range, m       {:.6g}\n", s.rangeSum / s.count);
   fmt::print(stderr, "  time                tables {:.3g} s, propagation with output {:.3g} us per muon\n",
              buildSeconds, 1e6 * runSeconds / s.count);
}

int Run(const Options &o)
{
   // Everything is checked before anything is built or written.
   const kavramuon::KavraMedium medium = o.medium.Read("propagate");
   const KavraGenerator generator = o.generator.Read();
   kavramuon::KavraBeam beam;
   beam.spectrum = Spectrum(o);
   const std::string highestOption = o.spectrum.Given() ? "--emax" : "--energy";
   const double emax = MaxEnergy(o.maxEnergy, beam.spectrum.Highest(), highestOption);
   CheckStartEnergy(highestOption, beam.spectrum.Highest(), emax);
   if (o.spectrum.Given()) CheckStartEnergy("--emin", beam.spectrum.Lowest(), emax);
   beam.distance = o.distance.Number();
   beam.count = static_cast<std::uint64_t>(o.muons.Number(1000));
   beam.energySeed = generator.seed;
   beam.recordLosses = o.losses.Given();
   const KavraFormat format = FormatFromName(o.format.Text("csv"));
   const std::string outputPath = o.output.Text("-");
   if (beam.recordLosses && SameOutput(o.losses.Text(), outputPath))
      throw KavraUsageError("--losses and --output must name different files");

   KavraOutput tracksOut(outputPath);
   std::unique_ptr<KavraOutput> lossesOut;
   if (beam.recordLosses) lossesOut = std::make_unique<KavraOutput>(o.losses.Text());
   // From here on whatever the library prints goes to standard error.
   KavraCoutRedirect libraryToStderr(std::cerr.rdbuf());

   using Clock = std::chrono::steady_clock;
   const auto buildStart = Clock::now();
   std::unique_ptr<KavraMuon> muon = BuildPropagator(medium, emax, generator);
   if (o.continuous.Text("frozen") == "integrated") muon->SetContinuousModel(KavraContinuousModel::kIntegrated);
   const auto runStart = Clock::now();

   KavraRowWriter tracks(tracksOut, format, kTrackColumns);
   tracks.Begin();
   std::unique_ptr<KavraRowWriter> losses;
   if (lossesOut) {
      losses = std::make_unique<KavraRowWriter>(*lossesOut, format, kLossColumns);
      losses->Begin();
   }

   Summary summary;
   summary.count = beam.count;
   KavraProgress progress("propagating", beam.count);
   kavramuon::KavraPropagateBeam(*muon, beam, [&](const kavramuon::KavraMuonOutcome &m) {
      const KavraTrack &end = m.end;
      if (!Finite(end) || !std::isfinite(m.range) || !std::isfinite(m.pathLength))
         throw std::runtime_error("muon " + std::to_string(m.index) + ": the propagator returned a non-finite track");
      const auto index = static_cast<std::int64_t>(m.index);
      tracks.Write({index, m.start.energy, end.energy, end.x, end.y, end.z, end.ux, end.uy, end.uz, end.time, m.range,
                    m.pathLength, m.survived});
      if (losses)
         for (const KavraStochasticLoss &loss : m.losses)
            losses->Write({index, KavraProcessName(loss.process), loss.x, loss.y, loss.z, loss.time, loss.energy,
                           loss.lost, static_cast<std::int64_t>(loss.pdg)});
      if (m.survived) {
         ++summary.survivors;
         summary.survivorEnergies.push_back(end.energy);
      }
      summary.rangeSum += m.range;
      progress.Update(m.index + 1);
   });
   progress.Finish();
   const auto runEnd = Clock::now();

   tracksOut.Commit();
   if (lossesOut) lossesOut->Commit();

   if (!o.quiet->count()) {
      const double buildSeconds = std::chrono::duration<double>(runStart - buildStart).count();
      const double runSeconds = std::chrono::duration<double>(runEnd - runStart).count();
      PrintSummary(summary, beam.spectrum, beam.distance, medium, buildSeconds, runSeconds);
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
   o->energy.Add(*command, "--energy", "GEV", "start energy of every muon (total energy, GeV)", PositiveNumber());
   o->spectrum.Add(*command, "--spectrum", "powerlaw", "draw start energies from dN/dE ~ E^-gamma instead",
                   OneOf({"powerlaw"}));
   o->energy.Option()->excludes(o->spectrum.Option());
   o->gamma.Add(*command, "--gamma", "G", "spectral index of the power law", FiniteNumber());
   o->emin.Add(*command, "--emin", "GEV", "lowest energy of the power law", PositiveNumber());
   o->emax.Add(*command, "--emax", "GEV", "highest energy of the power law", PositiveNumber());
   for (KavraValue *part : {&o->gamma, &o->emin, &o->emax}) part->Option()->needs(o->spectrum.Option());
   o->distance.Add(*command, "--distance", "M", "thickness of the medium to cross, m", PositiveNumber())->required();
   o->muons.Add(*command, "-n,--muons", "N", "number of muons (default 1000)", WholeCount());
   o->generator.Add(*command);
   o->maxEnergy.Add(*command, "--max-energy", "GEV",
                    "highest energy of the tables (default: the highest\n"
                    "start energy, at least 10 GeV; lower is faster to build)",
                    PositiveNumber());
   o->continuous.Add(*command, "--continuous", "frozen|integrated",
                     "continuous step: frozen (a, b and the scattering momentum\n"
                     "of the step's start, the default) or integrated (followed\n"
                     "along the step)",
                     OneOf({"frozen", "integrated"}));
   o->format.Add(*command, "--format", "csv|jsonl", "output format (default csv)", OneOf({"csv", "jsonl"}));
   o->output.Add(*command, "-o,--output", "FILE", "final tracks to FILE (default: standard output, -)", Text());
   o->losses.Add(*command, "--losses", "FILE", "recorded stochastic interactions to FILE (same format)", Text());
   o->quiet = command->add_flag("-q,--quiet", "no summary on standard error");
   return {command, [o] { return Run(*o); }};
}

} // namespace kavracli
