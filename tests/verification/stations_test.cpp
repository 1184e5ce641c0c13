// Two workstations on one pending table, a capture's queue left by a killed run, and the
// take-over while another workstation holds `variante`.
#include <unistd.h>

#include "batches/central_update.h"
#include "correlations/blocks.h"
#include "correlations/pending.h"
#include "platform/base/text.h"
#include "platform/screen/terminal.h"
#include "platform/table/table.h"
#include "verification_fixture.h"

namespace kempa::verification::test {
namespace {

namespace tb = kempa::table;
namespace co = kempa::correlations;

const T kTotal{"21", "01", "5102"}, kPart1{"21", "02", "510201"};

// Sets position `p` of the unit's form-21 block 1 from another process, as an editor save or
// the other workstation's verification would.
void markElsewhere(const std::filesystem::path& var, const std::string& unit, int p) {
  int st = kempa::test::inChild([&] {
    tb::Table t = tb::Table::open(var, {tb::Access::Shared});
    t.setOrder("unitfz");
    co::setMark(t, unit, "21", {1, p}, '1', true, [&](tb::Table& r) { r.setStr("codunit", unit); });
    t.close();
    _exit(0);
  });
  ASSERT_EQ(st, 0);
}

TEST_F(Verify, MarksSetElsewhereDuringTheWalkSurviveTheSave) {
  cor("21", 1, "v[1]=v[2]", 6, {kTotal, kPart1});
  row("1", "0000000001", "21", "01", "5102", {"100"});
  row("1", "0000000001", "21", "02", "510201", {"90"});
  flag(kUnit1, "21", 1, {1});
  flag(kUnit2, "21", 1, {1});
  open();
  const auto var = run_.shared("var0102.dbf");
  // While the grid waits: another process marks position 5 of this unit's row and position 3
  // of the other unit's row.
  screen::KeyTrap trap(term_, key::F9, [&] {
    markElsewhere(var, kUnit1, 5);
    markElsewhere(var, kUnit2, 3);
  });
  term_.press(key::F9).press(key::Esc).type("c");  // unit 1: abandoned, stays pending
  walk(kUnit1);
  close();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(flags(kUnit1, "21", 1), "1   1");
  EXPECT_EQ(flags(kUnit2, "21", 1), "1 1");
}

TEST_F(Verify, EachWorkstationClearsOnlyItsOwnUnitsFlags) {
  cor("21", 1, "v[1]=v[2]", 6, {kTotal, kPart1});
  flag(kUnit1, "21", 1, {1});
  flag(kUnit2, "21", 1, {1});
  open();
  const auto var = run_.shared("var0102.dbf");
  // The other workstation verifies unit 2 (holds: both rows missing, 0 = 0) in its own process.
  int st = kempa::test::inChild([&] {
    tb::Table t = tb::Table::open(var, {tb::Access::Shared});
    t.setOrder("unitfz");
    t.seek(co::unitfzKey(kUnit2, "21", 1), tb::Match::Whole);
    t.lockRow(tb::Retry::forever(), false);
    t.setStr("bitlog", std::string(254, ' '));
    t.unlockRow(t.recno());
    t.close();
    _exit(0);
  });
  ASSERT_EQ(st, 0);
  walk(kUnit1);
  close();
  EXPECT_EQ(flags(kUnit1, "21", 1), "");
  EXPECT_EQ(flags(kUnit2, "21", 1), "");
}

TEST_F(Verify, AWalkKilledWhileSavingFlagsIsEndedByARerun) {
  cor("21", 1, "v[1]>=0", 7, {kTotal});
  cor("21", 255, "v[1]>=0", 7, {kTotal});
  flag(kUnit1, "21", 1, {1});
  flag(kUnit1, "21", 2, {1});
  open();
  int st = kempa::test::inChild([&] {
    verifyCorrelations(run_, o_, "", [](long n) {
      if (n == 1) _exit(7);  // the first row written, its lock still held
    });
    _exit(0);
  });
  EXPECT_EQ(st, 7);
  close();
  // The table opens with its index and no lock stays.
  {
    tb::Table t = tb::Table::open(run_.shared("var0102.dbf"), {tb::Access::Shared});
    t.setOrder("unitfz");
    EXPECT_TRUE(t.seek(co::unitfzKey(kUnit1, "21", 2), tb::Match::Whole));
    EXPECT_TRUE(t.lockTable());
    t.unlock();
  }
  EXPECT_EQ(flags(kUnit1, "21", 1), "");
  EXPECT_EQ(flags(kUnit1, "21", 2), "1");
  reopen();
  walk();
  close();
  EXPECT_EQ(flags(kUnit1, "21", 2), "");
}

}  // namespace
}  // namespace kempa::verification::test
