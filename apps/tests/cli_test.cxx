// The kavramuon program, run as a user runs it: argument errors, the output
// files and their formats, what an output name may point to, seeds, the
// tables, the calculator checks and the plot launcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace {

const std::string kCli = KAVRAMUON_CLI_PATH;
const std::string kVersion = KAVRAMUON_VERSION;
// Where the build tree keeps the Python package the plots come from.
const std::string kPythonBuildDir = KAVRAMUON_PYTHON_BUILD_DIR;
const char *kPython = "/usr/bin/python3";
constexpr double kMuonMass = 0.105658357;   // GeV
constexpr double kLightSpeed = 0.299792458; // m/ns

std::string ReadFile(const std::string &path)
{
   std::ifstream in(path);
   std::stringstream text;
   text << in.rdbuf();
   return text.str();
}

std::vector<std::string> Lines(const std::string &text)
{
   std::vector<std::string> lines;
   std::istringstream in(text);
   for (std::string line; std::getline(in, line);) lines.push_back(line);
   return lines;
}

std::vector<std::string> Split(const std::string &line, char separator = ',')
{
   std::vector<std::string> fields;
   std::string field;
   std::istringstream in(line);
   while (std::getline(in, field, separator)) fields.push_back(field);
   if (!line.empty() && line.back() == separator) fields.push_back("");
   return fields;
}

std::vector<std::string> Listing(const std::string &folder)
{
   std::vector<std::string> names;
   if (DIR *dir = opendir(folder.c_str())) {
      while (const dirent *entry = readdir(dir)) {
         const std::string name = entry->d_name;
         if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
   }
   return names;
}

struct Result {
   int status = -1;
   std::string out;
   std::string err;
};

// How a program is run: "NAME=value" entries replace those variables of the
// test's environment; standard output may go to a given file instead.
struct RunSetting {
   std::vector<std::string> environment;
   std::string stdoutPath;
};

// Runs a program with its standard output and error captured in files of
// the test's folder.
Result RunIn(const std::string &folder, const std::vector<std::string> &argv, const RunSetting &setting = {})
{
   std::vector<char *> args;
   for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
   args.push_back(nullptr);
   std::vector<char *> env;
   for (char **entry = environ; *entry; ++entry) {
      bool replaced = false;
      for (const std::string &e : setting.environment)
         replaced = replaced || std::string(*entry).rfind(e.substr(0, e.find('=') + 1), 0) == 0;
      if (!replaced) env.push_back(*entry);
   }
   for (const std::string &e : setting.environment) env.push_back(const_cast<char *>(e.c_str()));
   env.push_back(nullptr);
   const std::string outPath = setting.stdoutPath.empty() ? folder + "/../stdout.txt" : setting.stdoutPath;
   const std::string errPath = folder + "/../stderr.txt";
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
   posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
   posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
   pid_t pid = 0;
   Result result;
   if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
   }
   posix_spawn_file_actions_destroy(&actions);
   if (setting.stdoutPath.empty()) result.out = ReadFile(outPath);
   result.err = ReadFile(errPath);
   return result;
}

// The Python entry point of the plots, python3 -m kavramuon.plot, in the
// build tree. It comes with the Python package; without it the launcher's
// own behaviour is all there is to test.
bool HasPlotPackage()
{
   char root[] = "/tmp/kavramuon-pkg-XXXXXX";
   if (!mkdtemp(root)) return false;
   const std::string folder = std::string(root) + "/x";
   mkdir(folder.c_str(), 0700);
   const char *script = "import importlib.util, sys\n"
                        "try:\n"
                        "    found = importlib.util.find_spec('kavramuon.plot') is not None\n"
                        "except ImportError:\n"
                        "    found = False\n"
                        "sys.exit(0 if found else 1)\n";
   const Result r = RunIn(folder, {kPython, "-c", script}, {{"PYTHONPATH=" + kPythonBuildDir}, ""});
   rmdir(folder.c_str());
   unlink((std::string(root) + "/stdout.txt").c_str());
   unlink((std::string(root) + "/stderr.txt").c_str());
   rmdir(root);
   return r.status == 0;
}

#define SKIP_WITHOUT_PLOT_PACKAGE()                                                                                    \
   if (!HasPlotPackage())                                                                                              \
   GTEST_SKIP() << "the Python package with kavramuon.plot is not in the build tree (" << kPythonBuildDir              \
                << "/kavramuon): the plots are drawn by it"

// Every test works in a fresh folder; "data" inside it holds what the
// program writes and nothing else, so leftovers are easy to see.
class Cli : public ::testing::Test {
protected:
   void SetUp() override
   {
      char pattern[] = "/tmp/kavramuon-cli-test-XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      fRoot = pattern;
      fData = fRoot + "/data";
      ASSERT_EQ(mkdir(fData.c_str(), 0700), 0);
   }
   void TearDown() override
   {
      for (const std::string &name : Listing(fData)) unlink((fData + "/" + name).c_str());
      rmdir(fData.c_str());
      unlink((fRoot + "/stdout.txt").c_str());
      unlink((fRoot + "/stderr.txt").c_str());
      rmdir(fRoot.c_str());
   }

   std::string Path(const std::string &name) const { return fData + "/" + name; }

   Result Run(std::vector<std::string> args) const
   {
      args.insert(args.begin(), kCli);
      return RunIn(fData, args);
   }

   // A quick propagation: few muons, short tables.
   static std::vector<std::string> Beam(std::vector<std::string> extra)
   {
      std::vector<std::string> args = {"propagate", "--medium", "water", "--energy",     "60",  "--distance",
                                       "220",       "-n",       "40",    "--max-energy", "1e5", "--quiet"};
      args.insert(args.end(), extra.begin(), extra.end());
      return args;
   }

   std::string fRoot;
   std::string fData;
};

// ---- argument errors ----------------------------------------------------

struct ErrorCase {
   const char *name;
   std::vector<std::string> args; // "OUT" stands for a file in the test folder, "DATA" for the folder
   int status;
   const char *message; // part of the one line on standard error
   bool needsPlotPackage = false;
};

const std::vector<std::string> kGood = {"--medium", "water", "--energy", "100", "--distance", "10"};

std::vector<std::string> With(std::vector<std::string> head, std::vector<std::string> tail)
{
   head.insert(head.end(), tail.begin(), tail.end());
   return head;
}

std::vector<std::string> Propagate(std::vector<std::string> args)
{
   return With({"propagate", "--output", "OUT", "--max-energy", "1e5"}, args);
}

