// The gathering of a variant's batches into the station's l4, and the merge into the data
// path's l4.
#include <gtest/gtest.h>

#include "centralisation/centralisation.h"
#include "fixture.h"
#include "install/installer.h"
#include "platform/files/files.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::centralisation::test {
namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;

// Three rows with different holders, so no key repeats until a test adds a batch that repeats one.
const V a1{"1", "4221306", "20", "01", "0702", {10}};
const V a2{"2", "4262152", "20", "01", "0702", {5}};
const V b1{"4", "4350602", "21", "01", "5102", {100, 1}};

class Gathering : public Centralisation {
 protected:
  // gather02: the working directory of a workstation with batches of several variants.
  void SetUp() override {
    install();
    // The last two digits of a name are the variant and the two before them the batch. For variant
    // 02 this gives two batches to take, lot0102 and LOT0202; lot0103 belongs to variant 03, and
    // lot0002 has batch number 00, which is not gathered.
    makeBatch("lot0102", {a1, a2});
    makeBatch("LOT0202", {b1});
    makeBatch("lot0103", {a1});
    makeBatch("lot0002", {a2});
  }
  // The marks in table order, one entry for each row visited: "1" as makeBatch writes them, "0"
  // once a gathering has taken the row.
  std::vector<std::string> octv(const std::string& file) {
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(run_.workdir / file, {tb::Access::Shared, true});
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(t.str("octv"));
    return out;
  }
  std::vector<std::string> l4() { return shortRows(run_.local("l4.dbf")); }
};

