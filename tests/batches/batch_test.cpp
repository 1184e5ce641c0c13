// The batch's name rules, its list and its template.
#include "batches/batch.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "install/installer.h"
#include "platform/files/files.h"

namespace kempa::batches::test {
namespace {

namespace tb = kempa::table;

// The expected code is the last four characters before the extension, taken in pairs, whatever the
// case of the name and with or without an extension: LOTBILTRIM gives TR and IM, not the letters
// just after LOT. LOT12 is too short for two pairs and gives no code instead of a partial one.
TEST(BatchNames, NameAndCodeGoBothWays) {
  EXPECT_EQ(lotName({"05", "02"}), "lot0502");
  struct Case {
    const char* file;
    std::optional<BatchCode> code;
  } cases[] = {
      {"LOT0502.DBF", BatchCode{"05", "02"}},
      {"lot0102.dbf", BatchCode{"01", "02"}},
      {"lot0102", BatchCode{"01", "02"}},
      {"LOTBILTRIM.DBF", BatchCode{"TR", "IM"}},  // a fixed batch read by the same rule
      {"LOT12.DBF", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(codeOfFile(c.file), c.code) << c.file;
}

TEST_F(Batches, ListOffersOnlyLotAndFourDigitsWithoutTheTemplate) {
  for (const char* f : {"LOT0102.DBF", "lot0502.dbf", "lot0000.dbf", "LOTBILTRIM.DBF", "lot12ab.dbf",
                        "lot01021.dbf", "lot0302.cdx", "var0102.dbf", "LOT9910.DBF"})
    kempa::test::writeFile(run_.workdir / f, "x");
  // Names keep the case they have on disk, but the order ignores it: a plain byte sort would put
  // LOT9910 before lot0502. A fifth digit, letters among the four, or another extension each drop
  // a file.
  EXPECT_EQ(listBatches(run_.workdir), (std::vector<std::string>{"LOT0102.DBF", "lot0502.dbf", "LOT9910.DBF"}));
  // A directory that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(listBatches(run_.workdir / "none").empty());
}

TEST_F(Batches, TemplateIsInstalledInBothPlacesWithItsFieldsAndTags) {
  std::ostringstream log;
  install::installTables(install::systemCatalogue(), run_.workdir, data_, false, log);
  for (const auto& dir : {run_.workdir, data_}) {
    tb::Table t = tb::Table::open(dir / "lot0000", {tb::Access::Shared, true});
    // Each name is followed by a blank, so the expected text ends with one too.
    std::string names;
    for (const auto& f : t.fields()) names += f.name + " ";
    EXPECT_EQ(names,
              "tipunt codsect codord codform tipind codind codsort nrval octv octbl val01 val02 val03 val04 "
              "val05 val06 val07 val08 val09 val10 val11 val12 val13 val14 val15 ");
    EXPECT_EQ(t.fields()[t.field("val15")], tb::Field::numeric("val15", 17, 2));
    EXPECT_EQ(t.fields()[t.field("nrval")], tb::Field::numeric("nrval", 2));
    EXPECT_EQ(t.fields()[t.field("octv")], tb::Field::numeric("octv", 1));
    std::vector<std::string> tags;
    for (const auto& g : t.tags()) tags.push_back(g.name + "=" + g.key);
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(t.recordCount(), 0);
  }
  // No demo batch in a real office.
  EXPECT_FALSE(files::fileExists(run_.workdir, "lot0102.dbf"));
}

TEST_F(Batches, TagsOrderAsTheirKeysSay) {
  makeBatch("lot0102", {
                           {"3", "2", "4262152", "21", "10", "510210", "5102999910"},
                           {"3", "2", "4262152", "21", "01", "5102", "5102"},
                           {"3", "1", "4221306", "21", "01", "5101", "5101"},
                       });
  tb::Table t = tb::Table::open(run_.workdir / "lot0102", {tb::Access::Shared, true});
  // Record numbers are joined without a separator, which stays readable because the batch has
  // three rows; "321" means row 3 first, then 2, then 1.
  auto order = [&](const char* tag) {
    t.setOrder(tag);
    std::string s;
    for (t.goTop(); !t.eof(); t.skip()) s += std::to_string(t.recno());
    return s;
  };
  EXPECT_EQ(order("titind"), "321");
  EXPECT_EQ(order("indtit"), "321");
  EXPECT_EQ(order("k1"), "321");
  EXPECT_EQ(order("k2"), "321");
  t.setOrder("k1");
  t.goTop();
  // The 22 characters are the holder in 12 (3, 1 and 4221306 padded to ten), the form 21, then 01,
  // 5101 and two blanks.
  EXPECT_EQ(t.key().substr(0, 22), "314221306   21015101  ");  // source before chapter
}

}  // namespace
}  // namespace kempa::batches::test
