// The attach steps: what each takes from its source, the columns it zeroes and fills, the flags
// of updated and appended rows, the counts; the source rewrites; the variant's counts; a writer
// killed anywhere and a work batch held elsewhere.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <sstream>

#include "batches/central_update.h"
#include "attach_fixture.h"
#include "fixture.h"
#include "install/installer.h"
#include "platform/base/text.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"
#include "transfers/attach.h"

namespace kempa::transfers::test {
namespace {

namespace tb = kempa::table;
using kempa::test::OtherStation;

using Attach = AttachFixture;

// One row of the step table: the batches to build, the step to run over them, and what the work
// batch and the two counts must be afterwards. The name serves only as the label on a failed
// check.
struct Case {
  const char* name;
  const char* step;
  const char* source;  // the source table
  // from fills the source batch and work fills lot0102, both before the first run.
  std::vector<R> from, work;
  // The lines dump must return, in record order: the work batch's own rows keep their places and
  // appended rows follow. In the first treasury case form 05 comes out ahead of form 21 although
  // the source gives 21 first, so source order does not decide where an appended row stands.
  std::vector<std::string> after;
  // Counts for the first run. The second run expects their sum as modified and 0 as added.
  long modified, added;
};

// Runs each step twice over freshly made batches. The full dump is compared, not just the filled
// column, so a step that clears a neighbouring column, touches a flag or drops a row fails here
// too.
TEST_F(Attach, EveryStepZeroesItsColumnsAndFillsThemForThePresentHolders) {
  // Work rows for the county steps. Holder 2/222 has no source row in these cases, so its figures
  // show that clearing reaches holders the source leaves out: the treasury step removes its 13=4
  // and keeps 9=3, while the revenues step does the reverse.
  const std::vector<R> county = {
      {"1", "111", "20", "01", "0702", {{3, 1}, {9, 9}, {13, 5}, {14, 4}, {15, 6}}},
      {"1", "111", "21", "01", "5102", {{3, 2}, {13, 9}, {14, 8}, {15, 7}}},
      {"2", "222", "20", "01", "0702", {{13, 4}, {9, 3}}},
  };
  // Work rows for the balance steps. Each row carries its own digit in its columns, so a leftover
  // figure tells which row it belongs to. The first row starts with nrval 4 and octv 1, and the
  // expected lines keep n4 o1 even where the row is updated: these steps leave the flags of
  // existing rows alone.
  const std::vector<R> balances = {
      {"1", "111", "01", "25", "010221", {{5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {15, 1}}, "4", "1"},
      {"1", "111", "01", "25", "010222", {{5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {15, 2}}},
      {"1", "111", "02", "25", "020100", {{5, 3}, {6, 3}, {15, 3}}},
      {"1", "111", "27", "25", "270100", {{5, 4}, {15, 4}}},
      {"1", "111", "54", "25", "540100", {{5, 5}, {7, 5}, {15, 5}}},
  };
  // Source column 1 goes to the step's own target column, and column 2 to the next one for steps
  // that fill a pair. With trsbil_trprec, 1=40 and 2=41 on 010221 become 7=40 and 8=41; 010222 is
  // not selected, so its 42 and 43 are not taken, yet its old 7=2 and 8=2 are cleared all the
  // same.
  const std::vector<Case> cases = {
      {"treasury: update, append of any form, absent holder, exact unit key",
       "atastrez", "lot8811",
       {{"1", "111", "20", "01", "0702", {{1, 100}}}, {"1", "111", "21", "02", "510201", {{1, 50}}},
        {"1", "111", "05", "25", "050100", {{1, 8}}}, {"3", "999", "20", "01", "0702", {{1, 7}}},
        {"1", "1110", "20", "01", "0702", {{1, 7}}}},
       county,
       {"1/111 20 01 0702 n7 o1 bn sS 3=1 9=9 13=100 14=4 15=6", "1/111 21 01 5102 n15 o0 bn sS 3=2 14=8 15=7",
        "2/222 20 01 0702 n15 o0 bn sS 9=3", "1/111 05 25 050100 n0 o1 b s 13=8",
        "1/111 21 02 510201 n9 o1 b s 13=50"},
       1, 2},
      {"treasury: an empty source zeroes only the listed columns", "atastrez", "lot8811", {}, county,
       {"1/111 20 01 0702 n15 o0 bn sS 3=1 9=9 14=4 15=6", "1/111 21 01 5102 n15 o0 bn sS 3=2 14=8 15=7",
        "2/222 20 01 0702 n15 o0 bn sS 9=3"},
       0, 0},
      {"revenues: form 20 only, appended with octv 0", "atas_ven", "lotven",
       {{"1", "111", "20", "01", "0702", {{1, 70}}}, {"1", "111", "20", "01", "1102", {{1, 11}}}},
       county,
       {"1/111 20 01 0702 n15 o0 bn sS 3=1 9=70 13=5 14=4 15=6", "1/111 21 01 5102 n15 o0 bn sS 3=2 13=9 14=8 15=7",
        "2/222 20 01 0702 n15 o0 bn sS 13=4", "1/111 20 01 1102 n0 o0 b s 9=11"},
       1, 1},
      {"previous month: forms 20 and 21 alone", "ataslunar", "lot9910",
       {{"1", "111", "21", "01", "5102", {{1, 60}}}, {"1", "111", "01", "25", "010221", {{1, 61}}}},
       county,
       {"1/111 20 01 0702 n15 o0 bn sS 3=1 9=9 13=5 15=6", "1/111 21 01 5102 n9 o1 bn sS 3=2 13=9 14=60 15=7",
        "2/222 20 01 0702 n15 o0 bn sS 9=3 13=4"},
       1, 0},
      {"monthly data of the quarter: its funding sources, not type 14", "ataslunar_a", "lot9910",
       {{"1", "111", "21", "10", "511001", {{1, 30}}}, {"1", "111", "21", "14", "5110010101", {{1, 31}}},
        {"1", "111", "21", "01", "5102", {{1, 32}}}},
       county,
       {"1/111 20 01 0702 n15 o0 bn sS 3=1 9=9 13=5 14=4", "1/111 21 01 5102 n15 o0 bn sS 3=2 13=9 14=8",
        "2/222 20 01 0702 n15 o0 bn sS 9=3 13=4", "1/111 21 10 511001 n9 o1 b s 15=30"},
       0, 1},
      {"previous quarter: also forms 02, 53, 54; not 27", "trsbil_trim", "lotbiltrim",
       {{"1", "111", "01", "25", "010221", {{1, 10}, {2, 11}}}, {"1", "111", "40", "25", "400100", {{1, 12}, {2, 13}}}},
       balances,
       {"1/111 01 25 010221 n4 o1 bn sS 5=10 6=11 7=1 8=1 9=1 15=1", "1/111 01 25 010222 n15 o0 bn sS 7=2 8=2 9=2 15=2",
        "1/111 02 25 020100 n15 o0 bn sS 15=3", "1/111 27 25 270100 n15 o0 bn sS 5=4 15=4",
        "1/111 54 25 540100 n15 o0 bn sS 7=5 15=5", "1/111 40 25 400100 n0 o0 b s 5=12 6=13"},
       1, 1},
      {"previous year into 15: forms 53, 54 cleared, 27 kept", "trsbil_tr1", "lotbilan",
       {{"1", "111", "01", "25", "010222", {{1, 20}}}},
       balances,
       {"1/111 01 25 010221 n4 o1 bn sS 5=1 6=1 7=1 8=1 9=1", "1/111 01 25 010222 n15 o0 bn sS 5=2 6=2 7=2 8=2 9=2 15=20",
        "1/111 02 25 020100 n15 o0 bn sS 5=3 6=3", "1/111 27 25 270100 n15 o0 bn sS 5=4 15=4",
        "1/111 54 25 540100 n15 o0 bn sS 5=5 7=5"},
       1, 0},
      {"previous quarter's balances: selected form-01 rows, every form-01 row zeroed", "trsbil_trprec", "lotbiltrim",
       {{"1", "111", "01", "25", "010221", {{1, 40}, {2, 41}}}, {"1", "111", "01", "25", "010222", {{1, 42}, {2, 43}}}},
       balances,
       {"1/111 01 25 010221 n4 o1 bn sS 5=1 6=1 7=40 8=41 9=1 15=1", "1/111 01 25 010222 n15 o0 bn sS 5=2 6=2 9=2 15=2",
        "1/111 02 25 020100 n15 o0 bn sS 5=3 6=3 15=3", "1/111 27 25 270100 n15 o0 bn sS 5=4 15=4",
        "1/111 54 25 540100 n15 o0 bn sS 5=5 15=5"},
       1, 0},
      {"previous year's balances into 09", "trsbil_anprec", "lotbilan",
       {{"1", "111", "01", "25", "010221", {{1, 50}}}, {"1", "111", "54", "25", "540101", {{1, 51}}}},
       balances,
       {"1/111 01 25 010221 n4 o1 bn sS 5=1 6=1 7=1 8=1 9=50 15=1", "1/111 01 25 010222 n15 o0 bn sS 5=2 6=2 7=2 8=2 15=2",
        "1/111 02 25 020100 n15 o0 bn sS 5=3 6=3 15=3", "1/111 27 25 270100 n15 o0 bn sS 5=4 15=4",
        "1/111 54 25 540100 n15 o0 bn sS 5=5 7=5 15=5", "1/111 54 25 540101 n0 o0 b s 9=51"},
       1, 1},
      {"previous month's balances: forms 01 and 40 to 54 alone", "trsbil_luna", "lot9910",
       {{"1", "111", "01", "25", "010222", {{1, 60}, {2, 61}}}, {"1", "111", "20", "01", "0702", {{1, 62}, {2, 63}}}},
       balances,
       {"1/111 01 25 010221 n4 o1 bn sS 7=1 8=1 9=1 15=1", "1/111 01 25 010222 n15 o0 bn sS 5=60 6=61 7=2 8=2 9=2 15=2",
        "1/111 02 25 020100 n15 o0 bn sS 5=3 6=3 15=3", "1/111 27 25 270100 n15 o0 bn sS 5=4 15=4",
        "1/111 54 25 540100 n15 o0 bn sS 7=5 15=5"},
       1, 0},
      {"title 56: 5904713's 350105 passed over, special rows also into 06", "atastrez56", "lot8814",
       {{"1", "6501", "21", "07", "6501", {{1, 80}}}, {"1", "5904713", "20", "01", "35010501", {{1, 81}}},
        {"1", "5904713", "20", "01", "1101", {{1, 82}}}},
       {{"1", "6501", "30", "07", "6501", {{6, 1}, {13, 1}}}, {"1", "5904713", "20", "01", "1101", {{13, 1}}}},
       {"1/6501 30 07 6501 n15 o1 bn sS 6=80 13=80", "1/5904713 20 01 1101 n7 o1 bn sS 6=82 13=82"},
       2, 0},
      {"treasury revenue data: nrval 7 on form 21 too", "atastranven", "lot8812",
       {{"1", "111", "21", "01", "5102", {{1, 90}}}},
       county,
       {"1/111 20 01 0702 n15 o0 bn sS 9=9 13=5 14=4 15=6", "1/111 21 01 5102 n7 o1 bn sS 3=90 13=9 14=8 15=7",
        "2/222 20 01 0702 n15 o0 bn sS 9=3 13=4"},
       1, 0},
  };
  // Both batches are made anew for each case, so no case sees the rows or flags left by the one
  // before.
  for (const Case& c : cases) {
    make(c.source, c.from);
    make("lot0102", c.work);
    const auto counts = attach(run_, *attachStep(c.step), c.source, "lot0102");
    // This has to stop the test, because the checks below read through counts.
    ASSERT_TRUE(counts) << c.name;
    const std::vector<std::string>& expected = c.after;
    // Compared before the second run, which writes the same batch again.
    EXPECT_EQ(dump("lot0102"), expected) << c.name;
    EXPECT_EQ(counts->modified, c.modified) << c.name;
    EXPECT_EQ(counts->added, c.added) << c.name;
    // A second run gives the same batch; what the first appended counts as modified.
    const auto again = attach(run_, *attachStep(c.step), c.source, "lot0102");
    ASSERT_TRUE(again) << c.name;
    EXPECT_EQ(dump("lot0102"), expected) << c.name << " (again)";
    // Rows appended by the first run are found by their key in the second. The first treasury case
    // gives 1 modified and 2 added, then 3 modified and 0 added.
    EXPECT_EQ(again->modified, c.modified + c.added) << c.name;
    EXPECT_EQ(again->added, 0) << c.name;
  }
}

// The step changes some source rows before it matches them, and the changes are written to the
// source batch itself. The test therefore reads back both batches.
TEST_F(Attach, TheSourceRewritesStayInTheSource) {
  // Two pairs, each with one row to rewrite and one close to it that must stay: 1/6501 moves from
  // form 21 to 30 but 2/6502 does not, and code 1101 of 3175902 goes to 5904713 while its code
  // 1102 stays.
  make("lot8811", {{"1", "6501", "21", "07", "6501", {{1, 1}}},
                   {"2", "6502", "21", "07", "6502", {{1, 2}}},
                   {"1", "3175902", "20", "01", "1101", {{1, 3}}},
                   {"1", "3175902", "20", "01", "1102", {{1, 4}}}});
  // The work rows already carry the rewritten form and holder, so they can be matched only if the
  // rewrite comes before the matching.
  make("lot0102", {{"1", "6501", "30", "07", "6501"}, {"1", "5904713", "20", "01", "1101"}});
  const auto counts = attach(run_, *attachStep("atastrez"), "lot8811", "lot0102");
  ASSERT_TRUE(counts);
  EXPECT_EQ(dump("lot8811"), (std::vector<std::string>{
                                 "1/6501 30 07 6501 n15 o0 bn sS 1=1", "2/6502 21 07 6502 n15 o0 bn sS 1=2",
                                 "1/5904713 20 01 1101 n15 o0 bn sS 1=3", "1/3175902 20 01 1102 n15 o0 bn sS 1=4"}));
  // Two rows and no more: 2/6502 and 3175902 are not holders of the work batch, so their source
  // rows are not appended. The form-30 row is marked with octv 1 but keeps nrval 15, while the
  // form-20 row takes 7.
  EXPECT_EQ(dump("lot0102"), (std::vector<std::string>{"1/6501 30 07 6501 n15 o1 bn sS 13=1",
                                                        "1/5904713 20 01 1101 n7 o1 bn sS 13=3"}));
}

// Covers a repeated key both for a row already in the work batch and for one that has to be
// appended.
TEST_F(Attach, OfTwoSourceRowsOfOneKeyTheLaterDecides) {
  // Code 0702 comes with 1 then 2, and 1102 with 3 then 4. Adding them up would give 3 and 7, and
  // keeping the first would give 1 and 3, so each wrong rule shows a different figure.
  make("lot8811", {{"1", "111", "20", "01", "0702", {{1, 1}}}, {"1", "111", "20", "01", "0702", {{1, 2}}},
                   {"1", "111", "20", "01", "1102", {{1, 3}}}, {"1", "111", "20", "01", "1102", {{1, 4}}}});
  make("lot0102", {{"1", "111", "20", "01", "0702"}});
  const auto counts = attach(run_, *attachStep("atastrez"), "lot8811", "lot0102");
  ASSERT_TRUE(counts);
  EXPECT_EQ(dump("lot0102"), (std::vector<std::string>{"1/111 20 01 0702 n7 o1 bn sS 13=2",
                                                        "1/111 20 01 1102 n7 o1 b s 13=4"}));
  // A repeated key counts once here, though two source rows carry it.
  EXPECT_EQ(counts->modified, 1);
  EXPECT_EQ(counts->added, 1);
  // One for each source row whose key had already come: the second 0702 and the second 1102.
  EXPECT_EQ(counts->doubled, 2);
}

// With a variante table in the shared folder, nrval comes from its count for the row's form and
// replaces the step's own 7 and 9.
TEST_F(Attach, MarkedRowsTakeTheVariantsCountForTheirForm) {
  // Both counts differ from the step's own figures, 15 against 7 and 12 against 9, so the source
  // of the number is plain in the result.
  variante({{"20", "15"}, {"21", "12"}});
  make("lot8811", {{"1", "111", "20", "01", "0702", {{1, 1}}}, {"1", "111", "21", "01", "5102", {{1, 2}}},
                   {"1", "111", "05", "25", "050100", {{1, 3}}}});
  // The row starts with nrval 7, which the step would also give it without the variant; only a
  // lookup can turn it into 15.
  make("lot0102", {{"1", "111", "20", "01", "0702", {}, "7"}});
  ASSERT_TRUE(attach(run_, *attachStep("atastrez"), "lot8811", "lot0102"));
  // Form 05 is not in the variant: the Part's 0 stands.
  EXPECT_EQ(dump("lot0102"), (std::vector<std::string>{"1/111 20 01 0702 n15 o1 bn sS 13=1",
                                                        "1/111 05 25 050100 n0 o1 b s 13=3",
                                                        "1/111 21 01 5102 n12 o1 b s 13=2"}));
}

// The central update takes what the step marked: variant 02 of the office (7 values on form 20,
// 9 on 21) and of the demo (15 on both).
TEST_F(Attach, TheCentralUpdateTakesWhatTheTreasuryStepMarked) {
  // 0 stands for the differing counts, 7 on form 20 and 9 on form 21; 15 is used for both forms as
  // it is.
  for (const int count : {0, 15}) {
    install::Catalogue c;
    install::addCentralTables(c);
    install::TableDef v = *cat_.find("variante");
    // Without the demo rows, the variant holds the rows added below and no second set of counts.
    v.demo.clear();
    for (const char* form : {"20", "21"}) {
      const int n = count ? count : std::string(form) == "20" ? 7 : 9;
      // One row per column, each repeating the form's total: with n = 7, form 20 gets columns 01
      // to 07, all carrying "7".
      for (int col = 1; col <= n; ++col) {
        const std::string cc = (col < 10 ? "0" : "") + std::to_string(col);
        v.rows.push_back({"02", form, cc, cc, std::to_string(n)});
      }
    }
    // The changed definition has to be in the catalogue before installTables, which creates the
    // tables from it.
    c.add(v);
    std::ostringstream log;
    install::installTables(c, run_.workdir, run_.workdir, false, log);
    make("lot8811", {{"1", "111", "20", "01", "0702", {{1, 100}}}, {"1", "111", "21", "02", "510201", {{1, 50}}}});
    // Both work rows start with nrval 15. When the variant says 7, the step has to correct the
    // 0702 row it updates, or its count would disagree with the variant's columns.
    make("lot0102", {{"1", "111", "20", "01", "0702", {{1, 5}}, "15"}, {"1", "111", "21", "01", "5102", {}, "15"}});
    ASSERT_TRUE(attach(run_, *attachStep("atastrez"), "lot8811", "lot0102")) << count;
    // Runs on the batch just as the step left it, with 0702 updated and 510201 appended, both
    // marked with octv 1.
    batches::actdat(run_, "02", "01");
    EXPECT_EQ(run_.varer, 0) << count;
    EXPECT_FALSE(term_.showed("nrval<>nrcol")) << count;
    // The update resets octv on the rows it takes, so a row still showing o1 was marked by the
    // step but not taken. The spaces around o0 tie the search to the flag's own place in the dump
    // line.
    for (const std::string& r : dump("lot0102")) EXPECT_NE(r.find(" o0 "), std::string::npos) << count << ": " << r;
  }
}

// Kills a child process at successive points of the write, then reads the batch from the parent.
// The column is cleared as well as filled, so a half-done write could lose figures, not merely
// lack new ones.
TEST_F(Attach, AWriterKilledAnywhereLeavesEveryAttachedColumnAllOldOrAllNew) {
  // Two rows update and one, 1102, is appended, so both kinds of write lie within reach of a kill.
  const std::vector<R> source = {{"1", "111", "20", "01", "0702", {{1, 1}}}, {"1", "111", "20", "01", "1102", {{1, 2}}},
                                 {"1", "111", "21", "01", "5102", {{1, 3}}}};
  // The old figures 9 and 8 differ from the new 1 and 3, so the old and new states cannot be
  // confused.
  const std::vector<R> work = {{"1", "111", "20", "01", "0702", {{13, 9}}}, {"1", "111", "21", "01", "5102", {{13, 8}}}};
  make("lot8811", source);
  make("lot0102", work);
  const std::vector<std::string> before = dump("lot0102");
  // An undisturbed run supplies the new state that the killed runs are compared with.
  ASSERT_TRUE(attach(run_, *attachStep("atastrez"), "lot8811", "lot0102"));
  const std::vector<std::string> after = dump("lot0102");
  int killed = 0, fresh = 0;
  // Points 1 to 3 kill on a row and points 4 to 13 after a commit step.
  for (int point = 1; point <= 13; ++point) {
    // Made again for each point, since the run before may have finished the attachment or left
    // files half way.
    make("lot8811", source);
    make("lot0102", work);
    AttachProbe probe;
    // Commit steps count from 1 again: point 4 is step 1 and point 13 is step 10.
    const long at = point <= 3 ? point : point - 3;
    const auto die = [at](long p) {
      // SIGKILL cannot be caught, so the child runs no destructors and no cleanup, as in a power
      // cut or a forced end. getpid is read inside the child, so the test process is not hit.
      if (p == at) ::kill(::getpid(), SIGKILL);
    };
    if (point <= 3) probe.onRow = die;
    else probe.afterCommit = [die](int s) { die(s); };
    // Any result but -1 means the child lived to its end because the point was never reached; such
    // a point proves nothing and is not counted.
    if (kempa::test::inChild([&] { attach(run_, *attachStep("atastrez"), "lot8811", "lot0102", probe); }) != -1)
      continue;
    ++killed;
    expectWhole(run_.local("lot0102.dbf"), point);
    const std::vector<std::string> now = dump("lot0102");
    // Old figures cleared but not yet replaced, or 1102 appended without the other rows filled,
    // would match neither dump.
    EXPECT_TRUE(now == before || now == after) << "point " << point;
    // Adds 1 when the killed run had already put the new batch in place.
    fresh += now == after;
  }
  // Row points can give three kills at most, so four means that at least one fell after a commit
  // step.
  EXPECT_GE(killed, 4);
  // Without this, a writer whose kills all came too early to change anything would pass.
  EXPECT_GT(fresh, 0);
}

// Another station's shared open is already enough for a refusal, on the source as well as on the
// work batch, since the step may write to both.
TEST_F(Attach, AWorkBatchOpenElsewhereIsRefusedAndLeftAsItWas) {
  make("lot8811", {{"1", "111", "20", "01", "0702", {{1, 1}}}});
  make("lot0102", {{"1", "111", "20", "01", "0702", {{13, 9}}}});
  for (const char* held : {"lot0102.dbf", "lot8811.dbf"}) {
    // Taken before the attempt, so that any change to the work batch's files shows below.
    const std::string before = files("lot0102");
    // Lives for one pass of the loop, so the second pass holds the source alone.
    OtherStation other(run_.local(held), OtherStation::Does::openShared);
    // If the other station had failed to open the table, the refusal below would be tested against
    // nothing.
    ASSERT_TRUE(other.holding());
    term_.press(key::Enter);  // the error window
    EXPECT_FALSE(attach(run_, *attachStep("atastrez"), "lot8811", "lot0102")) << held;
    EXPECT_TRUE(term_.showed("EROARE")) << held;
    EXPECT_EQ(files("lot0102"), before) << held;
    // The refusal must also leave no temporary copy of the batch in the work folder.
    EXPECT_FALSE(std::filesystem::exists(run_.workdir / "~lot0102.dbf")) << held;
  }
}

}  // namespace
}  // namespace kempa::transfers::test