const ErrorCase kErrorCases[] = {
   {"NoCommand", {}, 2, "no command"},
   {"UnknownCommand", {"frobnicate", "--output", "OUT"}, 2, "unknown command 'frobnicate'"},
   {"UnknownOption", Propagate(With(kGood, {"--colour", "red"})), 2, "unknown option --colour"},
   {"UnexpectedArgument", Propagate(With(kGood, {"extra"})), 2, "unexpected argument 'extra'"},
   {"RepeatedOption", Propagate(With(kGood, {"--distance", "20"})), 2, "more than once"},
   {"BadNumber", Propagate({"--medium", "water", "--energy", "1e3x", "--distance", "10"}), 2, "not a finite number"},
   {"NotFinite", Propagate({"--medium", "water", "--energy", "inf", "--distance", "10"}), 2, "not a finite number"},
   {"MissingValueAtEnd", Propagate({"--medium", "water", "--distance", "10", "--energy"}), 2,
    "--energy: needs a value"},
   {"MissingValueBeforeOption", Propagate({"--medium", "water", "--energy", "--distance", "10"}), 2,
    "--energy: needs a value"},
   {"MissingDistance", Propagate({"--medium", "water", "--energy", "100"}), 2, "needs --distance"},
   {"MissingMedium", Propagate({"--energy", "100", "--distance", "10"}), 2, "needs --medium"},
   {"UnknownPreset", Propagate({"--medium", "granite", "--energy", "100", "--distance", "10"}), 2,
    "unknown medium preset \"granite\""},
   {"NegativeDistance", Propagate({"--medium", "water", "--energy", "100", "--distance", "-5"}), 2,
    "--distance: must be positive"},
   {"EnergyAboveMaximum", Propagate({"--medium", "water", "--energy", "1e6", "--distance", "10"}), 2,
    "above --max-energy"},
   {"EnergyAtMuonMass", Propagate({"--medium", "water", "--energy", "0.1", "--distance", "10"}), 2, "muon mass"},
   {"ZeroMuons", Propagate(With(kGood, {"-n", "0"})), 2, "at least 1"},
   {"FractionalMuons", Propagate(With(kGood, {"-n", "2.5"})), 2, "whole number"},
   {"UnknownEngine", Propagate(With(kGood, {"--engine", "lcg"})), 2, "choose one of mt64, basic"},
   {"UnknownFormat", Propagate(With(kGood, {"--format", "xml"})), 2, "choose one of csv, jsonl"},
   {"SeedBeyondBasicPeriod", Propagate(With(kGood, {"--engine", "basic", "--seed", "2147483648"})), 2,
    "from 0 to 2147483647"},
   {"SeedBeyond64Bits", Propagate(With(kGood, {"--seed", "18446744073709551616"})), 2,
    "from 0 to 18446744073709551615"},
   {"NegativeSeed", Propagate(With(kGood, {"--seed", "-1"})), 2, "whole number"},
   {"EnergyAndSpectrum", Propagate(With(kGood, {"--spectrum", "powerlaw"})), 2, "--energy excludes --spectrum"},
   {"SpectrumWithoutRange",
    Propagate({"--medium", "water", "--spectrum", "powerlaw", "--gamma", "2", "--emin", "10", "--distance", "10"}), 2,
    "needs --emax"},
   {"SpectrumBackwards",
    Propagate({"--medium", "water", "--spectrum", "powerlaw", "--gamma", "2", "--emin", "100", "--emax", "10",
               "--distance", "10"}),
    2, "--emin must be below --emax"},
   {"MediumAndComposition", Propagate(With(kGood, {"--composition", "1000010010:1", "--density", "1"})), 2,
    "--medium excludes --composition"},
   {"CompositionWithoutDensity",
    Propagate({"--composition", "1000010010:0.1119,1000080160:0.8881", "--energy", "100", "--distance", "10"}), 2,
    "needs --density"},
   {"CompositionNotNuclear",
    Propagate({"--composition", "2212:1", "--density", "1", "--energy", "100", "--distance", "10"}), 2,
    "not a nuclear code"},
   {"CompositionNotSummingToOne",
    Propagate(
       {"--composition", "1000010010:0.5,1000080160:0.2", "--density", "1", "--energy", "100", "--distance", "10"}),
    2, "sum to"},
   // Sums far from 1 as numbers, not as 300 digits or "0.000000".
   {"LayerFractionsSummingToAHugeNumber", Propagate({"--layer", "1000010010:1e300@1:10", "--energy", "100"}), 2,
    "--layer: the mass fractions sum to 1e+300, not 1"},
   {"LayerFractionsSummingToATinyNumber", Propagate({"--layer", "1000010010:1e-300@1:10", "--energy", "100"}), 2,
    "--layer: the mass fractions sum to 1e-300, not 1"},
   {"CompositionMalformed",
    Propagate({"--composition", "1000010010=1", "--density", "1", "--energy", "100", "--distance", "10"}), 2,
    "CODE:FRACTION"},
   // Phosphorus is not in the ionization table: the library's own refusal.
   {"ElementUnknownToTheLibrary",
    Propagate({"--composition", "1000852100:1", "--density", "6.4", "--energy", "100", "--distance", "10"}), 2,
    "nuclide code 1000852100"},
   {"OutputFolderMissing", With({"propagate", "--output", "OUT/no/such/folder.csv"}, kGood), 1, "cannot write"},
   {"LossesOntoOutput", Propagate(With(kGood, {"--losses", "OUT"})), 2, "different files"},
   {"LossesOntoOutputSpelledOtherwise", Propagate(With(kGood, {"--losses", "DATA/./out.csv"})), 2, "different files"},
   // An empty name is neither a file nor standard output.
   {"EmptyOutputName", With({"propagate", "--output", ""}, kGood), 2, "--output: needs a value"},
   {"EmptyLossesName", Propagate(With(kGood, {"--losses", ""})), 2, "--losses: needs a value"},
   {"UnknownContinuousModel", Propagate(With(kGood, {"--continuous", "exact"})), 2, "choose one of frozen, integrated"},
   // A start energy beyond the tables is the option the user gave, not the
   // --max-energy they did not.
   {"EnergyAboveTheTables",
    {"propagate", "--medium", "water", "--energy", "1e12", "--distance", "10", "-o", "OUT"},
    2,
    "--energy 1e+12 GeV lies above 1e+11 GeV"},
   {"SpectrumAboveTheTables",
    {"propagate", "--medium", "water", "--spectrum", "powerlaw", "--gamma", "2", "--emin", "10", "--emax", "1e12",
     "--distance", "10", "-o", "OUT"},
    2,
    "--emax 1e+12 GeV lies above 1e+11 GeV"},
   {"TablesUnknownPreset", {"tables", "--medium", "basalt", "--output", "OUT"}, 2, "unknown medium preset"},
   {"TablesMaxEnergyTooLow",
    {"tables", "--medium", "water", "--max-energy", "0.5", "--output", "OUT"},
    2,
    "--max-energy must lie above 1 GeV"},
   {"XsecUnknownProcess",
    {"xsec", "compton", "sigmatot", "--energy", "10", "--medium", "water"},
    2,
    "unknown process 'compton'"},
   {"XsecMissingOperation", {"xsec", "brem", "--energy", "10", "--medium", "water"}, 2, "needs an operation"},
   {"XsecUnknownOperation",
    {"xsec", "nucl", "acoeff", "--energy", "10", "--medium", "water"},
    2,
    "unknown operation 'acoeff'"},
   {"XsecOptionOfAnotherProcess",
    {"xsec", "ion", "dedx", "--energy", "10", "--medium", "water", "--vmin", "0.1"},
    2,
    "--vmin does not apply"},
   {"XsecPairCrossSectionTakesNoA",
    {"xsec", "pair", "sigmatot", "--energy", "10", "--z", "8", "--a", "16"},
    2,
    "--a is not used"},
   {"XsecMediumAndElement",
    {"xsec", "brem", "bcoeff", "--energy", "10", "--medium", "water", "--z", "8"},
    2,
    "either a medium"},
   {"XsecFractionOutOfRange",
    {"xsec", "nucl-diff", "--energy", "10", "--a", "16", "--v", "1.5"},
    2,
    "strictly between 0 and 1"},
   // Limits of v and the pair asymmetry that would print 0, inf or a clamped
   // value; a Z that is no element.
   {"XsecLimitsSwapped",
    {"xsec", "brem", "sigmatot", "--energy", "1e3", "--medium", "water", "--vmin", "0.5", "--vmax", "0.1"},
    2,
    "--vmin must lie below --vmax"},
   {"XsecLimitsEqual",
    {"xsec", "pair", "lambda", "--energy", "1e3", "--medium", "water", "--vmin", "0.2", "--vmax", "0.2"},
    2,
    "--vmin must lie below --vmax"},
   {"XsecLowerLimitAtTheUpperDefault",
    {"xsec", "nucl", "bcoeff", "--energy", "1e3", "--medium", "water", "--vmin", "1"},
    2,
    "--vmin must lie below --vmax"},
   {"XsecLimitAboveOne",
    {"xsec", "brem", "dedx", "--energy", "1e3", "--medium", "water", "--vmax", "1.5"},
    2,
    "--vmax: must lie between 0 and 1"},
   {"XsecLimitBelowZero",
    {"xsec", "pair", "sigmatot", "--energy", "1e3", "--z", "8", "--vmin", "-0.1"},
    2,
    "--vmin: must lie between 0 and 1"},
   {"XsecZNotWhole",
    {"xsec", "brem", "bcoeff", "--energy", "1e4", "--z", "8.5", "--a", "16"},
    2,
    "--z: must be a whole"},
   {"XsecBremTypeAndModel",
    {"xsec", "brem", "bcoeff", "--energy", "1e3", "--medium", "water", "--type", "2", "--model", "kkp"},
    2,
    "give --type or --model, not both"},
   {"XsecUnknownModel",
    {"xsec", "brem", "bcoeff", "--energy", "1e3", "--medium", "water", "--model", "allm"},
    2,
    "--model"},
   {"XsecModelOfAnotherProcess",
    {"xsec", "pair", "bcoeff", "--energy", "1e3", "--medium", "water", "--model", "kkp"},
    2,
    "--model does not apply"},
   {"XsecRhoBeyondOne",
    {"xsec", "pair-diff", "--energy", "1e3", "--z", "8", "--v", "0.3", "--rho", "1.5"},
    2,
    "--rho: must lie between -1 and 1"},
   // Layers: the same checks as a medium, before any table is built.
   {"LayerZeroThickness", Propagate({"--layer", "water:0", "--energy", "100"}), 2, "thickness 0 m"},
   {"LayerNegativeThickness", Propagate({"--layer", "water:200", "--layer", "standard-rock:-5", "--energy", "100"}), 2,
    "thickness -5 m"},
   {"LayerUnknownPreset", Propagate({"--layer", "granite:10", "--energy", "100"}), 2,
    "unknown medium preset \"granite\""},
   {"LayerNotNameAndThickness", Propagate({"--layer", "water", "--energy", "100"}), 2, "PRESET:THICKNESS"},
   {"LayerCompositionWithoutDensity", Propagate({"--layer", "1000010010:1:10", "--energy", "100"}), 2,
    "needs its density"},
   {"LayerCompositionBadDensity", Propagate({"--layer", "1000010010:1@heavy:10", "--energy", "100"}), 2,
    "the density in"},
   {"LayerAndMedium", Propagate({"--layer", "water:10", "--medium", "water", "--energy", "100"}), 2,
    "excludes --layer"},
   {"LayerAndDistance", Propagate({"--layer", "water:10", "--distance", "10", "--energy", "100"}), 2,
    "--layer excludes --distance"},
   {"LayerWithoutValue", Propagate({"--layer", "water:10", "--layer", "--energy", "100"}), 2, "--layer: needs a value"},
   // Productions.
   {"ShardNotOfTheForm", Propagate(With(kGood, {"--shard", "3"})), 2, "--shard: shard \"3\" is not K/N"},
   {"ShardBeyondItsCount", Propagate(With(kGood, {"--shard", "3/3"})), 2, "is not K/N with 0 <= K < N"},
   // A shard's checksum is written into its label once its rows are done.
   {"ShardToStandardOutput", With({"propagate", "--max-energy", "1e5"}, With(kGood, {"--shard", "0/1"})), 2,
    "--shard needs --output FILE, a file of its own"},
   {"ShardLossesToStandardOutput", Propagate(With(kGood, {"--shard", "0/1", "--losses", "-"})), 2,
    "--shard needs --losses FILE, a file of its own"},
   // More shards than blocks would be empty ones.
   {"ShardsBeyondTheBlocks", Propagate(With(kGood, {"--shard", "0/1000000000"})), 2,
    "--shard 0/1000000000: 1000 muons make 1 block of 4096, so at most 1 shard"},
   {"ShardsBeyondAnyProduction", Propagate(With(kGood, {"--shard", "5/9999999999999999999", "-n", "1e7"})), 2,
    "10000000 muons make 2442 blocks of 4096, so at most 2442 shards"},
   {"ZeroThreads", Propagate(With(kGood, {"--threads", "0"})), 2, "--threads: must be a whole number"},
   {"ThreadsOfTheBasicEngine", Propagate(With(kGood, {"--engine", "basic", "--threads", "2"})), 2,
    "--threads needs a production"},
   {"ShardOfTheBasicEngine", Propagate(With(kGood, {"--engine", "basic", "--shard", "0/2"})), 2,
    "--shard needs a production"},
   // HDF5 is written by name: never to standard output.
   {"Hdf5ToStandardOutput",
    {"propagate", "--medium", "water", "--energy", "100", "--distance", "10", "--format", "hdf5"},
    2,
    "HDF5 cannot be written to standard output"},
   {"Hdf5LossesToStandardOutput", Propagate(With(kGood, {"--format", "hdf5", "--losses", "-"})), 2,
    "HDF5 cannot be written to standard output"},
   // Survival tables.
   {"SurvivalUnsortedGrid",
    {"survival", "--medium", "water", "--energies", "1e4:1e2:3", "--distances", "10:100:2", "-o", "OUT"},
    2,
    "--energies: grid 10000:100:3: the lower bound must lie below the upper one"},
   {"SurvivalNonPositiveBound",
    {"survival", "--medium", "water", "--energies", "1e2:1e4:3", "--distances", "0:100:2", "-o", "OUT"},
    2,
    "--distances: grid 0:100:2: the bounds must be finite positive"},
   {"SurvivalEmptyGrid",
    {"survival", "--medium", "water", "--energies", "1e2:1e4:0", "--depths", "10:100:2", "-o", "OUT"},
    2,
    "the count must be at least 1"},
   {"SurvivalEmptyList",
    {"survival", "--medium", "water", "--energies", "", "--distances", "10:100:2", "-o", "OUT"},
    2,
    "--energies: needs a value"},
   {"SurvivalNoThicknesses",
    {"survival", "--medium", "water", "--energies", "1e2:1e4:3", "-o", "OUT"},
    2,
    "needs --distances"},
   {"SurvivalDistancesAndDepths",
    {"survival", "--medium", "water", "--energies", "1e2:1e4:3", "--distances", "10:100:2", "--depths", "10:100:2",
     "-o", "OUT"},
    2,
    "--distances excludes --depths"},
   {"SurvivalLayerOfZeroThickness",
    {"survival", "--layer", "water:0", "--energies", "1e2:1e4:3", "--distances", "10:100:2", "-o", "OUT"},
    2,
    "thickness 0 m"},
   {"SurvivalUnknownPreset",
    {"survival", "--medium", "basalt", "--energies", "1e2:1e4:3", "--distances", "10:100:2", "-o", "OUT"},
    2,
    "unknown medium preset"},
   {"SurvivalBeyondTheLayers",
    {"survival", "--layer", "water:50", "--energies", "20:40:2", "--distances", "10:100:2", "-o", "OUT", "--max-energy",
     "100"},
    2,
    "beyond the layers' total thickness"},
   {"SurvivalEnergyAboveTheTables",
    {"survival", "--medium", "water", "--energies", "1e2:1e12:3", "--distances", "10:100:2", "-o", "OUT"},
    2,
    "lies above 1e+11 GeV"},
   // Refused before its grids are made (10^9 thicknesses: 8 GB for the grid alone).
   {"SurvivalBeyondTheMemoryBound",
    {"survival", "--medium", "water", "--energies", "1e3:1e3:1", "--distances", "1:1e3:999999999", "-n", "10", "-o",
     "OUT"},
    2,
    "GB, more than the 4 GB a table may use"},
   {"ThreadsAboveTheBound", Propagate(With(kGood, {"--threads", "1000000"})), 2,
    "--threads: 1000000 threads are more than the 4096 a run may start"},
   {"SurvivalThreadsAboveTheBound",
    {"survival", "--medium", "water", "--energies", "1e3:1e3:1", "--distances", "1:10:2", "--threads", "4097", "-o",
     "OUT"},
    2,
    "more than the 4096"},
   {"FluxNoDepths", {"flux", "--medium", "standard-rock", "-o", "OUT"}, 2, "flux needs --depths"},
   {"FluxUnknownMode",
    {"flux", "simulate", "--medium", "standard-rock", "--depths", "1000", "-o", "OUT"},
    2,
    "unknown mode 'simulate'"},
   {"FluxSpectrumOfManyDepths",
    {"flux", "--medium", "standard-rock", "--depths", "1000:2000:2", "--energy-spectrum", "-o", "OUT"},
    2,
    "for one depth"},
   {"FluxZenithBeyondTheHorizon",
    {"flux", "--medium", "standard-rock", "--depths", "1000", "--zenith-max", "95", "-o", "OUT"},
    2,
    "--zenith-max"},
   {"FluxUnknownSurface",
    {"flux", "--medium", "standard-rock", "--depths", "1000", "--surface", "DATA/none.csv", "-o", "OUT"},
    2,
    "cannot be read"},
   {"FluxDepthBeyondTheLayers",
    {"flux", "--layer", "water:100", "--depths", "1000", "--precision", "0.3", "-o", "OUT"},
    2,
    "beyond the layers"},
   {"FluxAzimuthWithoutMountain",
    {"flux", "--medium", "standard-rock", "--depths", "1000", "--azimuth-distribution", "-o", "OUT"},
    2,
    "needs --overburden mountain"},
   {"FluxSampleWithoutCount",
    {"flux", "sample", "--medium", "standard-rock", "--depths", "1000", "--surface-shape", "disc:1", "-o", "OUT"},
    2,
    "needs -n N"},
   {"FluxSampleBadShape",
    {"flux", "sample", "--medium", "standard-rock", "--depths", "1000", "-n", "10", "--surface-shape", "cube:1", "-o",
     "OUT"},
    2,
    "is not disc:RADIUS or sphere:RADIUS"},
   {"FluxMountainOfLayers",
    {"flux", "--layer", "water:100", "--overburden", "mountain:DATA/none.csv", "-o", "OUT"},
    2,
    "one medium"},
   {"FluxMuonLimitBelowTwoPerCell",
    {"flux", "--medium", "standard-rock", "--depths", "1000", "--max-muons", "41", "-o", "OUT"},
    2,
    "below two muons for each of a depth's 21 cells"},
   {"FluxSampleOptionWithoutSample",
    {"flux", "--medium", "standard-rock", "--depths", "1000", "-n", "10", "-o", "OUT"},
    2,
    "belongs to flux sample"},
   {"SurvivalHdf5ToStandardOutput",
    {"survival", "--medium", "water", "--energies", "100", "--distances", "10", "--format", "hdf5"},
    2,
    "HDF5 cannot be written to standard output"},
   {"SurvivalLinearGridFromZero",
    {"survival", "--medium", "water", "--energies", "100", "--distances", "lin:0:100:3", "-o", "OUT"},
    2,
    "--distances: 0 is not a positive thickness"},
   {"SurvivalGridOfNoForm",
    {"survival", "--medium", "water", "--energies", "1e2,1e3", "--depths", "10", "-o", "OUT"},
    2,
    "--energies: '1e2,1e3' is neither a finite number, MIN:MAX:COUNT"},
   {"SurvivalLinearGridMalformed",
    {"survival", "--medium", "water", "--energies", "lin:100:1000", "--depths", "10", "-o", "OUT"},
    2,
    "is not lin:MIN:MAX:COUNT"},
   // Directions of flight.
   {"ZenithAndDirection", Propagate(With(kGood, {"--zenith", "30", "--direction", "0,0,1"})), 2,
    "--zenith excludes --direction"},
   {"ZenithAtTheHorizon", Propagate(With(kGood, {"--zenith", "90"})), 2,
    "--zenith: must lie from 0 to below 90 degrees (the muons cross the slab downwards), not 90"},
   {"ZenithNegative", Propagate(With(kGood, {"--zenith", "-5"})), 2, "from 0 to below 90 degrees"},
   {"ZenithNotANumber", Propagate(With(kGood, {"--zenith", "60deg"})), 2, "--zenith: "},
   {"DirectionUpwards", Propagate(With(kGood, {"--direction", "0.6,0,-0.8"})), 2,
    "--direction 0.6,0,-0.8: UZ must be positive"},
   {"DirectionHorizontal", Propagate(With(kGood, {"--direction", "1,0,0"})), 2, "UZ must be positive"},
   {"DirectionOfTwoNumbers", Propagate(With(kGood, {"--direction", "0,1"})), 2, "'0,1' is not UX,UY,UZ"},
   {"DirectionOfFourNumbers", Propagate(With(kGood, {"--direction", "0,0,1,"})), 2, "is not UX,UY,UZ"},
   {"DirectionNotFinite", Propagate(With(kGood, {"--direction", "0,inf,1"})), 2, "is not UX,UY,UZ"},
   {"SurvivalZenithAndDirection",
    {"survival", "--medium", "water", "--energies", "100", "--depths", "10", "--zenith", "10", "--direction", "0,0,1",
     "-o", "OUT"},
    2,
    "--zenith excludes --direction"},
   {"SurvivalZenithBeyondTheHorizon",
    {"survival", "--medium", "water", "--energies", "100", "--depths", "10", "--zenith", "120", "-o", "OUT"},
    2,
    "from 0 to below 90 degrees"},
   // An unknown medium name suggests the nearest preset, wherever it is given.
   {"MediaUnknownPreset", {"media", "water", "rock"}, 2, "unknown medium preset \"rock\": did you mean standard-rock?"},
   {"MediumMistyped", Propagate({"--medium", "watr", "--energy", "100", "--distance", "10"}), 2, "did you mean water?"},
   {"LayerMistyped", Propagate({"--layer", "water:10", "--layer", "seawater:10", "--energy", "100"}), 2,
    "--layer: unknown medium preset \"seawater\": did you mean sea-water?"},
   {"SurvivalMediumMistyped",
    {"survival", "--medium", "Standard_Rock", "--energies", "100", "--depths", "10", "-o", "OUT"},
    2,
    "did you mean standard-rock?"},
   {"MediaUnknownOption", {"media", "--format", "csv"}, 2, "unknown option --format"},
   {"UnknownPhysics", Propagate(With(kGood, {"--physics", "exact"})), 2, "--physics: KavraMuon: physics \"exact\""},
   {"PhysicsWithTheBremModel",
    {"xsec", "brem", "bcoeff", "--energy", "100", "--medium", "water", "--physics", "precise", "--model", "kkp"},
    2,
    "give --physics or --model, not both"},
   {"MergeNothing", {"merge", "--output", "OUT"}, 2, "needs the shard files"},
   {"MergeNoSuchFile", {"merge", "--output", "OUT", "DATA/no-such-shard.csv"}, 1, "cannot read"},
   {"PlotUnknownFigure", {"plot", "histogram", "--output", "OUT"}, 2, "unknown figure 'histogram'", true},
   {"PlotNotPng", {"plot", "eloss", "--medium", "water", "--output", "OUT"}, 2, "must name a .png file", true},
   {"PlotWithoutPython",
    {"plot", "eloss", "--medium", "water", "--python", "/no/python3", "--output", "OUT.png"},
    1,
    "/no/python3 is not there"},
   // A bare name is looked up on PATH, as a shell would.
   {"PlotPythonNotOnPath",
    {"plot", "eloss", "--medium", "water", "--python", "no-such-python-3", "--output", "OUT.png"},
    1,
    "no-such-python-3 is not on PATH"},
};

// Test names in ctest show the case's name, not its bytes.
void PrintTo(const ErrorCase &c, std::ostream *out) { *out << c.name; }

class CliError : public Cli, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CliError, OneLineNonZeroExitAndNoFile)
{
   const ErrorCase &c = GetParam();
   if (c.needsPlotPackage) SKIP_WITHOUT_PLOT_PACKAGE();
   std::vector<std::string> args;
   for (const std::string &arg : c.args) {
      if (arg.compare(0, 3, "OUT") == 0)
         args.push_back(Path("out.csv") + arg.substr(3));
      else if (arg.compare(0, 4, "DATA") == 0)
         args.push_back(fData + arg.substr(4));
      else
         args.push_back(arg);
   }
   const Result r = Run(args);
   EXPECT_EQ(r.status, c.status);
   EXPECT_TRUE(r.out.empty()) << r.out;
   const auto lines = Lines(r.err);
   ASSERT_EQ(lines.size(), 1u) << r.err;
   EXPECT_EQ(lines[0].rfind("kavramuon: ", 0), 0u) << lines[0];
   EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
   // Neither the output nor a temporary file beside it.
   EXPECT_TRUE(Listing(fData).empty()) << Listing(fData).front();
}

