// Reference answers for the Python module's tests: reads commands on
// standard input, one per line, and answers each with lines starting "= "
// followed by "= end", every number printed so that it parses back to the
// same double. Anything else on standard output (the library's own
// messages) does not start with "= ".
//
//   medium EMAX DENSITY CODE:W[,CODE:W...]   build the propagator
//   seed S | engine basic|mersenne64 | record 0|1
//   propagate DIST E X Y Z UX UY UZ TIME AUX LABEL1 LABEL2
//       -> "= track OK X Y Z UX UY UZ E TIME AUX LABEL1 LABEL2 RANGE TOTPATH"
//          and one "= loss PROCESS X Y Z TIME E LOST PDG" per recorded loss
//   calc CLASS METHOD ARG...   CLASS Ion, Brem1, Brem2, Pair, Nucl or Free;
//       an ARG "c=CODE:W,..." is a composition -> "= value V"
//   table NAME   graph_a .. lambda_tot -> "= point X Y" per point;
//       hist_brem, hist_pair, hist_nucl -> "= cell BINX BINY V"; x0 -> "= value V"
//   layers EMAX PRESET:THICKNESS...   build a stack of preset layers
//   produce medium|layers SEED BLOCKSIZE COUNT DISTANCE RECORD fixed E
//   produce medium|layers SEED BLOCKSIZE COUNT DISTANCE RECORD powerlaw GAMMA EMIN EMAX
//       the production on one thread through the medium (over DISTANCE) or
//       the stack (DISTANCE 0), in muon order
//       -> "= muon INDEX START FINAL X Y Z UX UY UZ TIME RANGE PATH SURVIVED LAYER"
//          (LAYER -1 for a medium) and one "= loss INDEX PROCESS X Y Z TIME E LOST PDG" per loss
#include "KavraBrem.h"
#include "KavraIon.h"
#include "KavraLayers.h"
#include "KavraMuon.h"
#include "KavraNucl.h"
#include "KavraPair.h"
#include "KavraProduction.h"
#include "TGraph.h"
#include "TH2D.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Composition = std::map<int, double>;

Composition ParseComposition(const std::string &text)
{
   Composition c;
   std::stringstream in(text);
   std::string item;
   while (std::getline(in, item, ',')) {
      const auto colon = item.find(':');
      c[std::stoi(item.substr(0, colon))] = std::stod(item.substr(colon + 1));
   }
   return c;
}

// The arguments of a calc command: numbers, and at most one composition.
struct Args {
   std::vector<double> numbers;
   bool hasComposition = false;
   Composition composition;
   double operator[](std::size_t i) const { return numbers.at(i); }
};

void PrintValue(double v) { std::printf("= value %.17g\n", v); }

template <class Calc>
double Radiative(Calc &calc, const std::string &method, const Args &a)
{
   const std::size_t n = a.numbers.size();
   if (a.hasComposition) {
      if (method == "BCoeff")
         return n == 1 ? calc.BCoeff(a[0], a.composition) : calc.BCoeff(a[0], a.composition, a[1], a[2]);
      if (method == "dE_dx")
         return n == 1 ? calc.dE_dx(a[0], a.composition) : calc.dE_dx(a[0], a.composition, a[1], a[2]);
      if (method == "SigmaTot")
         return n == 1 ? calc.SigmaTot(a[0], a.composition) : calc.SigmaTot(a[0], a.composition, a[1], a[2]);
      if (method == "Lambda")
         return n == 1 ? calc.Lambda(a[0], a.composition) : calc.Lambda(a[0], a.composition, a[1], a[2]);
   } else {
      if (method == "BCoeff") return n == 3 ? calc.BCoeff(a[0], a[1], a[2]) : calc.BCoeff(a[0], a[1], a[2], a[3], a[4]);
      if (method == "dE_dx") return n == 3 ? calc.dE_dx(a[0], a[1], a[2]) : calc.dE_dx(a[0], a[1], a[2], a[3], a[4]);
      if (method == "Lambda") return n == 3 ? calc.Lambda(a[0], a[1], a[2]) : calc.Lambda(a[0], a[1], a[2], a[3], a[4]);
   }
   throw std::invalid_argument("unknown method " + method);
}

