// Tables of the installer's catalogue made in tests with chosen rows, and read back as text.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "install/catalogue.h"

namespace kempa::test {

// Creates `file` with the fields and tags of `def` and `rows` (each row's fields in the
// definition's order; numbers as text).
void makeTable(const std::filesystem::path& file, const install::TableDef& def,
               const std::vector<install::Row>& rows);
// Every row of `file` in record order, each as its fields joined by "|", numbers without their
// alignment blanks and texts without trailing blanks; deleted rows start with "*".
std::vector<std::string> tableRows(const std::filesystem::path& file);

}  // namespace kempa::test