INSTANTIATE_TEST_SUITE_P(Cases, CliError, ::testing::ValuesIn(kErrorCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- help -----------------------------------------------------------------

struct HelpCase {
   const char *name;
   std::vector<std::string> args;
   std::vector<std::string> mentions;
   bool needsPlotPackage = false; // the plots' help is the Python entry point's
};

const HelpCase kHelpCases[] = {
   {"Top", {"--help"}, {"propagate", "merge", "survival", "tables", "xsec", "plot", "--version"}},
   {"TopListsMedia", {"--help"}, {"media"}},
   {"TopAsCommand", {"help"}, {"propagate", "merge", "survival", "tables", "xsec", "plot"}},
   {"Propagate",
    {"propagate", "--help"},
    {"--medium",       "--composition", "--density", "--layer",   "NAME:THICKNESS", "FRACTION,...@DENSITY",
     "--energy",       "--spectrum",    "--gamma",   "--emin",    "--emax",         "--distance",
     "-n, --muons",    "--seed",        "--engine",  "--threads", "--shard",        "K/N",
     "--format",       "hdf5",          "--output",  "--losses",  "--max-energy",   "layer (index of the layer",
     "blocks of 4096", "--engine basic"}},
   {"PropagateDirections", {"propagate", "--help"}, {"--zenith", "--direction", "UX,UY,UZ", "THICKNESS / cos(zenith)"}},
   {"Merge", {"merge", "--help"}, {"--output", "SHARD...", "byte-identical", "losses"}},
   {"Media", {"media", "--help"}, {"PRESET...", "density", "composition", "source"}},
   {"SurvivalGridsAndDirections",
    {"survival", "--help"},
    {"lin:MIN:MAX:COUNT", "one value (2100)", "csv|jsonl|hdf5", "--zenith", "--direction", "vertical depth"}},
   {"Survival",
    {"survival", "--help"},
    {"--energies", "--distances", "--depths", "--medium", "--layer", "-n, --muons", "--seed", "--threads",
     "--continuous", "--format", "--output", "survival_error", "q16", "q84"}},
   {"Tables", {"tables", "-h"}, {"--medium", "--max-energy", "--output", "x0"}},
   {"Xsec", {"xsec", "--help"}, {"ion", "brem-diff", "pair-diff", "nucl-diff", "--vmin", "--vmax", "--z", "--a"}},
   {"Plot", {"plot", "--help"}, {"eloss", "final-energy", "survival"}, true},
   {"PlotEloss", {"plot", "eloss", "--help"}, {"--medium", "--reference", "--output"}, true},
   {"PlotSurvival", {"plot", "survival", "--help"}, {"--energy", "--distance", "--points"}, true},
   // The figures' usage names the program the user called.
   {"PlotSurvivalNamesTheProgram", {"plot", "survival", "--help"}, {"usage: kavramuon plot survival"}, true},
};

void PrintTo(const HelpCase &c, std::ostream *out) { *out << c.name; }

class CliHelp : public Cli, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(CliHelp, PrintsUsageOnStandardOutput)
{
   const HelpCase &c = GetParam();
   if (c.needsPlotPackage) SKIP_WITHOUT_PLOT_PACKAGE();
   const Result r = Run(c.args);
   EXPECT_EQ(r.status, 0);
   EXPECT_TRUE(r.err.empty()) << r.err;
   if (c.needsPlotPackage) {
      std::string head = r.out.substr(0, 6);
      std::transform(head.begin(), head.end(), head.begin(), [](unsigned char ch) { return std::tolower(ch); });
      EXPECT_EQ(head, "usage:") << r.out;
   } else {
      EXPECT_EQ(r.out.rfind("Usage: kavramuon", 0), 0u) << r.out;
   }
   for (const std::string &word : c.mentions) EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

INSTANTIATE_TEST_SUITE_P(Cases, CliHelp, ::testing::ValuesIn(kHelpCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Cli, VersionIsTheProjectsOnStandardOutput)
{
   const Result r = Run({"--version"});
   EXPECT_EQ(r.status, 0);
   EXPECT_TRUE(r.err.empty()) << r.err;
   EXPECT_EQ(r.out, "kavramuon " + kVersion + "\n");
}

// Every command takes --quiet; the library's lines (the start-up line of a
// build) never reach standard output or error, and --quiet leaves the data
// as they were.
TEST_F(Cli, EveryCommandTakesQuietAndTheDataStayTheSame)
{
   // The data: standard output, or the file a command writes (DATA/...).
   const std::vector<std::pair<std::vector<std::string>, std::string>> commands = {
      {{"xsec", "brem", "bcoeff", "--energy", "1e4", "--z", "8", "--a", "16"}, ""},
      {{"tables", "--medium", "ice", "--max-energy", "100"}, ""},
      {{"propagate", "--medium", "water", "--energy", "50", "--distance", "20", "-n", "5", "--shard", "0/1", "-o",
        "DATA/shard.csv"},
       "shard.csv"},
      {{"survival", "--medium", "water", "--energies", "20:50:2", "--distances", "5:10:2", "-n", "10"}, ""},
      {{"merge", "DATA/shard.csv"}, ""},
   };
   for (const auto &[command, file] : commands) {
      SCOPED_TRACE(command.front());
      std::vector<std::string> args;
      for (const std::string &arg : command)
         args.push_back(arg.compare(0, 4, "DATA") == 0 ? fData + arg.substr(4) : arg);
      auto data = [&](const Result &r) { return file.empty() ? r.out : ReadFile(Path(file)); };
      const Result loud = Run(args);
      const std::string loudData = data(loud);
      const Result quiet = Run(With(args, {"--quiet"}));
      EXPECT_EQ(loud.status, 0) << loud.err;
      EXPECT_EQ(quiet.status, 0) << quiet.err;
      EXPECT_FALSE(data(quiet).empty());
      EXPECT_EQ(data(quiet), loudData);
      EXPECT_EQ(quiet.err, "");
      if (!file.empty()) {
         EXPECT_EQ(quiet.out, "");
      }
      EXPECT_EQ(loud.out.find("Initialization"), std::string::npos);
      EXPECT_EQ(loud.err.find("Initialization"), std::string::npos) << loud.err;
   }
   SKIP_WITHOUT_PLOT_PACKAGE();
   const Result plot = Run({"plot", "eloss", "--medium", "water", "--emax", "20", "--quiet", "-o", Path("e.png")});
   EXPECT_EQ(plot.status, 0) << plot.err;
   EXPECT_EQ(plot.out + plot.err, "");
}

// ---- propagate ------------------------------------------------------------

const std::vector<std::string> kTrackColumns = {"index", "start_energy", "final_energy", "x",  "y",
                                                "z",     "ux",           "uy",           "uz", "time",
                                                "range", "path_length",  "survived"};

struct Csv {
   std::vector<std::string> header;
   std::vector<std::map<std::string, std::string>> rows;
   double Get(std::size_t row, const std::string &column) const { return std::stod(rows.at(row).at(column)); }
};

Csv ParseCsv(const std::string &text)
{
   Csv csv;
   const auto lines = Lines(text);
   if (lines.empty()) return csv;
   csv.header = Split(lines[0]);
   for (std::size_t i = 1; i < lines.size(); ++i) {
      const auto fields = Split(lines[i]);
      EXPECT_EQ(fields.size(), csv.header.size()) << lines[i];
      std::map<std::string, std::string> row;
      for (std::size_t j = 0; j < fields.size() && j < csv.header.size(); ++j) row[csv.header[j]] = fields[j];
      csv.rows.push_back(row);
   }
   return csv;
}

TEST_F(Cli, CsvTracksHaveTheColumnsOneRowPerMuonAndConsistentValues)
{
   const Result r = Run(Beam({"--seed", "7", "--output", Path("tracks.csv")}));
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_TRUE(r.out.empty());
   const Csv csv = ParseCsv(ReadFile(Path("tracks.csv")));
   EXPECT_EQ(csv.header, kTrackColumns);
   ASSERT_EQ(csv.rows.size(), 40u);
   int survivors = 0;
   for (std::size_t i = 0; i < csv.rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(csv.rows[i].at("index"), std::to_string(i));
      EXPECT_EQ(csv.Get(i, "start_energy"), 60);
      const double final = csv.Get(i, "final_energy");
      EXPECT_GE(final, kMuonMass);
      EXPECT_LT(final, 60);
      const bool survived = csv.rows[i].at("survived") == "1";
      EXPECT_TRUE(survived || csv.rows[i].at("survived") == "0");
      EXPECT_EQ(survived, final > kMuonMass); // a stopped muon ends at the muon mass exactly
      survivors += survived;
      const double ux = csv.Get(i, "ux"), uy = csv.Get(i, "uy"), uz = csv.Get(i, "uz");
      EXPECT_NEAR(ux * ux + uy * uy + uz * uz, 1, 1e-9);
      const double x = csv.Get(i, "x"), y = csv.Get(i, "y"), z = csv.Get(i, "z");
      const double range = csv.Get(i, "range"), path = csv.Get(i, "path_length");
      EXPECT_NEAR(range, std::sqrt(x * x + y * y + z * z), 1e-9 * (1 + range));
      EXPECT_LE(range, path * (1 + 1e-12));
      EXPECT_LE(range, 220 + 1e-9);
      // Nothing outruns light; survivors travel the whole distance, less the
      // 0.01 m at which the propagation may stop short (their end point can
      // lie nearer: a photonuclear deflection may turn a muon round).
      EXPECT_GE(csv.Get(i, "time"), path / kLightSpeed * (1 - 1e-12));
      if (survived) {
         EXPECT_GT(path, 220 - 0.01);
      }
   }
   // 220 m is about the range of a 60 GeV muon in water (226.8 m in the
   // published table): some stop, some cross.
   EXPECT_GT(survivors, 0);
   EXPECT_LT(survivors, 40);
}

TEST_F(Cli, StandardOutputCarriesOnlyTheDataAndTheSummaryGoesToStandardError)
{
   std::vector<std::string> args = Beam({"--seed", "7"});
   args.erase(std::find(args.begin(), args.end(), "--quiet"));
   const Result r = Run(args);
   ASSERT_EQ(r.status, 0) << r.err;
   const Csv csv = ParseCsv(r.out);
   EXPECT_EQ(csv.header, kTrackColumns);
   ASSERT_EQ(csv.rows.size(), 40u);
   int survivors = 0;
   for (const auto &row : csv.rows) survivors += row.at("survived") == "1";
   // The summary's survival fraction is the file's.
   std::ostringstream expected;
   expected << "survival fraction   " << survivors / 40.0 << " (" << survivors << " of 40)";
   EXPECT_NE(r.err.find(expected.str()), std::string::npos) << r.err;
   EXPECT_NE(r.err.find("mean range, m"), std::string::npos) << r.err;
   EXPECT_NE(r.err.find("median"), std::string::npos) << r.err;
}

TEST_F(Cli, JsonLinesParseAndHoldTheSameTracksAsCsv)
{
   ASSERT_EQ(Run(Beam({"--seed", "11", "--output", Path("a.csv")})).status, 0);
   const Result r = Run(Beam({"--seed", "11", "--format", "jsonl", "--output", Path("a.jsonl")}));
   ASSERT_EQ(r.status, 0) << r.err;
   // An independent reader: Python's json module, compared number by number
   // with the CSV of the same run.
   const char *script = R"(
import csv, json, sys
rows = list(csv.DictReader(open(sys.argv[1])))
objects = [json.loads(line) for line in open(sys.argv[2])]
assert len(rows) == len(objects) == 40, (len(rows), len(objects))
for row, obj in zip(rows, objects):
    assert list(obj) == list(row), list(obj)
    assert isinstance(obj["index"], int) and isinstance(obj["survived"], bool)
    assert obj["survived"] == (row["survived"] == "1")
    for key, value in row.items():
        if key != "survived":
            assert float(value) == obj[key], (key, value, obj[key])
print("ok")
)";
   const Result check = RunIn(fData, {kPython, "-c", script, Path("a.csv"), Path("a.jsonl")});
   EXPECT_EQ(check.status, 0) << check.err;
   EXPECT_EQ(check.out, "ok\n");
}

TEST_F(Cli, ASeedReproducesItsSampleAndOtherSeedsOrEnginesDiffer)
{
   struct Run_ {
      std::vector<std::string> options;
      std::string file;
   };
   const Run_ runs[] = {{{"--seed", "7"}, "seed7.csv"},
                        {{"--seed", "7"}, "seed7-again.csv"},
                        {{"--seed", "8"}, "seed8.csv"},
                        {{}, "default.csv"},
                        {{"--seed", "7", "--engine", "mt64"}, "mt7.csv"},
                        {{"--seed", "7", "--engine", "basic"}, "basic7.csv"},
                        {{"--seed", "7", "--engine", "basic"}, "basic7-again.csv"}};
   std::map<std::string, std::string> text;
   for (const Run_ &run : runs) {
      auto options = run.options;
      options.push_back("--output");
      options.push_back(Path(run.file));
      const Result r = Run(Beam(options));
      ASSERT_EQ(r.status, 0) << r.err;
      text[run.file] = ReadFile(Path(run.file));
      ASSERT_EQ(Lines(text[run.file]).size(), 41u);
   }
   EXPECT_EQ(text["seed7.csv"], text["seed7-again.csv"]);
   EXPECT_EQ(text["basic7.csv"], text["basic7-again.csv"]);
   // The production's generator is the 64-bit one: --engine mt64 is the
   // default; the basic engine draws its own single sequence.
   EXPECT_EQ(text["mt7.csv"], text["seed7.csv"]);
   const std::set<std::string> distinct = {text["seed7.csv"], text["seed8.csv"], text["default.csv"],
                                           text["basic7.csv"]};
   EXPECT_EQ(distinct.size(), 4u);
}

TEST_F(Cli, RecordedLossesAddUpWithinEachMuonsEnergyLossAndLeaveTheTracksAlone)
{
   const std::vector<std::string> beam = {
      "propagate", "--medium", "standard-rock", "--energy", "2e4",    "--distance", "300",
      "-n",        "15",       "--seed",        "3",        "--quiet"};
   ASSERT_EQ(Run(With(beam, {"--output", Path("plain.csv")})).status, 0);
   const Result r = Run(With(beam, {"--output", Path("tracks.csv"), "--losses", Path("losses.csv")}));
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_EQ(ReadFile(Path("tracks.csv")), ReadFile(Path("plain.csv")));

   const Csv tracks = ParseCsv(ReadFile(Path("tracks.csv")));
   const Csv losses = ParseCsv(ReadFile(Path("losses.csv")));
   EXPECT_EQ(losses.header,
             (std::vector<std::string>{"index", "process", "x", "y", "z", "time", "energy", "lost", "pdg"}));
   // A 20 TeV muon in rock interacts above the cut every few metres.
   ASSERT_GT(losses.rows.size(), 15u);
   std::vector<double> stochastic(tracks.rows.size(), 0);
   for (std::size_t i = 0; i < losses.rows.size(); ++i) {
      SCOPED_TRACE(i);
      const auto &row = losses.rows[i];
      const std::size_t muon = std::stoul(row.at("index"));
      ASSERT_LT(muon, tracks.rows.size());
      EXPECT_TRUE(row.at("process") == "Brem" || row.at("process") == "Pair" || row.at("process") == "Nucl");
      const double energy = losses.Get(i, "energy"), lost = losses.Get(i, "lost");
      EXPECT_LE(energy, 2e4);
      EXPECT_GE(lost, 0.003 * energy * (1 - 1e-9)); // above the cut v = 0.003
      EXPECT_LT(lost, energy);
      EXPECT_GE(losses.Get(i, "z"), 0);
      EXPECT_LE(losses.Get(i, "z"), 300);
      EXPECT_EQ(row.at("pdg"), "1000110220");
      stochastic[muon] += lost;
   }
   for (std::size_t m = 0; m < tracks.rows.size(); ++m) {
      const double total = tracks.Get(m, "start_energy") - tracks.Get(m, "final_energy");
      EXPECT_LE(stochastic[m], total * (1 + 1e-12)) << "muon " << m;
   }
}

TEST_F(Cli, PowerLawStartEnergiesStayInTheirRange)
{
   const Result r =
      Run({"propagate", "--medium", "ice",      "--spectrum",        "powerlaw", "--gamma", "2.7", "--emin",
           "10",        "--emax",   "1e4",      "--distance",        "5",        "-n",      "200", "--seed",
           "5",         "--quiet",  "--output", Path("spectrum.csv")});
   ASSERT_EQ(r.status, 0) << r.err;
   const Csv csv = ParseCsv(ReadFile(Path("spectrum.csv")));
   ASSERT_EQ(csv.rows.size(), 200u);
   int below100 = 0;
   for (std::size_t i = 0; i < csv.rows.size(); ++i) {
      const double e = csv.Get(i, "start_energy");
      EXPECT_GE(e, 10);
      EXPECT_LE(e, 1e4);
      below100 += e < 100;
   }
   // E^-2.7 on [10, 1e4]: P(E < 100) = (1 - 10^-1.7) / (1 - 10^-5.1) = 0.980.
   EXPECT_NEAR(below100 / 200.0, 0.980, 0.03);
}

TEST_F(Cli, TheContinuousModelIsChosenPerRunAndLeavesTheStartEnergiesAlone)
{
   const std::vector<std::string> beam = {"propagate", "--medium", "water", "--spectrum", "powerlaw", "--gamma",
                                          "2",         "--emin",   "20",    "--emax",     "200",      "--distance",
                                          "300",       "-n",       "30",    "--seed",     "9",        "--quiet"};
   std::map<std::string, std::string> text;
   for (const char *model : {"", "frozen", "integrated"}) {
      std::vector<std::string> args = With(beam, {"--output", Path(std::string("m-") + model + ".csv")});
      if (*model) args = With(args, {"--continuous", model});
      const Result r = Run(args);
      ASSERT_EQ(r.status, 0) << r.err;
      text[model] = ReadFile(Path(std::string("m-") + model + ".csv"));
   }
   // Frozen is the default; both models draw the same start energies.
   EXPECT_EQ(text["frozen"], text[""]);
   const Csv frozen = ParseCsv(text["frozen"]);
   const Csv integrated = ParseCsv(text["integrated"]);
   ASSERT_EQ(integrated.rows.size(), 30u);
   for (std::size_t i = 0; i < integrated.rows.size(); ++i)
      EXPECT_EQ(integrated.rows[i].at("start_energy"), frozen.rows[i].at("start_energy")) << i;
}

// ---- what an output name points to ----------------------------------------

void WriteFile(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

std::string LinkTarget(const std::string &path)
{
   char buffer[4096];
   const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
   return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "(not a link)";
}

mode_t ModeOf(const std::string &path)
{
   struct stat info;
   return stat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Reads a FIFO until its writer closes it; gives up after `patience` when no
// writer comes (the FIFO was replaced, say).
std::string ReadFifo(const std::string &path, std::chrono::seconds patience)
{
   std::string data;
   const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
   if (fd < 0) return data;
   const auto deadline = std::chrono::steady_clock::now() + patience;
   while (std::chrono::steady_clock::now() < deadline) {
      pollfd wait = {fd, POLLIN, 0};
      poll(&wait, 1, 100);
      char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
         data.append(buffer, static_cast<std::size_t>(n));
         continue;
      }
      // Linux reports a hang-up only once a writer has come and gone.
      if (n == 0 && (wait.revents & POLLHUP)) break;
   }
   close(fd);
   return data;
}

// A character device like /dev/null (minor 3) or /dev/full (minor 7) that
// the test may lose: a node of its own when run as root, since a faulty
// program could then replace a system device; the system's otherwise, which
// the program cannot replace. Empty when neither can be used (no mknod, or a
// folder mounted without devices).
std::string Device(const std::string &folder, const std::string &name, unsigned int minor)
{
   if (geteuid() != 0) return "/dev/" + name;
   const std::string path = folder + "/" + name;
   if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) return "";
   const int fd = open(path.c_str(), O_WRONLY);
   if (fd < 0) {
      unlink(path.c_str());
      return "";
   }
   close(fd);
   return path;
}

struct TargetCase {
   const char *name;
   bool losses; // the name goes to --losses, not --output
   // Makes what the name points to in the folder and returns the name
   // (empty: the case cannot be set up here).
   std::function<std::string(const std::string &data)> make;
   int status;
   std::function<void(const std::string &name, const std::string &expected)> check;
};

std::string LinkTo(const std::string &data, const std::string &target)
{
   if (target.empty()) return "";
   symlink(target.c_str(), (data + "/out.csv").c_str());
   return data + "/out.csv";
}

const TargetCase kTargetCases[] = {
   {"NewName", false, [](const std::string &d) { return d + "/out.csv"; }, 0,
    [](const std::string &name, const std::string &expected) { EXPECT_EQ(ReadFile(name), expected); }},
   {"FileReplacedWithItsPermissions", false,
    [](const std::string &d) {
       WriteFile(d + "/out.csv", "old\n");
       chmod((d + "/out.csv").c_str(), 0640);
       return d + "/out.csv";
    },
    0,
    [](const std::string &name, const std::string &expected) {
       EXPECT_EQ(ReadFile(name), expected);
       EXPECT_EQ(ModeOf(name), static_cast<mode_t>(S_IFREG | 0640));
    }},
   {"LinkToAFileStaysALinkAndItsTargetIsWritten", false,
    [](const std::string &d) {
       WriteFile(d + "/real.csv", "old\n");
       return LinkTo(d, "real.csv");
    },
    0,
    [](const std::string &name, const std::string &expected) {
       EXPECT_EQ(LinkTarget(name), "real.csv");
       EXPECT_EQ(ReadFile(name.substr(0, name.rfind('/')) + "/real.csv"), expected);
    }},
   {"DanglingLinkCreatesItsTarget", false, [](const std::string &d) { return LinkTo(d, "made.csv"); }, 0,
    [](const std::string &name, const std::string &expected) {
       EXPECT_EQ(LinkTarget(name), "made.csv");
       EXPECT_EQ(ReadFile(name.substr(0, name.rfind('/')) + "/made.csv"), expected);
    }},
   {"LossesThroughALink", true,
    [](const std::string &d) {
       WriteFile(d + "/real.csv", "old\n");
       return LinkTo(d, "real.csv");
    },
    0,
    [](const std::string &name, const std::string &expected) {
       EXPECT_EQ(LinkTarget(name), "real.csv");
       EXPECT_EQ(ReadFile(name.substr(0, name.rfind('/')) + "/real.csv"), expected);
    }},
   {"DeviceThroughALinkIsWrittenInPlace", false, [](const std::string &d) { return LinkTo(d, Device(d, "null", 3)); },
    0,
    [](const std::string &name, const std::string &) {
       EXPECT_TRUE(S_ISLNK([&] {
          struct stat info {};
          lstat(name.c_str(), &info);
          return info.st_mode;
       }()));
       EXPECT_TRUE(S_ISCHR(ModeOf(LinkTarget(name))));
    }},
   {"FullDeviceFailsAndStaysADevice", false, [](const std::string &d) { return Device(d, "full", 7); }, 1,
    [](const std::string &name, const std::string &) { EXPECT_TRUE(S_ISCHR(ModeOf(name))); }},
   {"FifoIsWrittenInPlace", false,
    [](const std::string &d) {
       mkfifo((d + "/out.csv").c_str(), 0600);
       return d + "/out.csv";
    },
    0, [](const std::string &name, const std::string &) { EXPECT_TRUE(S_ISFIFO(ModeOf(name))); }},
};

void PrintTo(const TargetCase &c, std::ostream *out) { *out << c.name; }

class CliTarget : public Cli, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(CliTarget, WritesWhatTheNamePointsToWithoutHarmingIt)
{
   const TargetCase &c = GetParam();
   // The reference: the same run into new plain files.
   ASSERT_EQ(Run(Beam({"--seed", "7", "--output", Path("ref.csv"), "--losses", Path("ref-losses.csv")})).status, 0);
   const std::string expected = ReadFile(Path(c.losses ? "ref-losses.csv" : "ref.csv"));
   ASSERT_FALSE(expected.empty());
   unlink(Path("ref.csv").c_str());
   unlink(Path("ref-losses.csv").c_str());

   const std::string name = c.make(fData);
   if (name.empty()) GTEST_SKIP() << "no character device of the test's own can be made here";
   std::string received;
   std::thread reader;
   if (S_ISFIFO(ModeOf(name))) reader = std::thread([&] { received = ReadFifo(name, std::chrono::seconds(20)); });
   const Result r =
      Run(Beam(c.losses ? std::vector<std::string>{"--seed", "7", "--output", Path("tracks.csv"), "--losses", name}
                        : std::vector<std::string>{"--seed", "7", "--output", name}));
   if (reader.joinable()) {
      reader.join();
      EXPECT_EQ(received, expected);
   }
   EXPECT_EQ(r.status, c.status) << r.err;
   if (c.status == 0) {
      EXPECT_TRUE(r.err.empty()) << r.err;
   } else {
      const auto lines = Lines(r.err);
      ASSERT_EQ(lines.size(), 1u) << r.err;
      EXPECT_EQ(lines[0].rfind("kavramuon: ", 0), 0u) << lines[0];
   }
   c.check(name, expected);
   for (const std::string &file : Listing(fData)) EXPECT_EQ(file.find(".tmp-"), std::string::npos) << file;
}

INSTANTIATE_TEST_SUITE_P(Cases, CliTarget, ::testing::ValuesIn(kTargetCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Cli, AFailingStandardOutputIsAnError)
{
   const std::string full = Device(fData, "full", 7);
   if (full.empty()) GTEST_SKIP() << "no device node can be made here";
   const Result r = RunIn(fData, With({kCli}, Beam({"--seed", "7"})), {{}, full});
   EXPECT_EQ(r.status, 1);
   const auto lines = Lines(r.err);
   ASSERT_EQ(lines.size(), 1u) << r.err;
   EXPECT_NE(lines[0].find("standard output"), std::string::npos) << lines[0];
}

// A file the system stops growing, as on a full disk: the program runs
// under a limit on the size of the files it writes (ulimit -f, 512-byte
// blocks), with SIGXFSZ ignored so that the write fails with an error.
// Exit 1, one line, the old file as it was, no temporary file left.
TEST_F(Cli, AFullDiskFailsWithOneLineAndLeavesTheOldFile)
{
   const std::vector<std::string> shards[] = {{"--shard", "0/2", "--output", Path("s0.h5")},
                                              {"--shard", "1/2", "--output", Path("s1.h5")}};
   const std::vector<std::string> beam = {"propagate",  "--medium", "water",        "--energy", "100",
                                          "--distance", "10",       "-n",           "20000",    "--seed",
                                          "3",          "--quiet",  "--max-energy", "1e3"};
   for (const auto &shard : shards) ASSERT_EQ(Run(With(With(beam, {"--format", "hdf5"}), shard)).status, 0);
   const struct {
      const char *what;
      std::vector<std::string> args; // the name "OLD" is the file that exists
   } cases[] = {
      {"HDF5 tracks", With(beam, {"--format", "hdf5", "--output", "OLD"})},
      {"HDF5 losses", With(beam, {"--format", "hdf5", "--output", Path("t.h5"), "--losses", "OLD"})},
      {"HDF5 merge", {"merge", "--output", "OLD", Path("s0.h5"), Path("s1.h5")}},
      {"CSV tracks", With(beam, {"--output", "OLD"})},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      const std::string old = Path("old.h5");
      WriteFile(old, "old\n");
      std::vector<std::string> args = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 100; exec \"$@\"", "sh", kCli};
      for (const std::string &arg : c.args) args.push_back(arg == "OLD" ? old : arg);
      const Result r = RunIn(fData, args);
      EXPECT_EQ(r.status, 1);
      const auto lines = Lines(r.err);
      ASSERT_EQ(lines.size(), 1u) << r.err;
      EXPECT_EQ(lines[0].rfind("kavramuon: ", 0), 0u) << lines[0];
      EXPECT_NE(lines[0].find("File too large"), std::string::npos) << lines[0];
      EXPECT_LT(lines[0].size(), 200u) << lines[0];
      EXPECT_EQ(ReadFile(old), "old\n");
      for (const std::string &file : Listing(fData)) EXPECT_EQ(file.find(".tmp-"), std::string::npos) << file;
   }
}

// ---- tables -----------------------------------------------------------------

TEST_F(Cli, TablesOfWaterHaveTheColumnsTheGridAndConsistentPhysics)
{
   const Result r = Run({"tables", "--medium", "water", "--max-energy", "1e5", "--output", Path("water.csv")});
   ASSERT_EQ(r.status, 0) << r.err;
   const Csv csv = ParseCsv(ReadFile(Path("water.csv")));
   EXPECT_EQ(csv.header,
             (std::vector<std::string>{"energy", "a", "b_brem", "b_pair", "b_nucl", "b_total", "lambda_brem",
                                       "lambda_pair", "lambda_nucl", "lambda_total", "vcut", "x0"}));
   // 1 GeV to 1e5 GeV in steps of 0.1 in log10 E.
   ASSERT_EQ(csv.rows.size(), 51u);
   for (std::size_t i = 0; i < csv.rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(std::log10(csv.Get(i, "energy")), 0.1 * i, 1e-9);
      const double b = csv.Get(i, "b_brem") + csv.Get(i, "b_pair") + csv.Get(i, "b_nucl");
      EXPECT_NEAR(csv.Get(i, "b_total"), b, 1e-3 * b);
      const double inverse =
         1 / csv.Get(i, "lambda_brem") + 1 / csv.Get(i, "lambda_pair") + 1 / csv.Get(i, "lambda_nucl");
      EXPECT_NEAR(1 / csv.Get(i, "lambda_total"), inverse, 1e-9 * inverse);
      EXPECT_EQ(csv.Get(i, "vcut"), 0.003);
   }
   // Radiation length of water 36.08 cm (PDG); the model's Z(Z+1) form
   // without Coulomb correction lies within a few percent of it.
   EXPECT_NEAR(csv.Get(0, "x0"), 0.3608, 0.015);
   // a(E) per metre of water at 10 GeV: the published table gives 2.49 MeV
   // cm2/g near there (PDG liquid water, T = 9.9 GeV), i.e. 0.249 GeV/m.
   EXPECT_NEAR(csv.Get(10, "a"), 0.249, 0.249 * 0.05);
}

TEST_F(Cli, APhysicsSetReachesTheTablesTheTracksAndTheSurvivalTables)
{
   // Knock-on electrons: a free path of their own in the tables, from below
   // 1 GeV, and "Ion" among the recorded losses; the survival table follows.
   const Result tables = Run({"tables", "--medium", "water", "--max-energy", "1e3", "--physics", "precise"});
   ASSERT_EQ(tables.status, 0) << tables.err;
   const Csv csv = ParseCsv(tables.out);
   ASSERT_EQ(csv.header.size(), 13u);
   EXPECT_EQ(csv.header[9], "lambda_ion");
   EXPECT_LT(csv.Get(0, "energy"), 0.2);
   for (std::size_t i = 0; i < csv.rows.size(); ++i) {
      const double inverse = 1 / csv.Get(i, "lambda_brem") + 1 / csv.Get(i, "lambda_pair") +
                             1 / csv.Get(i, "lambda_nucl") + 1 / csv.Get(i, "lambda_ion");
      EXPECT_NEAR(1 / csv.Get(i, "lambda_total"), inverse, 1e-9 * inverse) << i;
   }
   const Result tracks =
      Run(With(Beam({"--physics", "precise", "--losses", Path("losses.csv"), "-o", Path("tracks.csv")}), {}));
   ASSERT_EQ(tracks.status, 0) << tracks.err;
   std::set<std::string> processes;
   const Csv losses = ParseCsv(ReadFile(Path("losses.csv")));
   for (const auto &row : losses.rows) processes.insert(row.at("process"));
   EXPECT_EQ(processes.count("Ion"), 1u);
   EXPECT_NE(Run(Beam({"--physics", "precise"})).out, Run(Beam({})).out);
   const std::vector<std::string> survival = {"survival",    "--medium", "water", "--energies", "30:60:2",
                                              "--distances", "20:100:2", "-n",    "30",         "--quiet"};
   EXPECT_NE(Run(With(survival, {"--physics", "precise"})).out, Run(survival).out);
   // The specified physics named is the default.
   EXPECT_EQ(Run(Beam({"--physics", "spec"})).out, Run(Beam({})).out);
}

// ---- xsec ---------------------------------------------------------------------

class CliXsec : public Cli {
protected:
   double Value(const std::vector<std::string> &args) const
   {
      const Result r = Run(With({"xsec"}, args));
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.err.empty()) << r.err;
      const auto lines = Lines(r.out);
      EXPECT_EQ(lines.size(), 1u) << r.out;
      return lines.empty() ? std::nan("") : std::stod(lines[0]);
   }
};

TEST_F(CliXsec, OperationsKeepTheirDefiningRelations)
{
   const std::vector<std::string> oxygen = {"--energy", "1e4", "--z", "8", "--a", "16"};
   for (const char *process : {"brem", "pair", "nucl"}) {
      SCOPED_TRACE(process);
      const double b = Value(With({process, "bcoeff"}, oxygen));
      EXPECT_GT(b, 0);
      EXPECT_DOUBLE_EQ(Value(With({process, "dedx"}, oxygen)), 1e4 * b);
   }
   // lambda = A / (NA sigma) for the same range of v.
   const std::vector<std::string> above = With(oxygen, {"--vmin", "0.003"});
   const double sigma = Value(With({"nucl", "sigmatot"}, above));
   const double lambda = Value(With({"nucl", "lambda"}, above));
   EXPECT_NEAR(lambda * 6.02214179e23 / 16 * sigma, 1, 1e-12);
   // Narrowing the range of v lowers the cross section.
   EXPECT_LT(Value({"brem", "sigmatot", "--energy", "1e4", "--medium", "water", "--vmin", "0.1"}),
             Value({"brem", "sigmatot", "--energy", "1e4", "--medium", "water", "--vmin", "0.01"}));
}

TEST_F(CliXsec, BremModelOfThePublishedTables)
{
   // PDG liquid water, T = 100 TeV (E = 100000.1 GeV): bremsstrahlung 122.3
   // MeV cm2/g, b = 1.2230e-6 cm2/g. The atomic electrons' own term brings
   // the cross section onto the table (+0.4 %), from -2.8 % with Z(Z + 1).
   const std::vector<std::string> water = {"brem", "bcoeff", "--energy", "100000.105658", "--medium", "water"};
   EXPECT_NEAR(Value(With(water, {"--model", "kkp"})) / 1.2230e-6, 1, 0.01);
   EXPECT_NEAR(Value(water) / 1.2230e-6, 1 - 0.028, 0.005);
   EXPECT_EQ(Value(With(water, {"--model", "default"})), Value(water));
   // The differential form takes the model too: above the electrons' limit
   // of v only the nucleus radiates, Z^2 in place of Z(Z + 1).
   const std::vector<std::string> diff = {"brem-diff", "--energy", "10", "--z", "8", "--a", "16", "--v", "0.6"};
   EXPECT_NEAR(Value(With(diff, {"--model", "kkp"})) / Value(diff), 8. / 9, 1e-9);
}

TEST_F(CliXsec, ThePreciseSetOnThePublishedTables)
{
   // PDG liquid water, T = 10 GeV: ionization 2.492 MeV cm2/g, within 1 % with
   // the radiative correction and water's own constants; T = 100 TeV: the
   // bremsstrahlung with the atomic electrons, as --model kkp.
   EXPECT_NEAR(Value({"ion", "dedx", "--energy", "10.105658", "--medium", "water", "--physics", "precise"}), 2.492e-3,
               2.492e-3 * 0.01);
   const std::vector<std::string> brem = {"brem", "bcoeff", "--energy", "100000.105658", "--medium", "water"};
   EXPECT_EQ(Value(With(brem, {"--physics", "precise"})), Value(With(brem, {"--model", "kkp"})));
   EXPECT_EQ(Value(With(brem, {"--physics", "spec"})), Value(brem));
}

TEST_F(CliXsec, IonizationOfWaterAgreesWithThePublishedTable)
{
   // PDG liquid water, T = 10 GeV (E = 10.1057 GeV): 2.492 MeV cm2/g. The
   // model has no radiative correction and per-element coefficients: a few
   // percent apart.
   EXPECT_NEAR(Value({"ion", "acoeff", "--energy", "10.105658", "--medium", "water"}), 2.492e-3, 2.492e-3 * 0.05);
   EXPECT_EQ(Value({"ion", "dedx", "--energy", "10.105658", "--medium", "water"}),
             Value({"ion", "acoeff", "--energy", "10.105658", "--medium", "water"}));
}

// ---- plot -----------------------------------------------------------------------

bool HasMatplotlib()
{
   char root[] = "/tmp/kavramuon-mpl-XXXXXX";
   if (!mkdtemp(root)) return false;
   const std::string folder = std::string(root) + "/x";
   mkdir(folder.c_str(), 0700);
   const Result r = RunIn(folder, {kPython, "-c", "import matplotlib"});
   rmdir(folder.c_str());
   unlink((std::string(root) + "/stdout.txt").c_str());
   unlink((std::string(root) + "/stderr.txt").c_str());
   rmdir(root);
   return r.status == 0;
}

bool IsPng(const std::string &path)
{
   const std::string bytes = ReadFile(path);
   return bytes.size() > 1000 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

TEST_F(Cli, PlotsArePngFilesAndNothingElseIsLeft)
{
   if (access(kPython, X_OK) != 0 || !HasMatplotlib()) GTEST_SKIP() << "no python3 with matplotlib";
   SKIP_WITHOUT_PLOT_PACKAGE();
   struct Figure {
      std::vector<std::string> args;
      const char *file;
   };
   const Figure figures[] = {
      {{"plot", "eloss", "--medium", "water", "--emax", "1e3"}, "eloss.png"},
      {{"plot", "final-energy", "--medium", "water", "--energy", "100", "--distance", "100", "-n", "100"}, "final.png"},
      {{"plot", "survival", "--medium", "water", "--energies", "30,60", "-n", "50", "--points", "20"}, "survival.png"},
   };
   for (const Figure &figure : figures) {
      SCOPED_TRACE(figure.file);
      const Result r = Run(With(figure.args, {"--output", Path(figure.file)}));
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(IsPng(Path(figure.file)));
   }
   EXPECT_EQ(Listing(fData).size(), std::size(figures));
}

TEST_F(Cli, PlotStartsThePythonEntryPointWithItsArgumentsUntouched)
{
   // A stand-in interpreter, found on PATH by its bare name, that writes down
   // how it was started.
   WriteFile(Path("fakepython"),
             "#!/bin/sh\nprintf '%s\\n' \"$KAVRAMUON_PLOT_PROG\" \"$PYTHONPATH\" \"$@\" > \"$0.args\"\nexit 3\n");
   chmod(Path("fakepython").c_str(), 0700);
   const std::vector<std::string> before = {"survival-map", "--medium", "water; rm -rf /tmp/x", "-n"};
   const std::vector<std::string> after = {"5", "--output", "a $(b).png", "--help", "", "-"};
   const Result r =
      RunIn(fData, With(With({kCli, "plot"}, before), With({"--python", "fakepython"}, after)),
            {{"PATH=" + fData + ":/usr/bin:/bin", "PYTHONPATH=/elsewhere", "KAVRAMUON_PLOT_PROG=other"}, ""});
   EXPECT_EQ(r.status, 3) << r.err; // the figure's exit status is the program's
   EXPECT_TRUE(r.err.empty()) << r.err;
   // The build tree's package comes first; the user's path is kept after it.
   // The figures' help names the program as the user calls it.
   const std::vector<std::string> expected =
      With({"kavramuon plot", kPythonBuildDir + ":/elsewhere", "-m", "kavramuon.plot"}, With(before, after));
   EXPECT_EQ(Lines(ReadFile(Path("fakepython.args"))), expected);
}

// ---- values that run, with a warning ---------------------------------------

// Likely mistakes of units or sign run, with one warning line before the
// summary.
TEST_F(Cli, LikelyMistakesRunWithOneWarning)
{
   const struct {
      const char *name;
      std::vector<std::string> args;
      std::string warning;
      std::string summary; // part of the summary's first line
   } cases[] = {
      {"ADensityInKgPerM3",
       {"--medium", "water", "--density", "1000", "--energy", "100", "--distance", "10"},
       "kavramuon: warning: --density: density 1000 g/cm3 is above 25 g/cm3",
       "through 10 m of water (1e+03 g/cm3)"},
      {"ALayerDensityInKgPerM3",
       {"--layer", "1000080160:1@2650:10", "--energy", "100"},
       "kavramuon: warning: --layer: density 2650 g/cm3 is above 25 g/cm3",
       "(2.65e+03 g/cm3)"},
      {"ARisingSpectrum",
       {"--medium", "water", "--spectrum", "powerlaw", "--gamma", "-2.7", "--emin", "10", "--emax", "100", "--distance",
        "10"},
       "kavramuon: warning: --gamma -2.7 is negative: the spectrum rises with energy, dN/dE ~ E^2.7",
       "muons of E^2.7 from 10 to 100 GeV"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const Result r = Run(With({"propagate", "-n", "20", "--max-energy", "1e3", "-o", Path("tracks.csv")}, c.args));
      ASSERT_EQ(r.status, 0) << r.err;
      const auto lines = Lines(r.err);
      ASSERT_GE(lines.size(), 2u) << r.err;
      EXPECT_EQ(lines[0].rfind(c.warning, 0), 0u) << lines[0];
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [](const std::string &line) { return line.find("warning") != std::string::npos; }),
                1)
         << r.err;
      EXPECT_NE(lines[1].find(c.summary), std::string::npos) << lines[1];
      EXPECT_EQ(r.err.find("E^--"), std::string::npos) << r.err;
   }
}

// ---- productions: threads, shards and merge --------------------------------

// A production of three blocks (4096 muons each): 9000 muons, so that three
// shards hold one block each and threads share blocks.
std::vector<std::string> Production(std::vector<std::string> extra)
{
   return With({"propagate", "--medium", "water", "--energy", "100", "--distance", "20", "-n", "9000", "--seed", "11",
                "--quiet"},
               extra);
}

TEST_F(Cli, AProductionIsTheSameOnOneThreadOnAllThreadsAndAsMergedShards)
{
   for (const std::string format : {"csv", "jsonl", "hdf5"}) {
      SCOPED_TRACE(format);
      auto files = [&](const std::string &stem) {
         return std::vector<std::string>{
            "--format", format, "--output", Path(stem + "." + format), "--losses", Path(stem + "-losses." + format)};
      };
      ASSERT_EQ(Run(Production(With(files("one"), {"--threads", "1"}))).status, 0);
      ASSERT_EQ(Run(Production(files("all"))).status, 0);
      for (const char *shard : {"0", "1", "2"}) {
         const Result r =
            Run(Production(With(files(std::string("shard") + shard), {"--shard", shard + std::string("/3")})));
         ASSERT_EQ(r.status, 0) << r.err;
      }
      // The shards in any order.
      for (const std::string kind : {"", "-losses"}) {
         const Result r =
            Run({"merge", "--output", Path("merged" + kind + "." + format), Path("shard2" + kind + "." + format),
                 Path("shard0" + kind + "." + format), Path("shard1" + kind + "." + format)});
         ASSERT_EQ(r.status, 0) << r.err;
         EXPECT_TRUE(r.err.empty()) << r.err;
         const std::string one = ReadFile(Path("one" + kind + "." + format));
         EXPECT_GT(one.size(), 1000u);
         EXPECT_TRUE(one == ReadFile(Path("all" + kind + "." + format))) << "one thread against all" << kind;
         EXPECT_TRUE(one == ReadFile(Path("merged" + kind + "." + format))) << "one run against the merge" << kind;
      }
      if (format == "csv") {
         // Shard 1 holds block 1 after its label: comment lines a CSV reader
         // skips, ending in the shard's line.
         const auto lines = Lines(ReadFile(Path("shard1.csv")));
         std::size_t label = 0;
         while (label < lines.size() && lines[label].rfind("# ", 0) == 0) ++label;
         ASSERT_GT(label, 2u);
         EXPECT_EQ(lines[0], "# kavramuon-production 1");
         EXPECT_EQ(lines[label - 1], "# shard 1/3");
         EXPECT_EQ(Split(lines[label]), kTrackColumns);
         ASSERT_EQ(lines.size(), label + 1 + 4096);
         EXPECT_EQ(Split(lines[label + 1])[0], "4096");
         EXPECT_EQ(Split(lines.back())[0], "8191");
         // The label's checksum is the SHA-256 of every byte after it, as
         // coreutils computes it.
         ASSERT_EQ(lines[label - 2].rfind("# sha256 ", 0), 0u) << lines[label - 2];
         const Result digest =
            RunIn(fData, {"/bin/sh", "-c",
                          "tail -n +" + std::to_string(label + 1) + " " + Path("shard1.csv") + " | sha256sum"});
         EXPECT_EQ(lines[label - 2].substr(9) + "  -\n", digest.out);
      }
      for (const std::string &name : Listing(fData)) unlink(Path(name).c_str());
   }
}

// Forty blocks on sixteen threads: blocks finished ahead of their turn wait
// in the temporary folder and still come in muon order, none lost.
TEST_F(Cli, ManyBlocksOnManyThreadsComeInMuonOrder)
{
   const std::uint64_t muons = 40 * 4096;
   const std::vector<std::string> beam = {
      "propagate",           "--medium", "water", "--energy", "100", "--distance", "20", "-n",
      std::to_string(muons), "--seed",   "11",    "--quiet"};
   for (const std::string format : {"csv", "hdf5"}) {
      SCOPED_TRACE(format);
      auto files = [&](const std::string &stem) {
         return std::vector<std::string>{
            "--format", format, "--output", Path(stem + "." + format), "--losses", Path(stem + "-losses." + format)};
      };
      ASSERT_EQ(Run(With(beam, With(files("one"), {"--threads", "1"}))).status, 0);
      const Result r = Run(With(beam, With(files("many"), {"--threads", "16"})));
      ASSERT_EQ(r.status, 0) << r.err;
      for (const std::string kind : {"", "-losses"})
         EXPECT_TRUE(ReadFile(Path("one" + kind + "." + format)) == ReadFile(Path("many" + kind + "." + format)))
            << "one thread against sixteen" << kind;
      if (format == "csv") {
         const auto lines = Lines(ReadFile(Path("many.csv")));
         ASSERT_EQ(lines.size(), muons + 1);
         for (std::uint64_t i = 0; i < muons; ++i)
            ASSERT_EQ(Split(lines[i + 1])[0], std::to_string(i)) << "row " << i + 1;
      }
   }
}

TEST_F(Cli, AnUnusableTemporaryFolderIsOneLineAndNoFile)
{
   const std::string notAFolder = Path("not-a-folder");
   WriteFile(notAFolder, "a file\n");
   const std::vector<std::string> beam = {
      kCli, "propagate", "--medium", "water", "--energy",        "100", "--distance", "20",
      "-n", "20000",     "--quiet",  "-o",    Path("tracks.csv")};
   const RunSetting setting{{"TMPDIR=" + notAFolder}, ""};
   const Result r = RunIn(fData, With(beam, {"--threads", "4"}), setting);
   EXPECT_EQ(r.status, 1);
   const auto lines = Lines(r.err);
   ASSERT_EQ(lines.size(), 1u) << r.err;
   EXPECT_NE(lines[0].find("cannot make a temporary file in " + notAFolder), std::string::npos) << lines[0];
   EXPECT_NE(lines[0].find("TMPDIR"), std::string::npos) << lines[0];
   EXPECT_NE(lines[0].find("Not a directory"), std::string::npos) << lines[0];
   EXPECT_EQ(Listing(fData), std::vector<std::string>{"not-a-folder"});
   // One thread keeps nothing aside: no temporary file is needed.
   EXPECT_EQ(RunIn(fData, With(beam, {"--threads", "1"}), setting).status, 0);
}

struct MergeRefusal {
   const char *name;
   std::vector<std::string> shards; // files of the test folder
   std::string message;
};

TEST_F(Cli, MergeRefusesShardsThatDoNotMakeOneProduction)
{
   // Three blocks: one for each shard.
   const std::vector<std::string> beam = {"propagate",  "--medium", "water", "--energy", "60",
                                          "--distance", "50",       "-n",    "9000",     "--quiet"};
   for (const char *k : {"0", "1", "2"})
      ASSERT_EQ(Run(With(beam, {"--seed", "11", "--shard", k + std::string("/3"), "-o",
                                Path("s" + std::string(k) + ".csv"), "--losses", Path("l" + std::string(k) + ".csv")}))
                   .status,
                0);
   ASSERT_EQ(Run(With(beam, {"--seed", "12", "--shard", "1/3", "-o", Path("other1.csv")})).status, 0);
   ASSERT_EQ(
      Run(With(beam, {"--seed", "11", "--shard", "1/2", "-o", Path("half1.csv"), "--losses", Path("hl.csv")})).status,
      0);
   ASSERT_EQ(Run(With(beam, {"--seed", "11", "-o", Path("whole.csv")})).status, 0);
   ASSERT_EQ(Run(With(beam, {"--seed", "11", "--shard", "1/3", "--format", "jsonl", "-o", Path("s1.jsonl")})).status,
             0);
   ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
   {
      std::string text = ReadFile(Path("s0.csv"));
      const std::string line = "# shard 0/3\n";
      text.replace(text.find(line), line.size(), "# shard 0/9999999999999999999\n");
      WriteFile(Path("huge.csv"), text);
   }
   ASSERT_EQ(Run(With(beam, {"--seed", "11", "--shard", "1/3", "--physics", "precise", "--continuous", "frozen", "-o",
                             Path("precise1.csv"), "--losses", Path("pl1.csv")}))
                .status,
             0);
   const MergeRefusal refusals[] = {
      {"Missing", {"s0.csv", "s2.csv"}, "merge: shard 1/3 is missing"},
      {"Doubled", {"s0.csv", "s1.csv", "s2.csv", "s1.csv"}, "merge: shard 1/3 (input 4 "},
      {"Foreign", {"s0.csv", "other1.csv", "s2.csv"}, "belongs to another production than input 1"},
      {"ForeignNamesTheSetting", {"s0.csv", "other1.csv", "s2.csv"}, "line 6: \"seed 12\" where input 1"},
      {"OtherPhysics", {"s0.csv", "precise1.csv", "s2.csv"}, "\"physics precise\" where input 1"},
      {"OtherShardCount", {"s0.csv", "half1.csv", "s2.csv"}, "is not one of the 3 shards"},
      {"TracksWithLosses", {"s0.csv", "l1.csv", "s2.csv"}, "merge tracks and losses files separately"},
      {"OtherFormat", {"s0.csv", "s1.jsonl", "s2.csv"}, "is JSON lines but"},
      {"NotAShard", {"whole.csv"}, "is not a shard of a production"},
      // Read twice, so a FIFO would block: refused before it is opened.
      {"Fifo", {"s0.csv", "fifo", "s2.csv"}, "merge: " + Path("fifo") + " is a FIFO, not a file"},
      // A count of shards that no production of its blocks has, checked
      // without a place for every shard.
      {"CountBeyondTheBlocks", {"huge.csv"}, "its production has 3 blocks, not the 9999999999999999999 shards"},
   };
   // A program that does open the FIFO gets an empty input instead of
   // waiting for ever: a writer opens it and closes it at once.
   std::atomic<bool> merging{true};
   std::thread writer([&] {
      while (merging) {
         const int fd = open(Path("fifo").c_str(), O_WRONLY | O_NONBLOCK);
         if (fd >= 0) close(fd);
         std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
   });
   for (const MergeRefusal &c : refusals) {
      SCOPED_TRACE(c.name);
      std::vector<std::string> args = {"merge", "--output", Path("merged.csv")};
      for (const std::string &shard : c.shards) args.push_back(Path(shard));
      const Result r = Run(args);
      EXPECT_EQ(r.status, 2);
      const auto lines = Lines(r.err);
      ASSERT_EQ(lines.size(), 1u) << r.err;
      EXPECT_EQ(lines[0].rfind("kavramuon: ", 0), 0u) << lines[0];
      EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
      EXPECT_EQ(ModeOf(Path("merged.csv")), 0u);
   }
   merging = false;
   writer.join();
   // Never over one of its own inputs.
   const Result r = Run({"merge", "--output", Path("s0.csv"), Path("s0.csv"), Path("s1.csv"), Path("s2.csv")});
   EXPECT_EQ(r.status, 2);
   EXPECT_NE(r.err.find("is one of the shards"), std::string::npos) << r.err;
   for (const std::string &file : Listing(fData)) EXPECT_EQ(file.find(".tmp-"), std::string::npos) << file;
}

// Damage to a shard is refused with one line naming the shard and its first
// bad row, and nothing is written, not even to standard output: an edit that
// keeps the form of a row is seen by the checksum written with the shard,
// the others by the check of every row.
struct ShardDamage {
   const char *name;
   const char *shard; // of the test folder; the copy d.FORMAT is damaged and merged in its place
   // The lines of the file, and the index of its first data row.
   std::function<void(std::vector<std::string> &lines, std::size_t firstRow)> edit;
   std::string message;
};

std::string Joined(const std::vector<std::string> &lines)
{
   std::string text;
   for (const std::string &line : lines) text += line + "\n";
   return text;
}

// Field `field` (from 0) of a CSV row set to `value`, or `value` appended
// when field is npos.
void SetField(std::string &row, std::size_t field, const std::string &value)
{
   if (field == std::string::npos) {
      row += value;
      return;
   }
   std::vector<std::string> fields = Split(row);
   fields.at(field) = value;
   row.clear();
   for (std::size_t i = 0; i < fields.size(); ++i) row += (i ? "," : "") + fields[i];
}

void Replace(std::string &row, const std::string &from, const std::string &to)
{
   const std::size_t at = row.find(from);
   ASSERT_NE(at, std::string::npos) << from << " in " << row;
   row.replace(at, from.size(), to);
}

bool HasH5py();

// The value of `key` in a JSON lines row set to `value`.
void SetJsonValue(std::string &row, const std::string &key, const std::string &value)
{
   const std::string name = "\"" + key + "\":";
   const std::size_t at = row.find(name);
   ASSERT_NE(at, std::string::npos) << key << " in " << row;
   const std::size_t begin = at + name.size();
   row.replace(begin, row.find_first_of(",}", begin) - begin, value);
}

TEST_F(Cli, MergeRefusesDamagedShards)
{
   const std::string checksum = "its data do not match the SHA-256 checksum written with them";
   const std::size_t energy = 2, npos = std::string::npos;
   const std::map<std::string, std::vector<ShardDamage>> cases = {
      {"csv",
       {
          {"AnEnergyEditedInItsOwnForm", "s1.csv", [&](auto &l, std::size_t r) { SetField(l[r + 5], energy, "5"); },
           checksum},
          {"AnEnergyInAnotherForm", "s1.csv", [&](auto &l, std::size_t r) { SetField(l[r + 5], energy, "5.0"); },
           "d.csv: row 6 (line 22): it is not written as kavramuon writes its values"},
          {"AnEnergyThatIsNoNumber", "s1.csv", [&](auto &l, std::size_t r) { SetField(l[r + 5], energy, "nan"); },
           "d.csv: row 6 (line 22): final_energy \"nan\" is not a finite number"},
          {"AnExtraColumn", "s1.csv", [&](auto &l, std::size_t r) { SetField(l[r + 5], npos, ",7"); },
           "d.csv: row 6 (line 22): it has 14 fields where the table has 13 columns"},
          {"TrailingText", "s1.csv", [&](auto &l, std::size_t r) { SetField(l[r + 5], npos, "xyz"); },
           "d.csv: row 6 (line 22): survived \"1xyz\" is not 0 or 1"},
          {"ARowLeftOut", "s1.csv", [](auto &l, std::size_t r) { l.erase(l.begin() + static_cast<long>(r) + 3); },
           "d.csv: row 4 is of muon 4100, not muon 4099"},
          {"ARowTooMany", "s1.csv", [](auto &l, std::size_t) { l.push_back("8192" + l.back().substr(4)); },
           "d.csv: row 4097 is of muon 8192, beyond the last muon 8191 of shard 1/3"},
          // As a shard of an earlier version.
          {"NoChecksum", "s1.csv", [](auto &l, std::size_t r) { l.erase(l.begin() + static_cast<long>(r) - 3); },
           "d.csv carries no checksum in its label"},
          // The muon index cannot tell: losses of a muon may be any number.
          {"ALossLeftOut", "l1.csv", [](auto &l, std::size_t r) { l.erase(l.begin() + static_cast<long>(r) + 3); },
           checksum},
       }},
      {"jsonl",
       {
          {"AnEnergyEditedInItsOwnForm", "s1.jsonl",
           [](auto &l, std::size_t r) { SetJsonValue(l[r + 5], "final_energy", "5"); }, checksum},
          {"AnEnergyInAnotherForm", "s1.jsonl",
           [](auto &l, std::size_t r) { SetJsonValue(l[r + 5], "final_energy", "5.0"); },
           "d.jsonl: row 6 (line 6): it is not written as kavramuon writes its values"},
          {"AnEnergyThatIsNoNumber", "s1.jsonl",
           [](auto &l, std::size_t r) { SetJsonValue(l[r + 5], "final_energy", "null"); },
           "d.jsonl: row 6 (line 6): final_energy \"null\" is not a finite number"},
          {"AnExtraKey", "s1.jsonl", [](auto &l, std::size_t r) { Replace(l[r + 5], "}", ",\"extra\":7}"); },
           "d.jsonl: row 6 (line 6): it has more fields than the 13 columns"},
          {"NotJson", "s1.jsonl", [](auto &l, std::size_t r) { l[r + 5].pop_back(); },
           "d.jsonl: row 6 (line 6): it is not one JSON object"},
          {"AFlagAsANumber", "s1.jsonl",
           [](auto &l, std::size_t r) { Replace(l[r + 5], "\"survived\":true", "\"survived\":1"); },
           "d.jsonl: row 6 (line 6): survived \"1\" is not true or false"},
       }},
   };
   for (const auto &[format, damages] : cases) {
      SCOPED_TRACE(format);
      for (const char *k : {"0", "1", "2"}) {
         const std::string shard = std::string(k);
         ASSERT_EQ(Run(Production({"--format", format, "--shard", shard + "/3", "-o", Path("s" + shard + "." + format),
                                   "--losses", Path("l" + shard + "." + format)}))
                      .status,
                   0);
      }
      for (const ShardDamage &c : damages) {
         SCOPED_TRACE(c.name);
         std::vector<std::string> lines = Lines(ReadFile(Path(c.shard)));
         std::size_t firstRow = 0; // JSON lines: the rows alone, their label beside them
         if (format == "csv") {
            while (lines[firstRow].rfind("# ", 0) == 0) ++firstRow;
            ++firstRow; // past the header row
         }
         c.edit(lines, firstRow);
         WriteFile(Path("d." + format), Joined(lines));
         if (format == "jsonl")
            WriteFile(Path("d.jsonl.label.json"), ReadFile(Path(c.shard + std::string(".label.json"))));
         const char kind = c.shard[0];
         for (const bool toFile : {true, false}) {
            std::vector<std::string> args = {"merge", Path(kind + std::string("0.") + format), Path("d." + format),
                                             Path(kind + std::string("2.") + format)};
            if (toFile) args = With(args, {"--output", Path("merged." + format)});
            const Result r = Run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.out.empty()) << r.out.size() << " bytes written";
            const auto err = Lines(r.err);
            ASSERT_EQ(err.size(), 1u) << r.err;
            EXPECT_EQ(err[0].rfind("kavramuon: merge: " + Path("d." + format), 0), 0u) << err[0];
            EXPECT_NE(err[0].find(c.message), std::string::npos) << err[0];
            EXPECT_EQ(ModeOf(Path("merged." + format)), 0u);
         }
      }
   }
   for (const std::string &file : Listing(fData)) EXPECT_EQ(file.find(".tmp-"), std::string::npos) << file;
   if (access(kPython, X_OK) != 0 || !HasH5py())
      GTEST_SKIP() << "no " << kPython << " with h5py and pandas (Debian: python3-h5py, python3-pandas)";
   // HDF5, edited in place by an independent writer.
   for (const char *k : {"0", "1", "2"})
      ASSERT_EQ(Run(Production({"--format", "hdf5", "--shard", k + std::string("/3"), "-o",
                                Path("s" + std::string(k) + ".h5")}))
                   .status,
                0);
   const struct {
      const char *name;
      const char *edit; // Python, on the h5py.File f
      std::string message;
   } hdf5[] = {
      {"AnEnergyEdited", "f['final_energy'][5] = 5.0", "d.h5: " + checksum},
      {"AnEnergyThatIsNoNumber", "f['final_energy'][5] = float('nan')",
       "d.h5: row 6: its final_energy is not a finite number"},
      {"ARowTooMany",
       "for k in f.attrs['columns']:\n    d = f[k]; d.resize((len(d) + 1,)); d[-1] = d[-2]\nf['index'][-1] += 1",
       "d.h5: row 4097 is of muon 8192, beyond the last muon 8191 of shard 1/3"},
      {"NoChecksum", "del f.attrs['sha256']", "d.h5 carries no checksum"},
   };
   for (const auto &c : hdf5) {
      SCOPED_TRACE(c.name);
      WriteFile(Path("d.h5"), ReadFile(Path("s1.h5")));
      const Result edit = RunIn(
         fData, {kPython, "-c", "import h5py\nf = h5py.File('" + Path("d.h5") + "', 'r+')\n" + c.edit + "\nf.close()"});
      ASSERT_EQ(edit.status, 0) << edit.err;
      const Result r = Run({"merge", "--output", Path("merged.h5"), Path("s0.h5"), Path("d.h5"), Path("s2.h5")});
      EXPECT_EQ(r.status, 1);
      const auto err = Lines(r.err);
      ASSERT_EQ(err.size(), 1u) << r.err;
      EXPECT_NE(err[0].find("kavramuon: merge: " + Path(c.message)), std::string::npos) << err[0];
      EXPECT_EQ(ModeOf(Path("merged.h5")), 0u);
   }
}

// A JSON lines shard holds its rows only, so that readers of records see the
// muons and nothing else; its label lies beside it, NAME.label.json. Shards
// of the earlier form (the label as their first line) still merge.
TEST_F(Cli, AJsonLinesShardHoldsItsRowsAndItsLabelLiesBesideIt)
{
   ASSERT_EQ(Run(Production({"--format", "jsonl", "-o", Path("all.jsonl")})).status, 0);
   for (const char *k : {"0", "1", "2"})
      ASSERT_EQ(Run(Production({"--format", "jsonl", "--shard", k + std::string("/3"), "-o",
                                Path("s" + std::string(k) + ".jsonl")}))
                   .status,
                0);
   const auto rows = Lines(ReadFile(Path("s1.jsonl")));
   ASSERT_EQ(rows.size(), 4096u);
   EXPECT_EQ(rows.front().rfind("{\"index\":4096,", 0), 0u) << rows.front();
   EXPECT_EQ(rows.back().rfind("{\"index\":8191,", 0), 0u) << rows.back();
   const std::string label = ReadFile(Path("s1.jsonl.label.json"));
   ASSERT_EQ(Lines(label).size(), 1u) << label;
   // The label's checksum is the SHA-256 of the shard's file, as coreutils
   // computes it.
   const Result digest = RunIn(fData, {"/bin/sh", "-c", "sha256sum < " + Path("s1.jsonl")});
   ASSERT_EQ(digest.status, 0);
   EXPECT_NE(label.find("\"sha256\":\"" + digest.out.substr(0, 64) + "\""), std::string::npos) << label;
   EXPECT_NE(label.find("\\nshard 1/3\\n\""), std::string::npos) << label;

   // An earlier version's shards: the label object first, no file beside.
   for (const char *k : {"0", "2"}) {
      const std::string stem = std::string("s") + k + ".jsonl";
      WriteFile(Path("old-" + stem), ReadFile(Path(stem + ".label.json")) + ReadFile(Path(stem)));
   }
   const Result mixed =
      Run({"merge", "--output", Path("merged.jsonl"), Path("old-s2.jsonl"), Path("s1.jsonl"), Path("old-s0.jsonl")});
   ASSERT_EQ(mixed.status, 0) << mixed.err;
   EXPECT_TRUE(ReadFile(Path("merged.jsonl")) == ReadFile(Path("all.jsonl")));
   unlink(Path("merged.jsonl").c_str());

   // A shard whose label is missing, broken, edited or without a checksum,
   // or a label given as a shard: refused in one line, nothing written.
   std::string unsummed = label;
   Replace(unsummed, ",\"sha256\":", ",\"other\":");
   std::string edited = label;
   edited[edited.find("\"sha256\":\"") + 10] ^= 1;
   const struct {
      const char *name;
      std::optional<std::string> label; // of d.jsonl, a copy of s1.jsonl; none without
      std::string given;                // in place of d.jsonl among the inputs
      int status;
      std::string message;
   } refusals[] = {
      {"Missing", std::nullopt, "d.jsonl", 2,
       "d.jsonl is not a shard of a production: it has no label: a JSON lines shard's label is the file " +
          Path("d.jsonl.label.json") + " beside it, and there is none"},
      {"NotJson", label.substr(0, 40), "d.jsonl", 2,
       "its label " + Path("d.jsonl.label.json") + " is not the label object"},
      {"ChecksumEdited", edited, "d.jsonl", 1,
       "d.jsonl: its data do not match the SHA-256 checksum written with them: the shard or its label " +
          Path("d.jsonl.label.json") + " was changed"},
      {"NoChecksum", unsummed, "d.jsonl", 1, "d.jsonl carries no checksum in its label"},
      {"TheLabelAsAShard", label, "d.jsonl.label.json", 2,
       "d.jsonl.label.json is the label of the JSON lines shard " + Path("d.jsonl") + ", not a shard"},
      // An earlier version's shard without a checksum.
      {"InlineLabelWithoutChecksum", std::nullopt, "old-d.jsonl", 1, "old-d.jsonl carries no checksum in its label"},
   };
   WriteFile(Path("old-d.jsonl"), unsummed + ReadFile(Path("s1.jsonl")));
   for (const auto &c : refusals) {
      SCOPED_TRACE(c.name);
      WriteFile(Path("d.jsonl"), ReadFile(Path("s1.jsonl")));
      unlink(Path("d.jsonl.label.json").c_str());
      if (c.label) WriteFile(Path("d.jsonl.label.json"), *c.label);
      const Result r =
         Run({"merge", "--output", Path("merged.jsonl"), Path("s0.jsonl"), Path(c.given), Path("s2.jsonl")});
      EXPECT_EQ(r.status, c.status);
      const auto err = Lines(r.err);
      ASSERT_EQ(err.size(), 1u) << r.err;
      EXPECT_NE(err[0].find(c.message), std::string::npos) << err[0];
      EXPECT_EQ(ModeOf(Path("merged.jsonl")), 0u);
   }
   // A label that is no file (read in full, a FIFO would block).
   unlink(Path("d.jsonl.label.json").c_str());
   ASSERT_EQ(mkdir(Path("d.jsonl.label.json").c_str(), 0700), 0);
   const Result folder =
      Run({"merge", "--output", Path("merged.jsonl"), Path("s0.jsonl"), Path("d.jsonl"), Path("s2.jsonl")});
   EXPECT_EQ(folder.status, 2);
   EXPECT_NE(
      folder.err.find(Path("d.jsonl.label.json") + " is a folder, not a file: a shard's label is a regular file"),
      std::string::npos)
      << folder.err;
   // A label that cannot be made stops a run before it writes anything.
   const Result unlabelled =
      Run(Production({"--format", "jsonl", "--shard", "1/3", "-o", Path("d.jsonl"), "--losses", Path("e.jsonl")}));
   EXPECT_EQ(unlabelled.status, 1);
   EXPECT_NE(unlabelled.err.find("cannot write " + Path("d.jsonl.label.json") + ": it is a folder"), std::string::npos)
      << unlabelled.err;
   EXPECT_EQ(ModeOf(Path("e.jsonl")), 0u);
   rmdir(Path("d.jsonl.label.json").c_str());
   for (const std::string &file : Listing(fData)) EXPECT_EQ(file.find(".tmp-"), std::string::npos) << file;

   // pandas reads the shard as the muons, nothing else.
   const char *script = R"(
import sys
try:
    import pandas
except ImportError:
    sys.exit(77)
rows = pandas.read_json(sys.argv[1], lines=True)
assert list(rows.columns) == sys.argv[2].split(","), list(rows.columns)
assert len(rows) == 4096, len(rows)
assert list(rows["index"]) == list(range(4096, 8192))
assert not rows.isna().any().any()
)";
   std::string columns;
   for (const std::string &name : kTrackColumns) columns += (columns.empty() ? "" : ",") + name;
   const Result pandas = RunIn(fData, {kPython, "-c", script, Path("s1.jsonl"), columns});
   if (pandas.status == 77 || access(kPython, X_OK) != 0)
      GTEST_SKIP() << "no " << kPython << " with pandas (Debian: python3-pandas)";
   EXPECT_EQ(pandas.status, 0) << pandas.err;
}

// ---- layers -----------------------------------------------------------------

TEST_F(Cli, LayersAddTheLayerColumnWhereEachMuonEnded)
{
   // 5 to 60 GeV through 30 m of water, then 50 m of rock: the slowest stop
   // in the water, others in the rock, the fastest come through.
   const Result r = Run({"propagate",  "--layer",  "water:30", "--layer",  "standard-rock:50",
                         "--spectrum", "powerlaw", "--gamma",  "1",        "--emin",
                         "5",          "--emax",   "60",       "-n",       "80",
                         "--seed",     "5",        "--quiet",  "--output", Path("layers.csv")});
   ASSERT_EQ(r.status, 0) << r.err;
   const Csv csv = ParseCsv(ReadFile(Path("layers.csv")));
   EXPECT_EQ(csv.header, With(kTrackColumns, {"layer"}));
   ASSERT_EQ(csv.rows.size(), 80u);
   int inWater = 0, inRock = 0, through = 0;
   for (std::size_t i = 0; i < csv.rows.size(); ++i) {
      SCOPED_TRACE(i);
      const std::string &layer = csv.rows[i].at("layer");
      ASSERT_TRUE(layer == "0" || layer == "1") << layer;
      const double path = csv.Get(i, "path_length");
      if (csv.rows[i].at("survived") == "1") {
         EXPECT_EQ(layer, "1"); // a muon that comes through ends in the last layer
         EXPECT_GT(path, 80 - 0.01);
         ++through;
      } else if (layer == "0") {
         EXPECT_LE(path, 30 + 1e-6); // it stopped before the rock
         ++inWater;
      } else {
         EXPECT_GE(path, 30 - 1e-6);
         EXPECT_LE(path, 80 + 1e-6);
         ++inRock;
      }
   }
   EXPECT_GT(inWater, 0);
   EXPECT_GT(inRock, 0);
   EXPECT_GT(through, 0);
   // A composition with its density is a layer too: the preset's own
   // composition and density give the preset's muons.
   ASSERT_EQ(Run({"propagate", "--layer", "standard-rock:40", "--energy", "30", "-n", "20", "--seed", "5", "--quiet",
                  "--output", Path("preset.csv")})
                .status,
             0);
   ASSERT_EQ(Run({"propagate", "--layer", "1000110220:1@2.65:40", "--energy", "30", "-n", "20", "--seed", "5",
                  "--quiet", "--output", Path("custom.csv")})
                .status,
             0);
   EXPECT_EQ(ReadFile(Path("custom.csv")), ReadFile(Path("preset.csv")));
}

TEST_F(Cli, RecordedLossesThroughLayersCarryTheLayerTheyHappenedIn)
{
   // 2 TeV along +z through 30 m of water, then 50 m of rock: interactions
   // in both, each in the layer its depth lies in (the muons hardly turn:
   // z stays within a millimetre of the path). Two blocks, so that shards
   // of the losses merge with the new column too.
   const std::vector<std::string> beam = {"propagate", "--layer", "water:30", "--layer", "standard-rock:50",
                                          "--energy",  "2000",    "-n",       "4200",    "--seed",
                                          "9",         "--quiet", "--output"};
   for (const std::string format : {"csv", "hdf5"}) {
      SCOPED_TRACE(format);
      const auto file = [&](const std::string &stem) { return Path(stem + "." + format); };
      ASSERT_EQ(Run(With(beam, {file("tracks"), "--losses", file("losses"), "--format", format})).status, 0);
      for (const char *shard : {"0", "1"})
         ASSERT_EQ(Run(With(beam, {file(std::string("t") + shard), "--losses", file(std::string("l") + shard),
                                   "--format", format, "--shard", shard + std::string("/2")}))
                      .status,
                   0);
      const Result merged = Run({"merge", "--output", file("merged"), file("l1"), file("l0")});
      ASSERT_EQ(merged.status, 0) << merged.err;
      EXPECT_TRUE(ReadFile(file("merged")) == ReadFile(file("losses")));
   }
   const Csv losses = ParseCsv(ReadFile(Path("losses.csv")));
   EXPECT_EQ(losses.header,
             (std::vector<std::string>{"index", "process", "x", "y", "z", "time", "energy", "lost", "pdg", "layer"}));
   std::size_t inLayer[2] = {0, 0};
   for (std::size_t i = 0; i < losses.rows.size(); ++i) {
      SCOPED_TRACE(i);
      const std::string &layer = losses.rows[i].at("layer");
      ASSERT_TRUE(layer == "0" || layer == "1") << layer;
      const double z = losses.Get(i, "z");
      if (layer == "0") {
         EXPECT_LE(z, 30 + 1e-6);
         const std::string &pdg = losses.rows[i].at("pdg");
         EXPECT_TRUE(pdg == "1000010010" || pdg == "1000080160") << pdg; // water's nuclides
      } else {
         EXPECT_GE(z, 30 - 1e-3);
         EXPECT_EQ(losses.rows[i].at("pdg"), "1000110220"); // the rock's one nuclide
      }
      ++inLayer[layer == "1"];
   }
   EXPECT_GT(inLayer[0], 100u);
   EXPECT_GT(inLayer[1], 100u);
}

TEST_F(Cli, TheIntegratedContinuousModelReachesEveryPropagatorOfAProduction)
{
   // A production copies its model's setting into the propagators of every
   // thread; its description says which model they use.
   for (const std::vector<std::string> &target :
        {std::vector<std::string>{"--medium", "water", "--distance", "50"},
         std::vector<std::string>{"--layer", "water:20", "--layer", "standard-rock:30"}}) {
      SCOPED_TRACE(target[1]);
      const Result r = Run(With({"propagate", "--energy", "60", "-n", "20", "--continuous", "integrated", "--shard",
                                 "0/1", "--quiet", "--output", Path("shard.csv")},
                                target));
      ASSERT_EQ(r.status, 0) << r.err;
      const auto lines = Lines(ReadFile(Path("shard.csv")));
      EXPECT_NE(std::find(lines.begin(), lines.end(), "# continuous-model integrated"), lines.end());
   }
}

TEST_F(Cli, TheIntegratedContinuousModelReachesTheSurvivalTablesPropagators)
{
   // Seen only where the two models give other energies.
   std::map<std::string, std::string> tracks;
   for (const char *model : {"frozen", "integrated"})
      tracks[model] = Run({"propagate", "--medium", "water", "--energy", "60", "--distance", "100", "-n", "20",
                           "--continuous", model, "--quiet"})
                         .out;
   if (tracks["frozen"] == tracks["integrated"])
      GTEST_SKIP() << "the library's integrated continuous model gives the frozen model's tracks";
   for (const std::vector<std::string> &target :
        {std::vector<std::string>{"--medium", "water"}, std::vector<std::string>{"--layer", "water:200"}}) {
      SCOPED_TRACE(target[1]);
      std::map<std::string, std::string> table;
      for (const char *model : {"frozen", "integrated"}) {
         const Result r = Run(With({"survival", "--energies", "30:60:2", "--distances", "20:100:2", "-n", "30",
                                    "--continuous", model, "--quiet"},
                                   target));
         ASSERT_EQ(r.status, 0) << r.err;
         table[model] = r.out;
      }
      EXPECT_NE(table["frozen"], table["integrated"]);
   }
}

// ---- HDF5 ---------------------------------------------------------------------

bool HasH5py()
{
   char root[] = "/tmp/kavramuon-h5py-XXXXXX";
   if (!mkdtemp(root)) return false;
   const std::string folder = std::string(root) + "/x";
   mkdir(folder.c_str(), 0700);
   const Result r = RunIn(folder, {kPython, "-c", "import h5py, pandas"});
   rmdir(folder.c_str());
   unlink((std::string(root) + "/stdout.txt").c_str());
   unlink((std::string(root) + "/stderr.txt").c_str());
   rmdir(root);
   return r.status == 0;
}

TEST_F(Cli, Hdf5ColumnsRoundTripThroughH5pyWithTheirUnits)
{
   if (access(kPython, X_OK) != 0 || !HasH5py())
      GTEST_SKIP() << "no " << kPython << " with h5py and pandas (Debian: python3-h5py, python3-pandas)";
   const std::vector<std::string> beam = {"propagate", "--layer", "water:30", "--layer", "standard-rock:60",
                                          "--energy",  "200",     "-n",       "60",      "--seed",
                                          "3",         "--quiet", "--shard",  "0/1"};
   ASSERT_EQ(Run(With(beam, {"--output", Path("t.csv"), "--losses", Path("l.csv")})).status, 0);
   const Result r = Run(With(beam, {"--format", "hdf5", "--output", Path("t.h5"), "--losses", Path("l.h5")}));
   ASSERT_EQ(r.status, 0) << r.err;
   // An independent reader: h5py, column by column against the CSV of the
   // same production (whose '#' lines carry the same description).
   const char *script = R"(
import csv, sys
import h5py, numpy, pandas
units = {"index": "", "start_energy": "GeV", "final_energy": "GeV", "x": "m", "y": "m", "z": "m",
         "ux": "1", "uy": "1", "uz": "1", "time": "ns", "range": "m", "path_length": "m",
         "survived": "", "layer": "", "process": "", "energy": "GeV", "lost": "GeV", "pdg": ""}
version = sys.argv[5]
for text, table, content in ((sys.argv[1], sys.argv[2], "tracks"), (sys.argv[3], sys.argv[4], "losses")):
    lines = open(text).read().splitlines()
    label = [line[2:] for line in lines if line.startswith("# ") and not line.startswith("# sha256 ")]
    rows = list(csv.DictReader(line for line in lines if not line.startswith("# ")))
    f = h5py.File(table, "r")
    assert f.attrs["content"] == content, f.attrs["content"]
    assert f.attrs["description"] + "shard 0/1" == "\n".join(label), f.attrs["description"]
    assert f.attrs["shard"] == "0/1"
    assert f.attrs["kavramuon_version"] == version and f.attrs["library_version"] == version
    columns = list(f.attrs["columns"])
    assert columns == list(rows[0]), (columns, list(rows[0]))
    assert sorted(f) == sorted(columns)
    assert len(rows) > 10
    for name in columns:
        data = f[name][:]
        assert f[name].attrs["units"] == units[name], (name, f[name].attrs["units"])
        assert f[name].compression == "gzip" and f[name].chunks is not None, name
        assert len(data) == len(rows), name
        for value, row in zip(data, rows):
            field = row[name]
            if name == "survived":
                assert data.dtype == numpy.bool_ and bool(value) == (field == "1"), (name, value, field)
            elif name == "process":
                assert value.decode() == field, (value, field)
            elif data.dtype.kind in "iu":
                assert int(value) == int(field), (name, value, field)
            else:
                assert float(value) == float(field), (name, value, field)
    frame = pandas.DataFrame({k: f[k][:] for k in f.attrs["columns"]})
    assert list(frame.columns) == columns and len(frame) == len(rows)
print("ok")
)";
   const Result check =
      RunIn(fData, {kPython, "-c", script, Path("t.csv"), Path("t.h5"), Path("l.csv"), Path("l.h5"), kVersion});
   EXPECT_EQ(check.status, 0) << check.err;
   EXPECT_EQ(check.out, "ok\n");
}

