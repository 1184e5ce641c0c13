// The installed tables of the layouts and the check lists, and the demo layouts ANT001 and
// CAP001 run over them.
#include <gtest/gtest.h>

#include <sstream>

#include "install/installer.h"
#include "platform/report/layout.h"
#include "platform/report/report.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::definitions {
namespace {

namespace tb = kempa::table;

// Installs into two empty directories, checks the shape of the tables the check lists rely on,
// then prints each demo layout over its table and looks for known text in the page.
TEST(LayoutTables, InstalledInTheWorkingDirectoryAndTheDemoLayoutsPrintOverThem) {
  test::TempDir data, work;
  std::ostringstream log;
  install::installTables(install::systemCatalogue(), work.path(), data.path(), true, log);
  tb::Table colbr = tb::Table::open(work.path() / "colbr.dbf");
  // Thirty fields give fifteen pairs of column code and heading; `temp` must have amounts up to
  // val15 to match them.
  EXPECT_EQ(colbr.fieldCount(), 30);
  EXPECT_EQ(colbr.fields()[colbr.field("den15")].width, 15);
  tb::Table temp = tb::Table::open(work.path() / "temp.dbf");
  EXPECT_EQ(temp.fields()[temp.field("denumire")].width, 30);
  EXPECT_EQ(temp.fields()[temp.field("val15")].decimals, 2);
  tb::Table l14x = tb::Table::open(work.path() / "l14x.dbf");
  EXPECT_EQ(l14x.recordCount(), 1);
  tb::Table l50 = tb::Table::open(work.path() / "l50.dbf", {tb::Access::Exclusive});
  // findField gives a negative index for a field that is not there.
  EXPECT_GE(l50.findField("suma29"), 0);
  EXPECT_TRUE(l50.hasTag("k1"));

  report::RunValues values;
  // Both strings looked for in the ANT001 page come from these values and not from l14x: wsit and
  // tit give "0001  5101", wln the date.
  values.set("wln", "31 12 2026").set("wsit", "0001").set("tit", "5101");
  report::Layout ant = report::loadLayout(data.path(), "ANT001");
  report::Document head = report::Report(ant, l14x).run(values);
  EXPECT_NE(head.plainText().find("Situatia: 0001  5101"), std::string::npos) << head.plainText();
  EXPECT_NE(head.plainText().find("31 12 2026"), std::string::npos);

  // The CAP001 page needs a row of its own: the memo textt supplies the heading it must print and
  // suma01 the amount.
  l50.appendBlank();
  l50.setStr("codi", "5101");
  l50.setStr("texti", "Autoritati publice");
  l50.setMemo("textt", "ANTETUL SITUATIEI");
  l50.setNum("suma01", Decimal::parse("1234.5"));
  l50.flush();
  report::Layout cap = report::loadLayout(data.path(), "CAP001");
  std::string page = report::Report(cap, l50).run(values).plainText();
  EXPECT_NE(page.find("ANTETUL SITUATIEI"), std::string::npos) << page;
  // The amount 1234.5 must come out with a dot between thousands, a decimal comma and two
  // decimals.
  EXPECT_NE(page.find("1.234,50"), std::string::npos) << page;
}

}  // namespace
}  // namespace kempa::definitions
