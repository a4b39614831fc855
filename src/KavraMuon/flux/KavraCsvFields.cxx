#include "KavraCsvFields.h"

#include "KavraText.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kavramuon {

std::vector<std::string> KavraCsvFields(const std::string &line)
{
   std::vector<std::string> fields;
   std::istringstream split(line);
   for (std::string field; std::getline(split, field, ',');) {
      const std::size_t a = field.find_first_not_of(" \t\r"), b = field.find_last_not_of(" \t\r");
      fields.push_back(a == std::string::npos ? "" : field.substr(a, b - a + 1));
   }
   return fields;
}

double KavraCsvNumber(const std::string &field, const std::string &where)
{
   double value = 0;
   if (!KavraParseNumber(field, value)) throw std::invalid_argument(where + "'" + field + "' is not a finite number");
   return value;
}

void KavraReadCsvTable(const std::string &path, const std::string &what, const KavraCsvLine &header,
                       const KavraCsvLine &row)
{
   std::ifstream in(path);
   if (!in) throw std::invalid_argument(what + " " + path + ": cannot be read");
   std::string line;
   std::size_t number = 0, columns = 0;
   while (std::getline(in, line)) {
      ++number;
      const std::size_t first = line.find_first_not_of(" \t\r");
      if (first == std::string::npos || line[first] == '#') continue;
      const std::vector<std::string> fields = KavraCsvFields(line);
      const std::string where = what + " " + path + ", line " + std::to_string(number) + ": ";
      if (columns == 0) {
         header(fields, where);
         columns = fields.size();
         continue;
      }
      if (fields.size() != columns)
         throw std::invalid_argument(where + std::to_string(fields.size()) + " fields where the header has " +
                                     std::to_string(columns));
      row(fields, where);
   }
   if (columns == 0) throw std::invalid_argument(what + " " + path + ": no header line");
}

} // namespace kavramuon