TEST_F(Cli, AnInterruptedHdf5RunLeavesNoFile)
{
   for (int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(signal);
      const std::vector<std::string> args = {kCli,       "propagate",      "--medium", "water",    "--energy",
                                             "1000",     "--distance",     "1000",     "-n",       "1e8",
                                             "--quiet",  "--format",       "hdf5",     "--output", Path("tracks.h5"),
                                             "--losses", Path("losses.h5")};
      std::vector<char *> argv;
      for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
      argv.push_back(nullptr);
      posix_spawnattr_t attributes;
      posix_spawnattr_init(&attributes);
      sigset_t defaults;
      sigemptyset(&defaults);
      sigaddset(&defaults, signal);
      posix_spawnattr_setsigdefault(&attributes, &defaults);
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 2, (fRoot + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
      pid_t pid = 0;
      ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ), 0);
      posix_spawn_file_actions_destroy(&actions);
      posix_spawnattr_destroy(&attributes);
      // Until both temporary files are there and rows are being written.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool writing = false;
      while (!writing && std::chrono::steady_clock::now() < deadline) {
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         int pending = 0;
         off_t bytes = 0;
         for (const std::string &name : Listing(fData)) {
            struct stat info {};
            stat(Path(name).c_str(), &info);
            pending += name.find(".tmp-") != std::string::npos;
            bytes += info.st_size;
         }
         writing = pending == 2 && bytes > 200000;
      }
      EXPECT_TRUE(writing) << "the run wrote nothing within 30 s";
      kill(pid, signal);
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_TRUE(Listing(fData).empty()) << Listing(fData).front();
   }
}

