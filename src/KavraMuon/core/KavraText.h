// Numbers in text: as the library's messages write them, and as users type
// them (on the command line, in layer and grid specifications).
#ifndef KAVRATEXT_H
#define KAVRATEXT_H

#include <string>

namespace kavramuon {

// `value` with up to 15 significant digits, the shortest way ("0.9",
// "1e+06", "nan"), as every message of the library writes a number.
std::string KavraNumberText(double value);

// Reads the whole of `text` as a finite number, as strtod reads one (no
// leading blank, no trailing characters, no value out of the range of a
// normal double), into `value`; false, leaving `value` as it was,
// otherwise.
bool KavraParseNumber(const std::string &text, double &value);

} // namespace kavramuon

#endif
