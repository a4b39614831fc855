// One stochastic interaction at the end of a step: the process is chosen by
// the inverse mean free paths, the target nuclide by weight fraction and v
// from the process's sampling table; the muon keeps E (1 - v) and is turned
// by the angle of that process.
#include "KavraMuon.h"

#include "TGraph.h"
#include "TH2D.h"

#include <cmath>
#include <string_view>
#include <utility>

using namespace kavramuon;

std::string KavraMuon::SelectProcess(double energy)
{
   const double lambdaBrem = fLambdaBrem->Eval(energy);
   const double lambdaPair = fLambdaPair->Eval(energy);
   const double lambdaNucl = fLambdaNucl->Eval(energy);
   const double lambdaTot = fLambdaTot->Eval(energy);
   const double wB = lambdaTot / lambdaBrem;
   const double wP = lambdaTot / lambdaPair;
   const double wN = lambdaTot / lambdaNucl;
   const double S = wB + wP + wN;
   const double pB = wB / S;
   const double pP = wP / S;
   const double u = Uniform();
   if (pB > u) return "Brem";
   if (pB + pP > u) return "Pair";
   return "Nucl";
}

StochasOut KavraMuon::ComputeV(std::string process, double energy)
{
   StochasOut out;
   if (std::string_view(process) == "Ion") return out; // continuous only: nothing drawn

   // Target by weight fraction, as the weights stand.
   const double u0 = Uniform();
   double running = 0;
   for (const auto &entry : fComposition) {
      running += entry.second;
      if (running > u0) {
         out.pdg = entry.first;
         break;
      }
   }

   const double u = Uniform();
   const TH2D *table = nullptr;
   if (std::string_view(process) == "Brem")
      table = fHistBrem;
   else if (std::string_view(process) == "Pair")
      table = fHistPair;
   else if (std::string_view(process) == "Nucl")
      table = fHistNucl;
   if (table) out.v = std::pow(10., table->Interpolate(std::log10(energy), u));
   return out;
}

KavraTrack KavraMuon::StochasticLosses(KavraTrack track)
{
   KavraTrack out = track;
   std::string process = SelectProcess(out.energy);
   const StochasOut s = ComputeV(process, out.energy);
   const double lost = out.energy * s.v;
   out.energy = out.energy - lost;
   if (fRecordLosses) {
      fLosses.push_back(KavraStochasticLoss{KavraProcessFromName(process), track.x, track.y, track.z, track.time,
                                            track.energy, lost, s.pdg});
   }
   const std::pair<double, double> angles = std::string_view(process) == "Nucl"
                                               ? NuclScattering(track.energy, s)
                                               : BremPairScattering(track.energy, s, std::move(process));
   const double theta = angles.first;
   const double phi = angles.second;
   // New direction in the muon's own frame, then turned into the lab frame.
   out.x = out.y = out.z = 0;
   const double sinTheta = std::sin(theta);
   out.ux = sinTheta * std::cos(phi);
   out.uy = sinTheta * std::sin(phi);
   out.uz = std::cos(theta);
   return RotoTranslation(track, out);
}