// ---- threads ----------------------------------------------------------------

// As under taskset -c with two CPUs: the program's default is two threads,
// for a production and for a survival table (the summary says so).
TEST_F(Cli, TheDefaultThreadsAreTheCpusOfTheAffinityMask)
{
   cpu_set_t saved;
   ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
   std::vector<int> allowed;
   for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &saved)) allowed.push_back(cpu);
   if (allowed.size() < 2) GTEST_SKIP() << "fewer than 2 CPUs to run on";
   const std::vector<std::string> runs[] = {
      {"propagate", "--medium", "water", "--energy", "100", "--distance", "10", "-n", "1e5", "--max-energy", "1e3",
       "--output", Path("tracks.csv")},
      {"survival", "--medium", "water", "--energies", "1e2:1e3:2", "--distances", "10:100:2", "-n", "1e4",
       "--max-energy", "1e3", "--output", Path("table.csv")},
   };
   for (const auto &run : runs) {
      SCOPED_TRACE(run[0]);
      // A CPU quota of the test's own cgroup below two CPUs would set fewer.
      const Result all = Run(run);
      ASSERT_EQ(all.status, 0) << all.err;
      if (all.err.find(" on 1 thread") != std::string::npos) GTEST_SKIP() << "one CPU to run on";
      cpu_set_t two;
      CPU_ZERO(&two);
      CPU_SET(allowed[0], &two);
      CPU_SET(allowed[1], &two);
      // The program inherits the mask of the thread that starts it.
      ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
      const Result r = Run(run);
      ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.err.find(" on 2 threads"), std::string::npos) << r.err;
   }
}

