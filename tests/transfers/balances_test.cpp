// The previous-year balances and the literal rows of the central base: what each extraction
// carries, the attachment's figures and clearing, the balance check over them, the dialogs, another workstation on the base
// and a writer killed anywhere.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "fixture.h"
#include "install/installer.h"
#include "platform/base/text.h"
#include "platform/report/printer.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"
#include "transfers/balances.h"
#include "verification/balance.h"

namespace kempa::transfers::test {
namespace {

namespace tb = kempa::table;
using kempa::test::OtherStation;

// Fixture for the tests on untforin.dbf, the shared base. It reads the table back in two ways: as
// text lines for checking figures, and as raw bytes for showing that nothing was written.
class Balances : public Transfers {
 protected:
  // gtest calls only this override, so the parent's SetUp has to be called by name, and first.
  // Each test then starts with lot0000 and lotbilantot present but empty.
  void SetUp() override {
    Transfers::SetUp();
    batch("lot0000", {});
    batch("lotbilantot", {});
  }
  // The base's rows as "tip sect/ord form type code c=v ...", in record order.
  std::vector<std::string> baseRows() {
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Shared, true});
    for (t.goTop(); !t.eof(); t.skip()) {
      std::string s = t.str("tipunt") + " " + t.str("codsect") + "/" + rtrim(t.str("codord")) + " " + t.str("codform") +
                      " " + t.str("tipind") + " " + rtrim(t.str("codind"));
      for (int c = 1; c <= 15; ++c) {
        // Column names have two digits: 9 gives val09 and 10 gives val10.
        const Decimal v = t.num((c < 10 ? "val0" : "val") + std::to_string(c));
        // Zero columns are left out, so a cleared column shows as a missing "15=". Two decimals
        // are needed for the literal rows' 0.01, which would round to 0 without them.
        if (!v.isZero()) s += " " + std::to_string(c) + "=" + v.toString(2);
      }
      out.push_back(s);
    }
    return out;
  }
  // Byte comparison also catches a write that puts the same figures back, or one to a field
  // baseRows does not show.
  std::string baseFile() { return kempa::test::readFile(run_.shared("untforin.dbf")); }
};

// The figure is taken from a column that depends on the form: 2 for form 01, 4 for 05 and 7 for
// 29, which goes out as 28. A form-27 row gives two rows, its column 8 as 260100 and its column 12
// as 270100. Form 20 is not a balance form and gives none.
TEST_F(Balances, EachExtractionCarriesOneFigurePerRowOfTheBalanceForms) {
  base({{"01", "25", "010221", {{2, 5}, {1, 1}}, "3", "2", "222"},
        {"27", "25", "270100", {{8, 2}, {12, 3}}, "3", "2", "222"},
        {"05", "25", "050100", {{4, 4}}, "3", "4", "444"},
        {"27", "25", "270100", {{8, 8}, {12, 12}}, "3", "4", "444"},
        {"29", "25", "290100", {{7, 7}}, "3", "4", "444"},
        {"20", "01", "0702", {{2, 9}}, "3", "4", "444"},
        {"01", "25", "010221", {{2, 6}}, "1", "2", ""}});
  struct Case {
    const char* module;
    const char* batch;
    std::vector<std::string> rows;
  };
  // The second module leaves out two rows of holder 2/222, the 5.00 on 010221 and the 2.00 on
  // 260100, but keeps its 3.00 on 270100 and the sector total of 6.00. That makes 6 rows against
  // 8.
  const std::vector<Case> cases = {
      {"selbilantot", "lotbilantot",
       {"01|25|010221|1|5.00", "01|25|010221|1|6.00", "26|25|260100|1|2.00", "05|25|050100|1|4.00",
        "26|25|260100|1|8.00", "28|25|280100|1|7.00", "27|25|270100|1|3.00", "27|25|270100|1|12.00"}},
      {"selbilantot_l", "lotbilantot_l",
       {"01|25|010221|1|6.00", "05|25|050100|1|4.00", "26|25|260100|1|8.00", "28|25|280100|1|7.00",
        "27|25|270100|1|3.00", "27|25|270100|1|12.00"}},
  };
  for (const Case& c : cases) {
    // Queued beforehand, because the extraction ends with a message that waits for a key.
    term_.press(key::Enter);
    ASSERT_TRUE(extract(run_, c.module)) << c.module;
    // Every record shows its order in the base: the totals (tipunt "1") first in titind order.
    std::vector<std::string> got = rows(c.batch);
    std::vector<std::string> want = c.rows;
    // Both sides are sorted, so this compares the rows carried and their repeats but not their
    // order.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.module;
    tb::Table t = tb::Table::open(run_.local(std::string(c.batch) + ".dbf"), {tb::Access::Shared, true});
    // The extraction must leave the index tag in place as well as the rows.
    EXPECT_TRUE(t.hasTag("titind")) << c.module;
  }
  EXPECT_TRUE(term_.showed("S-a creat Lotbilantot_L-LOCAL"));
}

