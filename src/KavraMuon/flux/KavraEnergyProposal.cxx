#include "KavraEnergyProposal.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kavramuon {

namespace {

// A slope this close to -1 integrates as a logarithm.
constexpr double kLogSlope = 1e-9;

} // namespace

KavraEnergyProposal::KavraEnergyProposal(std::vector<double> nodes, std::vector<double> values)
   : fNodes(std::move(nodes)), fValues(std::move(values))
{
   if (fNodes.size() < 2 || fNodes.size() != fValues.size())
      throw std::invalid_argument("energy proposal: needs two nodes or more, one value each");
   for (std::size_t j = 0; j < fNodes.size(); ++j) {
      if (!(fNodes[j] > 0) || !std::isfinite(fNodes[j]) || !(fValues[j] > 0) || !std::isfinite(fValues[j]))
         throw std::invalid_argument("energy proposal: nodes and values must be finite positive numbers");
      if (j > 0 && !(fNodes[j] > fNodes[j - 1])) throw std::invalid_argument("energy proposal: nodes must ascend");
   }
   fCumulative.push_back(0);
   for (std::size_t j = 0; j + 1 < fNodes.size(); ++j) {
      fSlopes.push_back(std::log(fValues[j + 1] / fValues[j]) / std::log(fNodes[j + 1] / fNodes[j]));
      fCumulative.push_back(fCumulative.back() + SegmentIntegral(j));
   }
   fNorm = fCumulative.back();
   for (double &c : fCumulative) c /= fNorm;
   fCumulative.back() = 1;
}

double KavraEnergyProposal::SegmentIntegral(std::size_t j) const
{
   // Integral of g_j (E / E_j)^s over [E_j, E_j+1] = g_j E_j (r^(s+1) - 1) / (s + 1), r = E_j+1 / E_j.
   const double s1 = fSlopes[j] + 1, lr = std::log(fNodes[j + 1] / fNodes[j]);
   const double x = s1 * lr;
   return fValues[j] * fNodes[j] * (std::fabs(x) < kLogSlope ? lr : std::expm1(x) / s1);
}

std::size_t KavraEnergyProposal::SegmentOf(double energy) const
{
   const std::size_t j =
      static_cast<std::size_t>(std::upper_bound(fNodes.begin(), fNodes.end(), energy) - fNodes.begin());
   return std::min(std::max<std::size_t>(j, 1), fNodes.size() - 1) - 1;
}

double KavraEnergyProposal::Density(double energy) const
{
   if (!(energy >= fNodes.front() && energy <= fNodes.back())) return 0;
   const std::size_t j = SegmentOf(energy);
   return fValues[j] * std::pow(energy / fNodes[j], fSlopes[j]) / fNorm;
}

double KavraEnergyProposal::Sample(double u) const
{
   std::size_t j =
      static_cast<std::size_t>(std::upper_bound(fCumulative.begin(), fCumulative.end(), u) - fCumulative.begin());
   j = std::min(std::max<std::size_t>(j, 1), fNodes.size() - 1) - 1;
   // The fraction t of the segment's integral, then E = E_j (1 + t (r^(s+1) - 1))^(1/(s+1)).
   const double width = fCumulative[j + 1] - fCumulative[j];
   const double t = width > 0 ? std::min(1.0, std::max(0.0, (u - fCumulative[j]) / width)) : 0;
   const double s1 = fSlopes[j] + 1, lr = std::log(fNodes[j + 1] / fNodes[j]);
   const double x = s1 * lr;
   double energy;
   if (std::fabs(x) < kLogSlope)
      energy = fNodes[j] * std::exp(t * lr);
   else
      energy = fNodes[j] * std::exp(std::log1p(t * std::expm1(x)) / s1);
   return std::min(fNodes[j + 1], std::max(fNodes[j], energy));
}

} // namespace kavramuon
