#include "KavraUtils.h"

#include <cmath>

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
