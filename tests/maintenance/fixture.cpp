/*
 * Wires a run to the scripted terminal, the administrator role and a module registry, and builds
 * the tables a test works on from the definitions in the system catalogue. The make helpers share
 * one path: create the file, append the rows, close it, so that the operation under test opens it
 * afresh. Batches go to the working directory and pending tables to the data path, both by way of
 * the run.
 */
#include "fixture.h"

#include "install/installer.h"
#include "platform/table/table.h"

namespace kempa::maintenance::test {

namespace tb = kempa::table;

Maintenance::Maintenance(int rows) : term_(clock_, rows), cat_(install::systemCatalogue()) {
  run_.terminal = &term_;
  run_.parol = Role::administrator;
  run_.modules = &modules_;
  make("erori", {});
}

void Maintenance::make(const std::string& name, const std::vector<install::Row>& rows, bool local) {
  const install::TableDef* def = cat_.find(name);
  ASSERT_NE(def, nullptr) << name;
  tb::Table t = install::createTable(*def, (local ? run_.workdir : run_.dataDir()) / (name + ".dbf"));
  install::appendRows(t, *def, rows);
  t.close();
}

void Maintenance::makeBatch(const std::string& code, const std::vector<install::Row>& rows) {
  tb::Table t = install::createTable(*cat_.find("lot0000"), batchFile(code));
  install::appendRows(t, *cat_.find("lot0000"), rows);
  t.close();
}

void Maintenance::makePending(const std::string& code, const std::vector<install::Row>& rows) {
  tb::Table t = install::createTable(*cat_.find("varx"), pendingFile(code));
  install::appendRows(t, *cat_.find("varx"), rows);
  t.close();
}

std::string Maintenance::seen() const {
  std::string all;
  for (const auto& h : term_.history()) all += h + "\n";
  return all;
}

install::Row batchRow(const std::string& sect, const std::string& ord, const std::string& code,
                      const std::string& nrval, const std::string& octv, std::vector<std::string> vals,
                      const std::string& codsort, const std::string& octbl) {
  install::Row r = {"3", sect, ord, "21", "01", code, codsort, nrval, octv, octbl};
  // Short lists are filled with "0" and longer ones cut, so a row has 10 + 15 = 25 fields.
  vals.resize(15, "0");
  r.insert(r.end(), vals.begin(), vals.end());
  return r;
}

}  // namespace kempa::maintenance::test