// ---- survival tables ------------------------------------------------------------

TEST_F(Cli, SurvivalTablesHaveTheirColumnsAndEmptyFieldsWhereNoMuonSurvived)
{
   const std::vector<std::string> table = {"survival",  "--medium", "water", "--energies", "10:1000:3", "--distances",
                                           "10:1000:3", "-n",       "300",   "--seed",     "5",         "--quiet"};
   ASSERT_EQ(Run(With(table, {"--threads", "1", "--output", Path("one.csv")})).status, 0);
   const Result r = Run(With(table, {"--output", Path("all.csv")}));
   ASSERT_EQ(r.status, 0) << r.err;
   ASSERT_EQ(Run(With(table, {"--format", "jsonl", "--output", Path("all.jsonl")})).status, 0);
   // The same table whatever the number of threads.
   EXPECT_EQ(ReadFile(Path("one.csv")), ReadFile(Path("all.csv")));

   const Csv csv = ParseCsv(ReadFile(Path("all.csv")));
   EXPECT_EQ(csv.header, (std::vector<std::string>{"energy", "distance", "survival", "survival_error", "mean", "median",
                                                   "q16", "q84"}));
   ASSERT_EQ(csv.rows.size(), 9u);
   const double grid[] = {10, 100, 1000};
   for (std::size_t i = 0; i < 9; ++i) {
      SCOPED_TRACE(i);
      const double energy = grid[i / 3], distance = grid[i % 3];
      EXPECT_NEAR(csv.Get(i, "energy"), energy, 1e-12 * energy);
      EXPECT_NEAR(csv.Get(i, "distance"), distance, 1e-12 * distance);
      const double p = csv.Get(i, "survival");
      EXPECT_NEAR(csv.Get(i, "survival_error"), std::sqrt(p * (1 - p) / 300), 1e-12);
      // One pass per muon: a muon stopped before a thickness is stopped at
      // every larger one.
      if (i % 3) {
         EXPECT_LE(p, csv.Get(i - 1, "survival"));
      }
      const auto &row = csv.rows[i];
      if (p == 0) {
         for (const char *column : {"mean", "median", "q16", "q84"}) EXPECT_EQ(row.at(column), "") << column;
      } else {
         EXPECT_LE(csv.Get(i, "q16"), csv.Get(i, "median"));
         EXPECT_LE(csv.Get(i, "median"), csv.Get(i, "q84"));
         EXPECT_LT(csv.Get(i, "q84"), energy);
         EXPECT_GT(csv.Get(i, "q16"), kMuonMass);
      }
   }
   // CSDA ranges in water (published table): 10 GeV 42 m, 100 GeV 380 m,
   // 1 TeV 2.4 km.
   EXPECT_EQ(csv.Get(0, "survival"), 1);
   EXPECT_EQ(csv.Get(1, "survival"), 0);
   EXPECT_EQ(csv.Get(4, "survival"), 1);
   EXPECT_EQ(csv.Get(5, "survival"), 0);
   EXPECT_GT(csv.Get(8, "survival"), 0.9);

   const auto json = Lines(ReadFile(Path("all.jsonl")));
   ASSERT_EQ(json.size(), 9u);
   EXPECT_NE(
      json[2].find("\"survival\":0,\"survival_error\":0,\"mean\":null,\"median\":null,\"q16\":null,\"q84\":null"),
      std::string::npos)
      << json[2];
}

