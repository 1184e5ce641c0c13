// The demo batch lot0102 holds what a generation makes from the demo tables, and the rows the
// attach steps append for the balance checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "batches/batches.h"
#include "batches/gelot.h"
#include "fixture.h"
#include "install/installer.h"
#include "platform/table/bulk.h"

namespace kempa::batches::test {
namespace {

namespace tb = kempa::table;

TEST_F(Batches, DemoBatchIsWhatAGenerationMakes) {
  std::ostringstream log;
  install::installTables(install::systemCatalogue(), run_.workdir, data_, true, log);
  tb::Table model = tb::Table::open(run_.workdir / "lot0000", {tb::Access::Shared, true});
  tb::copyStructure(model, run_.workdir / "lot0902.dbf", true);
  model.close();
  tb::Table batch = tb::Table::open(run_.workdir / "lot0902", {tb::Access::Exclusive});
  tb::Table nomind = tb::Table::open(data_ / "nomind");
  std::vector<Holder> holders = {{"1", "4221306"}, {"2", "4262152"}, {"4", "4350602"}};
  Generation revenues{"20", 15, holders, {{"01", "0702"}, {"01", "1102"}}, {"01", "02"}, {}};
  Generation spending{"21", 15, {holders[0]}, {{"01", "5101"}}, {"01", "02", "03", "09", "10", "13", "14"},
                      {{"06", "2001"}, {"07", "200103"}}};
  generate(batch, nomind, revenues);
  generate(batch, nomind, spending);
  spending.chapters = {{"01", "5102"}, {"01", "6502"}, {"01", "6510"}};
  spending.holders = holders;
  generate(batch, nomind, spending);
  batch.close();
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // The balance checks' rows of forms 01, 27 and 40 are what the attach steps append, not the
  // generation; the plan's holder "65" on form 30 is what the plan loaders read.
  std::vector<std::string> demo;
  for (const std::string& k : keys("lot0102"))
    if (k.find("|01|25|") == std::string::npos && k.find("|27|25|") == std::string::npos &&
        k.find("|40|25|") == std::string::npos && k.find("|30|") == std::string::npos)
      demo.push_back(k);
  EXPECT_EQ(sorted(demo), sorted(keys("lot0902")));
  // Generated flags: octv 0, codsort and octbl blank, the variant's number of values.
  for (const std::string& r : batchRows("lot0102"))
    EXPECT_NE(r.find(r.find("|30|") == std::string::npos ? "||15|0||" : "||4|0||"), std::string::npos) << r;
}

TEST_F(Batches, DemoBatchPrintsItsFormsWithThousandsAndDecimals) {
  std::ostringstream log;
  install::installTables(install::systemCatalogue(), run_.workdir, run_.workdir, true, log);
  term_.line("0102").type("d").press(key::Enter, 3).type("n");
  ulvo(run_);
  ASSERT_EQ(printer_.jobs().size(), 1u);
  const std::string& page = printer_.jobs()[0].text;
  EXPECT_NE(page.find("10   MINISTERUL FINANTELOR PUBLICE"), std::string::npos);
  EXPECT_NE(page.find("1.250.000,00"), std::string::npos);
  EXPECT_NE(page.find("Formular 20"), std::string::npos);
  EXPECT_NE(page.find("Cod fiscal: 4350602"), std::string::npos);
}

}  // namespace
}  // namespace kempa::batches::test
