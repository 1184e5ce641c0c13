// The batch utilities' scenario tests: batch rows of one holder and the fixture that runs a
// module and reads the batch back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "fixture.h"
#include "install/installer.h"
#include "platform/report/printer.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"

namespace kempa::maintenance::test {

namespace tb = kempa::table;

// A batch row of holder 1234 in sector 1: form, type, code, codsort, nrval, octbl and amounts.
inline install::Row row(const std::string& form, const std::string& type, const std::string& code,
                 const std::string& codsort = "", const std::string& nrval = "9", const std::string& octbl = "n",
                 std::vector<std::string> vals = {}) {
  install::Row r = {"3", "1", "1234", form, type, code, codsort, nrval, "0", octbl};
  vals.resize(15, "0");
  r.insert(r.end(), vals.begin(), vals.end());
  return r;
}

inline std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = s.find('|', from)) != std::string::npos; from = at + 1) out.push_back(s.substr(from, at - from));
  out.push_back(s.substr(from));
  return out;
}

class Utilities : public Maintenance {
 protected:
  Utilities() { run_.printer = &printer_; }
  // The installed layouts under the data path.
  void layouts() {
    for (const install::LayoutDef& l : cat_.layouts()) kempa::test::writeFile(run_.dataDir() / (l.name + ".lay"), l.text);
  }
  void run(void (*module)(kempa::Run&)) {
    module(run_);
    EXPECT_EQ(term_.pending(), 0u) << seen();
  }
  // An older batch "lot" + code: the template's fields but `codsort`, its tags but `k2`; the
  // rows without `codsort`.
  void makeOldBatch(const std::string& code, const std::vector<install::Row>& rows) {
    install::TableDef def = *cat_.find("lot0000");
    std::erase_if(def.fields, [](const install::FieldDef& f) { return f.name == "codsort"; });
    std::erase_if(def.tags, [](const install::TagDef& t) { return t.name == "k2"; });
    tb::Table t = install::createTable(def, batchFile(code));
    install::appendRows(t, def, rows);
    t.close();
  }
  // The tags of batch `code`.
  std::vector<std::string> tags(const std::string& code) {
    tb::Table t = tb::Table::open(batchFile(code), {tb::Access::Shared, true});
    std::vector<std::string> out;
    for (const tb::TagSpec& s : t.tags()) {
      std::string n = s.name;
      for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out.push_back(n);
    }
    t.close();
    return out;
  }
  void dropTag(const std::string& code, const std::string& tag) {
    tb::Table t = tb::Table::open(batchFile(code), {tb::Access::Exclusive});
    t.dropTag(tag);
    t.close();
  }
  report::SinkPrinter printer_;
  // Field `n` (0-based, catalogue order) of every row of batch `code`.
  std::vector<std::string> column(const std::string& code, size_t n) {
    std::vector<std::string> out;
    for (const std::string& r : rows(batchFile(code))) out.push_back(split(r)[n]);
    return out;
  }
};

}  // namespace kempa::maintenance::test