double ElementSigmaTot(KavraBrem &c, const Args &a)
{
   return a.numbers.size() == 3 ? c.SigmaTot(a[0], a[1], a[2]) : c.SigmaTot(a[0], a[1], a[2], a[3], a[4]);
}
double ElementSigmaTot(KavraNucl &c, const Args &a)
{
   return a.numbers.size() == 3 ? c.SigmaTot(a[0], a[1], a[2]) : c.SigmaTot(a[0], a[1], a[2], a[3], a[4]);
}
double ElementSigmaTot(KavraPair &c, const Args &a)
{
   return a.numbers.size() == 2 ? c.SigmaTot(a[0], a[1]) : c.SigmaTot(a[0], a[1], a[2], a[3]);
}

template <class Calc>
double Calculator(Calc calc, const std::string &method, const Args &a)
{
   if (method == "SigmaTot" && !a.hasComposition) return ElementSigmaTot(calc, a);
   return Radiative(calc, method, a);
}

void Calc(std::istringstream &in)
{
   std::string cls, method, token;
   in >> cls >> method;
   Args a;
   while (in >> token) {
      if (token.rfind("c=", 0) == 0) {
         a.hasComposition = true;
         a.composition = ParseComposition(token.substr(2));
      } else {
         a.numbers.push_back(std::stod(token));
      }
   }
   if (cls == "Ion") {
      KavraIon ion;
      if (method == "CorrFactors") {
         const SterCoeff s = ion.CorrFactors(static_cast<int>(a[0]));
         for (double v : {s.I, s.X0, s.X1, s.a, s.k, s.C}) PrintValue(v);
         return;
      }
      if (method == "ACoeff")
         return PrintValue(a.hasComposition ? ion.ACoeff(a[0], a.composition) : ion.ACoeff(a[0], a[1], a[2]));
      if (method == "dE_dx")
         return PrintValue(a.hasComposition ? ion.dE_dx(a[0], a.composition) : ion.dE_dx(a[0], a[1], a[2]));
   } else if (cls == "Brem1" || cls == "Brem2") {
      return PrintValue(Calculator(KavraBrem(cls == "Brem1" ? 1 : 2), method, a));
   } else if (cls == "Pair") {
      return PrintValue(Calculator(KavraPair(), method, a));
   } else if (cls == "Nucl") {
      return PrintValue(Calculator(KavraNucl(), method, a));
   } else if (cls == "Free") {
      if (method == "B") return PrintValue(B(a[0]));
      if (method == "BremXSecDiff") return PrintValue(BremXSecDiff(a[0], a[1], a[2], a[3], static_cast<int>(a[4])));
      if (method == "PairXSecDiff") return PrintValue(PairXSecDiff(a[0], a[1], a[2], a[3]));
      if (method == "NuclXSecDiff") return PrintValue(NuclXSecDiff(a[0], a[1], a[2]));
   }
   throw std::invalid_argument("unknown calculation " + cls + " " + method);
}

void Propagate(KavraMuon &muon, std::istringstream &in)
{
   double distance;
   KavraTrack t;
   in >> distance >> t.energy >> t.x >> t.y >> t.z >> t.ux >> t.uy >> t.uz >> t.time >> t.aux >> t.label1 >> t.label2;
   const bool ok = muon.Propagate(t, distance);
   const KavraTrack f = muon.GetKavraTrack();
   std::printf("= track %d %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %d %d %.17g %.17g\n", ok ? 1 : 0, f.x,
               f.y, f.z, f.ux, f.uy, f.uz, f.energy, f.time, f.aux, f.label1, f.label2, muon.GetRange(),
               muon.GetTotPath());
   for (const KavraStochasticLoss &l : muon.GetStochasticLosses())
      std::printf("= loss %s %.17g %.17g %.17g %.17g %.17g %.17g %d\n", KavraProcessName(l.process), l.x, l.y, l.z,
                  l.time, l.energy, l.lost, l.pdg);
}

void Table(const KavraMuon &muon, const std::string &name)
{
   const std::map<std::string, const TGraph *> curves = {
      {"graph_a", muon.GetGraphA()},         {"graph_b", muon.GetGraphB()},
      {"lambda_brem", muon.GetLambdaBrem()}, {"lambda_pair", muon.GetLambdaPair()},
      {"lambda_nucl", muon.GetLambdaNucl()}, {"lambda_tot", muon.GetLambdaTot()}};
   const std::map<std::string, const TH2D *> hists = {
      {"hist_brem", muon.GetHistBrem()}, {"hist_pair", muon.GetHistPair()}, {"hist_nucl", muon.GetHistNucl()}};
   if (name == "x0") return PrintValue(muon.GetX0());
   if (curves.count(name)) {
      const TGraph *g = curves.at(name);
      for (int i = 0; i < g->GetN(); ++i) std::printf("= point %.17g %.17g\n", g->GetX()[i], g->GetY()[i]);
      return;
   }
   const TH2D *h = hists.at(name);
   for (int i = 0; i <= h->GetNbinsX() + 1; ++i)
      for (int j = 0; j <= h->GetNbinsY() + 1; ++j) std::printf("= cell %d %d %.17g\n", i, j, h->GetBinContent(i, j));
}