TEST_F(Cli, SurvivalThroughThicknessesAtTheBoundaryToleranceIsComputed)
{
   // A nanometre and less: the table is computed, every muon of 1 TeV
   // crosses, and the survivors keep all but a little of their energy
   // (about 0.35 GeV at 1 m.w.e. of water, 3.5 at 10).
   const struct {
      const char *what;
      std::vector<std::string> args;
      std::size_t rows;
      double maxLoss; // GeV, at the last thickness
   } cases[] = {
      {"1 nm of water", {"--medium", "water", "--distances", "1e-9:1e-9:1"}, 1, 1e-6},
      {"0.1 nm of a 10 m layer", {"--layer", "water:10", "--distances", "1e-10:1e-10:1"}, 1, 1e-6},
      {"depths of 1e-10 and 1e-9 m", {"--medium", "water", "--density", "1e10", "--depths", "1:10:2"}, 2, 20},
      {"two thicknesses within 1e-9 m of the far face",
       {"--layer", "water:10", "--distances", "9.9999999995:10:2"},
       2,
       100},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      const Result r = Run(With({"survival", "--energies", "1e3:1e3:1", "-n", "10", "--max-energy", "1e4", "--quiet",
                                 "--output", Path("table.csv")},
                                c.args));
      ASSERT_EQ(r.status, 0) << r.err;
      const Csv csv = ParseCsv(ReadFile(Path("table.csv")));
      ASSERT_EQ(csv.rows.size(), c.rows);
      for (std::size_t i = 0; i < c.rows; ++i) {
         EXPECT_EQ(csv.Get(i, "survival"), 1);
         EXPECT_LT(csv.Get(i, "mean"), 1000);
         EXPECT_GT(csv.Get(i, "mean"), 1000 - c.maxLoss);
      }
   }
}

// ---- flux -----------------------------------------------------------------

// A quick flux: loose precision, few strata, short tables.
std::vector<std::string> QuickFlux(std::vector<std::string> extra)
{
   return With({"flux", "--medium", "standard-rock", "--precision", "0.1", "--zenith-bins", "4", "--max-energy", "1e6",
                "--seed", "5", "--quiet"},
               extra);
}

// A CSV with '#' comment lines first.
Csv ParseCommentedCsv(const std::string &text)
{
   std::string data;
   for (const std::string &line : Lines(text))
      if (line.rfind("#", 0) != 0) data += line + "\n";
   return ParseCsv(data);
}

TEST_F(Cli, FluxTablesHaveTheirColumnsTheSettingsAndTheSameRowsOnAnyThreads)
{
   ASSERT_EQ(Run(QuickFlux({"--depths", "500:4000:3", "--threads", "1", "-o", Path("one.csv")})).status, 0);
   const Result r = Run(QuickFlux({"--depths", "500:4000:3", "--threads", "3", "-o", Path("all.csv")}));
   ASSERT_EQ(r.status, 0) << r.err;
   const std::string text = ReadFile(Path("all.csv"));
   EXPECT_EQ(ReadFile(Path("one.csv")), text);
   EXPECT_NE(text.find("# surface guan\n"), std::string::npos);
   EXPECT_NE(text.find("# overburden spherical"), std::string::npos);
   EXPECT_NE(text.find("# physics precise\n"), std::string::npos);
   const Csv csv = ParseCommentedCsv(text);
   EXPECT_EQ(csv.header, (std::vector<std::string>{"depth", "vertical_intensity", "vertical_intensity_error",
                                                   "total_flux", "total_flux_error", "horizontal_flux",
                                                   "horizontal_flux_error", "mean_energy", "mean_energy_error"}));
   ASSERT_EQ(csv.rows.size(), 3u);
   for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(csv.Get(i, "depth"), 500 * std::pow(8., i / 2.), 1e-9 * csv.Get(i, "depth"));
      for (const char *c : {"vertical_intensity", "total_flux", "horizontal_flux"})
         EXPECT_LE(csv.Get(i, std::string(c) + "_error"), 0.1 * csv.Get(i, c)) << c;
      if (i) {
         EXPECT_LT(csv.Get(i, "vertical_intensity"), csv.Get(i - 1, "vertical_intensity"));
      }
   }
   // A single depth; JSON; an energy spectrum and a zenith distribution at it.
   ASSERT_EQ(Run(QuickFlux({"--depths", "2000", "--format", "json", "-o", Path("one.json")})).status, 0);
   const std::string json = ReadFile(Path("one.json"));
   EXPECT_NE(json.find("\"rows\""), std::string::npos);
   EXPECT_NE(json.find("\"depth\": 2000"), std::string::npos) << json;
   ASSERT_EQ(Run(QuickFlux({"--depths", "2000", "--energy-spectrum", "-o", Path("spectrum.csv")})).status, 0);
   const Csv spectrum = ParseCommentedCsv(ReadFile(Path("spectrum.csv")));
   EXPECT_EQ(spectrum.header, (std::vector<std::string>{"energy_low", "energy_high", "vertical_intensity",
                                                        "vertical_intensity_error", "total_flux", "total_flux_error"}));
   ASSERT_GT(spectrum.rows.size(), 10u);
   for (std::size_t i = 1; i < spectrum.rows.size(); ++i)
      EXPECT_EQ(spectrum.rows[i].at("energy_low"), spectrum.rows[i - 1].at("energy_high"));
   ASSERT_EQ(Run(QuickFlux({"--depths", "2000", "--zenith-distribution", "-o", Path("zenith.csv")})).status, 0);
   const Csv zenith = ParseCommentedCsv(ReadFile(Path("zenith.csv")));
   ASSERT_EQ(zenith.rows.size(), 4u);
   EXPECT_EQ(csv.header.size(), 9u);
   EXPECT_EQ(zenith.Get(0, "zenith_low"), 0);
   EXPECT_NEAR(zenith.Get(3, "zenith_high"), 90, 1e-9);
   EXPECT_GT(zenith.Get(0, "intensity"), zenith.Get(2, "intensity"));
}

