// Internal: cells of equal ratio on the positive doubles, read off their
// bits. Positive doubles order like their bit patterns, so the binary
// exponent with the top `Bits` bits of the mantissa numbers a cell of
// 1/2^Bits of an octave, increasing with x: a table indexed by the cell
// gives the place of x among a grid's points in a comparison or two, in
// place of a binary search.
#ifndef KAVRALOGCELLS_H
#define KAVRALOGCELLS_H

#include <cstdint>
#include <cstring>

namespace kavramuon {

template <int Bits>
struct KavraLogCells {
   static constexpr int kShift = 52 - Bits; // bits of a double below the cell number

   // The cell of x (positive, finite).
   static std::uint64_t Of(double x)
   {
      std::uint64_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      return bits >> kShift;
   }

   // The lower edge of a cell: the smallest double in it.
   static double Edge(std::uint64_t cell)
   {
      const std::uint64_t bits = cell << kShift;
      double edge;
      std::memcpy(&edge, &bits, sizeof edge);
      return edge;
   }
};

} // namespace kavramuon

#endif
