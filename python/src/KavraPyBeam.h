// The arguments of the vectorised entry points (start energies, positions
// and directions as numbers or numpy arrays) and the beam loop run on them
// without the interpreter lock.
#ifndef KAVRAPYBEAM_H
#define KAVRAPYBEAM_H

#include "KavraBatch.h"
#include "KavraPyRun.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

// A (3,) vector shared by all muons or an (n, 3) array of one per muon.
struct KavraPyVectors {
   std::vector<double> xyz; // 3 per row
   bool perMuon = false;
   const double *Row(std::size_t i) const { return xyz.data() + (perMuon ? 3 * i : 0); }
   std::size_t Rows() const { return xyz.size() / 3; }
};

// None gives (dx, dy, dz); otherwise shape (3,) or, with perMuon allowed,
// (n, 3). TypeError for what is not numbers, ValueError for a wrong shape
// or a value that is not finite.
KavraPyVectors ReadVectors(pybind11::handle value, const char *name, std::size_t n, bool perMuonAllowed, double dx,
                           double dy, double dz);

// One number or a 1-D array of numbers: TypeError for what is not numbers
// (text and booleans included), ValueError for more dimensions.
std::vector<double> ReadNumbers(pybind11::handle value, const char *name);

// The start tracks of a vectorised call.
struct KavraPyStarts {
   std::vector<double> energies;
   KavraPyVectors positions, directions;
   std::size_t Size() const { return energies.size(); }
   KavraTrack operator()(std::uint64_t index) const;
};

// energy: one number for n muons (1 without n; `countName` names n in
// messages) or a 1-D array of one per
// muon, each positive, finite and at most emax (`emaxName` says whose, in
// the message); position and direction as ReadVectors, directions of unit
// length.
KavraPyStarts ReadStarts(pybind11::handle energy, pybind11::handle n, pybind11::handle position,
                         pybind11::handle direction, double emax, const std::string &emaxName,
                         const char *countName = "muons");

// The one beam loop over the starts, through the target, without the
// interpreter lock (to be called with it held); Ctrl-C ends it with
// KeyboardInterrupt. The progress is told a few times a second and at the
// end.
kavramuon::KavraBatchResult RunStarts(kavramuon::KavraTarget target, const KavraPyStarts &starts, bool record,
                                      const KavraPyProgress &progress);

#endif
