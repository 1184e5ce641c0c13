#include "install/installer.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "platform/report/layout.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::install {
namespace {

Catalogue smallCatalogue() {
  Catalogue c;
  c.add({"nomtest", Where::data,
         {{"cod", 'C', 2}, {"den", 'C', 20}, {"suma", 'N', 17, 2}},
         {{"cod", "cod"}},
         {{"01", "unu", "1.50"}, {"02", "doi"}},
         {{"90", "demo"}}});
  // Rows told apart by a key of two fields, the first one shared.
  c.add({"nomcol2", Where::data,
         {{"codform", 'C', 2}, {"codcol", 'C', 2}},
         {{"cheie1", "codform+codcol"}},
         {{"20", "01"}, {"20", "02"}, {"21", "01"}},
         {}});
  c.add({"lx", Where::work, {{"cod", 'C', 2}, {"note", 'M', 10}}, {}, {}, {}});
  return c;
}

TEST(Installer, CreatesWhereEachTableLivesAndKeepsDataOnASecondRun) {
  test::TempDir d;
  auto work = d.path() / "work", data = d.path() / "data";
  std::ostringstream log;
  auto first = installTables(smallCatalogue(), work, data, true, log);
  EXPECT_EQ(first.created, 3);
  ASSERT_TRUE(std::filesystem::exists(data / "nomtest.dbf"));
  ASSERT_TRUE(std::filesystem::exists(work / "lx.dbf"));
  {
    auto t = table::Table::open(data / "nomtest.dbf", {table::Access::Exclusive});
    EXPECT_EQ(t.recordCount(), 3);
    t.setOrder("cod");
    ASSERT_TRUE(t.seek("01"));
    EXPECT_EQ(t.num("suma").toString(2), "1.50");
    // The office's own change, and the loss of an installed row.
    t.setStr("den", "schimbat");
    ASSERT_TRUE(t.seek("02"));
    t.markDeleted();
    t.pack();
  }
  {
    auto c = table::Table::open(data / "nomcol2.dbf", {table::Access::Exclusive});
    c.setOrder("cheie1");
    ASSERT_TRUE(c.seek("2002"));
    c.markDeleted();
    c.pack();
  }
  std::ostringstream log2;
  auto second = installTables(smallCatalogue(), work, data, true, log2);
  EXPECT_EQ(second.created, 0);
  EXPECT_EQ(second.kept, 3);
  EXPECT_EQ(second.rowsAdded, 2);
  EXPECT_EQ(table::Table::open(data / "nomcol2.dbf").recordCount(), 3);
  EXPECT_NE(log2.str().find("pastrat"), std::string::npos);
  auto t = table::Table::open(data / "nomtest.dbf");
  t.setOrder("cod");
  ASSERT_TRUE(t.seek("01"));
  EXPECT_EQ(t.str("den").substr(0, 8), "schimbat");
  EXPECT_TRUE(t.seek("02"));
  EXPECT_TRUE(t.seek("90"));  // demo row kept, not doubled
  EXPECT_EQ(t.recordCount(), 3);
}

// An office's index file that is gone or cannot be read is built again from the catalogue on the
// next install, which says which; the rows stay as they are.
TEST(Installer, RebuildsMissingOrUnreadableIndexFilesFromTheCatalogue) {
  test::TempDir d;
  auto work = d.path() / "work", data = d.path() / "data";
  std::ostringstream log;
  installTables(smallCatalogue(), work, data, false, log);
  std::filesystem::remove(data / "nomtest.cdx");
  test::writeFile(data / "nomcol2.cdx", std::string(2048, '\x7f'));
  std::string rows = test::readFile(data / "nomtest.dbf").substr(32);
  std::ostringstream log2;
  auto again = installTables(smallCatalogue(), work, data, false, log2);
  EXPECT_EQ(again.reindexed, 2);
  EXPECT_NE(log2.str().find("reindexat nomtest.cdx (fisierul index lipsea)"), std::string::npos) << log2.str();
  EXPECT_NE(log2.str().find("reindexat nomcol2.cdx (fisierul index nu putea fi citit)"), std::string::npos);
  EXPECT_EQ(test::readFile(data / "nomtest.dbf").substr(32), rows);
  {
    auto t = table::Table::open(data / "nomcol2.dbf");
    t.setOrder("cheie1");
    EXPECT_TRUE(t.seek("2101"));
  }
  std::ostringstream log3;
  EXPECT_EQ(installTables(smallCatalogue(), work, data, false, log3).reindexed, 0);
}

TEST(Installer, TheSystemCatalogueInstalls) {
  test::TempDir d;
  std::ostringstream log;
  const Catalogue cat = systemCatalogue();
  auto rep = installTables(cat, d.path(), d.path(), true, log);
  EXPECT_GT(rep.created, 0);
  // The layouts travel inside the program, load in the report engine, and an edited one is kept.
  ASSERT_FALSE(cat.layouts().empty());
  for (const auto& lay : cat.layouts())
    EXPECT_NO_THROW(report::loadLayout(d.path(), lay.name)) << lay.name;
  test::writeFile(d.path() / "lisind.lay", "edited");
  std::ostringstream again;
  installTables(cat, d.path(), d.path(), false, again);
  EXPECT_EQ(test::readFile(d.path() / "lisind.lay"), "edited");

  auto erori = table::Table::open(d.path() / "erori.dbf");
  erori.setOrder("coder");
  EXPECT_TRUE(erori.seek("2001", table::Match::Whole));
  // Every number of the catalogue is stored once.
  std::set<std::string> numbers;
  for (erori.goTop(); !erori.eof(); erori.skip()) EXPECT_TRUE(numbers.insert(erori.str("coder")).second) << erori.str("coder");
}

}  // namespace
}  // namespace kempa::install
