// Rows of named columns written as CSV (a header line, then one line per
// row) or as JSON lines (one object per row). Numbers are written in the
// shortest form that reads back to the same double.
#ifndef KAVRAMUON_CLI_ROWS_H
#define KAVRAMUON_CLI_ROWS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace kavracli {

enum class KavraFormat { kCsv, kJsonl };

KavraFormat FormatFromName(const std::string &name); // "csv" or "jsonl"

using KavraCell = std::variant<double, std::int64_t, bool, std::string>;

class KavraRowWriter {
public:
   KavraRowWriter(std::ostream &out, KavraFormat format, std::vector<std::string> columns);
   // Writes the CSV header; nothing for JSON lines.
   void Begin();
   // One row; its size must match the columns. Non-finite numbers are
   // written as inf/-inf/nan in CSV and null in JSON.
   void Write(const std::vector<KavraCell> &row);
   // A row of numbers only.
   void WriteNumbers(const std::vector<double> &row);

private:
   std::ostream &fOut;
   KavraFormat fFormat;
   std::vector<std::string> fColumns;
};

// Shortest round-trip text of a double ("1000", "0.003", "1e+11").
std::string FormatNumber(double value);

} // namespace kavracli

#endif
