// The open-row and sort-key rules, and blocaj over a batch.
#include "batches/blocaj.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "testkit/other_station.h"

namespace kempa::batches::test {
namespace {

namespace tb = kempa::table;

// The first argument opens its own family of types up to itself: 14 opens 09 to 14, 17 opens 15 to
// 17, 20 opens 18 to 20. A second argument of 01, 02 or 03 adds the levels from 01 up to it, and
// type 50 too when the family is 09 to 14. With 05 as the second argument just the type itself is
// left, and 25 and 07 open themselves alone whatever stands beside them.
TEST(Blocaj, DetailModesOpenTheirTypes) {
  const std::vector<std::string> all = {"01", "02", "03", "04", "05", "06", "07", "09", "10", "13", "14",
                                        "15", "16", "17", "18", "19", "20", "25", "26", "30", "50", "51"};
  struct Case {
    const char* e;
    const char* f;
    std::vector<std::string> open;
  } cases[] = {
      {"14", "02", {"01", "02", "09", "10", "13", "14", "50"}},
      {"14", "", {"09", "10", "13", "14"}},
      {"14", "05", {"14"}},
      {"10", "03", {"01", "02", "03", "09", "10", "50"}},
      {"17", "01", {"01", "15", "16", "17"}},
      {"16", "", {"15", "16"}},
      {"20", "02", {"01", "02", "18", "19", "20"}},
      {"25", "", {"25"}},
      {"25", "02", {"25"}},
      {"07", "03", {"07"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> open;
    // Types are tried in the order of the list above, so the expected lists must be ascending as
    // well.
    for (const auto& t : all)
      if (opens(c.e, c.f, t)) open.push_back(t);
    EXPECT_EQ(open, c.open) << c.e << "/" << c.f;
  }
}

// Keys are padded to 14 characters. In form 21, types 09 to 14 get 9999 after the four chapter
// digits: 51022001 becomes 5102, 9999, 2001. That sorts them after the subchapters and paragraphs
// of the chapter, and keeps group 510201 apart from subchapter 510201. Form 20 and the other types
// shown keep their code as it is.
TEST(Blocaj, SortKeysByFormAndType) {
  struct Case {
    const char* form;
    const char* type;
    const char* code;
    const char* key;
  } cases[] = {
      {"21", "01", "5102", "5102          "},
      {"21", "02", "510201", "510201        "},
      {"21", "03", "51020103", "51020103      "},
      {"21", "09", "510201", "5102999901    "},
      {"21", "10", "510210", "5102999910    "},
      {"21", "13", "51022001", "510299992001  "},
      {"21", "14", "5102200103", "51029999200103"},
      {"21", "26", "510240001", "510240001     "},
      {"21", "50", "5002", "5002          "},
      {"20", "01", "0702", "0702          "},
      {"20", "14", "0702200103", "0702200103    "},
  };
  for (const auto& c : cases) EXPECT_EQ(sortKey(c.form, c.type, c.code), c.key) << c.form << "/" << c.type;
}

class BlocajBatch : public Batches {
 protected:
  void SetUp() override {
    // Form 21 in two variants: types 09..14 and 01, 02, 50 in variant 02, type 25 in variant 03;
    // form 20 has no detail mode.
    make("nomdet", {{"03", "21", "25", ""}, {"02", "21", "14", "02"}});
    // The rows are out of order on purpose, so that record order cannot pass for sort order. Row 1
    // alone carries values and a mark, to show later that they survive.
    makeBatch("lot0102", {
                             {"3", "2", "4262152", "21", "14", "5102200103", "", "4", "1", "n", "7"},
                             {"3", "2", "4262152", "21", "03", "51020103"},
                             {"3", "2", "4262152", "21", "10", "510220"},
                             {"3", "2", "4262152", "21", "02", "510201"},
                             {"3", "2", "4262152", "21", "25", "21001"},
                             {"3", "2", "4262152", "21", "13", "51022001"},
                             {"3", "2", "4262152", "21", "01", "5102"},
                             {"3", "2", "4262152", "21", "09", "510201"},
                             {"3", "2", "4262152", "20", "01", "0702"},
                             {"3", "2", "4262152", "21", "50", "5002"},
                         });
  }
};

TEST_F(BlocajBatch, RewritesFlagsAndKeysAndWalksAChapterInOrder) {
  tb::Table batch = tb::Table::open(run_.workdir / "lot0102");
  batch.setOrder("titind");
  // Moves off the first row, so that the position checked after the call is one that blocaj set
  // itself.
  batch.skip(3);
  tb::Table nomdet = tb::Table::open(run_.dataDir() / "nomdet");
  EXPECT_EQ(blocaj(batch, nomdet), 10);
  EXPECT_EQ(batch.order(), "TITIND");
  EXPECT_EQ(batch.recno(), 9);  // the first row in titind order
  std::string flags;
  for (long r = 1; r <= batch.recordCount(); ++r) {
    batch.go(r);
    flags += batch.str("octbl");
  }
  // One letter for each record in record order. Row 5, of type 25, is open although just the
  // variant 03 line names that type and the batch is of variant 02: the lines of a form count
  // together, whatever their variant.
  EXPECT_EQ(flags, "nbnnnnnnbn");  // 03 outside variant 02's levels, form 20 without a mode
  batch.go(1);
  EXPECT_EQ(batch.num("val01"), Decimal(7));  // values and marks untouched
  EXPECT_EQ(batch.num("octv"), Decimal(1));
  batch.setOrder("k2");
  std::string walk;
  // The seek lands on the first key of this holder and form, and the loop ends when the prefix
  // changes, which leaves out the form 20 row. The closed 03 row is still walked, as the flag does
  // not take a row out of the index. The title's key 5102999920 comes before the article's
  // 510299992001 because it is padded with blanks.
  for (batch.seek("324262152   21"); !batch.eof() && batch.keyStartsWith("324262152   21"); batch.skip())
    walk += batch.str("tipind") + " ";
  // By source, then chapter: the form row (source 00), the total of chapter 50, then chapter 51:
  // the chapter, its subchapter and paragraph, then groups and titles, articles, alineats.
  EXPECT_EQ(walk, "25 50 01 02 03 09 10 13 14 ");
}

TEST_F(BlocajBatch, FromTheFileAloneOrBesideAnotherProgram) {
  namespace fs = std::filesystem;
  // The index file is copied with the data file, because blocaj rewrites the sort keys: old rows
  // put back beside a new index would not agree with it.
  for (const char* ext : {".dbf", ".cdx"}) fs::copy_file(run_.workdir / ("lot0102" + std::string(ext)), run_.workdir / ("pristine" + std::string(ext)));
  tb::Table nomdet = tb::Table::open(run_.dataDir() / "nomdet");
  EXPECT_EQ(blocaj(run_.workdir / "lot0102", nomdet), 10);
  std::vector<std::string> alone = batchRows("lot0102");
  for (const char* ext : {".dbf", ".cdx"})
    fs::copy_file(run_.workdir / ("pristine" + std::string(ext)), run_.workdir / ("lot0102" + std::string(ext)),
                  fs::copy_options::overwrite_existing);
  // The second run starts from the same untouched rows while another program has the batch open,
  // so the comparison below shows that sharing changes neither the count nor any row.
  kempa::test::OtherStation other(run_.workdir / "lot0102", kempa::test::OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  EXPECT_EQ(blocaj(run_.workdir / "lot0102", nomdet), 10);
  EXPECT_EQ(batchRows("lot0102"), alone);
  // Row 1 is the alineat 5102200103, whose form 21 key is 51029999200103; the start of that key is
  // looked for.
  EXPECT_NE(alone[0].find("|5102999920010"), std::string::npos);
}

TEST_F(BlocajBatch, AnEmptyDetailTableClosesEveryRow) {
  make("nomdet", {});
  tb::Table batch = tb::Table::open(run_.workdir / "lot0102");
  tb::Table nomdet = tb::Table::open(run_.dataDir() / "nomdet");
  blocaj(batch, nomdet);
  // The flag stands between octv and val01, hence the separators on both sides. Row 1 was made
  // with "n", so blocaj has to overwrite a flag that is already set, not just fill blank ones.
  for (const std::string& r : batchRows("lot0102")) EXPECT_NE(r.find("|b|"), std::string::npos) << r;
}

}  // namespace
}  // namespace kempa::batches::test
