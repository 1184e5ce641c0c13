// The maintainers beside another workstation: a second process holds a table open or locked
// while the maintainer runs.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "fixture.h"
#include "testkit/other_station.h"
#include "platform/base/error.h"
#include "reference/reference.h"
#include "testkit/other_station.h"

namespace kempa::reference::test {
namespace {

namespace tb = kempa::table;

using kempa::test::OtherStation;

// Whether the table engine keeps another process out of a table held exclusively.
bool engineShares(const std::filesystem::path& file) {
  OtherStation other(file, OtherStation::Does::openExclusive);
  if (!other.holding()) return false;
  try {
    tb::Table t = tb::Table::open(file);
    return false;
  } catch (const Error&) {
    return true;
  }
}

// Another process adds a form under the whole-table lock, as the form maintainer would.
void addFormElsewhere(const std::filesystem::path& file, const std::string& code) {
  pid_t pid = fork();
  if (pid == 0) {
    try {
      tb::Table t = tb::Table::open(file);
      if (!t.lockTable(tb::Retry::times(20))) _exit(1);
      t.appendBlank();
      t.setStr("codform", code);
      t.setStr("tipform", "v");
      t.setStr("dens", "Altundeva");
      t.close();
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
}

class Sharing : public Maintainers {
 protected:
  void SetUp() override {
    make("nomtipi", {{"01", "Capitol"}, {"02", "Subcapitol"}});
    make("nomform", {{"01", "v", "Bilant", ""}, {"20", "v", "Venituri", ""}});
    make("nomcol", {{"20", "01", "n", "Prevederi", ""}, {"20", "02", "b", "Incasari", ""}});
    if (!engineShares(file("nomtipi"))) GTEST_SKIP() << "the table engine does not share tables between processes yet";
  }
  // Whether another process could open `name` exclusively now.
  bool otherCanHoldAlone(const std::string& name) {
    OtherStation other(file(name), OtherStation::Does::openExclusive);
    return other.holding();
  }
};

TEST_F(Sharing, AddRefusedUnderAnotherStationsLockStoresNothingOnN) {
  std::string before = bytes("nomform");
  OtherStation other(file("nomform"), OtherStation::Does::lockTable);
  ASSERT_TRUE(other.holding());
  term_.press(key::ch('a')).line("05").press(key::Enter).line("Fonduri").press(key::Enter, 3);
  term_.press(key::ch('d'));  // corect
  term_.press(key::ch('n'));  // Reluati d,n:
  term_.press(key::ch('I'));
  actfrm(run_);
  EXPECT_TRUE(term_.showed("Fisier blocat de alta statie"));
  EXPECT_TRUE(term_.showed("Reluati d,n:"));
  EXPECT_EQ(bytes("nomform"), before);
  // The table is not left locked: the other station gives up its lock, and another can lock it.
  other.release();
  OtherStation third(file("nomform"), OtherStation::Does::lockTable);
  EXPECT_TRUE(third.holding());
}

TEST_F(Sharing, AddRetriedWithDStoresOnceTheLockIsFree) {
  auto other = std::make_unique<OtherStation>(file("nomform"), OtherStation::Does::lockTable);
  ASSERT_TRUE(other->holding());
  screen::KeyTrap free(term_, key::F(12), [&] { other->release(); });
  term_.press(key::ch('a')).line("05").press(key::Enter).line("Fonduri").press(key::Enter, 3);
  term_.press(key::ch('d'));                       // corect
  term_.press(key::F(12)).press(key::ch('d'));     // the lock is freed, then "d" tries again
  term_.press(key::ch('I'));
  actfrm(run_);
  EXPECT_TRUE(term_.showed("Reluati d,n:"));
  EXPECT_EQ(rows("nomform").back(), "05|v|Fonduri|");
}

// The plain add relies on the engine's lock of the append: refused, the error window tells it and
// nothing is stored.
TEST_F(Sharing, APlainAddRefusedByTheAppendLockStoresNothing) {
  std::string before = bytes("nomtipi");
  OtherStation other(file("nomtipi"), OtherStation::Does::lockTable);
  ASSERT_TRUE(other.holding());
  term_.press(key::ch('a')).line("07").line("Alineat");
  term_.press(key::Enter);  // the error window
  term_.press(key::ch('I'));
  acttipi(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(bytes("nomtipi"), before);
}

// The key is looked up again under the lock: a form another station added meanwhile is refused.
TEST_F(Sharing, AKeyAddedElsewhereMeanwhileIsFoundUnderTheLock) {
  screen::KeyTrap meanwhile(term_, key::F(12), [&] { addFormElsewhere(file("nomform"), "05"); });
  term_.press(key::ch('a')).line("05").press(key::Enter).line("Fonduri").press(key::Enter, 3);
  term_.press(key::F(12)).press(key::ch('d'));  // corect, after the other station's add
  term_.press(key::Enter);                      // dublura 05
  term_.press(key::ch('I'));
  actfrm(run_);
  EXPECT_TRUE(term_.showed("dublura 05"));
  EXPECT_EQ(rows("nomform"), (std::vector<std::string>{"01|v|Bilant|", "20|v|Venituri|", "05|v|Altundeva|"}));
  OtherStation next(file("nomform"), OtherStation::Does::lockTable);
  EXPECT_TRUE(next.holding());
}

TEST_F(Sharing, ModifyAndDeleteRefusedWhileAnotherStationHasTheTableOpen) {
  std::string before = bytes("nomtipi");
  auto other = std::make_unique<OtherStation>(file("nomtipi"), OtherStation::Does::openShared);
  ASSERT_TRUE(other->holding());
  screen::KeyTrap free(term_, key::F(12), [&] { other->release(); });
  term_.press(key::ch('m')).line("02");
  term_.press(key::Enter);  // the error window
  term_.press(key::Enter);  // Fisier blocat / Modificare neefectuata / Reluati!
  term_.press(key::ch('t')).line("02");
  term_.press(key::Enter).press(key::Enter);  // Stergere neefectuata
  term_.press(key::ch('n')).press(key::Esc);  // the view still works on the shared table
  // Once the other station has closed the table, the modify is done at once.
  term_.press(key::F(12));
  term_.press(key::ch('m')).line("02").line("Subcapitolul");
  term_.press(key::ch('I'));
  acttipi(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_TRUE(term_.showed("Modificare neefectuata"));
  EXPECT_TRUE(term_.showed("Stergere neefectuata"));
  EXPECT_TRUE(term_.showed("Reluati!"));
  EXPECT_EQ(rows("nomtipi"), (std::vector<std::string>{"01|Capitol", "02|Subcapitolul"}));
  EXPECT_TRUE(otherCanHoldAlone("nomtipi"));
}

TEST_F(Sharing, TheTableIsSharedAgainAfterAModify) {
  bool alone = true, shared = false;
  screen::KeyTrap probe(term_, key::F(12), [&] {
    alone = otherCanHoldAlone("nomtipi");
    OtherStation reader(file("nomtipi"), OtherStation::Does::openShared);
    shared = reader.holding();
  });
  term_.press(key::ch('m')).line("02").line("Subcap");
  term_.press(key::F(12)).press(key::ch('I'));
  acttipi(run_);
  EXPECT_FALSE(alone);  // this maintainer still has it open
  EXPECT_TRUE(shared);  // but shared
}

// Deleting a form holds its columns too before anything goes: with the columns held elsewhere,
// neither the form nor its columns are deleted.
TEST_F(Sharing, AFormDeleteRefusedOnTheColumnsDeletesNothing) {
  std::string forms = bytes("nomform"), cols = bytes("nomcol");
  OtherStation other(file("nomcol"), OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.press(key::ch('t')).press(key::Down).press(key::Enter).press(key::ch('d'));
  term_.press(key::Enter);  // the error window
  term_.press(key::Enter);  // Fisier coloane blocat
  term_.press(key::ch('I'));
  actfrm(run_);
  EXPECT_TRUE(term_.showed("Fisier coloane blocat"));
  EXPECT_TRUE(term_.showed("Stergere neefectuata"));
  EXPECT_FALSE(term_.showed("in fis coloane"));  // nothing was deleted, not only the columns
  EXPECT_EQ(bytes("nomform"), forms);
  EXPECT_EQ(bytes("nomcol"), cols);
}

TEST_F(Sharing, TheVariantMaintainerCannotStartWhileVarianteIsOpenElsewhere) {
  make("variante", {{"02", "20", "01", "01", "1"}});
  OtherStation other(file("variante"), OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.press(key::Enter);  // the error window; the maintainer returns at once
  actvar(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::reference::test
