// The reader of comma-delimited text files: one record per line, values separated by commas,
// character values in double quotes (a quote inside one written twice), split by libcsv. The
// import appends such a file into a table whose fields are in the order of the values, all of
// it or nothing: a line that does not fit refuses the whole file, naming it and the line.
//
// A file that is valid UTF-8 is converted to the program's code page first; any other is taken
// as already in it. Blank lines and a closing Ctrl-Z are passed over.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/files_errors.h"

namespace kempa::table { class Table; }

namespace kempa::files {

namespace fs = std::filesystem;

struct DelimitedLine {
  long number = 0;                  // line of the file where the record begins, from 1
  std::vector<std::string> values;  // in the order of the line, quotes removed (Windows-1250)
};

// Reads every record of `file`. Throws kFileMissing / kFileRead, or kDelimitedLine
// ("Linie gresita 'name linia N': ...") for a line libcsv cannot split (a quote left open).
std::vector<DelimitedLine> readDelimited(const fs::path& file);

// The same records handed to `each` one at a time, in order, none kept. A throw from `each`
// ends the reading.
void forEachDelimited(const fs::path& file, const std::function<void(const DelimitedLine&)>& each);

// Appends one row per record of `file` to `table` (open, writable), the values in the table's
// field order. Every line is checked before the first row is appended: a wrong number of values,
// a number that does not parse or has more decimals than its field, a value too wide for its
// field, a logical or date that is not one, refuses the file with kDelimitedLine naming the file
// and the line, and nothing is appended. Character values are stored as given (without their
// quotes); numbers, logicals (T, F, Y, N) and dates (YYYYMMDD) by their field's type; a blank
// value is the field's empty value. A table with a field of a binary type is refused with
// kDelimitedType. Returns the number of rows appended. The lines are gone through twice, all
// checked and then appended, so no row is held; a write failing half way takes back the rows it appended.
long importDelimited(table::Table& table, const fs::path& file);

}  // namespace kempa::files
