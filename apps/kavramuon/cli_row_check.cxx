#include "cli_row_check.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace kavracli {

KavraRowCheck::KavraRowCheck(KavraFormat format, const std::vector<KavraColumn> &columns)
   : fFormat(format), fColumns(columns), fRows(format, ColumnNames(columns)), fTexts(columns.size()),
     fCells(columns.size())
{
   for (const KavraColumn &column : columns) fJsonKeys.push_back(nlohmann::json(column.name).dump() + ":");
}

namespace {

// The end of the quoted text that starts at `at` (the opening quote), past
// its closing quote; npos when it does not close. CSV doubles a quote, JSON
// escapes it with a backslash.
std::size_t QuotedEnd(std::string_view line, std::size_t at, bool json)
{
   for (std::size_t i = at + 1; i < line.size(); ++i) {
      if (json && line[i] == '\\') {
         ++i;
      } else if (line[i] == '"') {
         if (!json && i + 1 < line.size() && line[i + 1] == '"') {
            ++i;
            continue;
         }
         return i + 1;
      }
   }
   return std::string_view::npos;
}

} // namespace

std::string KavraRowCheck::Fields(std::string_view line)
{
   fFields.clear();
   const bool json = fFormat == KavraFormat::kJsonl;
   std::size_t at = 0;
   if (json) {
      if (line.size() < 2 || line.front() != '{' || line.back() != '}') return "it is not one JSON object";
      line = line.substr(1, line.size() - 2);
   }
   while (true) {
      if (json) {
         const std::size_t i = fFields.size();
         if (i >= fJsonKeys.size())
            return "it has more fields than the " + std::to_string(fColumns.size()) + " columns";
         if (line.compare(at, fJsonKeys[i].size(), fJsonKeys[i]) != 0)
            return "field " + std::to_string(i + 1) + " is not \"" + fColumns[i].name + "\"";
         at += fJsonKeys[i].size();
      }
      std::size_t end = at;
      if (at < line.size() && line[at] == '"') {
         end = QuotedEnd(line, at, json);
         if (end == std::string_view::npos) return "a quoted text does not end";
      } else {
         end = line.find(',', at);
         if (end == std::string_view::npos) end = line.size();
      }
      fFields.push_back(line.substr(at, end - at));
      if (end == line.size()) break;
      if (line[end] != ',') return "text follows the quoted field " + std::to_string(fFields.size());
      at = end + 1;
   }
   if (fFields.size() != fColumns.size())
      return "it has " + std::to_string(fFields.size()) + " fields where the table has " +
             std::to_string(fColumns.size()) + " columns";
   return "";
}

std::string KavraRowCheck::Cell(std::size_t i, std::string_view field)
{
   const KavraColumn &column = fColumns[i];
   const bool json = fFormat == KavraFormat::kJsonl;
   // (The message is made only for a bad field: this runs for every cell.)
   const auto bad = [&](const char *what) { return column.name + " \"" + std::string(field) + "\" is not " + what; };
   const char *begin = field.data(), *end = field.data() + field.size();
   switch (column.type) {
   case KavraColumnType::kInt64:
   case KavraColumnType::kInt32:
   case KavraColumnType::kUInt32: {
      std::int64_t value = 0;
      const auto result = std::from_chars(begin, end, value);
      const bool in32 =
         column.type == KavraColumnType::kInt32
            ? value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()
            : column.type != KavraColumnType::kUInt32 ||
                 (value >= 0 && value <= std::numeric_limits<std::uint32_t>::max());
      if (result.ec != std::errc() || result.ptr != end || !in32) return bad("an integer of its range");
      fCells[i] = value;
      return "";
   }
   case KavraColumnType::kReal: {
      double value = 0;
      const auto result = std::from_chars(begin, end, value);
      if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return bad("a finite number");
      fCells[i] = value;
      return "";
   }
   case KavraColumnType::kFlag:
      if (field == (json ? "true" : "1"))
         fCells[i] = true;
      else if (field == (json ? "false" : "0"))
         fCells[i] = false;
      else
         return bad(json ? "true or false" : "0 or 1");
      return "";
   case KavraColumnType::kText:
      if (json) {
         const nlohmann::json text = nlohmann::json::parse(field, nullptr, false);
         if (text.is_discarded() || !text.is_string()) return bad("a JSON text");
         fTexts[i] = text.get<std::string>();
      } else if (!field.empty() && field.front() == '"') {
         fTexts[i].clear();
         for (std::size_t k = 1; k + 1 < field.size(); ++k) {
            fTexts[i] += field[k];
            if (field[k] == '"') ++k;
         }
      } else {
         fTexts[i] = std::string(field);
      }
      fCells[i] = std::string_view(fTexts[i]);
      return "";
   }
   return bad("of its column");
}

std::string KavraRowCheck::Problem(std::string_view line)
{
   std::string problem = Fields(line);
   if (!problem.empty()) return problem;
   for (std::size_t i = 0; i < fFields.size(); ++i) {
      problem = Cell(i, fFields[i]);
      if (!problem.empty()) return problem;
   }
   fAgain.clear();
   fRows.Append(fCells, fAgain);
   if (fAgain.size() != line.size() + 1 || fAgain.compare(0, line.size(), line) != 0)
      return "it is not written as kavramuon writes its values (a number in another form, or added text)";
   return "";
}

} // namespace kavracli
