// The attach dialogs: a step's codes, its refusals and counts on screen; the two chains of the
// maintenance menu, what each choice starts, and Esc at every prompt of a chain.
#include <gtest/gtest.h>

#include <sstream>

#include "common/registry.h"
#include "fixture.h"
#include "install/installer.h"
#include "platform/table/table.h"
#include "transfers/attach.h"
#include "transfers/transfers.h"

namespace kempa::transfers::test {
namespace {

namespace tb = kempa::table;

// Marks the n-th button of a group (from the first) and leaves it.
void mark(screen::ScriptedTerminal& t, int n) {
  // With n = 0 only Esc is queued, so the button the group already starts on stands; n = 2 queues
  // Down, Down, Enter, Esc.
  if (n) t.press(key::Down, n).press(key::Enter);
  t.press(key::Esc);
}

// The batches every dialog test starts from, with the real transfers registered, so that a chain
// run here finds its steps by name and goes through their own prompts. The rows are chosen to meet
// or miss each other, and the counts checked below depend on them.
class Atasare : public Transfers {
 protected:
  Atasare() {
    registerTransfers(modules_);
    run_.modules = &modules_;
    batch("lot9910", {{"21", "10", "511001", {{1, 5}}}});
    batch("lotbiltrim", {{"01", "25", "010221", {{1, 6}, {2, 7}}}});
    batch("lotbilan", {{"01", "25", "010221", {{1, 8}}}});
    // Against lot0102, the 0702 row here finds a counterpart and the 1102 row finds none: the "1
    // modified, 1 added" that the confirmed step must show. A row added to either batch moves
    // those counts.
    work("lot8811", {{"20", "01", "0702", {{1, 100}}}, {"20", "01", "1102", {{1, 50}}}});
    work("lotven", {{"20", "01", "0702", {{1, 90}}}});
    work("lot0102", {{"20", "01", "0702", {{13, 1}}}, {"01", "25", "010221", {{5, 2}}}});
  }

  // A batch of the template's layout, which the fixture's catalogue does not name.
  void work(const std::string& name, const std::vector<V>& rows) {
    // The same definition creates the table and appends to it, so the values line up with its
    // columns. The catalogue must hold lot0000, since the result of find is dereferenced at once.
    const install::TableDef& def = *cat_.find("lot0000");
    tb::Table t = install::createTable(def, run_.local(name + ".dbf"));
    std::vector<install::Row> rs;
    for (const V& v : rows) {
      // Values go by position: ten leading fields, then fifteen amounts, 25 in all. A column
      // absent from `vals` becomes "0.00"; {13, 1} puts "1.00" in the thirteenth amount.
      install::Row r = {v.tip, v.sect, v.ord, v.form, v.type, v.code, "", "15", "0", ""};
      for (int c = 1; c <= 15; ++c) r.push_back(v.vals.count(c) ? std::to_string(v.vals.at(c)) + ".00" : "0.00");
      rs.push_back(r);
    }
    install::appendRows(t, def, rs);
  }

  // A snapshot of the six batches in a fixed order, compared before and after a step to show
  // whether it changed anything.
  std::string all() {
    std::string s;
    for (const char* b : {"lot0102", "lot8811", "lotven", "lot9910", "lotbiltrim", "lotbilan"}) s += files(b);
    return s;
  }

