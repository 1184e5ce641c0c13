// Attaching, renaming, copying and relabelling batches through the scripted terminal: what each
// writes to the batches and the pending tables, the whole 12-character holder key, and the
// refusals that write nothing.
#include <gtest/gtest.h>

#include "fixture.h"
#include "install/installer.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"

namespace kempa::maintenance::test {
namespace {

namespace tb = kempa::table;

// "1" at each of `at` in a block of `bitlog`, trailing blanks dropped as the rows show it.
std::string bitsAt(std::initializer_list<int> at) {
  // Positions count from 1. The string grows only as far as a position needs, so it ends in a "1":
  // {2, 3} gives a blank and "11", and {4} gives three blanks and "1".
  std::string s;
  for (int p : at) {
    if (static_cast<int>(s.size()) < p) s.resize(static_cast<size_t>(p), ' ');
    s[static_cast<size_t>(p - 1)] = '1';
  }
  return s;
}

class Moves : public Maintenance {
 protected:
  // Sets up two variants so that the destination code decides which correlations are marked: 0202
  // works with variant 02 and dfi02, 0103 with variant 03 and dfi03. Holders, correlations and
  // term indexes are small enough to work out each expected mark by hand.
  void SetUp() override {
    make("varx", {});
    make("lot0000", {});
    // H3 is 3 1 "1234"; "123456" begins with its code and is another holder.
    make("nomopc", {{"3", "1", "1234", "10", "H3", "1", ""},
                    {"3", "1", "123456", "20", "H6", "1", ""},
                    {"3", "2", "777", "30", "B", "1", ""}});
    // A pending block has 254 positions, so the numbers are picked to fall in different blocks.
    // 0255 is 254 + 1, the first of block 2; 9999 is 39 * 254 + 93, position 93 of block 40.
    make("corel", {{"02", "21", "0001", "d"}, {"02", "21", "0002", "n"}, {"02", "21", "0003", "b"},
                   {"02", "21", "0255", "n"}, {"02", "21", "9999", "n"}, {"03", "21", "0004", "n"}});
    auto term = [](const std::string& code, const std::string& log) {
      return install::Row{"21", "21", "01", code, "1", " 1", log};
    };
    // On 5101, in `find` order: 0001 ("d", passed over) then 0002; 0007 has no correlation.
    termIndex("02", {term("5101", "0001"), term("5101", "0002"), term("5102", "0003"), term("5103", "0255"),
                     term("5104", "9999"), term("5101", "0007")});
    // Variant 03 knows just one term, so after a rename to 0103 only the holder with 5101 gets a
    // mark, at position 4.
    termIndex("03", {term("5101", "0004")});
    make("variante", {{"02", "21", "01", "01", "1"}, {"03", "21", "01", "01", "1"}});
  }
  // Every variant has its own file, dfi plus the variant, made from the one definition dfixx.
  void termIndex(const std::string& var, const std::vector<install::Row>& rs) {
    tb::Table t = install::createTable(*cat_.find("dfixx"), run_.dataDir() / ("dfi" + var + ".dbf"));
    install::appendRows(t, *cat_.find("dfixx"), rs);
    t.close();
  }
  // Runs one operation and checks that it took all its keys, so a dialog that ends early or asks
  // one question fewer is noticed.
  void run(void (*module)(kempa::Run&)) {
    module(run_);
    EXPECT_EQ(term_.pending(), 0u) << seen();
  }
  // A source of two holders' rows that share no indicator.
  void source() {
    // Codes 5101 to 5104 are used once each. An attach puts all rows under one holder, so a code
    // held by two holders would be refused.
    makeBatch("0102", {batchRow("1", "555", "5101", "1", "0", {"10"}), batchRow("1", "555", "5102", "1", "0"),
                       batchRow("2", "666", "5103", "1", "0"), batchRow("2", "666", "5104", "1", "0")});
  }
  // intlva: the pair, confirmed, the `down`-th holder, the notice, `del` at the deletion, Esc.
  void attach(const std::string& from, const std::string& to, int down, const std::string& del = "n") {
    term_.line(from).line(to).type("d");
    term_.press(key::Down, down).press(key::Enter);
    term_.press(key::Enter).type(del);
    // A confirmed deletion has one more message to answer than a refused one.
    if (del == "d") term_.press(key::Enter);
    term_.press(key::Esc);
  }
};

TEST_F(Moves, AttachIntoANewDestinationStampsAppendsAndMarks) {
  source();
  attach("0102", "0202", 0);
  run(intlva);
  // Both holders' rows now carry 3 1 1234, and octv has gone from 0 to 1. Amounts are listed up to
  // the last one that isn't zero.
  const std::vector<std::string> expect = {"3|1|1234|21|01|5101||1|1|n|10.00", "3|1|1234|21|01|5102||1|1|n",
                                           "3|1|1234|21|01|5103||1|1|n", "3|1|1234|21|01|5104||1|1|n"};
  // Cuts the zero amounts from the end of each row, so that the expected rows need not spell out
  // 15 columns.
  auto strip = [](std::vector<std::string> rs) {
    for (std::string& r : rs)
      while (r.size() > 5 && r.substr(r.size() - 5) == "|0.00") r.resize(r.size() - 5);
    for (std::string& r : rs)
      if (r.size() > 5 && r.substr(r.size() - 2) == "|0") r.resize(r.size() - 2);
    return rs;
  };
  // The source keeps its stamp; the destination holds the four rows.
  EXPECT_EQ(strip(rows(batchFile("0102"))), expect) << seen();
  EXPECT_EQ(strip(rows(batchFile("0202"))), expect);
  tb::Table dest = tb::Table::open(batchFile("0202"));
  dest.setOrder("titind");
  int found = 0;
  // The holder key is 12 characters, with the code padded by blanks. Without the padding, "311234"
  // would match the rows of holder 123456 as well.
  for (dest.seek("311234      "); !dest.eof() && dest.keyStartsWith("311234      "); dest.skip()) ++found;
  EXPECT_EQ(found, 4);
  dest.close();
  // 0001 is "d" and passed over, 0002 "n" after it and 0003 "b" marked, 0007 missing; 0255 is
  // at 1 of block 2, 9999 at 93 of block 40.
  EXPECT_EQ(rows(pendingFile("0202")),
            (std::vector<std::string>{"311234|21|1|" + bitsAt({2, 3}), "311234|21|2|" + bitsAt({1}),
                                      "311234|21|40|" + bitsAt({93})}));
  EXPECT_TRUE(term_.showed("S-a atasat LOT0102 tit. 10")) << seen();
  EXPECT_TRUE(term_.showed("Introducere in verificare lot destinatie LOT0202"));
}

TEST_F(Moves, AttachRefusesAHolderAlreadyThereButNotALongerCode) {
  source();
  makeBatch("0202", {batchRow("1", "1234", "6000", "1", "0")});
  const std::vector<std::string> src = rows(batchFile("0102")), dst = rows(batchFile("0202"));
  // Enter picks H3, the first holder, and the second Enter answers the refusal. The source must
  // not be stamped either, so the check has to come before any writing.
  term_.line("0102").line("0202").type("d").press(key::Enter).press(key::Enter);
  run(intlva);
  EXPECT_TRUE(term_.showed("TITULARUL 311234 exista in LOT0202")) << seen();
  EXPECT_EQ(rows(batchFile("0102")), src);
  EXPECT_EQ(rows(batchFile("0202")), dst);

  // "123456" in the destination is not H3.
  makeBatch("0302", {batchRow("1", "123456", "6000", "1", "0")});
  // The destination's one row and the four attached make five. The "d" also removes the source,
  // which the last check looks for.
  attach("0102", "0302", 0, "d");
  run(intlva);
  EXPECT_EQ(rows(batchFile("0302")).size(), 5u) << seen();
  EXPECT_FALSE(std::filesystem::exists(batchFile("0102")));
}

TEST_F(Moves, AttachRefusesIndicatorsSharedByTwoHoldersAndEqualCodes) {
  // Both holders have 5101. Stamped with one holder, the two rows could no longer be told apart by
  // holder and indicator.
  makeBatch("0102", {batchRow("1", "555", "5101", "1", "0"), batchRow("2", "666", "5101", "1", "0")});
  const std::vector<std::string> src = rows(batchFile("0102"));
  term_.line("0102").line("0202").type("d").press(key::Enter).press(key::Enter);
  run(intlva);
  EXPECT_TRUE(term_.showed("Lotul are indicatori comuni mai multor titulari")) << seen();
  EXPECT_EQ(rows(batchFile("0102")), src);
  EXPECT_FALSE(std::filesystem::exists(batchFile("0202")));

  term_.line("0102").line("0102").type("d").press(key::Enter).press(key::Esc);
  run(intlva);
  EXPECT_TRUE(term_.showed("Lot sursa si destinatie identice")) << seen();
  EXPECT_EQ(rows(batchFile("0102")), src);
}

TEST_F(Moves, AttachAsksWhileTheTermIndexIsLockedElsewhereAndNWritesNothing) {
  source();
  const std::vector<std::string> src = rows(batchFile("0102"));
  {
    // dfi02 is the index the attach needs for its marks, since the destination is of variant 02.
    kempa::test::OtherStation other(run_.dataDir() / "dfi02.dbf", kempa::test::OtherStation::Does::lockTable);
    ASSERT_TRUE(other.holding());
    term_.line("0102").line("0202").type("d").press(key::Enter).type("n");
    run(intlva);
    EXPECT_TRUE(term_.showed("Fisier blocat de alta statie")) << seen();
    EXPECT_TRUE(term_.showed("Reluati d,n:"));
    // Answering "n" leaves the source unstamped, the destination unmade and the pending table
    // empty: the lock is met before the first write.
    EXPECT_EQ(rows(batchFile("0102")), src);
    EXPECT_FALSE(std::filesystem::exists(batchFile("0202")));
    EXPECT_TRUE(rows(pendingFile("0202")).empty());
  }
  // Released, the same attach goes through and marks.
  attach("0102", "0202", 0);
  run(intlva);
  EXPECT_EQ(rows(batchFile("0202")).size(), 4u) << seen();
  // Three rows because the marks fall in blocks 1, 2 and 40.
  EXPECT_EQ(rows(pendingFile("0202")).size(), 3u);
}

// -- Renaming -------------------------------------------------------------------------------

TEST_F(Moves, RenameMovesTheBatchAndOnlyItsUnitsPendingRows) {
  source();
  const std::vector<std::string> src = rows(batchFile("0102"));
  // The batch holds units 31555 and 32666, so their rows leave var0102, while 39999 is a stranger
  // to it and stays.
  makePending("0102", {{"31555", "21", "1", "1"}, {"32666", "21", "1", "1"}, {"39999", "21", "1", "1"}});
  // The destination already has a row for 31555, on form 80. It is gone afterwards: rows of the
  // batch's units are replaced by newly worked out marks, not added to.
  makePending("0103", {{"39999", "21", "1", " 1"}, {"31555", "80", "1", "1"}});
  term_.line("0102").line("0103").type("d").press(key::Enter);
  run(intren);
  EXPECT_FALSE(std::filesystem::exists(batchFile("0102"))) << seen();
  EXPECT_FALSE(std::filesystem::exists(run_.workdir / "lot0102.cdx"));
  // Renaming carries the rows over unchanged, without the stamping an attach does.
  EXPECT_EQ(rows(batchFile("0103")), src);
  // The other unit keeps its rows in both; 555's 5101 marks 0004 of variant 03.
  EXPECT_EQ(rows(pendingFile("0102")), (std::vector<std::string>{"39999|21|1|1"}));
  EXPECT_EQ(rows(pendingFile("0103")), (std::vector<std::string>{"39999|21|1| 1", "31555|21|1|" + bitsAt({4})}));
  EXPECT_TRUE(term_.showed("Redenumire terminata"));
  tb::Table t = tb::Table::open(batchFile("0103"));
  EXPECT_TRUE(t.hasTag("titind") && t.hasTag("indtit") && t.hasTag("k1") && t.hasTag("k2"));
}

TEST_F(Moves, RenameRefusesAnUnknownVariantEqualCodesAndTablesHeldElsewhere) {
  source();
  const std::vector<std::string> src = rows(batchFile("0102"));
  term_.line("0102").line("0177").type("d").press(key::Enter).press(key::Enter);
  run(intren);
  EXPECT_TRUE(term_.showed("77 Varianta de lucru nedefinita!")) << seen();
  term_.line("0102").line("0102").type("d").press(key::Enter).press(key::Enter);
  run(intren);
  EXPECT_TRUE(term_.showed("Lot sursa si destinatie identice")) << seen();
  // Each table is held alone, in its own round. Opening it shared elsewhere is enough for the
  // refusal, so the rename must need all three to itself.
  for (const char* held : {"corel.dbf", "dfi03.dbf", "variante.dbf"}) {
    kempa::test::OtherStation other(run_.dataDir() / held, kempa::test::OtherStation::Does::openShared);
    ASSERT_TRUE(other.holding());
    term_.line("0102").line("0103").type("d").press(key::Enter).press(key::Enter);
    run(intren);
    EXPECT_TRUE(term_.showed("EROARE")) << held;
  }
  EXPECT_EQ(rows(batchFile("0102")), src);
  EXPECT_FALSE(std::filesystem::exists(batchFile("0103")));
  EXPECT_FALSE(std::filesystem::exists(batchFile("0177")));
}

TEST_F(Moves, RenameStoppedAnywhereFinishesWhenRunAgain) {
  for (const char* at : {"lot0103", "var0103", "var0102"}) {
    SCOPED_TRACE(at);
    // Clears what the last round made, so that each one starts with only the source batch and its
    // pending row.
    for (const char* f : {"lot0103.dbf", "lot0103.cdx"}) std::filesystem::remove(run_.workdir / f);
    std::filesystem::remove(pendingFile("0103"));
    std::filesystem::remove(run_.dataDir() / "var0103.cdx");
    source();
    makePending("0102", {{"31555", "21", "1", "1"}});
    const std::vector<std::string> src = rows(batchFile("0102"));
    const int status = kempa::test::inChild([&] {
      Kill::what = "write";
      Kill::part = at;
      // Stops before the second write to the file, so one write has already been done and the file
      // may be left half made.
      Kill::nth = 2;
      table::probe::set(Kill::hook);
      term_.line("0102").line("0103").type("d").press(key::Enter);
      intren(run_);
    });
    EXPECT_EQ(status, 7);
    // If the source is gone, the rename can't be run again, so the checks below must already hold.
    // That is why the source may disappear only once the new batch and the marks are complete.
    if (std::filesystem::exists(batchFile("0102"))) {
      term_.line("0102").line("0103").type("d").press(key::Enter);
      run(intren);
    }
    EXPECT_FALSE(std::filesystem::exists(batchFile("0102"))) << seen();
    EXPECT_EQ(rows(batchFile("0103")), src);
    EXPECT_EQ(rows(pendingFile("0103")), (std::vector<std::string>{"31555|21|1|" + bitsAt({4})}));
    EXPECT_TRUE(rows(pendingFile("0102")).empty());
  }
}

// -- Multi-holder batches --------------------------------------------------------------------

TEST_F(Moves, BuildAppendsTheModelForEachMarkedHolderNotAlreadyThere) {
  // The model belongs to none of the holders in the list, so each row found under H3 must come
  // from the stamping.
  makeBatch("0102", {batchRow("1", "555", "5101", "1", "0", {"7"}), batchRow("1", "555", "5102", "2", "1"),
                     batchRow("1", "555", "5103", "1", "0")});
  makeBatch("0202", {batchRow("2", "777", "6000", "1", "0"), batchRow("1", "123456", "6000", "1", "0")});
  term_.line("0102").line("0202").type("d");
  term_.press(key::Enter).press(key::Enter);  // nothing marked: refused
  // Marks H3 and B, the first and third lines. B already has a row in 0202 and is skipped with a
  // notice, so only H3's copy is added.
  term_.press(key::Ins).press(key::Down, 2).press(key::Ins).press(key::Enter);
  term_.press(key::Enter).press(key::Enter).press(key::Enter);  // GENERARE, B's notice, the end notice
  term_.press(key::Esc).type("n").press(key::Enter);
  run(intgli);
  EXPECT_TRUE(term_.showed("Atentie! Nu ati selectat nici un ordonator ! Tastati ENTER")) << seen();
  EXPECT_TRUE(term_.showed("TITULARUL 30- 32777 esista in LOT0202"));
  EXPECT_TRUE(term_.showed("S-a generat LOT0202"));
  std::vector<std::string> got = rows(batchFile("0202"));
  // Two rows were there and the model adds three for H3.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[2].substr(0, 16), "3|1|1234|21|01|5");
  EXPECT_EQ(got[3].substr(0, 21), "3|1|1234|21|01|5102||");
  // The model keeps the last marked holder's key, skipped or not.
  for (const std::string& r : rows(batchFile("0102"))) EXPECT_EQ(r.substr(0, 7), "3|2|777");
}

TEST_F(Moves, BuildRefusesAMissingModelAndEqualCodesMakingNothing) {
  term_.line("0102").line("0202").type("d").press(key::Enter);
  // The first refusal returns to the code prompts, so the second pair goes into the same run.
  term_.line("0302").line("0302").type("d").press(key::Enter).press(key::Esc);
  run(intgli);
  EXPECT_TRUE(term_.showed("Lot sursa inexistent: lot0102")) << seen();
  EXPECT_TRUE(term_.showed("Lot sursa si destinatie identice"));
  EXPECT_FALSE(std::filesystem::exists(batchFile("0202")));
}

TEST_F(Moves, CopyOutTakesOneHoldersRowsOnceAndLeavingChangesNothing) {
  // Holder 1234 has two rows and 123456 one with the same code 5101, so a comparison by prefix
  // would take one row too many. The flags differ from the usual ones to show whether they are
  // copied or reset.
  makeBatch("0102", {batchRow("1", "1234", "5101", "3", "1", {"5"}, "X", "b"), batchRow("1", "123456", "5101", "1", "0"),
                     batchRow("1", "1234", "5102", "2", "0")});
  makeBatch("0402", {batchRow("2", "777", "6000", "1", "0")});
  make("lot0000", {}, true);
  const std::vector<std::string> before = rows(batchFile("0402"));
  // C ("777", the third line) has no row in the source: nothing changes, and leaving keeps it.
  term_.line("0102").line("0402").type("d").press(key::Down, 2).press(key::Enter);
  term_.press(key::Enter).press(key::Enter).press(key::Right).press(key::Enter);
  run(copiere1);
  EXPECT_TRUE(term_.showed("TITULARUL 32777 nu exista in LOT0102")) << seen();
  EXPECT_FALSE(term_.showed("S-a generat"));
  EXPECT_EQ(rows(batchFile("0402")), before);
  // H3 twice: its two rows with their flags, once.
  term_.line("0102").line("0402").type("d").press(key::Enter);
  term_.press(key::Enter).press(key::Enter).press(key::Enter).press(key::Enter);
  term_.press(key::Right).press(key::Enter).press(key::Enter);
  run(copiere1);
  std::vector<std::string> src = rows(batchFile("0102"));
  // The row of 777 that 0402 held before is gone: a copy that is made replaces the contents,
  // whereas in the first run, with no row found, it stayed.
  EXPECT_EQ(rows(batchFile("0402")), (std::vector<std::string>{src[0], src[2]})) << seen();
  EXPECT_TRUE(term_.showed("S-a generat LOT0402"));
}

TEST_F(Moves, RelabelGivesEveryRowOneHolderAndRefusesSharedIndicators) {
  makeBatch("0102", {batchRow("1", "555", "5101", "3", "1", {"5"}), batchRow("2", "666", "5102", "1", "0")});
  makePending("0102", {{"31555", "21", "1", "1"}});
  const std::string pending = kempa::test::readFile(pendingFile("0102"));
  // H6, the second line; SCHIMBARE, the notice, IESIRE; Esc at the next code.
  term_.line("0102").type("d").press(key::Down).press(key::Enter);
  term_.press(key::Enter).press(key::Enter).press(key::Right).press(key::Enter).press(key::Esc);
  run(schcodord);
  // One amount is written out in the expected rows, and the other 14 of the 15 are zero.
  std::string zeros;
  for (int i = 0; i < 14; ++i) zeros += "|0.00";
  EXPECT_EQ(rows(batchFile("0102")), (std::vector<std::string>{"3|1|123456|21|01|5101||3|1|n|5.00" + zeros,
                                                              "3|1|123456|21|01|5102||1|0|n|0.00" + zeros}))
      << seen();
  // The pending table still names unit 31555, because relabelling doesn't touch it; the file is
  // compared byte for byte.
  EXPECT_EQ(kempa::test::readFile(pendingFile("0102")), pending);

  // As with an attach, two holders sharing 5101 can't be put under one, and the batch keeps its
  // rows.
  makeBatch("0202", {batchRow("1", "555", "5101", "1", "0"), batchRow("2", "666", "5101", "1", "0")});
  const std::vector<std::string> before = rows(batchFile("0202"));
  term_.line("0202").type("d").press(key::Enter);
  term_.press(key::Enter).press(key::Enter).press(key::Right).press(key::Enter).press(key::Esc);
  run(schcodord);
  EXPECT_TRUE(term_.showed("Lotul are indicatori comuni mai multor titulari")) << seen();
  EXPECT_EQ(rows(batchFile("0202")), before);
}

}  // namespace
}  // namespace kempa::maintenance::test
