#include "cli_rows.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace kavracli {

KavraFormat FormatFromName(const std::string &name)
{
   if (name == "csv") return KavraFormat::kCsv;
   if (name == "jsonl") return KavraFormat::kJsonl;
   throw std::invalid_argument("unknown format " + name);
}

std::string FormatNumber(double value)
{
   if (std::isnan(value)) return "nan";
   if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
   char buffer[64];
   const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
   return std::string(buffer, result.ptr);
}

namespace {

std::string CsvText(const std::string &text)
{
   if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
   std::string quoted = "\"";
   for (char c : text) {
      if (c == '"') quoted += '"';
      quoted += c;
   }
   return quoted + "\"";
}

std::string JsonText(const std::string &text)
{
   std::string quoted = "\"";
   for (char c : text) {
      switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default:
         if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
         } else {
            quoted += c;
         }
      }
   }
   return quoted + "\"";
}

std::string CellText(const KavraCell &cell, KavraFormat format)
{
   const bool json = format == KavraFormat::kJsonl;
   if (const double *number = std::get_if<double>(&cell))
      return json && !std::isfinite(*number) ? "null" : FormatNumber(*number);
   if (const std::int64_t *integer = std::get_if<std::int64_t>(&cell)) return std::to_string(*integer);
   if (const bool *flag = std::get_if<bool>(&cell)) return json ? (*flag ? "true" : "false") : (*flag ? "1" : "0");
   const std::string &text = std::get<std::string>(cell);
   return json ? JsonText(text) : CsvText(text);
}

} // namespace

KavraRowWriter::KavraRowWriter(std::ostream &out, KavraFormat format, std::vector<std::string> columns)
   : fOut(out), fFormat(format), fColumns(std::move(columns))
{
}

void KavraRowWriter::Begin()
{
   if (fFormat != KavraFormat::kCsv) return;
   for (std::size_t i = 0; i < fColumns.size(); ++i) fOut << (i ? "," : "") << CsvText(fColumns[i]);
   fOut << '\n';
}

void KavraRowWriter::Write(const std::vector<KavraCell> &row)
{
   if (row.size() != fColumns.size())
      throw std::logic_error("row of " + std::to_string(row.size()) + " cells for " + std::to_string(fColumns.size()) +
                             " columns");
   if (fFormat == KavraFormat::kCsv) {
      for (std::size_t i = 0; i < row.size(); ++i) fOut << (i ? "," : "") << CellText(row[i], fFormat);
   } else {
      fOut << '{';
      for (std::size_t i = 0; i < row.size(); ++i)
         fOut << (i ? "," : "") << JsonText(fColumns[i]) << ':' << CellText(row[i], fFormat);
      fOut << '}';
   }
   fOut << '\n';
}

void KavraRowWriter::WriteNumbers(const std::vector<double> &row)
{
   std::vector<KavraCell> cells;
   cells.reserve(row.size());
   for (double value : row) cells.emplace_back(std::in_place_type<double>, value);
   Write(cells);
}

} // namespace kavracli
