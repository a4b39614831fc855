// kavramuon tables: the propagator's loss and free-path tables of a medium,
// one row per energy of its radiative grid, in the units the propagation
// uses (per metre of the medium).
#include "KavraBrem.h"
#include "KavraMedia.h"
#include "KavraNucl.h"
#include "KavraPair.h"
#include "KavraUtils.h"
#include "TGraph.h"
#include "cli_beam.h"
#include "cli_medium.h"
#include "cli_messages.h"
#include "cli_output.h"
#include "cli_physics.h"
#include "cli_rows.h"
#include "commands.h"

#include <memory>
#include <stdexcept>

namespace kavracli {

namespace {

const char *kDescription = "The propagator's loss and free-path tables of a medium, as CSV or JSON lines.";

const char *kFooter = "Builds the propagator's tables for a medium and writes one row per energy of their\n"
                      "grid (1 GeV up to --max-energy in steps of 0.1 in log10 E):\n"
                      "  energy (GeV); a (ionization, GeV/m); b_brem, b_pair, b_nucl, b_total (the\n"
                      "  continuous part, v below the cut, 1/m: dE/dx = -(a + b E)); lambda_brem,\n"
                      "  lambda_pair, lambda_nucl, lambda_total (mean free paths of the interactions\n"
                      "  above the cut, m); vcut; x0 (radiation length of the medium, m).\n"
                      "a is read from the ionization table as the propagation reads it; b_total and the\n"
                      "free paths are the table's points; b of each process is recomputed on the same\n"
                      "grid from the calculators.\n"
                      "With --physics, the tables of that physics set; a set with knock-on electrons adds\n"
                      "lambda_ion (their free path above the cut, m) before lambda_total, its a is the\n"
                      "ionization below the cut, and its grid begins below 1 GeV, where knock-on electrons\n"
                      "are the only interactions (b of the radiative processes 0, their free paths 1e300 m).\n\n"
                      "Example:\n"
                      "  kavramuon tables --medium standard-rock --max-energy 1e6 --output rock.csv";

const std::vector<std::string> kColumns = {"energy",  "a",           "b_brem",      "b_pair",      "b_nucl",
                                           "b_total", "lambda_brem", "lambda_pair", "lambda_nucl", "lambda_total",
                                           "vcut",    "x0"};

struct Options {
   KavraMediumOptions medium;
   KavraValue maxEnergy, physics, format, output;
};

// The columns of a physics set's tables: lambda_ion with knock-on electrons.
std::vector<std::string> Columns(bool knockOn)
{
   std::vector<std::string> columns = kColumns;
   if (knockOn) columns.insert(columns.begin() + 9, "lambda_ion");
   return columns;
}

int Run(const Options &o)
{
   const kavramuon::KavraMedium medium = o.medium.Read("tables");
   const double emax = MaxEnergy(o.maxEnergy, kavramuon::kTableEmax, "--max-energy");
   const KavraFormat format = FormatFromName(o.format.Text("csv"));
   KavraOutput out(o.output.Text("-"));

   const kavramuon::KavraPhysics physics = Physics(o.physics);
   std::unique_ptr<KavraMuon> muon = BuildPropagator(medium, emax, physics);
   const TGraph *a = muon->GetGraphA();
   const TGraph *b = muon->GetGraphB();
   const TGraph *lambdaBrem = muon->GetLambdaBrem();
   const TGraph *lambdaPair = muon->GetLambdaPair();
   const TGraph *lambdaNucl = muon->GetLambdaNucl();
   const TGraph *lambdaTot = muon->GetLambdaTot();
   const TGraph *lambdaIon = muon->GetLambdaIon(); // null without knock-on electrons
   const double vcut = muon->GetVcut();
   const int n = b->GetN();
   if (a->GetN() < 2 || lambdaBrem->GetN() != n || lambdaPair->GetN() != n || lambdaNucl->GetN() != n ||
       lambdaTot->GetN() != n || (lambdaIon && lambdaIon->GetN() != n))
      throw std::logic_error("the propagator's tables do not share one energy grid");

   KavraBrem brem(physics.brem); // the model the tables are built with (default: parameterisation 2)
   KavraPair pair;
   KavraNucl nucl;
   // The library's conversion as one factor, 1 cm2/g in 1/m of this medium.
   const double toPerMetre = kavramuon::PerMetre(1, medium.density);
   auto perMetre = [&](double perGramPerCm2) { return perGramPerCm2 * toPerMetre; };
   KavraRowWriter rows(out, format, Columns(lambdaIon != nullptr));
   rows.Begin();
   std::vector<KavraCell> row;
   for (int i = 0; i < n; ++i) {
      const double energy = b->GetX()[i];
      // Below the radiative processes' tables (knock-on electrons only) b is 0.
      const bool radiative = b->GetY()[i] != 0;
      auto part = [&](auto &calculator) {
         return radiative ? perMetre(calculator.BCoeff(energy, medium.composition, 0, vcut)) : 0.;
      };
      row.assign({energy, a->Eval(energy), part(brem), part(pair), part(nucl), b->GetY()[i], lambdaBrem->GetY()[i],
                  lambdaPair->GetY()[i], lambdaNucl->GetY()[i]});
      if (lambdaIon) row.push_back(lambdaIon->GetY()[i]);
      for (double value : {lambdaTot->GetY()[i], vcut, muon->GetX0()}) row.push_back(value);
      rows.Write(row);
   }
   out.Commit();
   return 0;
}

} // namespace

KavraCommand AddTables(CLI::App &program)
{
   CLI::App *command = program.add_subcommand("tables", kDescription);
   command->footer(kFooter);
   auto o = std::make_shared<Options>();
   o->medium.Add(*command, true);
   o->maxEnergy.Add(*command, "--max-energy", "GEV", "highest energy of the tables (default 1e11)", PositiveNumber());
   AddPhysics(*command, o->physics);
   o->format.Add(*command, "--format", "csv|jsonl", "output format (default csv)", OneOf({"csv", "jsonl"}));
   o->output.Add(*command, "-o,--output", "FILE", "write to FILE (default: standard output, -)", Text());
   AddQuiet(*command);
   return {command, [o] { return Run(*o); }};
}

} // namespace kavracli