TEST_F(Cli, AMountainFromItsFileGivesAnAzimuthDistribution)
{
   // Twice the rock towards azimuths 90..270 degrees as towards the others.
   std::string map = "zenith,azimuth,slant_depth\n";
   for (int z : {0, 30, 60})
      for (int a : {0, 90, 180, 270})
         map += std::to_string(z) + "," + std::to_string(a) + "," +
                std::to_string(z == 0 ? 1000 : (a == 180 ? 2000 : 1000) / std::cos(z * 3.14159265358979 / 180)) + "\n";
   WriteFile(Path("mountain.csv"), map);
   const Result r = Run(With({"flux", "--medium", "standard-rock", "--overburden", "mountain:" + Path("mountain.csv"),
                              "--zenith-max", "60", "--azimuth-bins", "4", "--azimuth-distribution", "--precision",
                              "0.1", "--zenith-bins", "3", "--max-energy", "1e6", "--quiet", "-o", Path("azimuth.csv")},
                             {}));
   ASSERT_EQ(r.status, 0) << r.err;
   const Csv csv = ParseCommentedCsv(ReadFile(Path("azimuth.csv")));
   ASSERT_EQ(csv.rows.size(), 4u);
   EXPECT_EQ(csv.header, (std::vector<std::string>{"azimuth_low", "azimuth_high", "total_flux", "total_flux_error"}));
   // The bins 90..180 and 180..270 see more rock.
   EXPECT_LT(csv.Get(1, "total_flux"), csv.Get(0, "total_flux"));
   EXPECT_LT(csv.Get(2, "total_flux"), csv.Get(3, "total_flux"));
}

TEST_F(Cli, FluxSampleWritesItsMuonsWithTheExposureTheyRepresent)
{
   const std::vector<std::string> sample = {"flux",
                                            "sample",
                                            "--medium",
                                            "standard-rock",
                                            "--depths",
                                            "1500",
                                            "-n",
                                            "500",
                                            "--surface-shape",
                                            "disc:3",
                                            "--precision",
                                            "0.05",
                                            "--zenith-bins",
                                            "5",
                                            "--max-energy",
                                            "1e6",
                                            "--seed",
                                            "8",
                                            "--quiet"};
   const Result r = Run(With(sample, {"-o", Path("muons.csv")}));
   ASSERT_EQ(r.status, 0) << r.err;
   const std::string text = ReadFile(Path("muons.csv"));
   const Csv csv = ParseCommentedCsv(text);
   EXPECT_EQ(csv.header, (std::vector<std::string>{"index", "energy", "x", "y", "z", "ux", "uy", "uz", "zenith",
                                                   "azimuth", "surface_energy", "surface_zenith"}));
   ASSERT_EQ(csv.rows.size(), 500u);
   const std::size_t at = text.find("# exposure_time ");
   ASSERT_NE(at, std::string::npos);
   const double exposure = std::stod(text.substr(at + 16));
   const std::size_t rateAt = text.find("# rate ");
   ASSERT_NE(rateAt, std::string::npos);
   EXPECT_NEAR(exposure * std::stod(text.substr(rateAt + 7)), 500, 1e-6);
   for (std::size_t i = 0; i < csv.rows.size(); ++i) {
      EXPECT_LE(std::hypot(csv.Get(i, "x"), csv.Get(i, "y")), 3);
      EXPECT_EQ(csv.Get(i, "z"), 0);
      EXPECT_LT(csv.Get(i, "uz"), 0);
      EXPECT_LT(csv.Get(i, "energy"), csv.Get(i, "surface_energy"));
   }
   if (access(kPython, X_OK) != 0 || !HasH5py()) return;
   ASSERT_EQ(Run(With(sample, {"-o", Path("muons.h5")})).status, 0);
   const char *script = R"(
import sys, h5py
f = h5py.File(sys.argv[1])
assert f.attrs["content"] == "flux-sample", f.attrs["content"]
assert len(f["energy"]) == 500 and f["energy"].attrs["units"] == "GeV"
assert abs(float(f.attrs["exposure_time"]) * float(f.attrs["rate"]) - 500) < 1e-6
assert "surface guan" in f.attrs["description"]
print("ok")
)";
   const Result h5 = RunIn(fData, {kPython, "-c", script, Path("muons.h5")});
   EXPECT_EQ(h5.status, 0) << h5.err;
}

TEST_F(Cli, SurvivalGridsOfOneValueLinearStepsAndDepths)
{
   const std::vector<std::string> rock = {"survival", "--medium", "standard-rock", "-n",           "200",
                                          "--seed",   "9",        "--quiet",       "--max-energy", "1e4"};
   ASSERT_EQ(
      Run(With(rock, {"--energies", "lin:2000:6000:3", "--distances", "300:900:2", "-o", Path("lin.csv")})).status, 0);
   ASSERT_EQ(Run(With(rock, {"--energies", "2000", "--distances", "300:900:2", "-o", Path("one.csv")})).status, 0);
   const Result r = Run(With(rock, {"--energies", "2000", "--depths", "3000", "-o", Path("depth.csv")}));
   ASSERT_EQ(r.status, 0) << r.err;

   const Csv lin = ParseCsv(ReadFile(Path("lin.csv")));
   ASSERT_EQ(lin.rows.size(), 6u);
   const double energies[] = {2000, 4000, 6000};
   for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(lin.Get(i, "energy"), energies[i / 2]) << i;
   // Row i of a table is the production of its own seed (seed, i): a table
   // of one energy is the first row of a longer one.
   const Csv one = ParseCsv(ReadFile(Path("one.csv")));
   ASSERT_EQ(one.rows.size(), 2u);
   for (std::size_t j = 0; j < 2; ++j) EXPECT_EQ(one.rows[j], lin.rows[j]) << j;

   // 3000 m.w.e. of standard rock (2.65 g/cm3) is 1132 m; 2 TeV muons
   // (range about 1.9 km there) mostly get through.
   const Csv depth = ParseCsv(ReadFile(Path("depth.csv")));
   ASSERT_EQ(depth.rows.size(), 1u);
   EXPECT_EQ(depth.Get(0, "depth"), 3000);
   EXPECT_NEAR(depth.Get(0, "distance"), 3000 / 2.65, 1e-9);
   EXPECT_GT(depth.Get(0, "survival"), 0.5);
   EXPECT_LT(depth.Get(0, "survival"), 1);
}

TEST_F(Cli, SurvivalTablesInHdf5HoldTheCsvsNumbersAndTheirSettings)
{
   if (access(kPython, X_OK) != 0 || !HasH5py())
      GTEST_SKIP() << "no " << kPython << " with h5py and pandas (Debian: python3-h5py, python3-pandas)";
   // Some cells without survivors: their statistics are NaN in HDF5.
   const std::vector<std::string> table = {"survival", "--medium",     "water",    "--energies", "10:1000:3",
                                           "--depths", "lin:20:500:3", "-n",       "100",        "--seed",
                                           "4",        "--quiet",      "--zenith", "30"};
   ASSERT_EQ(Run(With(table, {"-o", Path("t.csv")})).status, 0);
   const Result r = Run(With(table, {"--format", "hdf5", "-o", Path("t.h5")}));
   ASSERT_EQ(r.status, 0) << r.err;
   const char *script = R"(
import csv, math, sys
import h5py
rows = list(csv.DictReader(open(sys.argv[1])))
f = h5py.File(sys.argv[2], "r")
assert list(f.attrs["columns"]) == list(rows[0]), list(f.attrs["columns"])
expected = {"content": "survival", "medium": "water", "density": "1", "energies": "10:1000:3",
            "depths": "lin:20:500:3", "muons": "100", "seed": "4", "block_size": "4096", "max_energy": "1000",
            "continuous": "frozen", "zenith": "30", "kavramuon_version": sys.argv[3]}
for key, value in expected.items():
    assert f.attrs[key] == value, (key, f.attrs[key])
assert "distances" not in f.attrs and "direction" not in f.attrs
units = {"energy": "GeV", "distance": "m", "survival": "1", "survival_error": "1", "mean": "GeV",
         "median": "GeV", "q16": "GeV", "q84": "GeV", "depth": "m.w.e."}
empty = 0
for name in f.attrs["columns"]:
    assert f[name].attrs["units"] == units[name], name
    data = f[name][:]
    assert len(data) == len(rows) == 9, name
    for value, row in zip(data, rows):
        if row[name] == "":
            assert math.isnan(value), (name, value)
            empty += 1
        else:
            assert float(value) == float(row[name]), (name, value, row[name])
assert empty >= 4, empty
print("ok")
)";
   const Result check = RunIn(fData, {kPython, "-c", script, Path("t.csv"), Path("t.h5"), kVersion});
   EXPECT_EQ(check.status, 0) << check.err;
   EXPECT_EQ(check.out, "ok\n");
}

// ---- directions of flight ---------------------------------------------------

TEST_F(Cli, AZenithAngleTiltsTheFlightAndSlantsTheLayers)
{
   const std::vector<std::string> beam = {"propagate", "--energy", "1000",    "-n",           "60",
                                          "--seed",    "5",        "--quiet", "--max-energy", "1e4"};
   // Straight down, however it is said, is the default run.
   ASSERT_EQ(Run(With(beam, {"--layer", "standard-rock:600", "-o", Path("down.csv")})).status, 0);
   for (const std::vector<std::string> &down : {std::vector<std::string>{"--zenith", "0"}, {"--direction", "0,0,3"}}) {
      ASSERT_EQ(Run(With(beam, With({"--layer", "standard-rock:600", "-o", Path("same.csv")}, down))).status, 0);
      EXPECT_EQ(ReadFile(Path("same.csv")), ReadFile(Path("down.csv"))) << down[0];
   }
   // 300 m of vertical rock at 60 degrees is a path of 600 m: the same
   // energy losses as 600 m straight down, the end 600 m along (sin 60, 0,
   // cos 60) up to the scattering of TeV muons (a few metres at most).
   const Result r = Run(With(beam, {"--layer", "standard-rock:300", "--zenith", "60", "-o", Path("slant.csv")}));
   ASSERT_EQ(r.status, 0) << r.err;
   const Csv down = ParseCsv(ReadFile(Path("down.csv")));
   const Csv slant = ParseCsv(ReadFile(Path("slant.csv")));
   ASSERT_EQ(slant.rows.size(), 60u);
   ASSERT_EQ(down.rows.size(), 60u);
   const double sin60 = std::sqrt(3.) / 2;
   int survivors = 0;
   for (std::size_t i = 0; i < 60; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(slant.Get(i, "final_energy"), down.Get(i, "final_energy"), 1e-9 * down.Get(i, "final_energy"));
      EXPECT_EQ(slant.rows[i].at("survived"), down.rows[i].at("survived"));
      if (slant.rows[i].at("survived") != "1") continue;
      ++survivors;
      EXPECT_NEAR(slant.Get(i, "path_length"), 600, 1e-9);
      EXPECT_NEAR(slant.Get(i, "x"), 600 * sin60, 5);
      EXPECT_NEAR(slant.Get(i, "z"), 300, 5);
      EXPECT_NEAR(slant.Get(i, "ux"), sin60, 0.02);
      // Straight down the path is all z: scattering can only shorten it.
      EXPECT_LE(down.Get(i, "z"), 600);
   }
   EXPECT_GT(survivors, 40);

   // --distance stays the path along the line of flight: the same losses,
   // in another direction.
   const std::vector<std::string> rock = {"--medium", "standard-rock", "--distance", "600"};
   ASSERT_EQ(Run(With(beam, With(rock, {"-o", Path("d.csv")}))).status, 0);
   ASSERT_EQ(Run(With(beam, With(rock, {"--direction", "0.6,0,0.8", "-o", Path("d-tilted.csv")}))).status, 0);
   const Csv straight = ParseCsv(ReadFile(Path("d.csv")));
   const Csv tilted = ParseCsv(ReadFile(Path("d-tilted.csv")));
   ASSERT_EQ(tilted.rows.size(), 60u);
   for (std::size_t i = 0; i < 60; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(tilted.Get(i, "final_energy"), straight.Get(i, "final_energy"),
                  1e-9 * straight.Get(i, "final_energy"));
      if (tilted.rows[i].at("survived") == "1") {
         EXPECT_NEAR(tilted.Get(i, "x"), 360, 5);
         EXPECT_NEAR(tilted.Get(i, "z"), 480, 5);
      }
   }
}

TEST_F(Cli, SurvivalDepthsAtAZenithAngleAreVertical)
{
   const std::vector<std::string> table = {"survival", "--medium", "water",  "--energies", "100:1000:2",
                                           "-n",       "300",      "--seed", "2",          "--quiet"};
   ASSERT_EQ(Run(With(table, {"--depths", "300", "--zenith", "60", "-o", Path("slant.csv")})).status, 0);
   ASSERT_EQ(Run(With(table, {"--depths", "600", "-o", Path("down.csv")})).status, 0);
   ASSERT_EQ(Run(With(table, {"--distances", "600", "--zenith", "60", "-o", Path("path.csv")})).status, 0);
   const Csv slant = ParseCsv(ReadFile(Path("slant.csv")));
   const Csv down = ParseCsv(ReadFile(Path("down.csv")));
   const Csv path = ParseCsv(ReadFile(Path("path.csv")));
   ASSERT_EQ(slant.rows.size(), 2u);
   ASSERT_EQ(down.rows.size(), 2u);
   ASSERT_EQ(path.rows.size(), 2u);
   for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      // The depth column is the vertical depth; the path is twice as long.
      EXPECT_EQ(slant.Get(i, "depth"), 300);
      EXPECT_NEAR(slant.Get(i, "distance"), 600, 1e-9);
      EXPECT_EQ(path.Get(i, "distance"), 600);
      for (const Csv *other : {&down, &path}) {
         EXPECT_EQ(slant.Get(i, "survival"), other->Get(i, "survival"));
         if (slant.rows[i].at("mean").empty()) continue;
         EXPECT_NEAR(slant.Get(i, "mean"), other->Get(i, "mean"), 1e-9 * other->Get(i, "mean"));
      }
   }
   // 100 GeV muons (range about 380 m of water) stop, 1 TeV ones get through.
   EXPECT_EQ(slant.Get(0, "survival"), 0);
   EXPECT_GT(slant.Get(1, "survival"), 0.9);
}

// ---- media -----------------------------------------------------------------

TEST_F(Cli, MediaListsEveryPresetWithItsDensityCompositionAndSource)
{
   const Result r = Run({"media"});
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_TRUE(r.err.empty()) << r.err;
   // Blocks: a name line, then indented "density", "composition" and
   // "description" lines.
   struct Block {
      std::string density, description;
      double fractions = 0;
      int nuclides = 0;
   };
   std::map<std::string, Block> blocks;
   std::vector<std::string> order;
   std::string current;
   for (const std::string &line : Lines(r.out)) {
      if (line.empty()) continue;
      if (line[0] != ' ') {
         current = line;
         order.push_back(line);
         continue;
      }
      ASSERT_FALSE(current.empty()) << line;
      Block &block = blocks[current];
      std::istringstream in(line);
      std::string key;
      in >> key;
      if (key == "density") {
         in >> block.density;
      } else if (key == "description") {
         block.description = line.substr(line.find("description") + 13);
      } else {
         // "composition CODE (Z z, A a) FRACTION" or a continuation line.
         const std::size_t close = line.rfind(')');
         ASSERT_NE(close, std::string::npos) << line;
         block.fractions += std::stod(line.substr(close + 1));
         ++block.nuclides;
      }
   }
   // The presets every version has, with their documented densities.
   const std::map<std::string, std::string> densities = {
      {"water", "1"}, {"ice", "0.917"}, {"standard-rock", "2.65"}, {"sea-water", "1.04"}};
   for (const auto &[name, density] : densities) {
      SCOPED_TRACE(name);
      ASSERT_EQ(blocks.count(name), 1u) << r.out;
      EXPECT_EQ(blocks[name].density, density);
   }
   EXPECT_EQ(order.front(), "water");
   EXPECT_EQ(blocks["standard-rock"].nuclides, 1);
   EXPECT_EQ(blocks["sea-water"].nuclides, 9);
   EXPECT_NE(blocks["standard-rock"].description.find("CERN 85-03"), std::string::npos);
   for (const auto &[name, block] : blocks) {
      SCOPED_TRACE(name);
      EXPECT_GT(block.nuclides, 0);
      // Fractions of 6 significant digits.
      EXPECT_NEAR(block.fractions, 1, 1e-5 * block.nuclides);
      EXPECT_GT(block.description.size(), 20u);
   }
   // Named presets only, in the order given.
   const Result two = Run({"media", "sea-water", "ice"});
   ASSERT_EQ(two.status, 0) << two.err;
   std::vector<std::string> names;
   for (const std::string &line : Lines(two.out))
      if (!line.empty() && line[0] != ' ') names.push_back(line);
   EXPECT_EQ(names, (std::vector<std::string>{"sea-water", "ice"}));
}

} // namespace
