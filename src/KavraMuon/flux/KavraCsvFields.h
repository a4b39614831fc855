// The data lines of the flux's input tables (a surface-flux table, a
// mountain map): comma-separated fields, and numbers read from them.
#ifndef KAVRACSVFIELDS_H
#define KAVRACSVFIELDS_H

#include <string>
#include <vector>

namespace kavramuon {

// The fields of one line, split at every comma (an empty field between
// two commas counts, a comma at the end of the line adds none), each
// without the blanks around it (spaces, tabs, a carriage return).
std::vector<std::string> KavraCsvFields(const std::string &line);

// The field as a finite number (KavraParseNumber); std::invalid_argument
// "<where>'<field>' is not a finite number" otherwise.
double KavraCsvNumber(const std::string &field, const std::string &where);

} // namespace kavramuon

#endif
