#include "install/catalogue.h"

namespace kempa::install {

// The fixed batches of the special procedures, in the working directory, empty: the earlier
// periods (LOTBILAN, LOTBILTRIM, LOT9910), the state treasuries' union (LOT8011) and the
// previous year's balances for the central base (LOTBILANTOT). Their steps refill them.
void addTransferTables(Catalogue& c) {
  for (const char* name : {"lotbilan", "lotbiltrim", "lot9910", "lot8011", "lotbilantot"}) {
    TableDef t;
    t.name = name;
    t.where = Where::work;
    t.fields = batchFields();
    t.tags = batchTags();
    c.add(std::move(t));
  }
}

}  // namespace kempa::install
