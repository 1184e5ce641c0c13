// The report definitions beside another workstation: a second process holds a table open,
// locked or alone, or adds a row meanwhile.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <stdexcept>

#include "fixture.h"
#include "platform/base/error.h"
#include "platform/screen/terminal.h"
#include "platform/table/table.h"
#include "reports/definitions/definitions.h"
#include "reports/definitions/parel.h"
#include "testkit/other_station.h"

namespace kempa::definitions::test {
namespace {

namespace tb = kempa::table;
using kempa::test::OtherStation;

// Runs `fn` in another process; whether it returned true there.
bool elsewhere(const std::function<bool()>& fn) {
  return kempa::test::inChild([&] {
    // Only the child's exit status comes back, so a false result has to become an exception; an
    // error thrown by `fn` itself, such as a refused open, then counts as a refusal too.
    if (!fn()) throw std::runtime_error("refused");
  }) == 0;
}

// Another workstation appends a selection row under the table lock.
bool appendElsewhere(const std::filesystem::path& file, const std::vector<std::string>& fields) {
  return elsewhere([&] {
    tb::Table t = tb::Table::open(file);
    // Several tries, because the station that held the table may have let go only a moment ago; if
    // none succeeds, nothing is appended and the caller gets false.
    if (!t.lockTable(tb::Retry::times(20))) return false;
    t.appendBlank();
    const char* names[] = {"codsit", "codform", "tipind", "indsel", "untsel", "parel"};
    // Values are matched to the column names by position, so callers pass at most six, in this
    // order; a shorter list leaves the last columns blank.
    for (size_t i = 0; i < fields.size(); ++i) t.setStr(names[i], fields[i]);
    t.close();
    return true;
  });
}

// Whether another workstation could lock the whole table now.
bool lockableElsewhere(const std::filesystem::path& file) {
  // One try without waiting, so the answer describes this very moment. The probe leaves no lock
  // behind: its table is a temporary in a process that ends at once.
  return elsewhere([&] { return tb::Table::open(file).lockTable(tb::Retry::once()); });
}

class Sharing : public Definitions {
 protected:
  void SetUp() override {
    make("pasdef", {{"0001", "001", "002", "Prima"}});
    make("lucrare", {{"01", "Unu", "0001"}});
    bool shares = false;
    {
      // A trial run of what each test relies on: with the table held exclusively by another
      // process, an open here must throw. The inner block ends that process before the test body
      // starts.
      OtherStation other(file("paspar"), OtherStation::Does::openExclusive);
      try {
        tb::Table::open(file("paspar"));
      } catch (const Error&) {
        // A refused open counts only if the other process really had the table; an error with any
        // other cause leaves `shares` false and the test is skipped.
        shares = other.holding();
      }
    }
    if (!shares) GTEST_SKIP() << "the table engine does not share tables between processes";
  }
  // The add of one row of type 01, pattern "5101", column `col`, on sector 01, line 01.
  void addRow(const std::string& col) {
    term_.line("20").press(key::Enter).line("5101").line(col);
  }
  void startAdd() {
    term_.press(key::ch('a'));
    enterHead("0001", true, "01", "", "01");
  }
  void endAdd() { term_.press(key::Esc, 4).press(key::ch('I')); }
};

TEST_F(Sharing, AnAddWaitsForTheOtherStationsLockAndKeepsItsOwnUntilPasEnds) {
  // Held by pointer so that a key trap can end the other process in the middle of the script,
  // while `pas` is running.
  auto other = std::make_unique<OtherStation>(file("paspar"), OtherStation::Does::lockTable);
  ASSERT_TRUE(other->holding());
  bool lockedWhileRunning = true;
  // The whole script is queued before `pas` starts, so outside events are tied to keys: when the
  // module reads F9 the lock goes, when it reads F10 the probe runs.
  screen::KeyTrap release(term_, key::F9, [&] { other.reset(); });
  screen::KeyTrap probe(term_, key::F10, [&] { lockedWhileRunning = !lockableElsewhere(file("paspar")); });
  startAdd();
  addRow("05");
  term_.press(key::ch('n'));                       // "Reluati d,n:": nothing stored
  addRow("07");
  // F9 has to come before the d, or the retry would meet the same lock and ask again.
  term_.press(key::F9).press(key::ch('d'));        // released meanwhile: stored
  term_.line("20").press(key::F10).press(key::Esc); // at the type list: the lock is still ours
  term_.press(key::Esc, 3).press(key::ch('I'));
  pas(run_);
  EXPECT_TRUE(term_.showed("Fisier blocat de alta statie"));
  EXPECT_TRUE(term_.showed("Reluati d,n:"));
  // A single row proves that the add answered with n left nothing behind: column 07 is there and
  // column 05 is not.
  EXPECT_EQ(rows("paspar"), (std::vector<std::string>{"0001|20|01|5101|11|070201"}));
  EXPECT_TRUE(lockedWhileRunning);
  EXPECT_TRUE(lockableElsewhere(file("paspar")));  // released when `pas` closed the table
}

// The retry has to search for the key again after getting the lock. A result kept from before the
// wait would append a second row with the key 0001, 20, 01, 5101, 11 instead of extending the one
// just stored.
TEST_F(Sharing, TheSameKeyStoredMeanwhileGetsTheGroupBehindItsRun) {
  auto other = std::make_unique<OtherStation>(file("paspar"), OtherStation::Does::lockTable);
  ASSERT_TRUE(other->holding());
  screen::KeyTrap meanwhile(term_, key::F9, [&] {
    // The holder must go first, since the append takes the table lock itself and would use up its
    // tries against it.
    other.reset();
    appendElsewhere(file("paspar"), {"0001", "20", "01", "5101", "11", "010101"});
  });
  startAdd();
  addRow("05");
  term_.press(key::F9).press(key::ch('d'));
  endAdd();
  pas(run_);
  // The other station's group 010101 comes first and this station's 050101 is joined to it, giving
  // 010101050101 in one row.
  EXPECT_EQ(rows("paspar"), (std::vector<std::string>{"0001|20|01|5101|11|010101050101"}));
}

TEST_F(Sharing, ASituationOrAWorkPairStoredMeanwhileIsNotStoredTwice) {
  // No lock is involved here: the other station stores 0009 after this one has typed its 001 and
  // 002 but before the name, so a check made only when the code was entered would miss it.
  screen::KeyTrap situation(term_, key::F9, [&] {
    elsewhere([&] {
      tb::Table t = tb::Table::open(file("pasdef"));
      if (!t.lockTable(tb::Retry::times(20))) return false;
      t.appendBlank();
      t.setStr("codsit", "0009");
      t.setStr("cap", "007");
      t.setStr("antet", "008");
      t.setStr("densit", "Altundeva");
      t.close();
      return true;
    });
  });
  term_.press(key::ch('a')).line("0009").press(key::ch('d')).line("001").line("002");
  term_.press(key::F9).line("Aici");
  term_.press(key::Esc, 2).press(key::ch('I'));
  pas(run_);
  // The row stored first wins whole: 007, 008 and Altundeva stay, and the typed 001, 002 and Aici
  // are dropped.
  EXPECT_EQ(rows("pasdef"), (std::vector<std::string>{"0001|001|002|Prima", "0009|007|008|Altundeva"}));
  EXPECT_TRUE(term_.showed("Altundeva"));

  make("pasdef", {{"0002", "001", "001", "Doua"}});  // a work names defined situations only
  auto other = std::make_unique<OtherStation>(file("lucrare"), OtherStation::Does::lockTable);
  screen::KeyTrap pair(term_, key::F10, [&] {
    // As above, the lock is released before the other station needs it, and the pair 01 with 0002
    // is in place by the time the d asks for another try.
    other.reset();
    elsewhere([&] {
      tb::Table t = tb::Table::open(file("lucrare"));
      if (!t.lockTable(tb::Retry::times(20))) return false;
      t.appendBlank();
      t.setStr("codluc", "01");
      t.setStr("codsit", "0002");
      t.close();
      return true;
    });
  });
  term_.press(key::ch('a')).line("01").line("Unu").line("0002");
  term_.press(key::F10).press(key::ch('d')).press(key::Enter);  // "dublura 01 0002"
  term_.press(key::Esc).press(key::ch('I'));
  luc(run_);
  EXPECT_TRUE(term_.showed("dublura 01 0002"));
  // The empty name shows whose row survived: this station would have stored Unu with 0002, while
  // the other one set only the two codes.
  EXPECT_EQ(rows("lucrare"), (std::vector<std::string>{"01|Unu|0001", "01||0002"}));
}

// Extending a run changes an existing row, so it needs that row's lock. The other station keeps it
// to the end of the test, and 010101 must not become 010101050101.
TEST_F(Sharing, AGroupForARowLockedElsewhereLeavesItsRun) {
  make("paspar", {{"0001", "20", "01", "5101", "11", "010101"}});
  OtherStation other(file("paspar"), OtherStation::Does::lockFirstRow);
  ASSERT_TRUE(other.holding());
  startAdd();
  addRow("05");
  term_.press(key::Enter);  // the error window
  endAdd();
  pas(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(rows("paspar"), (std::vector<std::string>{"0001|20|01|5101|11|010101"}));
}

// Merely having the table open elsewhere, with no lock, is enough to refuse these operations. Each
// case queues its keys, runs its module and then expects the refusal text and three untouched
// tables.
TEST_F(Sharing, DeletionsAndModificationsNeedTheTableAlone) {
  make("paspar", {{"0001", "20", "01", "5101", "11", "010101"}});
  struct Case {
    std::string table;
    std::function<void()> script;
    std::function<void(kempa::Run&)> module;
    std::string refusal;
  } cases[] = {
      {"paspar",
       [&] {
         term_.press(key::ch('s'));
         enterHead("0001", true, "01", "", "01");
         addRow("05");
         term_.press(key::Enter, 2);  // the error window, then "Stergere neefectuata"
         endAdd();
       },
       pas, "Stergere neefectuata"},
      {"paspar", [&] { term_.press(key::ch('t')).line("0001").press(key::Enter, 2).press(key::ch('I')); }, pas,
       "Stergere neefectuata"},
      {"pasdef", [&] { term_.press(key::ch('t')).line("0001").press(key::Enter, 2).press(key::ch('I')); }, pas,
       "Stergere neefectuata"},
      {"lucrare", [&] { term_.press(key::ch('m')).line("01").press(key::Enter, 2).press(key::ch('I')); }, luc,
       "Modificare neefectuata"},
      {"lucrare", [&] { term_.press(key::ch('s')).line("01").press(key::Enter, 2).press(key::ch('I')); }, luc,
       "Stergere neefectuata"},
  };
  for (auto& c : cases) {
    // Images of all three tables are taken before the attempt, so a change in a table other than
    // the refused one is noticed as well.
    std::string par = bytes("paspar"), def = bytes("pasdef"), work = bytes("lucrare");
    // Declared inside the loop, so each case's holder is gone before the next case begins.
    OtherStation other(file(c.table), OtherStation::Does::openShared);
    ASSERT_TRUE(other.holding());
    c.script();
    c.module(run_);
    EXPECT_TRUE(term_.showed(c.refusal)) << c.table << " " << c.refusal;
    EXPECT_EQ(bytes("paspar"), par) << c.table;
    EXPECT_EQ(bytes("pasdef"), def) << c.table;
    EXPECT_EQ(bytes("lucrare"), work) << c.table;
    // Keys left over would be read by the next case and shift its whole script, so each case must
    // use up exactly its own.
    EXPECT_EQ(term_.pending(), 0u) << c.table;
  }
}

TEST_F(Sharing, TheBulkMaintenanceHoldsItsTablesAlone) {
  {
    // A shared open is enough to keep `pasgen` out; the block then ends this holder, which would
    // otherwise stand in the way of the exclusive open below.
    OtherStation other(file("paspar"), OtherStation::Does::openShared);
    term_.press(key::Enter);  // the error window of the refused open; no menu
    pasgen(run_);
    EXPECT_TRUE(term_.showed("EROARE"));
    EXPECT_EQ(term_.pending(), 0u);
  }
  // While it runs elsewhere, the maintainers and any other open are refused.
  OtherStation running(file("paspar"), OtherStation::Does::openExclusive);
  ASSERT_TRUE(running.holding());
  OtherStation works(file("lucrare"), OtherStation::Does::openExclusive);
  ASSERT_TRUE(works.holding());
  term_.press(key::Enter, 2);  // the error windows of `lucrare` and `paspar`; no menu
  pas(run_);
  EXPECT_EQ(term_.pending(), 0u);
  // One Enter is enough for `luc`, against two for `pas`: it meets one refused table, not two.
  term_.press(key::Enter);
  luc(run_);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_THROW(tb::Table::open(file("paspar")), Error);
}

}  // namespace
}  // namespace kempa::definitions::test
