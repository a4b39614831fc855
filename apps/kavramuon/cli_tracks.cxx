#include "cli_tracks.h"

#include "KavraUtils.h"

#include <algorithm>
#include <cstring>

namespace kavracli {

namespace {

using Type = KavraColumnType;

std::size_t ProcessWidth()
{
   std::size_t width = 0;
   for (int p = 0; p < kProcessCount; ++p)
      width = std::max(width, std::strlen(KavraProcessName(static_cast<KavraProcess>(p))));
   return width;
}

} // namespace

std::vector<KavraColumn> TrackColumns(bool layers)
{
   std::vector<KavraColumn> columns = {{"index", Type::kInt64, ""},
                                       {"start_energy", Type::kReal, "GeV"},
                                       {"final_energy", Type::kReal, "GeV"},
                                       {"x", Type::kReal, "m"},
                                       {"y", Type::kReal, "m"},
                                       {"z", Type::kReal, "m"},
                                       {"ux", Type::kReal, "1"},
                                       {"uy", Type::kReal, "1"},
                                       {"uz", Type::kReal, "1"},
                                       {"time", Type::kReal, "ns"},
                                       {"range", Type::kReal, "m"},
                                       {"path_length", Type::kReal, "m"},
                                       {"survived", Type::kFlag, ""}};
   if (layers) columns.push_back({"layer", Type::kUInt32, ""});
   return columns;
}

std::vector<KavraColumn> LossColumns(bool layers)
{
   std::vector<KavraColumn> columns = {{"index", Type::kInt64, ""},    {"process", Type::kText, "", ProcessWidth()},
                                       {"x", Type::kReal, "m"},        {"y", Type::kReal, "m"},
                                       {"z", Type::kReal, "m"},        {"time", Type::kReal, "ns"},
                                       {"energy", Type::kReal, "GeV"}, {"lost", Type::kReal, "GeV"},
                                       {"pdg", Type::kInt32, ""}};
   if (layers) columns.push_back({"layer", Type::kUInt32, ""});
   return columns;
}

std::string ContentOf(const std::vector<std::string> &names)
{
   if (names == ColumnNames(TrackColumns(false)) || names == ColumnNames(TrackColumns(true))) return "tracks";
   if (names == ColumnNames(LossColumns(false)) || names == ColumnNames(LossColumns(true))) return "losses";
   return "";
}

void TrackRow(const kavramuon::KavraMuonOutcome &m, bool layers, std::vector<KavraCell> &row)
{
   const KavraTrack &end = m.end;
   row.assign({static_cast<std::int64_t>(m.index), m.start.energy, end.energy, end.x, end.y, end.z, end.ux, end.uy,
               end.uz, end.time, m.range, m.pathLength, m.survived});
   if (layers) row.push_back(static_cast<std::int64_t>(m.layer.value_or(0)));
}

void LossRow(std::uint64_t muon, const KavraStochasticLoss &loss, bool layers, std::vector<KavraCell> &row)
{
   row.assign({static_cast<std::int64_t>(muon), std::string_view(KavraProcessName(loss.process)), loss.x, loss.y,
               loss.z, loss.time, loss.energy, loss.lost, static_cast<std::int64_t>(loss.pdg)});
   if (layers) row.push_back(static_cast<std::int64_t>(loss.layer));
}

} // namespace kavracli
