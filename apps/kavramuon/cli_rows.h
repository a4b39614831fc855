// Rows of named columns written as CSV (a header line, then one line per
// row) or as JSON lines (one object per row, its keys in column order).
// Numbers are written in the shortest form that reads back to the same
// double ("1000", "0.003", "1e+11"), in both formats.
#ifndef KAVRAMUON_CLI_ROWS_H
#define KAVRAMUON_CLI_ROWS_H

#include "cli_output.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kavracli {

enum class KavraFormat { kCsv, kJsonl };

KavraFormat FormatFromName(const std::string &name); // "csv" or "jsonl"

using KavraCell = std::variant<double, std::int64_t, bool, std::string_view>;

class KavraRowWriter {
public:
   KavraRowWriter(KavraOutput &out, KavraFormat format, std::vector<std::string> columns);
   // Writes the CSV header; nothing for JSON lines.
   void Begin();
   // One row; its size must match the columns. Non-finite numbers are
   // written as inf/-inf/nan in CSV and null in JSON.
   void Write(const std::vector<KavraCell> &row);

private:
   KavraOutput &fOut;
   KavraFormat fFormat;
   std::vector<std::string> fColumns;
   std::vector<std::string> fJsonKeys; // quoted, escaped, with their colon
   std::string fLine;
};

// Shortest round-trip text of a double; "nan", "inf", "-inf" otherwise.
std::string FormatNumber(double value);

} // namespace kavracli

#endif
