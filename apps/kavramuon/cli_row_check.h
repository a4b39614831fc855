// Reads a row of a text table back and checks it is one the table's writer
// writes: the right number of fields, each of its column's type (integers in
// range, finite numbers, flags), and nothing else; the values formatted
// again give the line byte for byte (so an edited number in another form,
// an extra column or trailing text are all seen).
#ifndef KAVRAMUON_CLI_ROW_CHECK_H
#define KAVRAMUON_CLI_ROW_CHECK_H

#include "cli_rows.h"
#include "cli_table.h"

#include <string>
#include <string_view>
#include <vector>

namespace kavracli {

class KavraRowCheck {
public:
   KavraRowCheck(KavraFormat format, const std::vector<KavraColumn> &columns);
   // Empty when `line` (without its newline) is a well-formed row; otherwise
   // what is wrong with it, in a few words. The cells of a good row are in
   // Cells() until the next call.
   std::string Problem(std::string_view line);
   const std::vector<KavraCell> &Cells() const { return fCells; }

private:
   std::string Fields(std::string_view line);                    // splits into fFields
   std::string Cell(std::size_t column, std::string_view field); // fills fCells[column]
   KavraFormat fFormat;
   std::vector<KavraColumn> fColumns;
   std::vector<std::string> fJsonKeys; // "name": as the writer writes them
   KavraRowFormat fRows;
   std::vector<std::string_view> fFields;
   std::vector<std::string> fTexts; // decoded text cells
   std::vector<KavraCell> fCells;
   std::string fAgain;
};

} // namespace kavracli

#endif
