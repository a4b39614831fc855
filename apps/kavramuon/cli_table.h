// Tables of named, typed columns with units (the tracks and losses of a
// propagation) and where they go: CSV or JSON lines through a KavraOutput,
// or HDF5 (cli_hdf5.h), with what the file says about itself.
//
// A shard carries its label (the production's description and the line
// "shard K/N", KavraShardLabel::Text) where readers of its rows skip it:
//   CSV          one comment line "# TEXT" per line of the label, then the
//                header row (readers skip them: pandas comment='#');
//   JSON lines   the object {"kavramuon_shard": LABEL, "columns": [...]} in
//                a file of its own beside the shard, NAME.label.json, so
//                that the shard holds only its rows (every line of a JSON
//                lines file is a record to its readers: pandas.read_json
//                with lines=True would make a label line a row of NaN);
//   HDF5         the attributes "description" and "shard" (see cli_hdf5.h).
// and, for damage to be seen, the SHA-256 checksum of its data, filled in
// once the file is complete:
//   CSV          the line "# sha256 HEX" before "# shard K/N", HEX of every
//                byte after the label (the header row and the rows);
//   JSON lines   the key "sha256" of the label object, HEX of the shard's
//                file (its rows);
//   HDF5         the attribute "sha256", of the values in their memory form
//                (cli_hdf5.h), chunk by chunk of kHdf5ChunkRows rows and
//                column by column within a chunk.
// A shard's text file is therefore a file of its own, never a stream. A JSON
// lines shard and its label are both written to temporary files and renamed
// into place one right after the other, the shard first; a label beside a
// shard of other rows (a run that died between the two renames) is caught by
// its checksum. Shards of earlier versions held the label object as their
// first line; merge still reads them.
// A whole production's CSV and JSON lines have no label (they are what they
// always were); its HDF5 file has the description without "shard". A merge
// of all shards writes exactly the whole production's file.
#ifndef KAVRAMUON_CLI_TABLE_H
#define KAVRAMUON_CLI_TABLE_H

#include "KavraShards.h"
#include "cli_rows.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavracli {

// How a column is stored (in HDF5; the text formats write the cell). Cells
// of integer columns are std::int64_t, of flags bool, of text string_view.
enum class KavraColumnType { kInt64, kInt32, kUInt32, kReal, kFlag, kText };

struct KavraColumn {
   std::string name;
   KavraColumnType type;
   std::string units;     // "GeV", "m", "ns", "1" for a dimensionless number, "" for labels and counts
   std::size_t width = 0; // text columns: the longest text, in bytes
};

std::vector<std::string> ColumnNames(const std::vector<KavraColumn> &columns);

// What a data file says about itself.
struct KavraFileLabel {
   std::string content;                        // "tracks", "losses" or "survival"
   std::string description;                    // the production's; empty for a run that is none
   std::optional<kavramuon::KavraShard> shard; // shard files only
   // Further text attributes of an HDF5 file's root group (name, value).
   std::vector<std::pair<std::string, std::string>> attributes;
};

// The text-format label, as written and as read back.
constexpr const char *kCsvLabelPrefix = "# ";
constexpr const char *kJsonLabelKey = "kavramuon_shard";
constexpr const char *kJsonColumnsKey = "columns";
constexpr const char *kChecksumKey = "sha256"; // CSV label line, JSON key, HDF5 attribute
constexpr std::size_t kChecksumDigits = 64;
// The file beside a JSON lines shard that holds its label.
constexpr const char *kJsonLabelSuffix = ".label.json";
std::string JsonLabelPath(const std::string &shardPath);
// The comment lines before the header row of a CSV shard (empty for other
// files).
std::string CsvLabel(const KavraFileLabel &label);
// Where the checksum's digits lie in a CsvLabel (zeros until they are known).
std::size_t ChecksumOffset(const std::string &label);
// The label file of a JSON lines shard: its label object, with the checksum
// `sha256` of the shard's file, and a newline.
std::string JsonLabel(const KavraFileLabel &label, const std::vector<std::string> &columns, const std::string &sha256);

// Rows gathered apart from their table (by a worker thread, a few kB of a
// block of muons at a time, say) in their packed form: the text of the rows
// in CSV and JSON lines, their values in memory form (MemorySize), row after
// row, in HDF5. KavraTableSink::WritePacked writes them.
class KavraRowBlock {
public:
   virtual ~KavraRowBlock() = default;
   virtual void Add(const std::vector<KavraCell> &row) = 0;
   virtual void Clear() = 0;
   // The rows gathered since the last Clear, packed.
   virtual std::string_view Packed() const = 0;
};

class KavraTableSink {
public:
   virtual ~KavraTableSink() = default;
   // Writes what the file says about itself and the header, before any row.
   virtual void Begin(const KavraFileLabel &label) = 0;
   virtual void Write(const std::vector<KavraCell> &row) = 0;
   // A block for rows of this table. Different blocks may be filled on
   // different threads at once; WritePacked(block.Packed()), or of a copy
   // of those bytes, then writes its rows, after those written before.
   virtual std::unique_ptr<KavraRowBlock> NewBlock() const = 0;
   virtual void WritePacked(std::string_view rows) = 0;
   // Completes the file; without it the file is never made (or replaced).
   virtual void Commit() = 0;
};

// Opens a table at `path` ("-" for standard output, text formats only).
// Throws std::invalid_argument where HDF5 cannot go (standard output,
// FIFOs, devices), std::runtime_error when the file cannot be made.
std::unique_ptr<KavraTableSink> OpenTable(const std::string &path, KavraFormat format,
                                          const std::vector<KavraColumn> &columns);

} // namespace kavracli

#endif
