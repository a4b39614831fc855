// Numbers in messages and in users' text.
#include "KavraText.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace kavramuon {

std::string KavraNumberText(double value)
{
   std::ostringstream text;
   text.precision(15);
   text << value;
   return text.str();
}

bool KavraParseNumber(const std::string &text, double &value)
{
   if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
   errno = 0;
   char *end = nullptr;
   const double parsed = std::strtod(text.c_str(), &end);
   if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed)) return false;
   value = parsed;
   return true;
}

} // namespace kavramuon
