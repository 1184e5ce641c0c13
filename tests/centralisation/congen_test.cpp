// The general control: the copy of the merged rows with its tags, the marks of every row's
// correlations, the verification with the batch path set, the answers and bar D.
#include <gtest/gtest.h>

#include <filesystem>

#include "centralisation/calculations.h"
#include "centralisation/menu.h"
#include "common/registry.h"
#include "fixture.h"
#include "install/installer.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"
#include "testkit/testkit.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kempa::centralisation::test {
namespace {

namespace tb = kempa::table;
namespace fs = std::filesystem;

// Fixture for congen on a networked installation where a recorder is registered as fords. A test
// writes the correlations with blocks and the merged rows with makeL4, queues the keys and runs
// congen; the outcome is then read from lot0002.dbf, var0002.dbf and run_.
class GeneralControl : public Centralisation {
 protected:
  void SetUp() override {
    networkMode();
    install();
    make("varx", {}, run_.dataDir());
    // The batch path has to be caught during this call: when congen returns, run_.cales is blank
    // again and a later check would see nothing. The counter tells whether the verification was
    // reached at all.
    modules_.add("fords", [this](kempa::Run& r) { calesInFords_ = r.cales; ++fordsRuns_; });
    run_.modules = &modules_;
  }
  // `blocks`: correlations of variant 02 over the indicator 01/5102 of form 21 and one of form 20.
  void blocks(const std::vector<std::pair<std::string, std::string>>& corr, const std::vector<std::string>& terms) {
    std::vector<install::Row> corel, dfi;
    for (const auto& [log, tipbl] : corr) corel.push_back({"02", "21", log, tipbl, "", "", "1", "0", "1", "", "v[1]=v[2]", "6"});
    for (const std::string& log : terms) dfi.push_back({"21", "21", "01", "5102", "1", " 1", log});
    dfi.push_back({"21", "21", "01", "5102", "1", " 1", "0099"});  // not in corel: passed over
    make("corel", corel, run_.dataDir());
    // The layout is listed as dfixx while the file carries the variant in its name, so the
    // definition is looked up under one name and the table created under the other. The lookup
    // must succeed, as the pointer is dereferenced unchecked.
    const install::TableDef* def = cat_.find("dfixx");
    tb::Table t = install::createTable(*def, run_.dataDir() / "dfi02.dbf");
    install::appendRows(t, *def, dfi);
    t.close();
  }
  // The pending rows: unit|fd|nrz|positions marked.
  std::vector<std::string> pending() {
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(run_.shared("var0002.dbf"), {tb::Access::Shared, true});
    t.setOrder("unitfz");
    for (t.goTop(); !t.eof(); t.skip()) {
      std::string s = t.str("codunit") + "|" + t.str("fd") + "|" + t.str("nrz") + "|";
      std::string bits = t.str("bitlog");
      // Marks are listed counting from 1, so a '1' in the first character of bitlog is shown as
      // position 1.
      for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') s += std::to_string(i + 1) + ",";
      out.push_back(s);
    }
    return out;
  }
  // Queues the whole dialogue before congen starts, since congen takes its keys from the script.
  // With "esc" the question is left by the Esc key; other text is typed and confirmed with Enter.
  void go(const std::string& answer) {
    term_.type("02").press(key::Enter);
    term_.press(key::Enter);  // "Nu efectuati corectii pe cifre!"
    if (answer == "esc") term_.press(key::Esc);
    else term_.type(answer).press(key::Enter);
    congen(run_);
  }

