// The period checks over small batches: the verification's open tables with `ll2`, `ll3`, the
// installed layouts and the list of the batch's units, and a printer that keeps its jobs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/report/printer.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"
#include "verification/checks.h"
#include "verification_fixture.h"

namespace kempa::verification::test {

// Values of columns 01 to 15 for Verify::row, by column number; the others 0.
inline std::vector<std::string> cols(const std::map<int, std::string>& v) {
  std::vector<std::string> all(15, "0");
  for (const auto& [c, x] : v) all[static_cast<size_t>(c - 1)] = x;
  return all;
}

class Checks : public Verify {
 protected:
  Checks() { run_.printer = &printer_; }

  void prepare() {
    make("ll2", {});
    make("ll3", {});
    open();
    for (const install::LayoutDef& l : cat_.layouts())
      kempa::test::writeFile(run_.dataDir() / (l.name + ".lay"), l.text);
    units();
  }

  checks::Ended check(const std::string& name) {
    const checks::Check* c = checks::findCheck(name);
    EXPECT_NE(c, nullptr) << name;
    return checks::runCheck(run_, o_, *c);
  }

  // The difference table's rows: type|code|holder|val01|val02|val03|label.
  static std::vector<std::string> rows(kempa::table::Table& t) {
    std::vector<std::string> all;
    for (t.goTop(); !t.eof(); t.skip())
      all.push_back(t.str("tipind") + "|" + rtrim(t.str("codind")) + "|" + t.str("codord") + "|" +
                    t.num("val01").toString(2) + "|" + t.num("val02").toString(2) + "|" + t.num("val03").toString(2) +
                    "|" + rtrim(t.str("col")));
    return all;
  }

  // The difference table's rows by code: label|val01|val02|val03, in the order written.
  static std::map<std::string, std::vector<std::string>> byCode(kempa::table::Table& t) {
    std::map<std::string, std::vector<std::string>> all;
    for (t.goTop(); !t.eof(); t.skip())
      all[rtrim(t.str("codind"))].push_back(rtrim(t.str("col")) + "|" + t.num("val01").toString(2) + "|" +
                                            t.num("val02").toString(2) + "|" + t.num("val03").toString(2));
    return all;
  }

  Decimal val(const std::string& unit, const std::string& form, const std::string& code, int col) {
    o_.batch.setOrder("titind");
    EXPECT_TRUE(o_.batch.seek(unit + form + "01" + padTo(code, 14), kempa::table::Match::Whole)) << unit << code;
    return o_.batch.num((col < 10 ? "val0" : "val") + std::to_string(col));
  }

  report::SinkPrinter printer_;
};

}  // namespace kempa::verification::test
