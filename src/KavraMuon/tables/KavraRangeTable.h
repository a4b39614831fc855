// The continuous-slowing-down solution of a medium, for the integrated
// continuous model: the path to stop R(E) = integral from the muon mass to E
// of dE' / (a(E') + b(E') E') over the tabulated a and b (b only above the
// lowest radiative energy), its inverse, and the integrals of 1 / (beta p)^2
// along it from which the multiple-scattering moments of a step follow.
//
// R is tabulated at the break points of a and b (where the loss changes
// slope) and at equal ratios between them; on each interval the loss
// a + b E is a quadratic in E, its exact integral goes into the node values,
// and R between nodes is the quintic through the values and the first and
// second derivatives 1 / L and -L' / L^2 (L = a + b E) at both ends. The
// table is built once with the other tables, is immutable afterwards and can
// be shared between threads.
#ifndef KAVRARANGETABLE_H
#define KAVRARANGETABLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class TGraph;

namespace kavramuon {

// One continuous step along the continuous solution.
struct KavraContinuousStep {
   double path = 0;         // m: the step, shortened to the path to stop when the muon stops within it
   double energyBefore = 0; // GeV
   double energyAfter = 0;  // GeV: the muon mass after a stop
   double lossBefore = 0;   // GeV/m: a + b E at the start of the step
   double lossAfter = 0;    // GeV/m: a + b E at its end
   double rangeAfter = 0;   // m: the path to stop left at the end (0 after a stop)
};

class KavraRangeTable {
public:
   // a(E) in GeV/m, b(E) in 1/m (used above emin only), up to emax (GeV).
   KavraRangeTable(const TGraph &a, const TGraph &b, double emin, double emax);

   // Path to stop (m) from `energy` (GeV): 0 at or below the muon mass (and
   // for NaN); beyond the top of the table the tables' straight-line
   // extrapolation is integrated.
   double Range(double energy) const;

   // The step of length `path` from `energy` (at most the top of the table):
   // the energy after it, or a stop when the path reaches R(energy).
   KavraContinuousStep Advance(double energy, double path) const;

   // Along the step, with s the path from its start and x its length, the
   // integrals  integral_0^x (x - s)^n ds / (beta p)^2  for n = 0, 1, 2, in
   // GeV^-2 m^(n+1): the angle variance, the angle-offset covariance and the
   // offset variance of multiple scattering, up to Highland's factor.
   // 1 / (beta p)^2 is followed down to FloorEnergy() and held there below.
   std::array<double, 3> ScatteringMoments(const KavraContinuousStep &step) const;

   // Below this energy (the first ionization-table point above the muon
   // mass, T of about 27 MeV) the ionization table holds a(E) constant, and
   // the scattering integrals hold 1 / (beta p)^2 at its value there.
   double FloorEnergy() const { return fFloor; }

   // Bytes held by the table's values.
   std::size_t Bytes() const;

private:
   struct Node {
      double R;    // m: path to stop from this node's energy
      double c[5]; // R on the interval above: R + t (c0 + t (c1 + t (c2 + t (c3 + t c4)))), t in [0, 1]
      double q[5]; // its inverse: t = u (q0 + u (q1 + ...)), u = R - R_k
      double K[3]; // integral from the node to the top of R^n / ((beta p)^2 (a + b E)) dE
   };

   // Interval [E_k, E_k+1] holding the energy (the first or the last one
   // beyond the ends).
   std::size_t Interval(double energy) const;
   // R at t of interval k and, if asked, the loss a + b E there.
   double RangeIn(std::size_t k, double t, double *loss) const;
   // The quintics in t of K_n on an interval: K_n(t) - K_n(0) = t (q[n][0] + t (q[n][1] + ...)).
   struct KFit {
      double q[3][5];
   };
   // The fit of interval k, from the nodes' K, R and its quintic.
   void FitK(std::size_t k, double q[3][5]) const;
   // The three tabulated integrals K_n at the energy.
   void K(double energy, double out[3]) const;
   double BeyondTop(double energy) const;     // path from the top of the table up to energy
   double InverseBetaP2(double energy) const; // 1 / (beta p)^2 with the floor, GeV^-2

   std::vector<double> fE; // node energies, GeV, from the muon mass to the top
   std::vector<Node> fNodes;
   std::vector<KFit> fKFits; // of each interval, read by the steps that take the tabulated integrals
   std::uint64_t fFirstCell = 0;             // cell of the muon mass
   std::vector<std::uint32_t> fCellInterval; // first interval of each cell from there
   double fEmin = 0;
   double fFloor = 0;
   // a and b beyond the top: the straight lines the tables extrapolate with.
   double fTopA = 0, fTopASlope = 0, fTopB = 0, fTopBSlope = 0;
};

} // namespace kavramuon

#endif
