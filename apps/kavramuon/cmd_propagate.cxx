// kavramuon propagate: a beam of muons through a slab of one medium; the
// final tracks (and, on request, every recorded stochastic interaction) as
// CSV or JSON lines, and a summary on standard error.
#include "KavraUtils.h"
#include "cli_args.h"
#include "cli_beam.h"
#include "cli_medium.h"
#include "cli_output.h"
#include "cli_progress.h"
#include "cli_quiet.h"
#include "cli_rows.h"
#include "cli_stats.h"
#include "commands.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace kavracli {

namespace {

const char *kSummary = "Propagates muons, each starting at the origin along +z, through DISTANCE metres of\n"
                       "one medium, and writes one row per muon:\n"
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

bool Finite(const KavraTrack &t)
{
   for (double value : {t.x, t.y, t.z, t.ux, t.uy, t.uz, t.energy, t.time})
      if (!std::isfinite(value)) return false;
   return true;
}

} // namespace

int RunPropagate(int argc, char **argv, int first)
{
   KavraArgs args("propagate", "propagate [options]", kSummary);
   AddMediumOptions(args, true);
   AddSpectrumOptions(args);
   args.Add({"distance", "", "M", "thickness of the medium to cross, m"});
   args.Add({"muons", "n", "N", "number of muons (default 1000)"});
   AddGeneratorOptions(args);
   AddMaxEnergyOption(args);
   args.Add({"format", "", "csv|jsonl", "output format (default csv)"});
   args.Add({"output", "o", "FILE", "final tracks to FILE (default: standard output)"});
   args.Add({"losses", "", "FILE", "recorded stochastic interactions to FILE (same format)"});
   args.Add({"quiet", "q", "", "no summary on standard error"});
   args.Parse(argc, argv, first);
   if (args.HelpRequested()) {
      std::cout << args.Help();
      return 0;
   }
   if (!args.Positional().empty())
      throw KavraUsageError("propagate: unexpected argument '" + args.Positional().front() + "'");

   // Everything is checked before anything is built or written.
   const kavramuon::KavraMedium medium = MediumFromArgs(args, true);
   const KavraGenerator generator = GeneratorFromArgs(args);
   KavraSpectrum spectrum = SpectrumFromArgs(args, generator);
   const double emax = MaxEnergyFromArgs(args, spectrum.Highest());
   CheckStartEnergy(args.Has("energy") ? "--energy" : "--emax", spectrum.Highest(), emax);
   if (args.Has("spectrum")) CheckStartEnergy("--emin", args.Positive("emin"), emax);
   const double distance = args.Positive("distance");
   const std::uint64_t count = args.Count("muons", 1000);
   const KavraFormat format = FormatFromName(args.Choice("format", {"csv", "jsonl"}, "csv"));
   const std::string outputPath = args.Text("output", "-");
   const bool recordLosses = args.Has("losses");
   const std::string lossesPath = args.Text("losses", "");
   if (recordLosses && (lossesPath == outputPath || (lossesPath == "-" && outputPath.empty())))
      throw KavraUsageError("--losses and --output must name different files");
   const bool quiet = args.Has("quiet");

   KavraOutput tracksOut(outputPath);
   std::unique_ptr<KavraOutput> lossesOut;
   if (recordLosses) lossesOut = std::make_unique<KavraOutput>(lossesPath);
   // From here on whatever the library prints goes to standard error.
   KavraCoutRedirect libraryToStderr(std::cerr.rdbuf());

   using Clock = std::chrono::steady_clock;
   const auto buildStart = Clock::now();
   std::unique_ptr<KavraMuon> muon = BuildPropagator(medium, emax, generator);
   muon->SetRecordLosses(recordLosses);
   const auto runStart = Clock::now();

   KavraRowWriter tracks(tracksOut.Stream(), format, kTrackColumns);
   tracks.Begin();
   std::unique_ptr<KavraRowWriter> losses;
   if (lossesOut) {
      losses = std::make_unique<KavraRowWriter>(lossesOut->Stream(), format, kLossColumns);
      losses->Begin();
   }

   std::uint64_t survivors = 0;
   std::vector<double> survivorEnergies;
   double rangeSum = 0;
   KavraProgress progress("propagating", count);
   for (std::uint64_t i = 0; i < count; ++i) {
      const KavraTrack start = StartTrack(i, spectrum.Next());
      const bool survived = muon->Propagate(start, distance);
      const KavraTrack end = muon->GetKavraTrack();
      const double range = muon->GetRange();
      const double path = muon->GetTotPath();
      if (!Finite(end) || !std::isfinite(range) || !std::isfinite(path))
         throw std::runtime_error("muon " + std::to_string(i) + ": the propagator returned a non-finite track");
      const auto index = static_cast<std::int64_t>(i);
      tracks.Write({index, start.energy, end.energy, end.x, end.y, end.z, end.ux, end.uy, end.uz, end.time, range, path,
                    survived});
      if (losses)
         for (const KavraStochasticLoss &loss : muon->GetStochasticLosses())
            losses->Write({index, std::string(KavraProcessName(loss.process)), loss.x, loss.y, loss.z, loss.time,
                           loss.energy, loss.lost, static_cast<std::int64_t>(loss.pdg)});
      if (survived) {
         ++survivors;
         survivorEnergies.push_back(end.energy);
      }
      rangeSum += range;
      progress.Update(i + 1);
   }
   progress.Finish();
   const auto runEnd = Clock::now();

   tracksOut.Commit();
   if (lossesOut) lossesOut->Commit();

   if (!quiet) {
      const double buildSeconds = std::chrono::duration<double>(runStart - buildStart).count();
      const double runSeconds = std::chrono::duration<double>(runEnd - runStart).count();
      std::fprintf(stderr, "kavramuon: %llu muons of %s through %s m of %s (%.3g g/cm3)\n",
                   static_cast<unsigned long long>(count), spectrum.Describe().c_str(), FormatNumber(distance).c_str(),
                   medium.name.c_str(), medium.density);
      std::fprintf(stderr, "  survival fraction   %.6g (%llu of %llu)\n", static_cast<double>(survivors) / count,
                   static_cast<unsigned long long>(survivors), static_cast<unsigned long long>(count));
      if (survivors) {
         const double mean = Mean(survivorEnergies);
         const double median = Median(survivorEnergies);
         std::fprintf(stderr, "  final energy, GeV   mean %.6g, median %.6g (survivors)\n", mean, median);
      } else {
         std::fprintf(stderr, "  final energy, GeV   none survived\n");
      }
      std::fprintf(stderr, "  mean range, m       %.6g\n", rangeSum / count);
      std::fprintf(stderr, "  time                tables %.3g s, propagation with output %.3g us per muon\n",
                   buildSeconds, 1e6 * runSeconds / count);
   }
   return 0;
}

} // namespace kavracli
