// The plan and budget-law loaders: thousands, the rows each takes, its columns and flags, the
// pseudo-holders and the source rewrites, the pruning of the holder-65 rows, a value too wide,
// a writer killed anywhere and the dialog.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "attach_fixture.h"
#include "transfers/attach.h"
#include "transfers/transfers.h"

namespace kempa::transfers::test {
namespace {

using Plan = AttachFixture;

// `from` fills the source table and `work` the batch lot0102 before the step; `after` is the whole
// of lot0102 once it has run, in record order.
struct Case {
  const char* name;
  const char* step;
  const char* source;
  std::vector<R> from, work;
  std::vector<std::string> after;
};

// Amounts are multiplied by 1000 and change column. In the first case source columns 01 to 04 go
// to 11, 12, 10 and 14, so 0.50 in column 01 becomes 11=500, and column 13, which the step does
// not fill, keeps its 5. Columns a step fills are emptied first even on rows its source does not
// name: 5102 loses 10=9 and keeps 1=4.
TEST_F(Plan, EachLoaderTakesItsRowsInThousandsAndMarksThemAsItsTableSays) {
  // An expected row reads sector/holder, form, type and code, then n for `nrval`, o for `octv`,
  // two more flags after b and s, and the columns that are not zero. Updated rows keep their place
  // and appended ones follow, so the order shows which is which. In the infpl20n case source code
  // 511001 lands on the existing 512001, while 511002 has no such row and is appended as 512002
  // with o2; the row of 0702 keeps 11=9, as that step clears only the rows it is concerned with.
  const std::vector<Case> cases = {
      {"infpln_m: 0.5 is 500, chapter-50 combined rows left out, holder 65 on form 30, sc11",
       "infpln_m", "lot9011",
       {{"1", "111", "20", "01", "0702", {{2, 2}, {3, 3}, {4, 4}}, "15", "0", "n", "S", "3", {{1, "0.50"}}},
        {"1", "111", "21", "10", "500101", {{1, 7}}},
        {"1", "111", "21", "09", "5001", {{1, 7}}},
        {"1", "111", "21", "50", "500101", {{1, 8}}},
        {"1", "6501", "21", "02", "650201", {{1, 5}, {2, 6}, {3, 7}, {4, 8}}},
        {"1", "6501", "21", "07", "650207", {{1, 9}}},
        {"1", "6502", "21", "02", "650201", {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"2", "6502", "21", "01", "6502", {{1, 3}}}},
       {{"1", "111", "20", "01", "0702", {{10, 9}, {11, 9}, {12, 9}, {14, 9}, {13, 5}}},
        {"1", "111", "21", "01", "5102", {{10, 9}, {1, 4}}},
        {"1", "6501", "30", "02", "650201", {{1, 9}, {5, 9}}},
        {"1", "6501", "30", "01", "6501", {{1, 9}}},
        {"1", "6501", "21", "01", "6501"},
        {"1", "6502", "30", "02", "650299"},
        {"2", "6502", "21", "01", "6502"}},
       {"1/111 20 01 0702 n15 o0 bn sS 10=3000 11=500 12=2000 13=5 14=4000", "1/111 21 01 5102 n15 o0 bn sS 1=4",
        "1/6501 30 02 650201 n15 o1 bn sS 1=5000 2=6000 3=7000 4=8000 5=9 10=7000 11=5000 12=6000 14=8000",
        "1/6502 30 02 650299 n15 o0 bn sS", "2/6502 21 01 6502 n15 o0 bn sS 11=3000",
        "1/111 21 50 500101 n9 o1 b s 11=8000",
        "1/6502 30 02 650201 n0 o1 b s 1=1000 2=2000 3=3000 4=4000 10=3000 11=1000 12=2000 14=4000"}},
      {"infpl20n: funding 10 into the row of 20, or appended as 20 with octv 2", "infpl20n", "lot9011",
       {{"1", "111", "21", "10", "511001", {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"1", "111", "21", "10", "511002", {{1, 5}}},
        {"1", "111", "21", "01", "5101", {{1, 7}}},
        {"1", "111", "21", "10", "501001", {{1, 7}}}},
       {{"1", "111", "21", "10", "512001", {{11, 9}, {13, 4}}}, {"1", "111", "20", "01", "0702", {{11, 9}}}},
       {"1/111 21 10 512001 n9 o1 bn sS 10=3000 11=1000 12=2000 13=4 14=4000", "1/111 20 01 0702 n15 o0 bn sS 11=9",
        "1/111 21 10 512002 n9 o2 bn s 11=5000"}},
      {"infpln1_m: not type 30; on an appended holder-65 row also column 02", "infpln1_m", "lot9111",
       {{"1", "111", "21", "01", "5102", {{1, 1}, {2, 2}}},
        {"1", "111", "21", "30", "5102", {{1, 9}}},
        {"1", "6501", "21", "02", "650201", {{1, 3}, {2, 4}}},
        {"1", "6501", "21", "02", "650202", {{1, 5}, {2, 6}}}},
       {{"1", "111", "21", "01", "5102", {{10, 9}, {11, 9}, {12, 7}}}, {"1", "6501", "30", "02", "650201", {{1, 9}, {2, 9}}}},
       {"1/111 21 01 5102 n9 o1 bn sS 10=2000 11=1000 12=7", "1/6501 30 02 650201 n15 o1 bn sS 1=3000 2=9 10=4000 11=3000",
        "1/6501 30 02 650202 n0 o1 b s 1=5000 2=6000 10=6000 11=5000"}},
      {"infpln2_m: updated rows end with octv 0; an appended holder-65 row also takes column 04", "infpln2_m",
       "lot9211",
       {{"1", "111", "21", "01", "5102", {{2, 2}, {4, 4}}},
        {"1", "6501", "21", "02", "650201", {{2, 3}, {4, 5}}},
        {"1", "6501", "21", "02", "650202", {{2, 6}, {4, 7}}}},
       {{"1", "111", "21", "01", "5102", {{12, 9}, {14, 9}}, "15", "1"},
        {"1", "6501", "30", "02", "650201", {{4, 9}, {14, 9}}, "15", "1"}},
       {"1/111 21 01 5102 n9 o0 bn sS 12=2000 14=4000", "1/6501 30 02 650201 n15 o0 bn sS 2=3000 4=9 12=3000 14=5000",
        "1/6501 30 02 650202 n0 o1 b s 2=6000 4=7000 12=6000 14=7000"}},
      {"infpln20: initial law of funding 10 as 20", "infpln20", "lot9111",
       {{"1", "111", "21", "10", "511001", {{1, 1}, {2, 2}}}, {"1", "111", "21", "10", "511002", {{2, 3}}}},
       {{"1", "111", "21", "10", "512001"}},
       {"1/111 21 10 512001 n9 o1 bn sS 10=2000 11=1000", "1/111 21 10 512002 n9 o2 bn s 10=3000"}},
      {"infpln21: final law of funding 10 as 20, updated rows with octv 0", "infpln21", "lot9211",
       {{"1", "111", "21", "10", "511001", {{2, 1}, {4, 2}}}, {"1", "111", "21", "10", "511002", {{4, 3}}}},
       {{"1", "111", "21", "10", "512001", {}, "15", "1"}},
       {"1/111 21 10 512001 n9 o0 bn sS 12=1000 14=2000", "1/111 21 10 512002 n9 o2 bn s 14=3000"}},
      {"infpln56: form 30 keeps nrval and octv; 5904713's revenue rows zeroed in sector 2 too", "infpln56",
       "lot9911",
       {{"1", "111", "20", "01", "0702", {{1, 1}, {2, 2}}},
        {"1", "6501", "21", "02", "650201", {{1, 3}, {2, 4}}},
        {"1", "9001", "20", "01", "1101", {{1, 5}}}},
       {{"1", "111", "20", "01", "0702"},
        {"1", "6501", "30", "02", "650201", {}, "15", "0"},
        {"1", "5904713", "20", "01", "1101"},
        {"2", "5904713", "20", "01", "1101", {{1, 9}, {2, 9}, {11, 9}}},
        {"1", "111", "21", "01", "5102", {{11, 9}, {1, 4}}}},
       {"1/111 20 01 0702 n7 o1 bn sS 11=1000 12=2000", "1/6501 30 02 650201 n15 o0 bn sS 1=3000 2=4000 11=3000 12=4000",
        "1/5904713 20 01 1101 n7 o1 bn sS 1=5000 11=5000", "2/5904713 20 01 1101 n15 o0 bn sS",
        "1/111 21 01 5102 n15 o0 bn sS 1=4"}},
      {"infpln56_i: the initial law's column 01", "infpln56_i", "lot9111",
       {{"1", "111", "20", "01", "0702", {{1, 1}, {2, 2}}}, {"1", "6501", "21", "02", "650201", {{1, 3}, {2, 4}}}},
       {{"1", "111", "20", "01", "0702", {{12, 9}}}, {"1", "6501", "30", "02", "650201", {{1, 9}, {2, 9}}}},
       {"1/111 20 01 0702 n7 o1 bn sS 11=1000 12=9", "1/6501 30 02 650201 n15 o0 bn sS 1=3000 2=9 11=3000"}},
      {"infpln56_d: the title-56 plan's column 02", "infpln56_d", "lot9911",
       {{"1", "111", "20", "01", "0702", {{1, 1}, {2, 2}}}, {"1", "6501", "21", "02", "650201", {{1, 3}, {2, 4}}}},
       {{"1", "111", "20", "01", "0702", {{11, 9}}}, {"1", "6501", "30", "02", "650201", {{1, 9}, {2, 9}}}},
       {"1/111 20 01 0702 n7 o1 bn sS 11=9 12=2000", "1/6501 30 02 650201 n15 o0 bn sS 1=9 2=4000 12=4000"}},
  };
  for (const Case& c : cases) {
    // The tables are made anew for each case, so that no rows of an earlier case reach this one.
    make("lot0000", {});
    // All the plan and law tables are emptied before the case fills its own: a step may read more
    // than its named source, as the final law does with lot9011. Filling first would wipe the
    // case's rows.
    for (const char* s : {"lot9011", "lot9111", "lot9211", "lot9911"}) make(s, {});
    make(c.source, c.from);
    make("lot0102", c.work);
    ASSERT_TRUE(attach(run_, *attachStep(c.step), c.source, "lot0102")) << c.name;
    // The whole batch is compared, so a row that should have been pruned, such as 6501's type 01
    // rows in the first case, fails the test just as a wrong amount does.
    EXPECT_EQ(dump("lot0102"), c.after) << c.name;
  }
}

// Tests of what the loaders change in their own source tables before they take rows from them, and
// of how that shows in lot0102.
class Rewrites : public AttachFixture {
 protected:
  // Every source exists but is empty, so a test fills only the tables it is about.
  void SetUp() override {
    AttachFixture::SetUp();
    make("lot0000", {});
    for (const char* s : {"lot9011", "lot9111", "lot9211", "lot9911"}) make(s, {});
  }
  // Runs one step into lot0102 and reduces the result to whether there was one; a refused step
  // gives false. The probe lets a test stop the step at a chosen place.
  bool run(const char* step, const char* source, const AttachProbe& probe = {}) {
    return attach(run_, *attachStep(step), source, "lot0102", probe).has_value();
  }
};

// The source does hold a holder-65 row, but in sector 2, and a 3175902 row, but of type 01 and
// code 1101; neither calls for a rewrite.
TEST_F(Rewrites, ASourceWithoutHolder65Or3175902Or90RowsIsLeftAsItIs) {
  make("lot0102", {{"1", "111", "20", "01", "0702"}});
  for (const char* step : {"infpln_m", "infpln56", "infpln2_m"}) {
    // Each step is paired with its own table: the final law with lot9211, the plan with lot9011
    // and title 56 with lot9911.
    const char* source = std::string(step) == "infpln2_m" ? "lot9211" : std::string(step) == "infpln_m" ? "lot9011" : "lot9911";
    make(source, {{"1", "111", "20", "01", "0702", {{1, 1}}}, {"2", "6501", "21", "01", "6501", {{1, 2}}},
                  {"1", "3175902", "20", "01", "1101", {{1, 3}}}});
    // Data and index bytes are compared rather than rows, so a rewrite that ended with the same
    // rows would still show.
    const std::string before = files(source);
    ASSERT_TRUE(run(step, source)) << step;
    EXPECT_EQ(files(source), before) << step;
  }
}

// The source row itself changes from form 21 to form 30, and only then is it matched. Its 4
// therefore arrives as 4000 in columns 01 and 11 of the form 30 row, while the form 21 row stays
// in the batch without amounts.
TEST_F(Rewrites, AHolder65RowOfForm21ReachesTheForm30Row) {
  make("lot9911", {{"1", "6501", "21", "07", "6501", {{1, 4}}}});
  make("lot0102", {{"1", "6501", "21", "07", "6501"}, {"1", "6501", "30", "07", "6501"}});
  ASSERT_TRUE(run("infpln56", "lot9911"));
  EXPECT_EQ(dump("lot9911"), (std::vector<std::string>{"1/6501 30 07 6501 n15 o0 bn sS 1=4"}));
  EXPECT_EQ(dump("lot0102"), (std::vector<std::string>{"1/6501 21 07 6501 n15 o0 bn sS",
                                                        "1/6501 30 07 6501 n15 o0 bn sS 1=4000 11=4000"}));
}

// Codes 1101, 110101 and 110109 move from 9001 to 5904713, but 1102 stays. The two type 02 rows
// are also copied to form 30 under a pseudo-holder chosen by code: 110101 gives 6545 and 110109
// gives 6547.
TEST_F(Rewrites, Holder90RevenueBecomes5904713AndItsSubchaptersPseudoHolders) {
  make("lot9011", {{"1", "9001", "20", "01", "1101", {{1, 1}}},
                   {"1", "9001", "20", "01", "1102", {{1, 2}}},
                   {"1", "9001", "20", "02", "110101", {{1, 4}}},
                   {"1", "9001", "20", "02", "110109", {{2, 5}}}});
  make("lot0102", {{"1", "5904713", "20", "01", "1101"}, {"1", "6545", "30", "02", "110101"}});
  ASSERT_TRUE(run("infpln_m", "lot9011"));
  const std::vector<std::string> source = {
      "1/5904713 20 01 1101 n15 o0 bn sS 1=1",   "1/9001 20 01 1102 n15 o0 bn sS 1=2",
      "1/5904713 20 02 110101 n15 o0 bn sS 1=4", "1/5904713 20 02 110109 n15 o0 bn sS 2=5",
      "1/6545 30 02 110101 n15 o0 bn sS 1=4",    "1/6547 30 02 110109 n15 o0 bn sS 2=5"};
  EXPECT_EQ(dump("lot9011"), source);
  // The same copies pass through the work table tit65, where they still have form 20.
  EXPECT_EQ(dump("tit65"), (std::vector<std::string>{"1/6545 20 02 110101 n15 o0 bn sS 1=4",
                                                      "1/6547 20 02 110109 n15 o0 bn sS 2=5"}));
  // The batch gets rows for 5904713 and 6545, which it already had, but none for 9001 or 6547,
  // which it did not. The type 02 rows of 5904713 are new, hence n7 and o1.
  EXPECT_EQ(dump("lot0102"), (std::vector<std::string>{"1/5904713 20 01 1101 n15 o0 bn sS 11=1000",
                                                        "1/6545 30 02 110101 n15 o1 bn sS 1=4000 11=4000",
                                                        "1/5904713 20 02 110101 n7 o1 b s 11=4000",
                                                        "1/5904713 20 02 110109 n7 o1 b s 12=5000"}));
  // A second run finds the rewrites done and adds nothing.
  ASSERT_TRUE(run("infpln_m", "lot9011"));
  EXPECT_EQ(dump("lot9011"), source);
  // No type 02 row of 9001 is left to copy, so the second run makes no pseudo-holder rows and
  // cannot double the first ones.
  EXPECT_TRUE(dump("tit65").empty());
}

// The pseudo-holders of the final law come from column 02 of the 9001 rows in lot9011. The old
// 6546 row with 9 must give way to the new one with 1.
TEST_F(Rewrites, ARepeatedFinalLawLeavesEachPseudoHolderOnce) {
  make("lot9011", {{"1", "9001", "20", "02", "110105", {{2, 1}}}, {"1", "9001", "20", "02", "110109", {{2, 2}}}});
  make("lot9211", {{"1", "111", "21", "01", "5102", {{2, 3}}}, {"1", "6546", "30", "02", "110105", {{2, 9}}}});
  // The batch has no row of holder 111, so the law's 5102 row adds nothing to it.
  make("lot0102", {{"1", "6546", "30", "02", "110105"}, {"1", "6547", "30", "02", "110109"}});
  const std::vector<std::string> law = {"1/111 21 01 5102 n15 o0 bn sS 2=3", "1/6546 30 02 110105 n15 o0 bn sS 2=1",
                                        "1/6547 30 02 110109 n15 o0 bn sS 2=2"};
  // The second pass starts from a lot9211 that already has its pseudo-holders; they must be
  // replaced, not added again, and the batch amounts must stay 1000 and 2000 rather than build up.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(run("infpln2_m", "lot9211")) << pass;
    EXPECT_EQ(dump("lot9211"), law) << pass;
    EXPECT_EQ(dump("lot0102"), (std::vector<std::string>{"1/6546 30 02 110105 n15 o0 bn sS 2=1000 12=1000",
                                                          "1/6547 30 02 110109 n15 o0 bn sS 2=2000 12=2000"}))
        << pass;
  }
  // The initial law only drops its old 6543, 6544 and 6545.
  make("lot9111", {{"1", "6545", "30", "02", "110101", {{1, 1}}}, {"1", "6546", "30", "02", "110105", {{1, 2}}}});
  ASSERT_TRUE(run("infpln1_m", "lot9111"));
  // 6545 is dropped and 6546 stays with its amount: the two laws do not clear the same
  // pseudo-holders.
  EXPECT_EQ(dump("lot9111"), (std::vector<std::string>{"1/6546 30 02 110105 n15 o0 bn sS 1=2"}));
}

// The loader prunes the type 01 rows of both holders; the treasury step then gives one back to
// 6501, which still has a type 02 row, and none to 6509, which has no row left.
TEST_F(Rewrites, AHolder65KeepingType02RowsGetsTheTreasuryRowsItLacks) {
  make("lot9011", {{"1", "6501", "21", "02", "650201", {{1, 1}}}});
  make("lot8011", {{"1", "6501", "21", "01", "6501", {{1, 7}}}, {"1", "6509", "21", "01", "6509", {{1, 8}}}});
  make("lot0102", {{"1", "6501", "30", "01", "6501"}, {"1", "6501", "30", "02", "650201"},
                   {"1", "6509", "30", "01", "6509"}});
  ASSERT_TRUE(run("infpln_m", "lot9011"));
  ASSERT_TRUE(attach(run_, *attachStep("atastrez"), "lot8011", "lot0102"));
  // The type 01 row now follows the type 02 row although it came first, so it was appended anew.
  // Its 7 is not multiplied: the treasury step does not work in thousands.
  EXPECT_EQ(dump("lot0102"), (std::vector<std::string>{"1/6501 30 02 650201 n15 o1 bn sS 1=1000 11=1000",
                                                        "1/6501 30 01 6501 n0 o1 b s 13=7"}));
}

TEST_F(Rewrites, AProductTooWideRefusesTheStepWhole) {
  // Fourteen nines times 1000 need seventeen digits, more than the target column takes.
  make("lot9011", {{"1", "111", "20", "01", "0702", {{1, 99999999999999}}}});
  make("lot0102", {{"1", "111", "20", "01", "0702", {{11, 5}}}});
  const std::string before = files("lot0102");
  // Closes the error window, which would otherwise wait for a key.
  term_.press(key::Enter);
  EXPECT_FALSE(run("infpln_m", "lot9011"));
  EXPECT_TRUE(term_.showed("EROARE"));
  // Column 11 must still hold its 5: emptying the step's columns may not reach the files when the
  // step is refused later.
  EXPECT_EQ(files("lot0102"), before);
}

TEST_F(Rewrites, AKilledLoaderLeavesTheWorkBatchOldAndARerunEachPseudoHolderOnce) {
  const std::vector<R> plan = {{"1", "111", "20", "01", "0702", {{1, 1}}}, {"1", "111", "20", "01", "1102", {{1, 2}}},
                               {"1", "9001", "20", "02", "110101", {{1, 4}}}};
  // The 9 in column 11 tells old from new, and the type 01 row of 6545 shows whether pruning took
  // place.
  const std::vector<R> work = {{"1", "111", "20", "01", "0702", {{11, 9}}}, {"1", "6545", "30", "02", "110101"},
                               {"1", "6545", "30", "01", "6545"}};
  // Points 1 to 3 kill at that row, before anything is committed; 4 to 8 kill after commits 1 to
  // 5, since 3 is subtracted; 9 kills right after a rewrite of the source.
  for (int point = 1; point <= 9; ++point) {
    // Both tables are made again for each point, because a killed run may have left either one
    // changed.
    make("lot9011", plan);
    make("lot0102", work);
    const std::vector<std::string> before = dump("lot0102");
    AttachProbe probe;
    const auto die = [] { ::kill(::getpid(), SIGKILL); };
    if (point <= 3) probe.onRow = [=](long r) { if (r == point) die(); };
    else if (point <= 8) probe.afterCommit = [=](int s) { if (s == point - 3) die(); };
    else probe.afterRewrite = [=](Rewrite r) { if (r == Rewrite::form_titsc11) die(); };
    // The kill happens in a child process, so the test itself goes on. A result other than -1
    // means that this point was not reached.
    if (kempa::test::inChild([&] { run("infpln_m", "lot9011", probe); }) != -1) continue;
    expectWhole(run_.local("lot0102.dbf"), point);
    // Only before the first commit must the rows be exactly the old ones; later points ask just
    // that the file opens whole.
    if (point <= 3) {
      EXPECT_EQ(dump("lot0102"), before) << point;
    }
    // Run again without a probe, over whatever the killed run left, including a source that may
    // already be rewritten.
    ASSERT_TRUE(run("infpln_m", "lot9011")) << point;
    const std::vector<std::string> rows = dump("lot9011");
    // A kill after the source rewrite leaves the 6545 row in place, and the rerun must not add a
    // second one.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "1/6545 30 02 110101 n15 o0 bn sS 1=4"), 1) << point;
    // The same result at every point: 9 replaced by 1000, the type 01 row of 6545 pruned, and 1102
    // appended with 2000.
    EXPECT_EQ(dump("lot0102"), (std::vector<std::string>{"1/111 20 01 0702 n15 o0 bn sS 11=1000",
                                                          "1/6545 30 02 110101 n15 o1 bn sS 1=4000 11=4000",
                                                          "1/111 20 01 1102 n7 o1 b s 11=2000"}))
        << point;
  }
}

TEST_F(Rewrites, TheLoadersRunFromTheirNamesAndAskTheWorkBatch) {
  make("lot9011", {{"1", "111", "20", "01", "0702", {{1, 1}}}});
  make("lot0102", {{"1", "111", "20", "01", "0702"}});
  // The answer to the question for the work batch: "0102" stands for lot0102. The source is not
  // asked for.
  term_.type("0102").press(key::Enter);
  infpln_m(run_);
  EXPECT_TRUE(term_.showed("Introducere date plan - in LotXXXX"));
  EXPECT_EQ(dump("lot0102"), (std::vector<std::string>{"1/111 20 01 0702 n15 o0 bn sS 11=1000"}));
  // With its source gone, infpln21 must still ask for the batch, then report the missing table and
  // change nothing; the second Enter below closes that message.
  std::filesystem::remove(run_.local("lot9211.dbf"));
  const std::string before = files("lot0102");
  term_.type("0102").press(key::Enter).press(key::Enter);
  infpln21(run_);
  EXPECT_TRUE(term_.showed("Introducere lege definitiva-SURSA 20- in LotXXXX"));
  EXPECT_TRUE(term_.showed("lot9211 nu exista"));
  EXPECT_EQ(files("lot0102"), before);
}

}  // namespace
}  // namespace kempa::transfers::test
