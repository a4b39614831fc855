#include "KavraCsvFields.h"

#include "KavraText.h"

#include <stdexcept>

namespace kavramuon {

std::vector<std::string> KavraCsvFields(const std::string &line)
{
   std::vector<std::string> fields;
   std::size_t start = 0;
   for (;;) {
      const std::size_t comma = line.find(',', start);
      const std::string field = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      const std::size_t a = field.find_first_not_of(" \t\r"), b = field.find_last_not_of(" \t\r");
      fields.push_back(a == std::string::npos ? "" : field.substr(a, b - a + 1));
      if (comma == std::string::npos) return fields;
      start = comma + 1;
   }
}

double KavraCsvNumber(const std::string &field, const std::string &where)
{
   double value = 0;
   if (!KavraParseNumber(field, value)) throw std::invalid_argument(where + "'" + field + "' is not a finite number");
   return value;
}

} // namespace kavramuon