// Column 15 is cleared on the balance forms and then filled: from lotbilantot_s and lotbilantot_l
// together when the flag is true, from lotbilantot alone when it is false.
TEST_F(Balances, TheAttachmentSetsColumn15FromTheStateAndLocalBatches) {
  // The stale figures show where clearing reaches: 7 on form 40 goes although no batch has that
  // row, while 5 on form 20 stays because it is not a balance form.
  const std::vector<V> year = {{"01", "25", "010221", {{15, 9}}, "1", "0", ""},
                               {"01", "25", "010221", {{15, 9}}, "3", "2", "222"},
                               {"01", "25", "010222", {}, "3", "1", "111"},
                               {"40", "25", "400100", {{15, 7}}, "3", "1", "111"},
                               {"20", "01", "0702", {{15, 5}}, "3", "1", "111"}};
  // The last row's holder, 9/999, is not in the base, so it must not be appended; 020100 of the
  // present holder 1/111 must be.
  batch("lotbilantot_s", {{"01", "25", "010221", {{1, 100}}, "1", "0", ""},
                          {"01", "25", "010221", {{1, 100}}, "3", "2", "222"},
                          {"01", "25", "010222", {{1, 100}}, "3", "1", "111"},
                          {"02", "25", "020100", {{1, 50}}, "3", "1", "111"},
                          {"01", "25", "010221", {{1, 70}}, "3", "9", "999"}},
        "lotbilantot");
  batch("lotbilantot_l", {{"01", "25", "010221", {{1, 30}}, "1", "0", ""}, {"01", "25", "010221", {{1, 30}}, "3", "2", "222"}},
        "lotbilantot");
  batch("lotbilantot", {{"01", "25", "010221", {{1, 100}}, "1", "0", ""}}, "lotbilantot");
  // The total row adds both batches, 100 + 30 = 130. Holder 2/222 gets 30 and not 130, as the
  // state batch's row for that sector is passed over.
  const std::vector<std::string> both = {"1 0/ 01 25 010221 15=130.00", "3 2/222 01 25 010221 15=30.00",
                                         "3 1/111 01 25 010222 15=100.00", "3 1/111 40 25 400100",
                                         "3 1/111 20 01 0702 15=5.00", "3 1/111 02 25 020100 15=50.00"};
  base(year);
  ASSERT_TRUE(attachBalances(run_, true));
  EXPECT_EQ(baseRows(), both);
  // The first run's figures are cleared before the second fills them, so the total stays 130
  // rather than growing to 260, and 020100 is not appended twice.
  ASSERT_TRUE(attachBalances(run_, true));
  EXPECT_EQ(baseRows(), both) << "again";
  // Puts the stale figures back and drops the row appended above, so the second mode starts from
  // the same base.
  base(year);
  ASSERT_TRUE(attachBalances(run_, false));
  // The lotbilantot batch holds the total row alone, so the other balance rows end with column 15
  // empty.
  EXPECT_EQ(baseRows(), (std::vector<std::string>{"1 0/ 01 25 010221 15=100.00", "3 2/222 01 25 010221",
                                                  "3 1/111 01 25 010222", "3 1/111 40 25 400100",
                                                  "3 1/111 20 01 0702 15=5.00"}));
}

