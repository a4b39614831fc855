// Rows of named columns written as CSV (a header line, then one line per
// row) or as JSON lines (one object per row, its keys in column order).
// Numbers are written in the shortest form that reads back to the same
// double ("1000", "0.003", "1e+11"), in both formats. An empty cell (a value
// that does not exist, as a quantile of no survivors) is an empty field in
// CSV and null in JSON.
#ifndef KAVRAMUON_CLI_ROWS_H
#define KAVRAMUON_CLI_ROWS_H

#include "cli_output.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kavracli {

// The data formats; HDF5 is columnar and written by name (cli_hdf5.h), not
// as rows.
enum class KavraFormat { kCsv, kJsonl, kHdf5 };

KavraFormat FormatFromName(const std::string &name); // "csv", "jsonl" or "hdf5"

using KavraCell = std::variant<std::monostate, double, std::int64_t, bool, std::string_view>;

// How rows of given columns are written in a text format. Const and
// shareable: threads may format rows into texts of their own at once.
class KavraRowFormat {
public:
   KavraRowFormat(KavraFormat format, std::vector<std::string> columns);
   // The CSV header line (with its newline); empty for JSON lines.
   std::string Header() const;
   // Appends one row (and its newline) to `text`; the row's size must match
   // the columns. Non-finite numbers are written as inf/-inf/nan in CSV and
   // null in JSON.
   void Append(const std::vector<KavraCell> &row, std::string &text) const;

private:
   KavraFormat fFormat;
   std::vector<std::string> fColumns;
   std::vector<std::string> fJsonKeys; // quoted, escaped, with their colon
};

class KavraRowWriter {
public:
   KavraRowWriter(KavraOutput &out, KavraFormat format, std::vector<std::string> columns);
   // Writes the CSV header; nothing for JSON lines.
   void Begin();
   // One row, as KavraRowFormat::Append.
   void Write(const std::vector<KavraCell> &row);

private:
   KavraOutput &fOut;
   KavraRowFormat fFormat;
   std::string fLine;
};

// Shortest round-trip text of a double; "nan", "inf", "-inf" otherwise.
std::string FormatNumber(double value);

} // namespace kavracli

#endif
