// Conversion of the propagator's records and tables into numpy arrays.
#ifndef KAVRAPYARRAYS_H
#define KAVRAPYARRAYS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <vector>

class TGraph;
class TH2D;
struct KavraStochasticLoss;

// Recorded losses as a dict of arrays: "process" (str), "position" (k, 3)
// in m, "time" (ns), "energy" and "lost" (GeV), "pdg" (int32), and, when
// muon indices are given, "muon" (int64) first.
pybind11::dict LossArrays(const std::vector<KavraStochasticLoss> &losses,
                          const std::vector<std::int64_t> *muon = nullptr);

// The points of a curve as a pair of arrays (x, y) in the order set.
pybind11::tuple CurveArrays(const TGraph &graph);

// A sampling table as a dict: "content" indexed [binx, biny] with the
// under- and overflow bins 0 and n + 1, "x_edges" and "y_edges".
pybind11::dict HistArrays(const TH2D &hist);

#endif
