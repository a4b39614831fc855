// Conversion of the propagator's records and tables into numpy arrays.
#ifndef KAVRAPYARRAYS_H
#define KAVRAPYARRAYS_H

#include "KavraBatch.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <vector>

class TGraph;
class TH2D;

// Recorded losses as a kavramuon.KavraLosses (a dict of 1-D arrays, the
// command line's columns): with withMuon "index" (int64, the interaction's
// muon) first, then "process" (str), "x", "y", "z" (m), "time" (ns),
// "energy" and "lost" (GeV), "pdg" (int32), and with withLayer "layer"
// (int64, the layer it happened in).
pybind11::dict LossArrays(const kavramuon::KavraBatchResult::Losses &losses, bool withMuon, bool withLayer);
// The same for the losses of one propagation, without "index".
pybind11::dict LossArrays(const std::vector<KavraStochasticLoss> &losses, bool withLayer);

// The columns of a batch as a kavramuon.KavraTracks, named as the command
// line's tracks: "index" (int64, firstIndex + row), "start_energy" and
// "final_energy" (GeV), "x", "y", "z" (m), "ux", "uy", "uz", "time" (ns),
// "range" and "path_length" (m), "survived" (bool), through layers "layer"
// (int64), and with withLosses "losses" (see LossArrays).
pybind11::dict BatchArrays(const kavramuon::KavraBatchResult &batch, bool withLosses, std::uint64_t firstIndex = 0);

// The points of a curve as a pair of arrays (x, y) in the order set.
pybind11::tuple CurveArrays(const TGraph &graph);

// A sampling table as a dict: "content" indexed [binx, biny] with the
// under- and overflow bins 0 and n + 1, "x_edges" and "y_edges".
pybind11::dict HistArrays(const TH2D &hist);

#endif
