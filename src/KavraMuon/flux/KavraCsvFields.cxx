#include "KavraCsvFields.h"

#include "KavraText.h"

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

} // namespace kavramuon
