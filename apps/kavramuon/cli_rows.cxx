#include "cli_rows.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace kavracli {

KavraFormat FormatFromName(const std::string &name)
{
   if (name == "csv") return KavraFormat::kCsv;
   if (name == "jsonl") return KavraFormat::kJsonl;
   if (name == "hdf5") return KavraFormat::kHdf5;
   throw std::invalid_argument("unknown format " + name);
}

namespace {

// Appends FormatNumber(value) without a string of its own: this runs for
// every cell of a table.
void AppendNumber(std::string &line, double value)
{
   if (std::isnan(value)) {
      line += "nan";
   } else if (std::isinf(value)) {
      line += value > 0 ? "inf" : "-inf";
   } else {
      char buffer[64];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
      line.append(buffer, result.ptr);
   }
}

} // namespace

std::string FormatNumber(double value)
{
   std::string text;
   AppendNumber(text, value);
   return text;
}

namespace {

void AppendCsvText(std::string &line, std::string_view text)
{
   if (text.find_first_of(",\"\n\r") == std::string_view::npos) {
      line += text;
      return;
   }
   line += '"';
   for (char c : text) {
      if (c == '"') line += '"';
      line += c;
   }
   line += '"';
}

// Strings are quoted and escaped by the JSON library. Its numbers are not
// used: it writes 1000.0 and 100000000000.0 where the CSV has 1000 and
// 1e+11, and both formats must carry the same text.
void AppendJsonText(std::string &line, std::string_view text) { line += nlohmann::json(text).dump(); }

void AppendCell(std::string &line, const KavraCell &cell, KavraFormat format)
{
   const bool json = format == KavraFormat::kJsonl;
   if (std::holds_alternative<std::monostate>(cell)) {
      if (json) line += "null";
   } else if (const double *number = std::get_if<double>(&cell)) {
      if (json && !std::isfinite(*number))
         line += "null";
      else
         AppendNumber(line, *number);
   } else if (const std::int64_t *integer = std::get_if<std::int64_t>(&cell)) {
      line += std::to_string(*integer);
   } else if (const bool *flag = std::get_if<bool>(&cell)) {
      line += json ? (*flag ? "true" : "false") : (*flag ? "1" : "0");
   } else if (json) {
      AppendJsonText(line, std::get<std::string_view>(cell));
   } else {
      AppendCsvText(line, std::get<std::string_view>(cell));
   }
}

} // namespace

KavraRowFormat::KavraRowFormat(KavraFormat format, std::vector<std::string> columns)
   : fFormat(format), fColumns(std::move(columns))
{
   if (format == KavraFormat::kHdf5) throw std::logic_error("HDF5 is not written as rows");
   for (const std::string &column : fColumns) {
      std::string key;
      AppendJsonText(key, column);
      fJsonKeys.push_back(key + ':');
   }
}

std::string KavraRowFormat::Header() const
{
   std::string line;
   if (fFormat != KavraFormat::kCsv) return line;
   for (std::size_t i = 0; i < fColumns.size(); ++i) {
      if (i) line += ',';
      AppendCsvText(line, fColumns[i]);
   }
   return line + '\n';
}

void KavraRowFormat::Append(const std::vector<KavraCell> &row, std::string &text) const
{
   if (row.size() != fColumns.size())
      throw std::logic_error("row of " + std::to_string(row.size()) + " cells for " + std::to_string(fColumns.size()) +
                             " columns");
   const bool json = fFormat == KavraFormat::kJsonl;
   if (json) text += '{';
   for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) text += ',';
      if (json) text += fJsonKeys[i];
      AppendCell(text, row[i], fFormat);
   }
   text += json ? "}\n" : "\n";
}

KavraRowWriter::KavraRowWriter(KavraOutput &out, KavraFormat format, std::vector<std::string> columns)
   : fOut(out), fFormat(format, std::move(columns))
{
}

void KavraRowWriter::Begin() { fOut.Write(fFormat.Header()); }

void KavraRowWriter::Write(const std::vector<KavraCell> &row)
{
   fLine.clear();
   fFormat.Append(row, fLine);
   fOut.Write(fLine);
}

} // namespace kavracli
