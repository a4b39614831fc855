#include "KavraUtils.h"

#include <array>
#include <cmath>
#include <cstddef>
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

namespace {

// The names of the processes, in the order of KavraProcess.
constexpr std::array<const char *, kProcessCount> kProcessNames = {"Brem", "Pair", "Nucl", "Ion"};

} // namespace

const char *KavraProcessName(KavraProcess process)
{
   const std::size_t index = static_cast<std::size_t>(process);
   return index < kProcessNames.size() ? kProcessNames[index] : "?";
}

KavraProcess KavraProcessFromName(std::string_view name)
{
   std::string known;
   for (std::size_t i = 0; i < kProcessNames.size(); ++i) {
      if (name == kProcessNames[i]) return static_cast<KavraProcess>(i);
      known += i == 0 ? "" : i + 1 == kProcessNames.size() ? " and " : ", ";
      known += kProcessNames[i];
   }
   throw std::invalid_argument("unknown stochastic process '" + std::string(name) + "'; the processes are " + known);
}
