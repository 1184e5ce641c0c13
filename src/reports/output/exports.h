// The files of the two export print members, written from the open print lines `l12` of the
// working directory. Each throws the table's or the worksheet layer's error; the file of the
// name is replaced only when the new one is whole.
#pragma once

#include <filesystem>
#include <string>

namespace kempa {
struct Run;
namespace table { class Table; }
}  // namespace kempa

namespace kempa::output {

// The national bank's file from the data lines: `tirox` and `bnr` filled (amounts in millions,
// `nrc` split off the text, `suma03` the difference), written in `k1` order as the worksheet
// `name` or, above 16,383 rows, as the DBF of its stem. Returns the path written.
std::filesystem::path bankFile(Run& run, table::Table& l12, const std::string& name);

// The annex-24 worksheet `name`: `tiroxxls` emptied and filled from every print line, `suma21`
// computed on every row when the last line's situation is "8889". Returns the path written.
std::filesystem::path annex24Worksheet(Run& run, table::Table& l12, const std::string& name);

}  // namespace kempa::output
