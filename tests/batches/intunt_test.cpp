// Re-queuing through the scripted terminal: the whole batch and one holder, the marking rule's
// "d" and "b", the holder list, the refused codes, a missing variant or batch, another station
// holding the pending table, and a run killed half-way.
#include <gtest/gtest.h>

#include <unistd.h>

#include "batches/intunt.h"
#include "correlations/blocks.h"
#include "correlations/intcor.h"
#include "fixture.h"
#include "install/installer.h"
#include "testkit/other_station.h"

namespace kempa::batches::test {
namespace {

namespace tb = kempa::table;

const char* kA = "4221306";  // sector 1
const char* kB = "4262152";  // sector 2

// The helpers only queue keys on term_. Nothing happens until run() calls intunt, so a test
// scripts the whole dialogue first, including the Enter that closes each window.
class Requeue : public Batches {
 protected:
  void SetUp() override {
    make("varx", {});
    make("nomdet", {{"02", "21", "14", "02"}});
    make("nomopc", {{"3", "1", kA, "10", "MINISTERUL FINANTELOR", "1", "MINISTERUL FINANTELOR"},
                    {"3", "1", kA, "10", "MINISTERUL FINANTELOR", "2", "PUBLICE"},
                    {"3", "2", kB, "01", "JUDETUL ALBA", "1", "JUDETUL ALBA"}});
    // The last field decides the marking. Of the three correlations of form 21 that use 01/5102,
    // the run is expected to mark "n" (0001) and "b" (0003) and to pass over "d" (0002).
    make("corel", {{"02", "21", "0001", "n"}, {"02", "21", "0002", "d"}, {"02", "21", "0003", "b"},
                   {"02", "80", "0001", "n"}, {"02", "21", "0300", "n"}});
    // 0001 and 0002 and 0003 use 01/5102, 0001 also 02/510201; the group 80/0001 uses 01/5102;
    // 0300 uses 02/510201 (block 2); 0009 is in the index but not in corel.
    tb::Table dfi = install::createTable(*cat_.find("dfixx"), run_.dataDir() / "dfi02.dbf");
    // The first field is the form that owns the correlation and the second the form of the term. A
    // batch row of form 21 can therefore mark a row of form 80 as well, which is how 80/0001 comes
    // into the results.
    install::appendRows(dfi, *cat_.find("dfixx"),
                        {{"21", "21", "01", "5102", "1", " 1", "0001"},
                         {"21", "21", "02", "510201", "1", " 2", "0001"},
                         {"21", "21", "01", "5102", "1", " 1", "0002"},
                         {"21", "21", "01", "5102", "1", " 1", "0003"},
                         {"80", "21", "01", "5102", "1", " 1", "0001"},
                         {"21", "21", "02", "510201", "1", " 1", "0300"},
                         {"21", "21", "01", "5102", "1", " 1", "0009"}});
    dfi.close();
    auto row = [](const char* sect, const char* ord, const char* type, const char* code) {
      return install::Row{"3", sect, ord, "21", type, code, code, "4", "0", "n"};
    };
    // Holder kB has 01/5102 twice and 03/51020103, which the term index does not know. Neither may
    // add a mark or a row. Only kA has 02/510201, so only kA gets a row in block 2.
    makeBatch("lot0102", {row("1", kA, "01", "5102"), row("1", kA, "02", "510201"), row("2", kB, "01", "5102"),
                          row("2", kB, "01", "5102"), row("2", kB, "03", "51020103")});
  }