std::unique_ptr<kavramuon::KavraLayers> Layers(std::istringstream &in)
{
   double emax;
   in >> emax;
   std::vector<kavramuon::KavraLayer> layers;
   std::string layer;
   while (in >> layer) layers.push_back(kavramuon::KavraParseLayer(layer, emax));
   return std::make_unique<kavramuon::KavraLayers>(layers);
}

void Produce(const KavraMuon *muon, const kavramuon::KavraLayers *layers, std::istringstream &in)
{
   std::string target, spectrum;
   unsigned long long seed, count;
   std::size_t blockSize;
   int record;
   kavramuon::KavraBeam beam;
   in >> target >> seed >> blockSize >> count >> beam.distance >> record >> spectrum;
   beam.count = count;
   beam.recordLosses = record != 0;
   if (spectrum == "fixed") {
      double energy;
      in >> energy;
      beam.spectrum = kavramuon::KavraSpectrum::Fixed(energy);
   } else {
      double gamma, emin, emax;
      in >> gamma >> emin >> emax;
      beam.spectrum = kavramuon::KavraSpectrum::PowerLaw(gamma, emin, emax);
   }
   if (target == "layers" && !layers) throw std::invalid_argument("no layers before produce layers");
   const kavramuon::KavraProduction production = target == "layers"
                                                    ? kavramuon::KavraProduction(*layers, beam, seed, blockSize)
                                                    : kavramuon::KavraProduction(*muon, beam, seed, blockSize);
   kavramuon::KavraRunOptions options;
   options.threads = 1;
   production.Run(options, [](const kavramuon::KavraMuonOutcome &m) {
      const KavraTrack &f = m.end;
      std::printf("= muon %llu %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %d %d\n",
                  static_cast<unsigned long long>(m.index), m.start.energy, f.energy, f.x, f.y, f.z, f.ux, f.uy, f.uz,
                  f.time, m.range, m.pathLength, m.survived ? 1 : 0, m.layer ? static_cast<int>(*m.layer) : -1);
      for (const KavraStochasticLoss &l : m.losses)
         std::printf("= loss %llu %s %.17g %.17g %.17g %.17g %.17g %.17g %d\n",
                     static_cast<unsigned long long>(m.index), KavraProcessName(l.process), l.x, l.y, l.z, l.time,
                     l.energy, l.lost, l.pdg);
   });
}

} // namespace

int main()
{
   std::unique_ptr<KavraMuon> muon;
   std::unique_ptr<kavramuon::KavraLayers> layers;
   std::string line;
   while (std::getline(std::cin, line)) {
      std::istringstream in(line);
      std::string command;
      if (!(in >> command)) continue;
      if (command == "medium") {
         double emax, density;
         std::string composition;
         in >> emax >> density >> composition;
         muon = std::make_unique<KavraMuon>(ParseComposition(composition), density, emax);
      } else if (command == "calc") {
         Calc(in);
      } else if (command == "layers") {
         layers = Layers(in);
      } else if (!muon) {
         std::fprintf(stderr, "no medium before %s\n", command.c_str());
         return 2;
      } else if (command == "seed") {
         unsigned seed;
         in >> seed;
         muon->SetSeed(seed);
      } else if (command == "engine") {
         std::string engine;
         in >> engine;
         muon->SetRandomEngine(engine == "mersenne64" ? KavraRandomEngine::kMersenne64 : KavraRandomEngine::kBasic);
      } else if (command == "record") {
         int record;
         in >> record;
         muon->SetRecordLosses(record != 0);
      } else if (command == "propagate") {
         Propagate(*muon, in);
      } else if (command == "produce") {
         Produce(muon.get(), layers.get(), in);
      } else if (command == "table") {
         std::string name;
         in >> name;
         Table(*muon, name);
      } else {
         std::fprintf(stderr, "unknown command %s\n", command.c_str());
         return 2;
      }
      std::printf("= end\n");
      std::fflush(stdout);
   }
   return 0;
}