  // A member because run_ keeps only a pointer to it while the test body runs.
  Registry modules_;
};

TEST_F(Atasare, TheTwoCodeDialogRefusesWithoutTouchingABatch) {
  struct Case {
    const char* name;
    std::function<void(screen::ScriptedTerminal&)> keys;
    const char* shown;
  };
  const Case cases[] = {
      {"n clears both codes",
       [](auto& t) {
         // After "n" the two Enters pass both prompts as they stand, now blank, and "d" confirms.
         // Hence the message has four blanks where "lot7777" has its code.
         t.type("8811").press(key::Enter).type("0102").press(key::Enter).type("n");
         t.press(key::Enter, 2).type("d").press(key::Enter);
       },
       "lot     nu exista    Tastati ENTER"},
      {"a missing source", [](auto& t) { t.type("7777").press(key::Enter).type("0102").press(key::Enter).type("d").press(key::Enter); },
       "lot7777 nu exista    Tastati ENTER"},
      {"a missing work batch",
       [](auto& t) { t.type("8811").press(key::Enter).type("0202").press(key::Enter).press(key::Esc).press(key::Enter); },
       "lot0202 nu exista    Tastati ENTER"},
      {"one code for both",
       [](auto& t) {
         // This refusal takes a further key after its Enter: the closing Esc leaves the dialog,
         // where the missing-batch cases end on the Enter.
         t.type("0102").press(key::Enter).type("0102").press(key::Enter).type("d").press(key::Enter).press(key::Esc);
       },
       "Lotul sursa si destinatie sunt acelasi    Tastati ENTER"},
      {"Esc at the codes", [](auto& t) { t.press(key::Esc); }, "COD LOT DESTINATIE:"},
  };
  // Taken once for all the cases: each must leave the batches as the first one found them.
  const std::string before = all();
  for (const Case& c : cases) {
    c.keys(term_);
    atastrez(run_);
    EXPECT_TRUE(term_.showed(c.shown)) << c.name;
    EXPECT_EQ(all(), before) << c.name;
    // A key left over means a prompt that never came, and it would also be read by the next case.
    EXPECT_EQ(term_.pending(), 0u) << c.name;
  }
  EXPECT_TRUE(term_.showed("Introducere date trezorerii-VENITURI-CHELTUIELI- in LotXXXX"));
  EXPECT_TRUE(term_.showed("Lot sursa judete    = LOT8811"));
  EXPECT_TRUE(term_.showed("CORECT?(d/n)"));
}

TEST_F(Atasare, AConfirmedStepShowsItsCountsAndAOneCodeStepAsksTheWorkBatch) {
  term_.type("8811").press(key::Enter).type("0102").press(key::Enter).press(key::Esc);  // Esc goes on
  atastrez(run_);
  // The label takes 24 characters and the right-aligned count 11, so 35 leaves out whatever
  // follows on the row.
  EXPECT_EQ(term_.row(3).substr(0, 35), "Inreg. modificate in lot          1");
  EXPECT_EQ(term_.row(4).substr(0, 35), "Inreg. adaugate   in lot          1");
  const std::string after = all();
  // The source is fixed here (lotven), so one code is enough and no confirmation is queued.
  term_.type("0102").press(key::Enter);
  atas_ven(run_);
  EXPECT_TRUE(term_.showed("Introducere date venituri - trim. precedent- in LotXXXX"));
  EXPECT_TRUE(term_.showed("LOT destinatie "));
  EXPECT_NE(all(), after);
  std::filesystem::remove(run_.local("lotven.dbf"));
  // Taken again after the removal, since the missing file alone could make the earlier snapshot
  // differ.
  const std::string without = all();
  term_.type("0102").press(key::Enter).press(key::Enter);
  atas_ven(run_);
  EXPECT_TRUE(term_.showed("lotven nu exista    Tastati ENTER"));
  EXPECT_EQ(all(), without);
  EXPECT_EQ(term_.pending(), 0u);
}

// A registry that records what the chains start.
class Chains : public Atasare {
 protected:
  Chains() {
    for (const char* m : {"atastrez", "atas_ven", "trsbil_trim", "trsbil_tr1", "ataslunar_a", "infpln_m", "infpl20n",
                          "infpln1_m", "infpln2_m", "infpln20", "infpln21", "ataslunar", "atastrez56", "infpln56",
                          "infpln56_i", "infpln56_d", "trsbil_luna", "trsbil_trprec", "trsbil_anprec"})
      recording_.add(m, [this, m](kempa::Run&) { started_.push_back(m); });
  }
  Registry recording_;
  std::vector<std::string> started_;
};

TEST_F(Chains, EachChoiceRunsItsChainInOrder) {
  run_.modules = &recording_;
  const std::vector<std::string> counties = {"atastrez", "atas_ven", "trsbil_trim", "trsbil_tr1", "ataslunar_a"};
  // The ministries' chains are their own plan loaders followed by the whole county chain.
  auto with = [&](std::vector<std::string> first) {
    first.insert(first.end(), counties.begin(), counties.end());
    return first;
  };
  struct Case {
    const char* name;
    bool month;
    // Button positions counted from 0, as mark() takes them: MINISTERE AN is 1, 1 and starts 4 + 5
    // = 9 steps.
    int budget, period;
    std::vector<std::string> started;
  };
  const std::vector<Case> cases = {
      {"JUDETE TRIM", false, 0, 0, counties},
      {"JUDETE AN", false, 0, 1, counties},
      {"MINISTERE TRIM", false, 1, 0, with({"infpln_m", "infpl20n"})},
      {"MINISTERE AN", false, 1, 1, with({"infpln1_m", "infpln2_m", "infpln20", "infpln21"})},
      {"Cont exec. Judete AN", true, 0, 1, {"ataslunar"}},
      {"Cont exec.Ministere", true, 1, 0, {"ataslunar"}},
      {"Art.56 Judete", true, 2, 1, {"atastrez56"}},
      {"Art.56 Ministere LUNA", true, 3, 0, {"infpln56", "atastrez56"}},
      {"Art.56 Ministere AN", true, 3, 1, {"infpln56_i", "infpln56_d", "atastrez56"}},
      {"Bilant", true, 4, 1, {"trsbil_luna", "trsbil_trprec", "trsbil_anprec"}},
  };
  for (const Case& c : cases) {
    started_.clear();
    mark(term_, c.budget);
    mark(term_, c.period);
    term_.type("d");
    c.month ? atasare_luna(run_) : atasare_trim(run_);
    EXPECT_EQ(started_, c.started) << c.name;
    EXPECT_EQ(term_.pending(), 0u) << c.name;
  }
  EXPECT_TRUE(term_.showed("ALEGERE TIP BUGET SI PERIOADA-LUCRARE TRIMIESTRIALA"));
  // The newline in the expected text requires the title to end there.
  EXPECT_TRUE(term_.showed("ALEGERE TIP BUGET SI PERIOADA-LUCRARE LUNARA\n"));
  // The title on line 1, the hint on line 3.
  std::istringstream picture(term_.history().front());
  std::vector<std::string> lines;
  for (std::string l; std::getline(picture, l);) lines.push_back(l);
  // An assertion that stops the test, as lines[3] below needs at least four lines.
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[1], std::string(10, ' ') + "ALEGERE TIP BUGET SI PERIOADA-LUCRARE TRIMIESTRIALA");
  EXPECT_EQ(lines[3], std::string(10, ' ') + "Dupa alege tastati ESC");
}

TEST_F(Chains, IesireAsksNoPeriodAndNAsksAgain) {
  run_.modules = &recording_;
  // One Up from the first button wraps round to the last, Iesire, however many buttons the menu
  // has. No period or confirmation is queued, so asking for either would find the script empty.
  term_.press(key::Up).press(key::Enter).press(key::Esc);
  atasare_trim(run_);
  term_.press(key::Up).press(key::Enter).press(key::Esc);
  atasare_luna(run_);
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(term_.pending(), 0u);
  // "n", then MINISTERE / AN.
  mark(term_, 1);
  mark(term_, 0);
  term_.type("n");
  // One Down must reach MINISTERE again, so the second round starts from the first button and not
  // from the earlier choice.
  mark(term_, 1);
  mark(term_, 1);
  term_.type("d");
  atasare_trim(run_);
  EXPECT_EQ(started_.size(), 9u);
  EXPECT_EQ(started_.front(), "infpln1_m");
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Atasare, EscAtEveryPromptRunsThroughTheChainAndChangesNoBatch) {
  const std::string before = all();
  // Two Escs keep the first button of both groups, JUDETE and TRIM, whose chain has five steps.
  term_.press(key::Esc, 2).type("d");
  term_.press(key::Esc, 5);  // a code prompt of each step
  atasare_trim(run_);
  EXPECT_EQ(all(), before);
  EXPECT_TRUE(term_.showed("Introducere date lunare-luna precedenta - in LotXXXX-TRIM-DDS"));
  EXPECT_EQ(term_.pending(), 0u);
  // The plan loader of "Art.56 Ministere", then the treasury step.
  mark(term_, 3);
  mark(term_, 0);
  // One Esc for each of the two steps; an Esc in the first must not keep the second from starting.
  term_.type("d").press(key::Esc, 2);
  atasare_luna(run_);
  EXPECT_TRUE(term_.showed("Introducere date plan - in LotXXXX"));
  EXPECT_EQ(all(), before);
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::transfers::test
