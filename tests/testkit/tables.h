// Tables of the installer's catalogue made in tests with chosen rows (read them back with
// tableRows() of the testkit).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "install/catalogue.h"
#include "testkit/testkit.h"

namespace kempa::test {

// Creates `file` with the fields and tags of `def` and `rows` (each row's fields in the
// definition's order; numbers as text).
void makeTable(const std::filesystem::path& file, const install::TableDef& def,
               const std::vector<install::Row>& rows);

}  // namespace kempa::test
