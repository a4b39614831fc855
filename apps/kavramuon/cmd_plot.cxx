// kavramuon plot: PNG figures of a medium's physics. The numbers are computed
// here; kavramuon_plot.py draws them with matplotlib, started from an
// argument array (never a shell) with the data in a private temporary folder.
#include "KavraBrem.h"
#include "KavraIon.h"
#include "KavraNucl.h"
#include "KavraPair.h"
#include "KavraUtils.h"
#include "TGraph.h"
#include "cli_args.h"
#include "cli_beam.h"
#include "cli_medium.h"
#include "cli_output.h"
#include "cli_paths.h"
#include "cli_progress.h"
#include "cli_quiet.h"
#include "cli_rows.h"
#include "cli_spawn.h"
#include "commands.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <type_traits>
#include <unistd.h>

namespace kavracli {

namespace {

const char *kPlotHelp = "Usage: kavramuon plot FIGURE [options] --output FILE.png\n\n"
                        "Figures:\n"
                        "  eloss          energy loss per process and in total versus energy (log-log), with\n"
                        "                 the published table of liquid water beside the model for water\n"
                        "  final-energy   distribution of the final energy of a muon beam after a distance\n"
                        "  survival       survival probability of muon beams versus distance\n\n"
                        "Run 'kavramuon plot FIGURE --help' for the options of one figure.\n"
                        "The figures are drawn by Debian's /usr/bin/python3 with matplotlib (python3-matplotlib).\n\n"
                        "Example:\n"
                        "  kavramuon plot eloss --medium water --output eloss-water.png\n";

const char *kDefaultPython = "/usr/bin/python3";

void AddCommonOptions(KavraArgs &args)
{
   args.Add({"output", "o", "FILE.png", "write the figure to FILE.png"});
   args.Add({"python", "", "PATH", std::string("Python with matplotlib (default ") + kDefaultPython + ")"});
}

struct Common {
   std::string output;
   std::string python;
};

Common CommonFromArgs(const KavraArgs &args)
{
   Common common;
   common.output = args.Text("output");
   if (common.output.size() < 5 || common.output.compare(common.output.size() - 4, 4, ".png") != 0)
      throw KavraUsageError("--output must name a .png file, not '" + common.output + "'");
   common.python = args.Text("python", kDefaultPython);
   if (access(common.python.c_str(), X_OK) != 0)
      throw std::runtime_error(common.python + " is not there; plots need Python 3 with matplotlib "
                                               "(Debian: python3-matplotlib)");
   return common;
}

// Removes the work folder however the command ends.
class KavraWorkFolder {
public:
   KavraWorkFolder() : fPath(MakeTempFolder()) {}
   ~KavraWorkFolder() { RemoveFolder(fPath); }
   KavraWorkFolder(const KavraWorkFolder &) = delete;
   KavraWorkFolder &operator=(const KavraWorkFolder &) = delete;
   std::string File(const std::string &name) const { return fPath + "/" + name; }

private:
   std::string fPath;
};

template <class Row>
void WriteData(const std::string &path, const std::vector<std::string> &columns, const std::vector<Row> &rows)
{
   std::ofstream out(path);
   KavraRowWriter writer(out, KavraFormat::kCsv, columns);
   writer.Begin();
   for (const auto &row : rows) {
      if constexpr (std::is_same_v<Row, std::vector<double>>)
         writer.WriteNumbers(row);
      else
         writer.Write(row);
   }
   out.close();
   if (!out) throw std::runtime_error("cannot write the figure's data to " + path);
}

// Runs the script for one figure and moves the picture into place.
void Draw(const Common &common, const KavraWorkFolder &work, std::vector<std::string> scriptArgs)
{
   KavraAtomicFile picture(common.output);
   std::vector<std::string> argv = {common.python, PlotScriptPath()};
   argv.insert(argv.end(), scriptArgs.begin(), scriptArgs.end());
   argv.push_back("--output");
   argv.push_back(picture.TempPath());
   const KavraSpawnResult result = RunProgram(argv, work.File("plot-errors.txt"));
   if (result.status != 0)
      throw std::runtime_error("drawing the figure failed" +
                               (result.lastError.empty() ? std::string() : ": " + result.lastError));
   picture.Commit();
}

std::string MediumLabel(const kavramuon::KavraMedium &medium) { return medium.name == "custom" ? "custom medium" : medium.name; }

// ---- eloss ---------------------------------------------------------------

int PlotEloss(int argc, char **argv, int first)
{
   KavraArgs args("plot eloss", "plot eloss [options] --output FILE.png",
                  "Energy loss of a muon per unit mass thickness (MeV cm2/g) versus its total\n"
                  "energy: ionization, bremsstrahlung, pair production, photonuclear and the\n"
                  "total, each over the whole range of v, and the continuous part the\n"
                  "propagator applies along a step (v below 0.003). For water the published\n"
                  "muon energy-loss table of liquid water is drawn beside the model.");
   AddMediumOptions(args, false);
   args.Add({"emin", "", "GEV", "lowest energy (default 1)"});
   args.Add({"emax", "", "GEV", "highest energy (default 1e6)"});
   args.Add({"reference", "", "FILE",
             "a table in the columns of the published muon loss\ntables (T in MeV, p, ionization, brems, pair, "
             "photonuclear,\nradiative, total in MeV cm2/g) to draw beside the model"});
   args.Add({"no-reference", "", "", "draw the model alone"});
   AddCommonOptions(args);
   args.Parse(argc, argv, first);
   if (args.HelpRequested()) {
      std::cout << args.Help();
      return 0;
   }
   if (!args.Positional().empty())
      throw KavraUsageError("plot eloss: unexpected argument '" + args.Positional().front() + "'");
   const kavramuon::KavraMedium medium = MediumFromArgs(args, false);
   const double emin = args.Positive("emin", 1);
   const double emax = args.Positive("emax", 1e6);
   if (!(emin > kavramuon::kMuonMass) || !(emin < emax) || emax > 1e11)
      throw KavraUsageError("the energies must rise from above the muon mass to at most 1e11 GeV");
   args.Exclusive({"reference", "no-reference"});
   std::string reference;
   std::string referenceLabel;
   if (args.Has("reference")) {
      reference = args.Text("reference");
      if (!IsReadableFile(reference)) throw KavraUsageError("--reference: cannot read " + reference);
      referenceLabel = "table " + reference.substr(reference.rfind('/') + 1);
   } else if (!args.Has("no-reference") && medium.name == "water") {
      reference = WaterLossTablePath();
      referenceLabel = "published table, liquid water\n(PDG; Groom, Mokhov, Striganov 2001)";
      if (reference.empty())
         std::cerr << "kavramuon: the published water table is not installed; drawing the model alone\n";
   }
   const Common common = CommonFromArgs(args);

   const double vcut = 0.003; // the propagator's cut between continuous and stochastic losses
   const double mev = 1e3;    // GeV -> MeV
   KavraIon ion;
   KavraBrem brem(2);
   KavraPair pair;
   KavraNucl nucl;
   const int perDecade = 20;
   const int points = static_cast<int>(std::ceil(perDecade * std::log10(emax / emin))) + 1;
   std::vector<std::vector<double>> rows;
   KavraProgress progress("computing losses", points);
   for (int i = 0; i < points; ++i) {
      const double e = std::min(emax, emin * std::pow(10.0, static_cast<double>(i) / perDecade));
      const auto &c = medium.composition;
      const double lossIon = ion.ACoeff(e, c) * mev;
      const double lossBrem = brem.dE_dx(e, c) * mev;
      const double lossPair = pair.dE_dx(e, c) * mev;
      const double lossNucl = nucl.dE_dx(e, c) * mev;
      const double soft = (brem.BCoeff(e, c, 0, vcut) + pair.BCoeff(e, c, 0, vcut) + nucl.BCoeff(e, c, 0, vcut)) * e;
      rows.push_back(
         {e, lossIon, lossBrem, lossPair, lossNucl, lossIon + lossBrem + lossPair + lossNucl, lossIon + soft * mev});
      progress.Update(i + 1);
   }
   progress.Finish();

   KavraWorkFolder work;
   WriteData(work.File("eloss.csv"), {"energy", "ion", "brem", "pair", "nucl", "total", "continuous"}, rows);
   std::vector<std::string> script = {"eloss", "--data", work.File("eloss.csv"), "--medium", MediumLabel(medium)};
   if (!reference.empty()) {
      script.push_back("--reference");
      script.push_back(reference);
      script.push_back("--reference-label");
      script.push_back(referenceLabel);
   }
   Draw(common, work, script);
   return 0;
}

// ---- beams ---------------------------------------------------------------

void AddBeamOptions(KavraArgs &args, const std::string &energyHelp, const std::string &distanceHelp,
                    const std::string &countHelp)
{
   AddMediumOptions(args, true);
   args.Add({"energy", "", "GEV", energyHelp});
   args.Add({"distance", "", "M", distanceHelp});
   args.Add({"muons", "n", "N", countHelp});
   AddGeneratorOptions(args);
   AddMaxEnergyOption(args);
   AddCommonOptions(args);
}

struct BeamRun {
   std::vector<double> finalEnergy;
   std::vector<double> range;
   std::vector<bool> survived;
};

BeamRun RunBeam(KavraMuon &muon, double energy, double distance, std::uint64_t count, KavraProgress &progress,
                std::uint64_t &done)
{
   BeamRun run;
   KavraCoutRedirect libraryToStderr(std::cerr.rdbuf());
   for (std::uint64_t i = 0; i < count; ++i) {
      const bool alive = muon.Propagate(StartTrack(i, energy), distance);
      const KavraTrack end = muon.GetKavraTrack();
      if (!std::isfinite(end.energy) || !std::isfinite(muon.GetRange()))
         throw std::runtime_error("muon " + std::to_string(i) + ": the propagator returned a non-finite track");
      run.finalEnergy.push_back(end.energy);
      run.range.push_back(muon.GetRange());
      run.survived.push_back(alive);
      progress.Update(++done);
   }
   return run;
}

int PlotFinalEnergy(int argc, char **argv, int first)
{
   KavraArgs args("plot final-energy", "plot final-energy [options] --output FILE.png",
                  "Distribution of the final energy of the muons of a beam that survive a\n"
                  "distance, with its mean and median and the survival fraction.");
   AddBeamOptions(args, "start energy (default 1000)", "distance, m (default 1000)", "number of muons (default 10000)");
   args.Parse(argc, argv, first);
   if (args.HelpRequested()) {
      std::cout << args.Help();
      return 0;
   }
   if (!args.Positional().empty())
      throw KavraUsageError("plot final-energy: unexpected argument '" + args.Positional().front() + "'");
   const kavramuon::KavraMedium medium = MediumFromArgs(args, true);
   const KavraGenerator generator = GeneratorFromArgs(args);
   const double energy = args.Positive("energy", 1000);
   const double emax = MaxEnergyFromArgs(args, energy);
   CheckStartEnergy("--energy", energy, emax);
   const double distance = args.Positive("distance", 1000);
   const std::uint64_t count = args.Count("muons", 10000);
   const Common common = CommonFromArgs(args);

   std::unique_ptr<KavraMuon> muon = BuildPropagator(medium, emax, generator);
   KavraProgress progress("propagating", count);
   std::uint64_t done = 0;
   const BeamRun run = RunBeam(*muon, energy, distance, count, progress, done);
   progress.Finish();

   std::vector<std::vector<KavraCell>> rows;
   for (std::size_t i = 0; i < run.finalEnergy.size(); ++i)
      rows.push_back({run.finalEnergy[i], static_cast<bool>(run.survived[i])});
   KavraWorkFolder work;
   WriteData(work.File("final.csv"), {"final_energy", "survived"}, rows);
   Draw(common, work,
        {"final-energy", "--data", work.File("final.csv"), "--medium", MediumLabel(medium), "--density",
         FormatNumber(medium.density), "--energy", FormatNumber(energy), "--distance", FormatNumber(distance)});
   return 0;
}

// Distance over which the continuous part alone, a(E) + b(E) E from the
// tables, stops a muon: no muon of the model goes farther, since the
// stochastic losses only add to it.
double ContinuousRange(const KavraMuon &muon, double energy)
{
   const TGraph *a = muon.GetGraphA();
   const TGraph *b = muon.GetGraphB();
   const double lo = std::log(kavramuon::kMuonMass);
   const double hi = std::log(energy);
   const int steps = 2000;
   double range = 0;
   for (int i = 0; i < steps; ++i) { // midpoint rule in ln E: dR = E dlnE / loss
      const double e = std::exp(lo + (i + 0.5) * (hi - lo) / steps);
      const double bE = e > muon.GetEmin() ? b->Eval(e) * e : 0;
      range += e / (a->Eval(e) + bE) * (hi - lo) / steps;
   }
   return range;
}

int PlotSurvival(int argc, char **argv, int first)
{
   KavraArgs args("plot survival", "plot survival [options] --output FILE.png",
                  "Survival probability of muon beams versus the distance travelled in a\n"
                  "medium, one curve per start energy, with its binomial uncertainty.");
   AddBeamOptions(args, "start energies, comma-separated (default 100,1000,10000)",
                  "largest distance, m (default: just beyond the reach of the\nhighest energy)",
                  "muons per energy (default 2000)");
   args.Add({"points", "", "N", "distances on the curve (default 200)"});
   args.Parse(argc, argv, first);
   if (args.HelpRequested()) {
      std::cout << args.Help();
      return 0;
   }
   if (!args.Positional().empty())
      throw KavraUsageError("plot survival: unexpected argument '" + args.Positional().front() + "'");
   const kavramuon::KavraMedium medium = MediumFromArgs(args, true);
   const KavraGenerator generator = GeneratorFromArgs(args);
   std::vector<double> energies =
      args.Has("energy") ? args.PositiveList("energy") : std::vector<double>{100, 1000, 1e4};
   std::sort(energies.begin(), energies.end());
   energies.erase(std::unique(energies.begin(), energies.end()), energies.end());
   const double emax = MaxEnergyFromArgs(args, energies.back());
   for (double energy : energies) CheckStartEnergy("--energy", energy, emax);
   const std::uint64_t count = args.Count("muons", 2000);
   const std::uint64_t points = args.Count("points", 200);
   if (points < 2 || points > 100000) throw KavraUsageError("--points must lie between 2 and 100000");
   const bool autoDistance = !args.Has("distance");
   const double given = args.Positive("distance", 1);
   const Common common = CommonFromArgs(args);

   std::unique_ptr<KavraMuon> muon = BuildPropagator(medium, emax, generator);
   const double distance = autoDistance ? 1.05 * ContinuousRange(*muon, energies.back()) : given;

   KavraProgress progress("propagating", count * energies.size());
   std::uint64_t done = 0;
   std::vector<std::string> columns = {"distance"};
   std::vector<std::vector<double>> reached(energies.size());
   double farthest = 0;
   for (std::size_t k = 0; k < energies.size(); ++k) {
      columns.push_back("survival_" + FormatNumber(energies[k]));
      const BeamRun run = RunBeam(*muon, energies[k], distance, count, progress, done);
      // How far each muon got: the whole distance for survivors.
      for (std::size_t i = 0; i < run.range.size(); ++i)
         reached[k].push_back(run.survived[i] ? distance : run.range[i]);
      std::sort(reached[k].begin(), reached[k].end());
      farthest = std::max(farthest, reached[k].back());
   }
   progress.Finish();

   // The automatic distance is a bound no muon reaches; the curves end a
   // little beyond the farthest muon instead. Energies spanning a decade or
   // more share a logarithmic axis of distance.
   const double shown = autoDistance ? std::min(distance, 1.1 * farthest) : distance;
   const bool logarithmic = energies.back() >= 10 * energies.front();
   std::vector<std::vector<double>> rows;
   for (std::uint64_t p = 0; p < points; ++p) {
      const double f = static_cast<double>(p) / (points - 1);
      const double d = logarithmic ? shown * std::pow(1e-3, 1 - f) : shown * f;
      std::vector<double> row = {d};
      for (const auto &sorted : reached) {
         // Survival to d: the share of muons that got at least as far.
         const auto beyond = sorted.end() - std::lower_bound(sorted.begin(), sorted.end(), d);
         row.push_back(static_cast<double>(beyond) / sorted.size());
      }
      rows.push_back(row);
   }
   KavraWorkFolder work;
   WriteData(work.File("survival.csv"), columns, rows);
   Draw(common, work,
        {"survival", "--data", work.File("survival.csv"), "--medium", MediumLabel(medium), "--density",
         FormatNumber(medium.density), "--muons", std::to_string(count), "--scale", logarithmic ? "log" : "linear"});
   return 0;
}

} // namespace

int RunPlot(int argc, char **argv, int first)
{
   const std::string figure = first < argc ? argv[first] : "";
   if (figure == "--help" || figure == "-h" || figure == "help") {
      std::cout << kPlotHelp;
      return 0;
   }
   if (figure.empty() || figure[0] == '-')
      throw KavraUsageError("plot needs a figure: eloss, final-energy or survival");
   if (figure == "eloss") return PlotEloss(argc, argv, first + 1);
   if (figure == "final-energy") return PlotFinalEnergy(argc, argv, first + 1);
   if (figure == "survival") return PlotSurvival(argc, argv, first + 1);
   throw KavraUsageError("plot: unknown figure '" + figure + "' (choose one of eloss, final-energy, survival)");
}

} // namespace kavracli
