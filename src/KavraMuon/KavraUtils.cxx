#include "KavraUtils.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace kavramuon {

const double kElectronMass2 = std::pow(kElectronMass, 2);
const double kMuonMass2 = std::pow(kMuonMass, 2);
const double kTauMass2 = std::pow(kTauMass, 2);
const double kMuonElectronMass2 = std::pow(kMuonElectronMass, 2);
const double kAem2 = std::pow(kAem, 2);
const double kAem3 = std::pow(kAem, 3);
const double kAem4 = std::pow(kAem, 4);
const double kSqrte = std::sqrt(ke);
const double kLe2 = std::pow(kLe, 2);

int PdgToZ(int code) { return code / 10000 - (code / 10000000) * 1000; }

int PdgToA(int code) { return code / 10 - (code / 10000) * 1000; }

} // namespace kavramuon

const char *KavraProcessName(KavraProcess process)
{
   switch (process) {
   case KavraProcess::kBrem: return "Brem";
   case KavraProcess::kPair: return "Pair";
   case KavraProcess::kNucl: return "Nucl";
   }
   return "?";
}

KavraProcess KavraProcessFromName(std::string_view name)
{
   if (name == "Brem") return KavraProcess::kBrem;
   if (name == "Pair") return KavraProcess::kPair;
   if (name == "Nucl") return KavraProcess::kNucl;
   throw std::invalid_argument("unknown stochastic process '" + std::string(name) +
                               "'; the processes are Brem, Pair and Nucl");
}
