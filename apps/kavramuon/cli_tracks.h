// The two tables of a propagation: one row per muon (tracks) and one row per
// recorded stochastic interaction (losses), their columns, units and rows.
#ifndef KAVRAMUON_CLI_TRACKS_H
#define KAVRAMUON_CLI_TRACKS_H

#include "KavraBatch.h"
#include "cli_table.h"

#include <string>
#include <vector>

namespace kavracli {

// index, start_energy, final_energy, x, y, z, ux, uy, uz, time, range,
// path_length, survived, and layer when the muons cross layers.
std::vector<KavraColumn> TrackColumns(bool layers);
// index (of the muon), process, x, y, z, time, energy, lost, pdg, and
// layer (where the interaction happened) when the muons cross layers: a
// file of one medium keeps the columns it always had.
std::vector<KavraColumn> LossColumns(bool layers = false);

// "tracks" when the columns are those of TrackColumns (either form),
// "losses" for LossColumns, empty otherwise.
std::string ContentOf(const std::vector<std::string> &names);

// The rows of one muon.
void TrackRow(const kavramuon::KavraMuonOutcome &muon, bool layers, std::vector<KavraCell> &row);
void LossRow(std::uint64_t muon, const KavraStochasticLoss &loss, bool layers, std::vector<KavraCell> &row);

} // namespace kavracli

#endif