// Runs the attachment and then the real balance check on the same base, so the two must agree on
// which column holds last year's figure.
TEST_F(Balances, TheBalanceCheckFindsNoDifferenceWhereTheAttachedBalancesAgree) {
  report::SinkPrinter printer;
  // Collects the print jobs in memory, so the test can count them at the end.
  run_.printer = &printer;
  tb::Table nomopc = install::createTable(*cat_.find("nomopc"), run_.shared("nomopc.dbf"));
  tb::Table ll70 = install::createTable(*cat_.find("ll70"), run_.local("ll70.dbf"));
  // Both tables are needed only as empty files here. They are closed before the check runs, and
  // ll70 is opened again afterwards to read what it listed.
  nomopc.close();
  ll70.close();
  // The check prints, so the layouts have to be in the data folder before it runs.
  for (const install::LayoutDef& l : cat_.layouts())
    kempa::test::writeFile(run_.dataDir() / (l.name + ".lay"), l.text);
  // This year's sector totals; column 15 holds last year's stale figures until the attachment.
  base({{"01", "25", "010221", {{1, 130}, {15, 9}}, "1", "0", ""},
        {"01", "25", "010221", {{1, 30}, {15, 9}}, "1", "2", ""},
        {"26", "25", "260100", {{3, 8}}, "1", "4", ""},
        {"01", "25", "010222", {{1, 50}}, "1", "1", ""}});
  // Chosen so that three rows agree and one does not: 100 + 30 matches the total's 130, the local
  // 30 matches sector 2 and 8 matches 260100, while 010222 has 40 against this year's 50.
  batch("lotbilantot_s", {{"01", "25", "010221", {{1, 100}}, "1", "0", ""},
                          {"26", "25", "260100", {{1, 8}}, "1", "4", ""},
                          {"01", "25", "010222", {{1, 40}}, "1", "1", ""}},
        "lotbilantot");
  batch("lotbilantot_l", {{"01", "25", "010221", {{1, 30}}, "1", "0", ""}, {"01", "25", "010221", {{1, 30}}, "1", "2", ""}},
        "lotbilantot");
  ASSERT_TRUE(attachBalances(run_, true));
  term_.press(key::Esc).press(key::Enter, 3);  // the check's pause, then its print dialog
  verification::balance::veribil_tr1sin(run_);
  // Four keys were queued; one left over would mean that an expected pause or dialog did not come.
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(run_.varer, 0);
  std::vector<std::string> listed;
  ll70 = tb::Table::open(run_.local("ll70.dbf"));
  for (ll70.goTop(); !ll70.eof(); ll70.skip())
    listed.push_back(ll70.str("codsect") + "|" + ll70.str("codform") + "|" + rtrim(ll70.str("codind")) + "|" +
                     ll70.num("val01").toString(2) + "|" + ll70.num("val02").toString(2));
  // The one planted difference, this year's 50 beside last year's 40. It also proves that the
  // check compared rows at all, which an empty list would not.
  EXPECT_EQ(listed, (std::vector<std::string>{"1|01|010222|50.00|40.00"}));
  EXPECT_EQ(printer.jobs().size(), 1u);
}

// The state batch exists and the local one does not, so the step must look for both before it
// clears anything; otherwise the 9 in column 15 would be lost with nothing to replace it.
TEST_F(Balances, AMissingBatchIsToldAndNothingIsCleared) {
  base({{"01", "25", "010221", {{15, 9}}, "1", "0", ""}});
  batch("lotbilantot_s", {}, "lotbilantot");
  const std::string before = baseFile();
  term_.press(key::Enter);
  EXPECT_FALSE(attachBalances(run_, true));
  EXPECT_TRUE(term_.showed("LOTBILANTOT_L nu exista"));
  EXPECT_EQ(baseFile(), before);
}

// The token 0.01 replaces the figure in column 1 and is not added to it: 500 becomes 0.01, and so
// does the empty column of 17171. Column 2 is left alone.
TEST_F(Balances, LiteralRowsGetTheToken) {
  base({{"01", "25", "01022", {{1, 500}, {2, 3}}},
        {"01", "25", "01024", {{1, 4}}},
        {"20", "01", "20001", {{1, 6}}},
        {"17", "25", "17171", {}}});
  // Codes 01024 and 20001 keep their 4 and 6, which shows that the module picks rows by code and
  // does not fill every row.
  const std::vector<std::string> after = {"3 1/111 01 25 01022 1=0.01 2=3.00", "3 1/111 01 25 01024 1=4.00",
                                          "3 1/111 20 01 20001 1=6.00", "3 1/111 17 25 17171 1=0.01"};
  // The second pass runs over rows that already hold the token and must change nothing.
  for (int pass = 0; pass < 2; ++pass) {
    term_.press(key::Enter);
    ASSERT_TRUE(literalRows(run_)) << pass;
    EXPECT_EQ(baseRows(), after) << pass;
  }
  EXPECT_TRUE(term_.showed("Introduce o suma fictiva in untforin pentru  RD literale FF: 01,02,03,04,17,18,19"));
  EXPECT_TRUE(term_.showed("S-au introdus randurile LITERALE"));
}

