// kavramuon tables: the propagator's loss and free-path tables of a medium,
// one row per energy of its radiative grid, in the units the propagation
// uses (per metre of the medium).
#include "KavraBrem.h"
#include "KavraNucl.h"
#include "KavraPair.h"
#include "TGraph.h"
#include "cli_args.h"
#include "cli_beam.h"
#include "cli_medium.h"
#include "cli_output.h"
#include "cli_rows.h"
#include "commands.h"

#include <iostream>
#include <stdexcept>

namespace kavracli {

namespace {

const char *kSummary = "Builds the propagator's tables for a medium and writes one row per energy of their\n"
                       "grid (1 GeV up to --max-energy in steps of 0.1 in log10 E):\n"
                       "  energy (GeV); a (ionization, GeV/m); b_brem, b_pair, b_nucl, b_total (the\n"
                       "  continuous part, v below the cut, 1/m: dE/dx = -(a + b E)); lambda_brem,\n"
                       "  lambda_pair, lambda_nucl, lambda_total (mean free paths of the interactions\n"
                       "  above the cut, m); vcut; x0 (radiation length of the medium, m).\n"
                       "a is read from the ionization table as the propagation reads it; b_total and the\n"
                       "free paths are the table's points; b of each process is recomputed on the same\n"
                       "grid from the calculators.\n\n"
                       "Example:\n"
                       "  kavramuon tables --medium standard-rock --max-energy 1e6 --output rock.csv";

const std::vector<std::string> kColumns = {"energy",  "a",           "b_brem",      "b_pair",      "b_nucl",
                                           "b_total", "lambda_brem", "lambda_pair", "lambda_nucl", "lambda_total",
                                           "vcut",    "x0"};

} // namespace

int RunTables(int argc, char **argv, int first)
{
   KavraArgs args("tables", "tables [options]", kSummary);
   AddMediumOptions(args, true);
   args.Add({"max-energy", "", "GEV", "highest energy of the tables (default 1e11)"});
   args.Add({"format", "", "csv|jsonl", "output format (default csv)"});
   args.Add({"output", "o", "FILE", "write to FILE (default: standard output)"});
   args.Parse(argc, argv, first);
   if (args.HelpRequested()) {
      std::cout << args.Help();
      return 0;
   }
   if (!args.Positional().empty())
      throw KavraUsageError("tables: unexpected argument '" + args.Positional().front() + "'");

   const kavramuon::KavraMedium medium = MediumFromArgs(args, true);
   const double emax = MaxEnergyFromArgs(args, 1e11);
   const KavraFormat format = FormatFromName(args.Choice("format", {"csv", "jsonl"}, "csv"));
   KavraOutput out(args.Text("output", "-"));

   std::unique_ptr<KavraMuon> muon = BuildPropagator(medium, emax, KavraGenerator());
   const TGraph *a = muon->GetGraphA();
   const TGraph *b = muon->GetGraphB();
   const TGraph *lambdaBrem = muon->GetLambdaBrem();
   const TGraph *lambdaPair = muon->GetLambdaPair();
   const TGraph *lambdaNucl = muon->GetLambdaNucl();
   const TGraph *lambdaTot = muon->GetLambdaTot();
   const double vcut = muon->GetVcut();
   const double perMetre = medium.density * 100; // cm2/g -> 1/m
   const int n = b->GetN();
   if (a->GetN() < 2 || lambdaBrem->GetN() != n || lambdaPair->GetN() != n || lambdaNucl->GetN() != n ||
       lambdaTot->GetN() != n)
      throw std::logic_error("the propagator's tables do not share one energy grid");

   KavraBrem brem(2); // the parameterisation the tables are built with
   KavraPair pair;
   KavraNucl nucl;
   KavraRowWriter rows(out.Stream(), format, kColumns);
   rows.Begin();
   for (int i = 0; i < n; ++i) {
      const double energy = b->GetX()[i];
      rows.Write({energy, a->Eval(energy), brem.BCoeff(energy, medium.composition, 0, vcut) * perMetre,
                  pair.BCoeff(energy, medium.composition, 0, vcut) * perMetre,
                  nucl.BCoeff(energy, medium.composition, 0, vcut) * perMetre, b->GetY()[i], lambdaBrem->GetY()[i],
                  lambdaPair->GetY()[i], lambdaNucl->GetY()[i], lambdaTot->GetY()[i], vcut, muon->GetX0()});
   }
   out.Commit();
   return 0;
}

} // namespace kavracli
