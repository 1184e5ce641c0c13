// Zeroing, pruning and re-queuing through the scripted terminal: what each writes to the batch
// and its pending table, the exact unit of the one-holder mode, and the refused inputs.
#include <gtest/gtest.h>

#include "fixture.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "platform/table/table.h"

namespace kempa::maintenance::test {
namespace {

namespace tb = kempa::table;

// Starts with the separator so that it can be joined straight to the text of a row: `zeros(2)`
// gives "|0.00|0.00".
std::string zeros(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "|0.00";
  return s;
}

class Repair : public Maintenance {
 protected:
  // Runs one module to its return and checks that it took every scripted key. A key left over
  // means that the module asked fewer questions than the test expected.
  void run(void (*module)(kempa::Run&)) {
    module(run_);
    EXPECT_EQ(term_.pending(), 0u) << seen();
  }
  // One confirmed code, then Esc at the next.
  void code(const std::string& c) { term_.line(c).type("d"); }
};

TEST_F(Repair, ZeroingClearsAmountsAndMarksAndOnlyTheBatchsPendingRows) {
  // `nrval` is 3 here, yet the fifth amount, 7, must be cleared too: the expected row ends in
  // fifteen zeros. The "X" in `codsort` and the "n" stay, while the mark goes from 1 to 0.
  makeBatch("0102", {batchRow("1", "1234", "5102", "3", "1", {"100", "0", "0", "0", "7"}, "X", "n"),
                     batchRow("2", "4262152", "6502", "4", "2", {"5", "6"})});
  // The first column joins the three parts of the unit: 3, 1 and 1234 give "311234". The first two
  // rows belong to units in the batch and must go; "319999" has no row there and must stay.
  makePending("0102", {{"311234", "21", "1", "1"}, {"324262152", "80", "1", "11"}, {"319999", "21", "1", "1"}});
  code("0102");
  term_.press(key::Esc);
  run(intslo);
  EXPECT_EQ(rows(batchFile("0102")),
            (std::vector<std::string>{"3|1|1234|21|01|5102|X|3|0|n" + zeros(15),
                                      "3|2|4262152|21|01|6502||4|0|n" + zeros(15)}));
  // Another workstation's unit of the same code keeps its marks; no deleted row is left.
  EXPECT_EQ(rows(pendingFile("0102")), (std::vector<std::string>{"319999|21|1|1"}));
  EXPECT_TRUE(term_.showed("Anulare sume in LOTxxLL"));  // trailing blanks are not in the text
  EXPECT_TRUE(term_.showed("COD LOT "));
  EXPECT_TRUE(term_.showed("CORECT?(d,n)"));
}

TEST_F(Repair, ZeroingWithoutAPendingTableZeroesTheBatchAndMakesNone) {
  makeBatch("0102", {batchRow("1", "1234", "5102", "3", "1", {"100"})});
  code("0102");
  term_.press(key::Esc);
  run(intslo);
  EXPECT_EQ(rows(batchFile("0102")), (std::vector<std::string>{"3|1|1234|21|01|5102||3|0|n" + zeros(15)}));
  // A missing pending table is no error, and the module must not leave an empty one behind.
  EXPECT_FALSE(std::filesystem::exists(pendingFile("0102")));
  EXPECT_FALSE(term_.showed("EROARE"));
}

TEST_F(Repair, IntegralPruningLooksAtTheFirstNrvalAmountsOnly) {
  // Pruning opens this register even for the mode that names no holder, so it has to exist, but it
  // may be empty.
  make("nomopc", {});
  // The fourth argument is `nrval`, the number of amounts that count. Here it is 2, so 0 and 0 are
  // looked at, the 50 in third place is not, and the row goes. In the next row the 5 is in second
  // place and saves it. With `nrval` 0 nothing is looked at, so the row goes despite its 9.
  makeBatch("0102", {batchRow("1", "1234", "0001", "2", "0", {"0", "0", "50"}),    // beyond nrval
                     batchRow("1", "1234", "0002", "2", "0", {"0", "5"}),          // kept
                     batchRow("1", "1234", "0003", "0", "0", {"9"}),               // nrval 0
                     batchRow("1", "1234", "0004", "15", "0", {}),                 // all zero
                     batchRow("2", "4262152", "0005", "4", "1", {"0", "0", "0", "1"})});  // kept
  makePending("0102", {{"311234", "21", "1", "1"}});
  const std::vector<std::string> pendingBefore = rows(pendingFile("0102"));
  code("0102");
  term_.press(key::Enter).type("d");  // the first mode, confirmed
  term_.press(key::Esc);
  run(intsva);
  std::vector<std::string> left = rows(batchFile("0102"));
  // Both rows must be there before `left[0]` and `left[1]` are read.
  ASSERT_EQ(left.size(), 2u);
  // The first 19 characters run through the end of `codind`; the longer unit code in the next row
  // needs 22.
  EXPECT_EQ(left[0].substr(0, 19), "3|1|1234|21|01|0002");
  EXPECT_EQ(left[1].substr(0, 22), "3|2|4262152|21|01|0005");
  // The tags were rebuilt by the purge: titind finds every kept row.
  tb::Table t = tb::Table::open(batchFile("0102"), {tb::Access::Shared, true});
  t.setOrder("titind");
  EXPECT_TRUE(t.seek(unitKey("3", "1", "1234") + "2101" + "0002"));
  EXPECT_TRUE(t.seek(unitKey("3", "2", "4262152") + "2101" + "0005"));
  EXPECT_FALSE(t.seek(unitKey("3", "1", "1234") + "2101" + "0001"));
  EXPECT_EQ(t.count(), 2);
  t.close();
  // This mode leaves the pending table as it was, although unit 1234 lost three of its rows in the
  // batch.
  EXPECT_EQ(rows(pendingFile("0102")), pendingBefore);
  EXPECT_TRUE(term_.showed("-integral   i:"));
  EXPECT_TRUE(term_.showed("-un titular t:"));
}

// The register, batch and pending table are built around two codes where one begins the other,
// 1234 and 123456. Deleting by a key prefix instead of the whole unit would take both, and the
// tests would show it.
class OneHolder : public Repair {
 protected:
  void SetUp() override {
    // Unit 1234 has two text lines but is one holder, 777 has no rows in the batch, and the last
    // record has a blank code, which keeps it out of the list.
    make("nomopc", {{"3", "1", "1234", "10", "SCURT", "1", "SCURT"},
                    {"3", "1", "1234", "10", "SCURT", "2", "linia a doua"},
                    {"3", "1", "123456", "20", "LUNG", "1", "LUNG"},
                    {"3", "2", "777", "30", "FARA RANDURI", "1", "FARA RANDURI"},
                    {"1", "1", "", "00", "SECTOR", "1", "SECTOR"}});
    makeBatch("0102", {batchRow("1", "1234", "5102", "4", "0", {"1"}), batchRow("1", "123456", "5102", "4", "0", {"2"}),
                       batchRow("1", "1234", "6502", "4", "0", {"3"}), batchRow("1", "123456", "6502", "4", "0", {"4"})});
    // "311234" is also the beginning of "31123456", so the joined key has the same trap as the
    // batch. Unit 1234 has two rows here, under 21 and 80, and both must go with it.
    makePending("0102", {{"311234", "21", "1", "1"}, {"31123456", "21", "1", "1"}, {"32777", "21", "1", "1"},
                         {"311234", "80", "1", "1"}});
  }
  // Code, the second mode, then `pick` in the holder list.
  void script(const std::function<void()>& pick) {
    code("0102");
    // Down moves from the first mode to the second. The keys of `pick` have to be queued after the
    // confirmation and before the last Esc, because the terminal plays them in order.
    term_.press(key::Down).press(key::Enter).type("d");
    pick();
    term_.press(key::Esc);
  }
  // Cuts each row to `width` characters, so a test can compare the unit at its start without
  // spelling out the other columns.
  std::vector<std::string> units(const std::filesystem::path& f, size_t width) {
    std::vector<std::string> out;
    for (const std::string& r : rows(f)) out.push_back(r.substr(0, width));
    return out;
  }
};

TEST_F(OneHolder, OnlyTheExactUnitGoesFromBatchAndPendingTable) {
  script([&] { term_.press(key::Enter).press(key::Enter); });  // the first line; the notice
  run(intsva);
  // The 10 is the value from the holder's register record, also seen in the list line, and not a
  // count: two batch rows are deleted.
  EXPECT_TRUE(term_.showed("TIT sters =10   ! TASTATI ENTER")) << seen();
  EXPECT_TRUE(term_.showed("3 1 1234       10   SCURT"));
  EXPECT_TRUE(term_.showed("Alegere ordonator"));
  EXPECT_TRUE(term_.showed("ORDONATOR"));
  EXPECT_TRUE(term_.showed("Selectie cu tasta <ENTER>"));
  EXPECT_FALSE(term_.showed("SECTOR"));  // a sector's own record is no holder
  std::vector<std::string> left = rows(batchFile("0102"));
  ASSERT_EQ(left.size(), 2u);
  // The separator at the end of the compared text fixes the whole code, so a row of unit 1234
  // could not pass.
  for (const std::string& r : left) EXPECT_EQ(r.substr(0, 11), "3|1|123456|");
  // Eight characters hold all of "31123456", while the shorter "32777" is followed by the start of
  // the next column.
  EXPECT_EQ(units(pendingFile("0102"), 8), (std::vector<std::string>{"31123456", "32777|21"}));
}

TEST_F(OneHolder, AHolderWithoutRowsShowsNoNoticeAndLosesItsPendingRows) {
  const std::vector<std::string> batchBefore = rows(batchFile("0102"));
  // Two steps down from 1234 pass 123456 and reach 777, because the second text line of 1234 takes
  // no place in the list. No Enter for a notice is queued, since none may appear.
  script([&] { term_.press(key::Down, 2).press(key::Enter); });
  run(intsva);
  EXPECT_FALSE(term_.showed("TIT sters ="));
  EXPECT_EQ(rows(batchFile("0102")), batchBefore);
  // Four pending rows less the one of unit 777.
  EXPECT_EQ(rows(pendingFile("0102")).size(), 3u);
  for (const std::string& r : rows(pendingFile("0102"))) EXPECT_NE(r.substr(0, 5), "32777");
}

TEST_F(OneHolder, EscInTheListDeletesNothingAndTheNextCodeIsAsked) {
  // Raw file bytes are compared, so even a rewrite that kept the same rows but changed the file
  // would be noticed.
  const std::string batch = kempa::test::readFile(batchFile("0102"));
  const std::string pending = kempa::test::readFile(pendingFile("0102"));
  script([&] { term_.press(key::Esc); });
  run(intsva);
  EXPECT_EQ(kempa::test::readFile(batchFile("0102")), batch);
  EXPECT_EQ(kempa::test::readFile(pendingFile("0102")), pending);
  EXPECT_TRUE(term_.showed("COD LOT:"));
}

TEST_F(Repair, RequeueForTheTakeOverMarksEveryRowWithOne) {
  // The three rows start with the marks 0, 1 and 2, so the test covers setting, keeping and
  // lowering to 1.
  makeBatch("0102", {batchRow("1", "1234", "0001", "4", "0", {"1"}), batchRow("1", "1234", "0002", "4", "1"),
                     batchRow("1", "1234", "0003", "4", "2")});
  // "D" is refused at the confirmation; the field waits for a lower-case letter.
  term_.line("0102").type("D").type("d");
  run(intoct);
  // The text before position 20 ends with `codind` and its separator. The seven characters from
  // there are the end of the blank `codsort`, then `nrval` 4, the mark 1 and the "n".
  for (const std::string& r : rows(batchFile("0102"))) EXPECT_EQ(r.substr(20, 7), "|4|1|n|") << r;
  EXPECT_TRUE(term_.showed("Punere pe 1 a OCTV aferent LOTxxLL"));
  EXPECT_TRUE(term_.showed("COD LOT        :"));
  EXPECT_TRUE(term_.showed("CORECT?(d/n)"));
}

TEST_F(Repair, RequeueOfAMissingBatchTellsItAndReturns) {
  // Enter answers the message. There is no Esc at the end because the module returns by itself
  // instead of asking for another code.
  term_.line("9902").type("d").press(key::Enter);
  run(intoct);
  EXPECT_TRUE(term_.showed("lot9902 nu exista"));
  EXPECT_TRUE(term_.showed("    Tastati ENTER"));
}

TEST_F(Repair, RefusedCodesOpenAndMakeNothing) {
  struct Case {
    const char* typed;
    const char* message;
  };
  for (const Case& c : {Case{"123", "Codul lotului are 4 cifre: numarul si varianta"},
                        Case{"0000", "Lotul 0000 este sablonul loturilor"}}) {
    // The template is really there, so the refusal of 0000 cannot come from a missing file.
    make("lot0000", {}, true);
    const std::string before = kempa::test::readFile(run_.workdir / "lot0000.dbf");
    for (void (*m)(kempa::Run&) : {intslo, intsva, intoct}) {
      // No "d" is queued: a bad code is refused before the confirmation. Enter answers the message
      // and Esc leaves the code question that follows.
      term_.line(c.typed).press(key::Enter).press(key::Esc);
      run(m);
      EXPECT_TRUE(term_.showed(c.message)) << c.typed;
    }
    EXPECT_EQ(kempa::test::readFile(run_.workdir / "lot0000.dbf"), before);
    EXPECT_FALSE(std::filesystem::exists(pendingFile("0000")));
  }
}

}  // namespace
}  // namespace kempa::maintenance::test
