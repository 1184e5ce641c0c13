/*
 * Keeps table and layout definitions in two lists searched by lower-case name, and builds the
 * system's catalogue by handing one object to each part in turn.
 */
#include "install/catalogue.h"

#include "platform/base/fsname.h"

namespace kempa::install {

void Catalogue::add(TableDef def) {
  def.name = lowerAscii(def.name);
  for (auto& t : tables_)
    if (t.name == def.name) {
      // Overwritten in place, so the table keeps its position and the installer's order does not
      // change.
      t = std::move(def);
      return;
    }
  tables_.push_back(std::move(def));
}

void Catalogue::addLayout(LayoutDef def) {
  def.name = lowerAscii(def.name);
  for (auto& l : layouts_)
    if (l.name == def.name) {
      l = std::move(def);
      return;
    }
  layouts_.push_back(std::move(def));
}

const TableDef* Catalogue::find(const std::string& name) const {
  std::string n = lowerAscii(name);
  for (auto& t : tables_)
    if (t.name == n) return &t;
  return nullptr;
}

Catalogue systemCatalogue() {
  Catalogue c;
  addShellTables(c);
  addReferenceTables(c);
  addCorrelationTables(c);
  addBatchTables(c);
  addDefinitionTables(c);
  addCentralTables(c);
  addCentralisationTables(c);
  addLayoutTables(c);
  addVerificationTables(c);
  addCheckTables(c);
  addConsolidationTables(c);
  // Looks up `variante` and `nomdet` to extend their demo rows, and skips a name that is not there
  // yet.
  addCalculationTables(c);
  addOutputTables(c);
  addTransferTables(c);
  addSpecialCheckTables(c);
  addMaintenanceTables(c);
  addInstalledLayouts(c);
  // Last: it adds rows to a demo batch that other parts define.
  addOverspendingTables(c);
  return c;
}

}  // namespace kempa::install
