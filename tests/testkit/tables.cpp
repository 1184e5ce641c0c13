#include "testkit/tables.h"

#include "install/installer.h"

namespace kempa::test {

void makeTable(const std::filesystem::path& file, const install::TableDef& def,
               const std::vector<install::Row>& rows) {
  table::Table t = install::createTable(def, file);
  install::appendRows(t, def, rows);
  t.close();
}

}  // namespace kempa::test
