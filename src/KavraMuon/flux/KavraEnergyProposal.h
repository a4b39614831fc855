// An importance-sampling density of surface energies: a piecewise power law
// through positive values g_j at nodes E_0 < E_1 < ... < E_m, that is
// g(E) = g_j (E / E_j)^s_j on [E_j, E_j+1] with s_j = ln(g_j+1 / g_j) /
// ln(E_j+1 / E_j), normalised over [E_0, E_m]. Its density is known exactly
// at every energy and it is drawn from by inverting its distribution in
// closed form, so a weight f(E) / q(E) of a draw is exact whatever the
// values. (Internal to the flux computation.)
#ifndef KAVRAENERGYPROPOSAL_H
#define KAVRAENERGYPROPOSAL_H

#include <cstddef>
#include <vector>

namespace kavramuon {

class KavraEnergyProposal {
public:
   KavraEnergyProposal() = default;
   // Nodes ascending and positive, values positive and finite, both of the
   // same size >= 2 (std::invalid_argument otherwise).
   KavraEnergyProposal(std::vector<double> nodes, std::vector<double> values);

   const std::vector<double> &Nodes() const { return fNodes; }
   double Lowest() const { return fNodes.front(); }
   double Highest() const { return fNodes.back(); }
   // The segment of an energy within [Lowest, Highest].
   std::size_t SegmentOf(double energy) const;
   // The normalised density at `energy` (0 outside the nodes), GeV^-1.
   double Density(double energy) const;
   // The energy at cumulative probability u in [0, 1).
   double Sample(double u) const;

private:
   double SegmentIntegral(std::size_t j) const;

   std::vector<double> fNodes, fValues, fSlopes, fCumulative; // cumulative: normalised, from 0 to 1
   double fNorm = 1;
};

} // namespace kavramuon

#endif