TEST_F(Gathering, TakesTheVariantsBatchesOfEitherNameCaseAndClearsTheirMarks) {
  term_.line("02").press(key::Enter).press(key::Enter);
  precends(run_);
  EXPECT_EQ(l4(), (std::vector<std::string>{row(a1), row(a2), row(b1)}));
  EXPECT_EQ(octv("lot0102.dbf"), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(octv("LOT0202.DBF"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(octv("lot0103.dbf"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(octv("lot0002.dbf"), (std::vector<std::string>{"1"}));
  // vard lists the files by name, table and index alike, so lot0002 appears here even though its
  // rows were not taken and the count shown is 2.
  EXPECT_EQ(kempa::test::tableRows(run_.local("vard.dbf")), (std::vector<std::string>{"lot0002|cdx", "lot0002|dbf", "lot0102|cdx", "lot0102|dbf", "LOT0202|CDX", "LOT0202|DBF"}));
  EXPECT_TRUE(term_.showed("Loturi Unificate  2"));
  EXPECT_TRUE(term_.showed("Lot: lot0102"));
  EXPECT_EQ(run_.bifa1, 1);
  // The station's l4 is left without index tags, which is why the merge tests build theirs without
  // tags too.
  EXPECT_TRUE(tb::Table::open(run_.local("l4.dbf")).tags().empty());
  EXPECT_EQ(term_.pending(), 0u);

  // Gathering again rebuilds l4 from scratch: each row once, cleared marks or not.
  term_.line("02").press(key::Enter).press(key::Enter);
  precends(run_);
  EXPECT_EQ(l4().size(), 3u);
}

// Marks already cleared but one: that one is still cleared, wherever it lies; a batch cleared
// everywhere is left as it lies.
TEST_F(Gathering, ClearsTheOneMarkLeftAndLeavesClearedBatchesAsTheyLie) {
  // One arrangement of marks: at most one row in the two batches keeps a 1.
  struct Case {
    const char* file;  // the batch whose row `rec` keeps its mark; none when empty
    long rec;
    bool deleted;      // that row marked deleted
  };
  // The cases run on the same files, so the deletion made in the second one is still there in the
  // third and fourth.
  const Case cases[] = {{"lot0102.dbf", 1, false}, {"lot0102.dbf", 2, true}, {"LOT0202.DBF", 1, false}, {"", 0, false}};
  for (const Case& c : cases) {
    for (const char* f : {"lot0102.dbf", "LOT0202.DBF"}) {
      tb::Table t = tb::Table::open(run_.workdir / f, {tb::Access::Exclusive});
      for (t.goTop(); !t.eof(); t.skip()) {
        // Comparing through std::string compares the text of the names and not the two pointers.
        const bool kept = c.file == std::string(f) && t.recno() == c.rec;
        t.setNum("octv", Decimal(kept ? 1 : 0));
        if (kept && c.deleted) t.markDeleted();
      }
    }
    // Taken after the marks are set, so that only what precends itself writes can make a
    // difference.
    const std::string before = kempa::test::readFile(run_.workdir / "lot0102.dbf");
    term_.line("02").press(key::Enter).press(key::Enter);
    precends(run_);
    EXPECT_EQ(octv("lot0102.dbf"), (std::vector<std::string>{"0", "0"})) << c.file << c.rec;
    EXPECT_EQ(octv("LOT0202.DBF"), (std::vector<std::string>{"0"})) << c.file << c.rec;
    // Three rows in every case, so a row marked deleted in its batch is still gathered.
    EXPECT_EQ(l4().size(), 3u) << c.file << c.rec;
    // lot0102 has a mark to clear only in the first two cases. In the others its marks are already
    // zero, and the file has to stay the same byte for byte.
    if (c.file != std::string("lot0102.dbf")) {
      EXPECT_EQ(kempa::test::readFile(run_.workdir / "lot0102.dbf"), before) << c.file << c.rec;
    }
  }
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Gathering, KeysHeldByTwoBatchesAreListedWithBothBatches) {
  // The first row repeats the key of a1 without any value, which shows that the key alone makes a
  // duplicate. The second has a blank holder, as has the row of lot0602, and that pair must not be
  // counted.
  makeBatch("lot0502", {{"1", "4221306", "20", "01", "0702", {}}, {"1", "", "20", "01", "0702", {}}});
  makeBatch("lot0602", {{"1", "", "20", "01", "0702", {}}});  // sector totals are not taken
  // An older list that the new one has to replace.
  kempa::test::writeFile(run_.workdir / "dublel4.txt", "old");
  term_.line("02").press(key::Enter).press(key::Enter);
  precends(run_);
  EXPECT_TRUE(term_.showed("Loturi Unificate  4"));
  // Two rows share the key and both are listed, but the count is 1. The four batches counted above
  // include lot0602, although its only row is not taken.
  EXPECT_TRUE(term_.showed("Randuri duble in L4: 1"));
  EXPECT_TRUE(term_.showed("Lista lor in fisierul dublel4.txt"));
  std::string listed = files::readText(run_.workdir / "dublel4.txt");
  // The batch is named in capitals even though its file is lot0102, and the row's value follows
  // it.
  EXPECT_NE(listed.find("3 1 4221306    20 01 0702           LOT0102 10.00"), std::string::npos) << listed;
  EXPECT_NE(listed.find("3 1 4221306    20 01 0702           LOT0502 0.00"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("4262152"), std::string::npos) << listed;
  // The batch list shows the tables only.
  EXPECT_TRUE(term_.showed("lot0502.dbf"));
  EXPECT_FALSE(term_.showed("lot0502.cdx"));
  EXPECT_FALSE(term_.showed("lot0102.cdx"));

  // Without duplicates the earlier list is gone and nothing names it.
  fs::remove(run_.workdir / "lot0502.dbf");
  // The index goes with its table, which leaves lot0102, LOT0202 and lot0602, and no key is held
  // twice among them.
  fs::remove(run_.workdir / "lot0502.cdx");
  term_.line("02").press(key::Enter).press(key::Enter);
  precends(run_);
  EXPECT_FALSE(fs::exists(run_.workdir / "dublel4.txt"));
  EXPECT_EQ(term_.pending(), 0u);
}

// A batch whose amounts are of another width has them all tried before its rows are appended:
// its rows still count once among the duplicates.
TEST_F(Gathering, ABatchOfOtherAmountWidthsCountsItsDuplicatesOnce) {
  // A copy of the batch definition is changed, so the catalogue that the other helpers use keeps
  // its own width.
  install::TableDef def = *cat_.find("lot0000");
  for (install::FieldDef& f : def.fields)
    if (f.name == "val01") f.width = 15;
  {
    tb::Table t = install::createTable(def, run_.workdir / "lot0502.dbf");
    install::appendRows(t, def, {batchRow({"1", "4221306", "20", "01", "0702", {3}}),
                                 batchRow({"1", "4999999", "20", "01", "0702", {4}})});
  }
  term_.line("02").press(key::Enter).press(key::Enter);
  precends(run_);
  EXPECT_TRUE(term_.showed("Loturi Unificate  3"));
  // Only 4221306 is held twice, here and in lot0102. Were the rows of this batch counted both when
  // tried and when appended, 4999999 would become a duplicate too and appear in the list.
  EXPECT_TRUE(term_.showed("Randuri duble in L4: 1"));
  const std::string listed = files::readText(run_.workdir / "dublel4.txt");
  EXPECT_NE(listed.find("LOT0502 3.00"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("4999999"), std::string::npos) << listed;
}

// Each code is refused with a message and the entry stays open; Esc then leaves it, and the last
// Enter answers the notice that no variant was chosen.
TEST_F(Gathering, RefusedCodesKeepTheEntryOpenAndWriteNothing) {
  for (const char* typed : {"", "0", "9 "}) {
    term_.type(typed).press(key::Enter).press(key::Esc).press(key::Enter);
    precends(run_);
    // The message shows the code padded to two characters: "0" appears as a zero and a blank, and
    // an empty entry as two blanks.
    EXPECT_TRUE(term_.showed(std::string("Varianta de lucru:") + (std::string(typed) + "  ").substr(0, 2) +
                             " nu este definita in nomenclatoare!"))
        << typed;
    EXPECT_TRUE(term_.showed("Nu s-a ales nici o varianta, Tastati ENTER"));
    EXPECT_TRUE(l4().empty());
    EXPECT_EQ(octv("lot0102.dbf"), (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(run_.bifa1, 0);
    EXPECT_EQ(term_.pending(), 0u);
  }
}

TEST_F(Gathering, AVariantWithoutBatchesWarnsAndLeavesAnEmptyL4) {
  // A filled l4 and a raised flag, so that the emptying and the reset to 0 can both be seen.
  // Variant 04 is defined in nomdet but has no batch.
  makeL4(run_.workdir, {a1}, false);
  run_.bifa1 = 1;
  term_.line("04").press(key::Enter).press(key::Enter);
  precends(run_);
  EXPECT_TRUE(term_.showed("Loturi Unificate  0"));
  EXPECT_TRUE(term_.showed("Atentie! Pentru varianta de lucru 04 nu exista loturi"));
  EXPECT_TRUE(term_.showed("Alegeti varianta de lucru corecta "));
  EXPECT_EQ(run_.bifa1, 0);
  EXPECT_TRUE(l4().empty());
}

TEST_F(Gathering, TheBucharestGatheringTakesOnly06) {
  makeBatch("lot0106", {a1});
  // The 02 is turned down even though it is defined and has batches, and the entry goes on to take
  // 06.
  term_.line("02").line("06").press(key::Enter).press(key::Enter);
  precen_s(run_);
  EXPECT_EQ(l4(), (std::vector<std::string>{row(a1)}));
  EXPECT_FALSE(term_.showed("nu este definita"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Gathering, ABatchHeldElsewhereWritesNothing) {
  // The third Enter is for the error window.
  term_.line("02").press(key::Enter).press(key::Enter).press(key::Enter);
  {
    kempa::test::OtherProcess other([&]() -> std::shared_ptr<void> {
      // The returned pointer keeps the table open for as long as `other` lives, so the batch is in
      // use during the whole gathering.
      return std::make_shared<tb::Table>(tb::Table::open(run_.workdir / "LOT0202.DBF"));
    });
    ASSERT_TRUE(other.holding());
    precends(run_);
  }
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_TRUE(l4().empty());
  // lot0102 was free, but its marks stay at 1: a batch is not cleared when another of the same
  // variant cannot be taken.
  EXPECT_EQ(octv("lot0102.dbf"), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(run_.bifa1, 0);
}

class Merging : public Centralisation {
 protected:
  // merge_k: a key already on the server and one that is not.
  void SetUp() override {
    networkMode();
    install();
    V k1{"1", "4221306", "20", "01", "0702", {1}};
    makeL4(run_.dataDir(), {k1});
    tb::Table t = tb::Table::open(run_.shared("l4.dbf"), {tb::Access::Exclusive});
    t.goTop();
    // These four fields get values that differ from those of the local rows, so the merged row
    // tells which side each one came from.
    t.setStr("codsort", "X");
    t.setNum("nrval", Decimal(3));
    t.setNum("octv", Decimal(1));
    t.setStr("octbl", "b");
    t.close();
    makeL4(run_.workdir, {{"1", "4221306", "20", "01", "0702", {5, 6}}, {"2", "4262152", "20", "01", "0702", {7}}}, false);
    tb::Table s = tb::Table::open(run_.local("l4.dbf"), {tb::Access::Exclusive});
    for (s.goTop(); !s.eof(); s.skip()) s.setStr("codsort", "Y");
    s.close();
  }
  std::vector<std::string> serverRows() { return kempa::test::tableRows(run_.shared("l4.dbf")); }
};

// For the key found on the server X, 3, 1 and b stay, and the values are replaced and not added:
// 1.00 becomes 5.00, not 6.00. The new key brings its own 4, 0 and n, while its Y is blanked.
TEST_F(Merging, AFoundKeyTakesTheValuesANewOneIsAppendedWithABlankSortKey) {
  term_.type("d").press(key::Enter);
  fuziune(run_);
  std::vector<std::string> rows = serverRows();
  ASSERT_EQ(rows.size(), 2u);
  // The row is cut at its first zero value, because the remaining value columns are all 0.00.
  EXPECT_EQ(rows[0].substr(0, rows[0].find("|0.00")), "3|1|4221306|20|01|0702|X|3|1|b|5.00|6.00");
  EXPECT_EQ(rows[1].substr(0, rows[1].find("|0.00")), "3|2|4262152|20|01|0702||4|0|n|7.00");
  // The merge empties the station's l4, so its rows cannot be merged a second time.
  EXPECT_TRUE(shortRows(run_.local("l4.dbf")).empty());
  EXPECT_TRUE(term_.showed("S-a facut fuziunea pentru loturile aferente variantei!"));
  EXPECT_EQ(run_.bifa2, 1);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Merging, DeclinedChangesNothing) {
  // Both refusals run on the same tables, which works because neither may change them. The flag is
  // raised before each one to show that declining resets it.
  for (screen::Key k : {screen::Key::ch('n'), key::Esc}) {
    run_.bifa2 = 1;
    std::string server = kempa::test::readFile(run_.shared("l4.dbf"));
    term_.press(k);
    fuziune(run_);
    EXPECT_EQ(kempa::test::readFile(run_.shared("l4.dbf")), server);
    EXPECT_EQ(shortRows(run_.local("l4.dbf")).size(), 2u);
    EXPECT_EQ(run_.bifa2, 0);
    EXPECT_EQ(term_.pending(), 0u);
  }
}

// One tag is dropped first, so finding it again proves that the index was rebuilt. The inner block
// ends before indexl4 runs, so the test's exclusive hold on the table is over by then.
TEST_F(Merging, TheReindexRebuildsTheServersFourTags) {
  {
    tb::Table t = tb::Table::open(run_.shared("l4.dbf"), {tb::Access::Exclusive});
    t.dropTag("k2");
  }
  term_.press(key::Enter);
  indexl4(run_);
  tb::Table t = tb::Table::open(run_.shared("l4.dbf"), {tb::Access::Shared, true});
  EXPECT_EQ(t.tags().size(), 4u);
  EXPECT_TRUE(t.hasTag("k2"));
  EXPECT_TRUE(term_.showed("Sunt      1 inregistrari "));
  EXPECT_TRUE(term_.showed("S-a reindexat l4 pe server " + run_.cale));
}

}  // namespace
}  // namespace kempa::centralisation::test