  // The pending table takes the four digits of the batch code: lot0102 goes with var0102. It is
  // not made in SetUp, so a test that needs one beforehand has to run intunt first or put the file
  // there itself.
  std::filesystem::path pending() { return run_.dataDir() / "var0102.dbf"; }
  std::vector<std::string> pendingRows() { return rows(pending()); }
  // The marks of a unit's row, or "none".
  std::string bits(const std::string& ord, const char* sect, const std::string& fd, int block) {
    tb::Table t = tb::Table::open(pending(), {tb::Access::Shared, true});
    t.setOrder("unitfz");
    // The unit is the type "3", the sector and the holder's code padded to 10 characters, as in
    // "314221306   ". The code must not be longer than 10, because the padding length is an
    // unsigned subtraction.
    std::string unit = "3" + std::string(sect) + ord + std::string(10 - ord.size(), ' ');
    // "none" means that the unit has no row for this form and block. A row that exists with
    // nothing marked would come back as 254 spaces instead, so the two cases stay apart.
    if (!t.seek(correlations::unitfzKey(unit, fd, block), tb::Match::Whole)) return "none";
    return t.str("bitlog");
  }
  // Positions count from 1 and must lie within 1 to 254: marks({1, 3}) sets characters 0 and 2 of
  // the string. One block covers 254 correlation numbers, so a higher number falls in a later
  // block.
  static std::string marks(std::initializer_list<int> at) {
    std::string s(254, ' ');
    for (int p : at) s[static_cast<size_t>(p - 1)] = '1';
    return s;
  }
  // What every holder's rows hold after a full re-queue.
  void expectFull() {
    EXPECT_EQ(bits(kA, "1", "21", 1), marks({1, 3}));
    EXPECT_EQ(bits(kA, "1", "80", 1), marks({1}));
    // Correlation 0300 is past the 254 places of block 1, so it lands in block 2 at 300 - 254 =
    // 46.
    EXPECT_EQ(bits(kA, "1", "21", 2), marks({46}));
    EXPECT_EQ(bits(kB, "2", "21", 1), marks({1, 3}));
    EXPECT_EQ(bits(kB, "2", "80", 1), marks({1}));
    EXPECT_EQ(bits(kB, "2", "21", 2), "none");
    // Three rows for kA and two for kB. The repeated 5102 row of kB would show here if it added a
    // second row, and 0009, which corel lacks, would show as an extra mark 9 in the checks above.
    EXPECT_EQ(pendingRows().size(), 5u);
  }
  // Enter takes the first choice, the whole batch, then come the code and "d" for the
  // confirmation. The window that ends the run is left to the caller, since it differs between
  // success and error.
  void wholeScript(const std::string& code = "0102") {
    term_.press(key::Enter).line(code).type("d");
  }
  // Keys left in the queue mean that the run asked for less than the script foresaw, for example
  // because it stopped early. The screens seen are printed to show where.
  void run() {
    intunt(run_);
    EXPECT_EQ(term_.pending(), 0u) << seen();
  }
};

TEST_F(Requeue, WholeBatchCreatesThePendingTableAndMarksAllButBlockedInTheEditor) {
  // Without this check, a table left by the fixture would hide a run that fails to create one.
  ASSERT_FALSE(std::filesystem::exists(pending()));
  wholeScript();
  term_.press(key::Enter);  // "Activare terminata"
  run();
  EXPECT_TRUE(term_.showed("Activare terminata"));
  EXPECT_TRUE(term_.showed("-integral sau specificat:i,s"));
  expectFull();
  // Run again over stale marks: the table is emptied first.
  wholeScript();
  term_.press(key::Enter);
  run();
  expectFull();
}

TEST_F(Requeue, OneHolderRebuildsOnlyThatHoldersMarks) {
  // The seeded marks differ from what a rebuild gives: 7 for kA, where a full run would set 1 and
  // 3. A run that touched the wrong holder would therefore be noticed. Block 2 of kB holds a stale
  // 5 that has to disappear.
  make("varx", {{"314221306   ", "21", "1", marks({7})},
                {"324262152   ", "21", "1", marks({9})},
                {"324262152   ", "21", "2", marks({5})},
                {"314221306   ", "20", "1", marks({2})}},
       false);
  // The table and its index are moved under the pending name together, because bits() looks rows
  // up through the unitfz order. The move takes varx away, so an empty one is made again
  // afterwards.
  std::filesystem::rename(run_.dataDir() / "varx.dbf", pending());
  std::filesystem::rename(run_.dataDir() / "varx.cdx", run_.dataDir() / "var0102.cdx");
  make("varx", {});
  std::vector<std::string> before;
  // The unit is the first field of a row, so the prefix "31" (type 3, sector 1) picks the rows of
  // kA, the holder that is not chosen.
  for (const std::string& r : pendingRows())
    if (r.rfind("31", 0) == 0) before.push_back(r);
  // Right moves from the whole batch to the single holder. The list then opens on the first
  // holder, and Down reaches the one in sector 2.
  term_.press(key::Right).press(key::Enter).line("0102").type("d");
  term_.press(key::Down).press(key::Enter);  // the second holder
  term_.press(key::Enter);
  run();
  std::vector<std::string> after;
  for (const std::string& r : pendingRows())
    if (r.rfind("31", 0) == 0) after.push_back(r);
  EXPECT_EQ(after, before);
  EXPECT_EQ(bits(kB, "2", "21", 1), marks({1, 3}));
  EXPECT_EQ(bits(kB, "2", "80", 1), marks({1}));
  EXPECT_EQ(bits(kB, "2", "21", 2), "none");
  EXPECT_TRUE(term_.showed("Alegere Titular = ENTER          Iesire = ESC "));
  // Each holder once, with its sector.
  EXPECT_EQ(rows(run_.workdir / "lopc.dbf"),
            (std::vector<std::string>{"1|10|4221306|MINISTERUL FINANTELOR", "2|01|4262152|JUDETUL ALBA"}));
}

TEST_F(Requeue, EscAtTheHolderListChangesNothing) {
  wholeScript();
  term_.press(key::Enter);
  run();
  // The comparison is on the bytes of the file, so it also catches a change that the rows alone
  // would not show.
  const std::string before = kempa::test::readFile(pending());
  // No closing Enter is queued: after Esc the run ends without a window. run() would report the
  // key if one were left over.
  term_.press(key::Right).press(key::Enter).line("0102").type("d").press(key::Esc);
  run();
  EXPECT_EQ(kempa::test::readFile(pending()), before);
}

TEST_F(Requeue, NAtTheConfirmationAsksAgainWithTheTypedCode) {
  term_.press(key::Enter).line("0102").type("n");
  term_.press(key::Enter).type("d");  // the code kept
  term_.press(key::Enter);
  run();
  expectFull();
}

TEST_F(Requeue, AVariantWithoutNomdetIsToldAndTheRunGoesOn) {
  // An empty nomdet costs one extra window and nothing more. The marks must come out the same as
  // with the variant described.
  make("nomdet", {});
  wholeScript();
  term_.press(key::Enter);  // the notice
  term_.press(key::Enter);  // "Activare terminata"
  run();
  EXPECT_TRUE(term_.showed("Varianta : 02 inexistenta"));
  expectFull();
}

TEST_F(Requeue, RefusedCodesAndAMissingBatchOpenAndMakeNothing) {
  // "../1" has four characters, so checking the length alone would let it through. "12a4" also has
  // the right length but holds a letter, and "123" has digits but too few of them.
  for (const char* code : {"12a4", "123", "../1"}) {
    term_.press(key::Enter).line(code).press(key::Enter).press(key::Esc);
    run();
    EXPECT_TRUE(term_.showed("Codul lotului are 4 cifre: numarul si varianta")) << code;
  }
  // This code is well formed, so it passes the check above and the refusal comes from the batch
  // file that does not exist.
  wholeScript("0199");
  term_.press(key::Enter, 2);  // variant 99 has no nomdet row; then the missing batch
  run();
  EXPECT_TRUE(term_.showed("lot0199 nu exista"));
  EXPECT_FALSE(std::filesystem::exists(pending()));
  EXPECT_FALSE(std::filesystem::exists(run_.dataDir() / "var0199.dbf"));
  EXPECT_FALSE(std::filesystem::exists(run_.workdir / "lopc.dbf"));
}

TEST_F(Requeue, WithoutATermIndexTheOpenFailsAndNothingIsMarked) {
  std::filesystem::remove(run_.dataDir() / "dfi02.dbf");
  std::filesystem::remove(run_.dataDir() / "dfi02.cdx");
  wholeScript();
  term_.press(key::Enter);  // the error window
  run();
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(term_.showed("Activare terminata"));
  // The run may fail at the term index, but it must not leave marks behind.
  EXPECT_TRUE(pendingRows().empty());
}

TEST_F(Requeue, RefusedWhileAnotherStationHasThePendingTableOpen) {
  wholeScript();
  term_.press(key::Enter);
  run();
  const std::string before = kempa::test::readFile(pending());
  {
    kempa::test::OtherStation other(pending(), kempa::test::OtherStation::Does::openShared);
    // Unless the other station really holds the table, the run would simply succeed and the test
    // would say nothing about the refusal.
    ASSERT_TRUE(other.holding());
    // The first run has already shown "Activare terminata", so showed() would find it in the
    // history. Only the screens added from this point on are searched.
    const size_t seenBefore = term_.history().size();
    wholeScript();
    term_.press(key::Enter);  // the error window
    run();
    EXPECT_TRUE(term_.showed("EROARE"));
    for (size_t i = seenBefore; i < term_.history().size(); ++i)
      EXPECT_EQ(term_.history()[i].find("Activare terminata"), std::string::npos);
  }
  EXPECT_EQ(kempa::test::readFile(pending()), before);
}

TEST_F(Requeue, ARunKilledHalfWayLeavesATableThatOpensAndARerunGivesTheFullResult) {
  wholeScript();
  term_.press(key::Enter);
  run();
  // Another process empties the table, marks the first row and dies without closing.
  int status = kempa::test::inChild([&] {
    tb::Table p = tb::Table::open(pending(), {tb::Access::Exclusive});
    tb::Table batch = tb::Table::open(run_.workdir / "lot0102.dbf", {tb::Access::Exclusive});
    tb::Table dfi = tb::Table::open(run_.dataDir() / "dfi02.dbf");
    tb::Table corel = tb::Table::open(run_.dataDir() / "corel.dbf");
    p.setOrder("unitfz");
    p.zap();
    // The batch is put on its titind order before goTop, so the row marked is the first one in
    // that order, not the first one stored.
    batch.setOrder("titind");
    batch.goTop();
    correlations::intcor(correlations::BatchRow::of(batch), "02", dfi, corel, p);
    _exit(0);
  });
  // A status of 0 shows that the child got as far as its _exit(0). Otherwise the table would not
  // be in the half-way state the test needs.
  ASSERT_EQ(status, 0);
  EXPECT_NO_THROW(tb::Table::open(pending()).close());
  wholeScript();
  term_.press(key::Enter);
  run();
  expectFull();
}

// The sector is the first character of the line. The code is taken from its end with the padding
// kept, giving the 10 characters that a unit key is built with.
TEST(Alegopc, SectorAndCodeOfAListLine) {
  ChosenHolder h = alegopc("2 01   JUDETUL ALBA                   4262152   ");
  EXPECT_EQ(h.codsect, "2");
  EXPECT_EQ(h.codord, "4262152   ");
}

}  // namespace
}  // namespace kempa::batches::test