  Registry modules_;
  std::string calesInFords_ = "unset";
  int fordsRuns_ = 0;
};

TEST_F(GeneralControl, MarksEveryCorrelationInItsBlockAndPosition) {
  blocks({{"0001", "n"}, {"0254", "n"}, {"0255", "b"}, {"9999", "n"}, {"0003", "d"}, {"0007", "n"}},
         {"0001", "0254", "0255", "9999", "0003", "0007"});
  makeL4(run_.dataDir(), {{"1", "4221306", "21", "01", "5102", {10}},
                          {"1", "4221306", "21", "01", "5102", {20}},  // shares every mark of the first
                          {"2", "4262152", "21", "01", "510201", {5}},
                          {"2", "4262152", "20", "01", "0702", {5}}});  // no term: no mark
  go("da");
  // A row holds 254 marks, so correlation n falls in block (n-1)/254+1 at position (n-1)%254+1:
  // 0254 gives 1 and 254, 0255 gives 2 and 1, 9999 gives 40 and 93 because 39*254 = 9906. Kinds
  // "n" and "b" are marked, 0003 of kind "d" is not. The term on 5102 also covers 510201, so the
  // second unit gets the same marks.
  EXPECT_EQ(pending(), (std::vector<std::string>{
                           "314221306   |21|1 |1,7,254,",
                           "314221306   |21|2 |1,",
                           "314221306   |21|40|93,",
                           "324262152   |21|1 |1,7,254,",
                           "324262152   |21|2 |1,",
                           "324262152   |21|40|93,",
                       }));
  EXPECT_EQ(calesInFords_, run_.cale);
  EXPECT_EQ(run_.cales, "");
  EXPECT_EQ(run_.rascen, "DA");
  tb::Table lot = tb::Table::open(run_.shared("lot0002.dbf"), {tb::Access::Shared, true});
  // The form 20 row is in the batch although it earned no mark: the copy does not depend on the
  // terms.
  EXPECT_EQ(lot.recordCount(), 4);
  std::vector<std::string> tags;
  for (const auto& t : lot.tags()) tags.push_back(t.name + "=" + t.key);
  EXPECT_EQ(tags[0], "TITIND=tipunt+codsect+codord+codform+tipind+codind");
  EXPECT_EQ(tags[3], "K2=tipunt+codsect+codord+codform+codsort");
}

TEST_F(GeneralControl, AnswersAndBarD) {
  blocks({{"0001", "n"}}, {"0001"});
  makeL4(run_.dataDir(), {{"1", "4221306", "21", "01", "5102", {10}}});
  struct Case {
    std::string typed, rascen;
  };
  for (const Case& c : std::vector<Case>{{"nu", "NU"}, {"da", "DA"}, {"esc", "  "}}) {
    // Set afresh in each round, so that "NU" or blanks can only come from this round's dialogue
    // and not from the one before.
    run_.rascen = "DA";
    go(c.typed);
    EXPECT_EQ(run_.rascen, c.rascen) << c.typed;
    const CenBar& d = centrdsBars()[3];
    for (Role role : {Role::administrator, Role::general_user, Role::operator_3, Role::operator_1}) {
      // The role is changed on a copy, because run_ itself is used again by the next rounds.
      kempa::Run as = run_;
      as.parol = role;
      // "NU" shuts the bar to the four roles; blanks after Esc leave it open just as "DA" does,
      // except to operator_1, who is refused whatever the answer.
      EXPECT_EQ(d.open(as), c.rascen != "NU" && role != Role::operator_1) << c.typed;
    }
  }
  // "xy" refused, the entry stays open until "da".
  term_.type("02").press(key::Enter).press(key::Enter).type("xy").press(key::Enter);
  term_.press(key::Backspace, 2).type("da").press(key::Enter);
  congen(run_);
  EXPECT_EQ(run_.rascen, "DA");
  // An empty script shows that "xy" did not end the entry: had it been accepted, the Backspaces
  // and "da" would still be queued.
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(GeneralControl, VariantRefusedOrEscaped) {
  blocks({{"0001", "n"}}, {"0001"});
  makeL4(run_.dataDir(), {});
  run_.rascen = "DA";
  term_.type("9 ").press(key::Enter).press(key::Enter);  // " nu este definita!"
  term_.press(key::Home).type("02").press(key::Esc);      // Esc after a change: taken
  term_.press(key::Enter).type("nu").press(key::Enter);
  congen(run_);
  EXPECT_TRUE(term_.showed("Varianta de lucru:9  nu este definita!"));
  EXPECT_TRUE(term_.showed("Reluati!"));
  EXPECT_EQ(run_.rascen, "NU");

  // Clears the batch file of the first dialogue, so that its absence after the second one shows
  // that the escaped control made none.
  fs::remove(run_.shared("lot0002.dbf"));
  term_.press(key::Esc).press(key::Enter);
  congen(run_);
  EXPECT_TRUE(term_.showed("Control neefectuat"));
  EXPECT_FALSE(fs::exists(run_.shared("lot0002.dbf")));
  EXPECT_EQ(run_.rascen, "NU");
  // The one run belongs to the first dialogue; Esc on an unchanged variant ends the control before
  // the verification.
  EXPECT_EQ(fordsRuns_, 1);
}

TEST_F(GeneralControl, CorrelationsHeldElsewhereRefuseBeforeAnythingIsMade) {
  blocks({{"0001", "n"}}, {"0001"});
  makeL4(run_.dataDir(), {{"1", "4221306", "21", "01", "5102", {10}}});
  for (const char* held : {"corel.dbf", "dfi02.dbf"}) {
    // A shared open elsewhere is already enough for a refusal. The holder lives for one round, so
    // each of the two files is tested by itself.
    kempa::test::OtherStation other(run_.shared(held), kempa::test::OtherStation::Does::openShared);
    ASSERT_TRUE(other.holding());
    run_.rascen = "DA";
    term_.type("02").press(key::Enter).press(key::Enter);  // the handler's window
    congen(run_);
    EXPECT_EQ(term_.pending(), 0u) << held;
    EXPECT_FALSE(fs::exists(run_.shared("lot0002.dbf"))) << held;
    EXPECT_FALSE(fs::exists(run_.shared("var0002.dbf"))) << held;
    EXPECT_EQ(run_.cales, "");
    EXPECT_EQ(run_.rascen, "DA");
    EXPECT_EQ(fordsRuns_, 0);
  }
}

TEST_F(GeneralControl, AnEarlierBatchInUseElsewhereIsNotReplaced) {
  blocks({{"0001", "n"}}, {"0001"});
  makeL4(run_.dataDir(), {{"1", "4221306", "21", "01", "5102", {10}}});
  go("da");
  // The added unit makes the merged rows differ from the existing batch, so a replaced file could
  // not have the same bytes as before.
  makeL4(run_.dataDir(), {{"1", "4221306", "21", "01", "5102", {10}}, {"1", "4335122", "21", "01", "5102", {10}}});
  std::string before = kempa::test::readFile(run_.shared("lot0002.dbf"));
  kempa::test::OtherStation other(run_.shared("lot0002.dbf"), kempa::test::OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.type("02").press(key::Enter).press(key::Enter);
  congen(run_);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(kempa::test::readFile(run_.shared("lot0002.dbf")), before);
  EXPECT_EQ(fordsRuns_, 1);
}

TEST_F(GeneralControl, KilledWhileMarkingMarksAfreshWhenRunAgain) {
  blocks({{"0001", "n"}, {"0002", "n"}}, {"0001", "0002"});
  makeL4(run_.dataDir(), {{"1", "4221306", "21", "01", "5102", {10}},
                          {"1", "4335122", "21", "01", "5102", {10}},
                          {"1", "4375267", "21", "01", "5102", {10}}});
  // The child works on its own copy of the fixture, so the keys it takes do not disturb the
  // parent's script. The files on disk are common to both, and what the killed child leaves there
  // is what the second run meets.
  pid_t pid = fork();
  if (pid == 0) {
    term_.type("02").press(key::Enter);
    congen(run_, [](long n) {
      // SIGKILL cannot be caught and runs no destructors, so the tables get no orderly close.
      if (n == 2) kill(getpid(), SIGKILL);
    });
    // Reached only if the callback did not kill the child; the exit is then normal and the
    // WIFSIGNALED assertion fails. Using _exit also keeps the child from carrying on with the rest
    // of the test program.
    _exit(3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  go("da");
  EXPECT_EQ(pending(), (std::vector<std::string>{"314221306   |21|1 |1,2,", "314335122   |21|1 |1,2,",
                                                 "314375267   |21|1 |1,2,"}));
}

}  // namespace
}  // namespace kempa::centralisation::test
