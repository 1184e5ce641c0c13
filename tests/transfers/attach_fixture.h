// The attach steps' tests over small batches made in code: rows given in short form, read back
// one line a row.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "install/installer.h"
#include "platform/base/text.h"
#include "platform/table/table.h"

namespace kempa::transfers::test {

namespace tb = kempa::table;

// A batch row: holder (sector and code), key, values by column, flags.
struct R {
  std::string sect, ord, form, type, code;
  std::map<int, long> vals = {};
  std::string nrval = "15", octv = "0", octbl = "n", codsort = "S", tip = "3";
  std::map<int, std::string> exact = {};  // values with decimals, by column
};

class AttachFixture : public Transfers {
 protected:
  void make(const std::string& name, const std::vector<R>& rows) {
    const install::TableDef& def = *cat_.find("lot0000");
    tb::Table t = install::createTable(def, run_.local(name + ".dbf"));
    std::vector<install::Row> rs;
    for (const R& r : rows) {
      install::Row row = {r.tip, r.sect, r.ord, r.form, r.type, r.code, r.codsort, r.nrval, r.octv, r.octbl};
      for (int c = 1; c <= 15; ++c)
        row.push_back(r.exact.count(c) ? r.exact.at(c) : r.vals.count(c) ? std::to_string(r.vals.at(c)) + ".00" : "0.00");
      rs.push_back(row);
    }
    install::appendRows(t, def, rs);
  }

  // Each row as "sect/ord form type code n<nrval> o<octv> b<octbl> s<codsort> c=v ...".
  std::vector<std::string> dump(const std::string& name) {
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(run_.local(name + ".dbf"), {tb::Access::Shared, true});
    for (long r = 1; r <= t.recordCount(); ++r) {
      t.go(r);
      std::string s = t.str("codsect") + "/" + rtrim(t.str("codord")) + " " + t.str("codform") + " " + t.str("tipind") +
                      " " + rtrim(t.str("codind")) + " n" + t.num("nrval").toString(0) + " o" +
                      t.num("octv").toString(0) + " b" + rtrim(t.str("octbl")) + " s" + rtrim(t.str("codsort"));
      for (int c = 1; c <= 15; ++c) {
        const Decimal v = t.num((c < 10 ? "val0" : "val") + std::to_string(c));
        if (!v.isZero()) s += " " + std::to_string(c) + "=" + v.toString(0);
      }
      out.push_back(s);
    }
    return out;
  }

  void variante(const std::vector<std::pair<std::string, std::string>>& counts) {
    const install::TableDef& def = *cat_.find("variante");
    tb::Table t = install::createTable(def, run_.shared("variante.dbf"));
    std::vector<install::Row> rs;
    for (const auto& [form, n] : counts) rs.push_back({"02", form, "01", "01", n});
    install::appendRows(t, def, rs);
  }
};

}  // namespace kempa::transfers::test
