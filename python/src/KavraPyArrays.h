// Conversion of the propagator's records and tables into numpy arrays.
#ifndef KAVRAPYARRAYS_H
#define KAVRAPYARRAYS_H

#include "KavraBatch.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <vector>

class TGraph;
class TH2D;

// Recorded losses as a dict of arrays: "process" (str), "position" (k, 3)
// in m, "time" (ns), "energy" and "lost" (GeV), "pdg" (int32), and, with
// withMuon, "muon" (int64, the index of the interaction's muon) first.
pybind11::dict LossArrays(const kavramuon::KavraBatchResult::Losses &losses, bool withMuon);
// The same for the losses of one propagation, without "muon".
pybind11::dict LossArrays(const std::vector<KavraStochasticLoss> &losses);

// The columns of a batch: with withStartEnergy "start_energy" (n,) GeV,
// then "energy" (n,) GeV, "position" (n, 3) m, "direction" (n, 3), "time"
// (n,) ns, "range" and "tot_path" (n,) m, "survived" (n,) bool, through
// layers "layer" (n,) int64, and with withLosses "losses" (see LossArrays).
pybind11::dict BatchArrays(const kavramuon::KavraBatchResult &batch, bool withLosses, bool withStartEnergy = false);

// The points of a curve as a pair of arrays (x, y) in the order set.
pybind11::tuple CurveArrays(const TGraph &graph);

// A sampling table as a dict: "content" indexed [binx, biny] with the
// under- and overflow bins 0 and n + 1, "x_edges" and "y_edges".
pybind11::dict HistArrays(const TH2D &hist);

#endif