// Drives the extraction dialog by queued keys and judges the choice by whether the batch was
// filled.
TEST_F(Balances, TheDialogsRunTheChosenModule) {
  base({{"01", "25", "010221", {{2, 5}}, "3", "2", "222"}});
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the key scripts capture nothing and get the terminal
    // as an argument.
    void (*keys)(screen::ScriptedTerminal& t);
    bool extracted;
  };
  const std::vector<Case> cases = {
      {"JUDETE DDS", [](screen::ScriptedTerminal& t) { t.press(key::Esc, 2).type("d").press(key::Enter); }, true},
      {"MINISTERE DDS",
       [](screen::ScriptedTerminal& t) { t.press(key::Down).press(key::Enter).press(key::Esc, 2).type("d").press(key::Enter); },
       true},
      {"IESIRE", [](screen::ScriptedTerminal& t) { t.press(key::Down, 2).press(key::Enter).press(key::Esc); }, false},
      {"n, then Esc asks again, then IESIRE",
       [](screen::ScriptedTerminal& t) {
         // Answering n refuses the choice, and the Esc that follows leads back to the buttons
         // instead of starting an extraction.
         t.press(key::Esc, 2).type("n").press(key::Esc, 2).press(key::Esc);
         t.press(key::Down, 2).press(key::Enter).press(key::Esc);
       },
       false},
  };
  for (const Case& c : cases) {
    // Emptied for each case; otherwise the row extracted by an earlier case would make IESIRE look
    // as if it had run a module.
    batch("lotbilantot", {});
    c.keys(term_);
    bilant_extragere(run_);
    EXPECT_EQ(rows("lotbilantot").size(), c.extracted ? 1u : 0u) << c.name;
    EXPECT_EQ(term_.pending(), 0u) << c.name;
  }
  EXPECT_TRUE(term_.showed("ALEGERE TIP BUGET SI TIP LUCRARE(dds trim/an sau centralizari)"));
}

