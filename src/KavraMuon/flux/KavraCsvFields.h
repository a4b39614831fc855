// The data lines of the flux's input tables (a surface-flux table, a
// mountain map): comma-separated fields, and numbers read from them.
#ifndef KAVRACSVFIELDS_H
#define KAVRACSVFIELDS_H

#include <functional>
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

// One line's fields and where it is ("<what> <path>, line N: ", the start
// of every refusal about it).
using KavraCsvLine = std::function<void(const std::vector<std::string> &fields, const std::string &where)>;

// Reads the table in `path` (`what` names its kind in refusals, e.g.
// "mountain map"): blank lines and lines starting with '#' are skipped, the
// first other line is the header and goes to `header`, every later one must
// have as many fields and goes to `row`. std::invalid_argument when the
// file cannot be read, has no header line, or a line has another number of
// fields (and whatever the callbacks throw).
void KavraReadCsvTable(const std::string &path, const std::string &what, const KavraCsvLine &header,
                       const KavraCsvLine &row);

} // namespace kavramuon

#endif