// The three batches hold 100, 70 and 40 for the same row, so the result names the attachment that
// ran: 100 for lotbilantot alone, 70 + 40 = 110 for the state and local pair.
TEST_F(Balances, TheAttachmentDialogRunsTheChosenAttachmentAndARefusalWritesNothing) {
  const std::vector<V> year = {{"01", "25", "010221", {{15, 9}}, "1", "0", ""}};
  batch("lotbilantot", {{"01", "25", "010221", {{1, 100}}, "1", "0", ""}}, "lotbilantot");
  batch("lotbilantot_s", {{"01", "25", "010221", {{1, 70}}, "1", "0", ""}}, "lotbilantot");
  batch("lotbilantot_l", {{"01", "25", "010221", {{1, 40}}, "1", "0", ""}}, "lotbilantot");
  struct Case {
    const char* name;
    void (*keys)(screen::ScriptedTerminal& t);
    const char* after;  // the total row as the dialog leaves it; null: the base byte for byte as it was
  };
  const std::vector<Case> cases = {
      {"DDS", [](screen::ScriptedTerminal& t) { t.press(key::Esc).type("d"); }, "1 0/ 01 25 010221 15=100.00"},
      {"CENTRALIZARI", [](screen::ScriptedTerminal& t) { t.press(key::Down).press(key::Enter).press(key::Esc).type("D"); },
       "1 0/ 01 25 010221 15=110.00"},
      {"IESIRE", [](screen::ScriptedTerminal& t) { t.press(key::Down, 2).press(key::Enter).press(key::Esc); }, nullptr},
      // "x" is refused at the question; "n", then Esc on it, asks the buttons again.
      {"x, n, Esc, then IESIRE",
       [](screen::ScriptedTerminal& t) {
         t.press(key::Esc).type("x").type("n").press(key::Esc).press(key::Esc);
         t.press(key::Down, 2).press(key::Enter).press(key::Esc);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    // The stale 9 is put back each time, so a case that writes nothing cannot pass on an earlier
    // case's result.
    base(year);
    const std::string before = baseFile();
    c.keys(term_);
    bilant_atasare(run_);
    EXPECT_EQ(term_.pending(), 0u) << c.name;
    // Where the dialog is left without an attachment, the whole file is compared, as equal rows
    // alone would not rule out a write.
    if (c.after) EXPECT_EQ(baseRows(), std::vector<std::string>{c.after}) << c.name;
    else EXPECT_EQ(baseFile(), before) << c.name;
  }
  EXPECT_TRUE(term_.showed("ALEGERE TIP BUGET SI TIP LUCRARE(dds trim/an sau centralizari)"));
  EXPECT_TRUE(term_.showed("Dupa alege tastati ESC"));
  EXPECT_TRUE(term_.showed("CORECT?(d/n)"));
  for (const char* button : {"DDS", "CENTRALIZARI", "IESIRE"}) EXPECT_TRUE(term_.showed(button)) << button;
}

// The two writers need the base to themselves, while the extraction only reads it and can share
// it.
TEST_F(Balances, AnotherWorkstationOnTheBaseRefusesTheWritersNotTheExtraction) {
  base({{"01", "25", "01022", {{1, 500}, {2, 5}}, "3", "2", "222"}});
  // Holds an old 100 for the row, which the extraction at the end must replace with the base's 5.
  batch("lotbilantot", {{"01", "25", "01022", {{1, 100}}, "3", "2", "222"}}, "lotbilantot");
  const std::string before = baseFile();
  OtherStation other(run_.shared("untforin.dbf"), OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.press(key::Enter);
  EXPECT_FALSE(attachBalances(run_, false));
  term_.press(key::Enter);
  EXPECT_FALSE(literalRows(run_));
  EXPECT_TRUE(term_.showed("EROARE"));
  // Checked after both refusals, so neither writer may have changed a byte before giving up.
  EXPECT_EQ(baseFile(), before);
  term_.press(key::Enter);
  EXPECT_TRUE(extract(run_, "selbilantot"));
  EXPECT_EQ(rows("lotbilantot"), (std::vector<std::string>{"01|25|01022|1|5.00"}));
}

// The same kill test for both writers of the base, the attachment and the literal rows, each with
// its own old and new state.
TEST_F(Balances, AKilledWriterLeavesTheBaseOldOrNewWhole) {
  // Each writer has something to change: the attachment clears the 9 and turns 8 into 100, and the
  // literal rows turn 500 into 0.01.
  const std::vector<V> start = {{"01", "25", "01022", {{1, 500}, {15, 9}}, "3", "2", "222"},
                                {"01", "25", "01030", {{15, 8}}, "3", "2", "222"}};
  batch("lotbilantot", {{"01", "25", "01030", {{1, 100}}, "3", "2", "222"}}, "lotbilantot");
  for (const bool literal : {false, true}) {
    base(start);
    const std::vector<std::string> before = baseRows();
    term_.press(key::Enter);
    // A full run first, to learn what this writer's finished base looks like.
    ASSERT_TRUE(literal ? literalRows(run_) : attachBalances(run_, false));
    const std::vector<std::string> after = baseRows();
    int killed = 0;
    for (long point : {1L, 2L, 1001L, 1002L, 1003L, 1004L}) {
      // Restored for each point, because the run before may have completed its write.
      base(start);
      const BalanceProbe die = [point](long p) {
        if (p == point) ::kill(::getpid(), SIGKILL);
      };
      // A child that ends by itself did not reach the point, so it is passed over without a check.
      if (kempa::test::inChild([&] { literal ? literalRows(run_, die) : attachBalances(run_, false, die); }) != -1)
        continue;
      ++killed;
      expectWhole(run_.shared("untforin.dbf"), static_cast<int>(point));
      const std::vector<std::string> now = baseRows();
      // Column 15 cleared but not filled, or one row changed without the other, would equal
      // neither state.
      EXPECT_TRUE(now == before || now == after) << literal << " point " << point;
    }
    // If no point were reached, the loop would check nothing and still pass; this makes that a
    // failure for each writer.
    EXPECT_GT(killed, 0) << literal;
  }
}

}  // namespace
}  // namespace kempa::transfers::test
