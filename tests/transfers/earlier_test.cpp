// The six earlier-period batches: the rows each member takes from the central base and how it
// writes them, the counts and closing texts, the refusals while another workstation holds a
// table, a writer killed at any point, and an empty base.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "fixture.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"
#include "transfers/earlier.h"
#include "transfers/transfers.h"

namespace kempa::transfers::test {
namespace {

namespace tb = kempa::table;
using kempa::test::OtherStation;

// Columns 1 to 8 hold their own number, so each value shows the column it came from.
std::map<int, long> own() { return {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}; }

// Leaves the unit fields at V's defaults; a test that needs a total row changes them itself.
V row(std::string form, std::string type, std::string code) {
  return {std::move(form), std::move(type), std::move(code), own()};
}

class Earlier : public Transfers {
 protected:
  // A base of every kind of row the members tell apart, out of key order, with total rows that
  // no member takes.
  void SetUp() override {
    // Form 55 comes first and the form 40 rows below are shuffled too, so the sorted lists the
    // tests expect cannot come from a plain copy in record order.
    std::vector<V> rows = {
        row("55", "25", "550100"),     row("01", "25", "010221"),   row("02", "25", "020100"),
        row("05", "25", "050100"),     row("17", "25", "170100"),   row("25", "25", "250100"),
        row("27", "25", "270100"),     row("29", "25", "290100"),   row("31", "25", "310100"),
        row("54", "25", "54007"),      row("01", "25", "01007"),    row("20", "01", "4902"),
        row("21", "01", "5002"),       row("20", "01", "5102"),     row("21", "01", "510156"),
        row("21", "13", "51010101"),   row("21", "13", "51015601"), row("21", "14", "5101560101"),
        row("21", "06", "510201"),
    };
    for (const char* n : {"40236", "40006", "40007", "40149", "40150", "40179", "40180", "40235"})
      rows.push_back(row("40", "25", n));
    // Totals with the same form, type and code as unit rows already in the base. A member that
    // took them would show an extra row or a doubled value for 010221, 4902 or 40006.
    for (V total : {row("01", "25", "010221"), row("20", "01", "4902"), row("40", "25", "40006")}) {
      total.tip = "1";
      total.ord = "";
      rows.push_back(total);
    }
    base(rows);
  }

  // module must name a known member, since the pointer is used unchecked. refill reports failure
  // with a negative number, so a result of 0 still counts as success.
  std::vector<std::string> refilled(const char* module, bool year = false) {
    const Member& m = *member(module);
    EXPECT_GE(refill(run_, m, year), 0) << module;
    return rows(m.batch);
  }
};

// tail carries its own leading bar, nrval and the values: 006 with |1|2.00 becomes
// 40|25|40006|1|2.00.
std::vector<std::string> arrears(const std::string& tail, const std::vector<std::string>& numbers) {
  std::vector<std::string> out;
  for (const std::string& n : numbers) out.push_back("40|25|40" + n + tail);
  return out;
}

std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<std::string> kAllRows = {"006", "007", "149", "150", "179", "180", "235", "236"};

// Read a value as a column number: 2.00 was taken from val02 of the base, 6.00 from val06. Whole
// vectors are compared, so order counts too. The cases share one base and selbilan runs twice on
// the same batch, so its second run must replace the 15 rows of the first with its own 18.
TEST_F(Earlier, EachMemberTakesItsRowsFormsAndColumns) {
  // Short rows: form, type, code, nrval, then the values up to the last one set.
  const std::vector<std::string> head = {"01|25|01007|1|2.00", "01|25|010221|1|2.00", "02|25|020100|1|2.00",
                                         "05|25|050100|1|4.00", "17|25|170100|1|2.00"};
  const std::vector<std::string> tail = {"54|25|54007|1|2.00", "55|25|550100|1|2.00"};
  struct Case {
    const char* module;
    bool year;
    std::vector<std::string> expected;
  };
  // nrval is no count of the filled columns: crea_lot_lunarbiljud writes 1 with two values, and
  // selbiltrim writes 2 for form 05, where rows() drops the zero in val02. Form and code can
  // change on the way: the base has no form 26 or 28, and its code 5102 stands under form 20 but
  // comes out under 21.
  const Case cases[] = {
      {"selbilan", false, join({head, arrears("|1|2.00", kAllRows), tail})},
      {"selbilan", true,
       join({head, {"25|25|250100|1|4.00", "26|25|260100|1|8.00", "28|25|280100|1|7.00"},
             arrears("|1|2.00", kAllRows), tail})},
      {"selbiltrim", false,
       join({{"01|25|01007|2|1.00|2.00", "01|25|010221|2|1.00|2.00", "02|25|020100|2|1.00|2.00", "05|25|050100|2|4.00",
              "17|25|170100|2|1.00|2.00", "31|25|310100|2|1.00|2.00"},
             arrears("|2|1.00|2.00", kAllRows),
             {"54|25|54007|2|1.00|2.00"}})},
      {"crea_lot_lunar", false,
       {"20|01|4902|1|6.00", "21|01|5102|1|6.00", "21|01|510156|1|6.00", "21|13|51010101|1|6.00",
        "21|13|51015601|1|6.00"}},
      {"crea_lot_lunar56", false, {"21|13|51015601|1|6.00", "21|14|5101560101|1|6.00"}},
      {"crea_lot_lunarbiljud", false,
       join({{"01|25|01007|1|1.00|2.00", "01|25|010221|1|1.00|2.00"},
             arrears("|1|1.00|2.00", {"006", "150", "179", "236"})})},
      {"crea_lot_lunarbil", false,
       join({{"01|25|01007|1|1.00|2.00", "01|25|010221|1|1.00|2.00"}, arrears("|1|1.00|2.00", kAllRows),
             {"54|25|54007|1|1.00|2.00"}})},
  };
  for (const Case& c : cases) EXPECT_EQ(refilled(c.module, c.year), c.expected) << c.module << (c.year ? " AN" : "");
}

TEST_F(Earlier, WrittenRowsAreHolderRowsWithBlankSortCodeAndFlags) {
  // year is true so that selbilan writes its longer list, with forms 26 and 28 among its rows.
  for (const Member& m : members()) {
    ASSERT_GE(refill(run_, m, true), 0) << m.module;
    tb::Table t = tb::Table::open(run_.local(m.batch + ".dbf"), {tb::Access::Shared, true});
    // An empty batch would skip the loop below and pass without checking a single row.
    ASSERT_GT(t.recordCount(), 0) << m.module;
    for (t.goTop(); !t.eof(); t.skip()) {
      // tipunt 3, codsect 1 and codord 111 joined together; rtrim removes the padding of codord.
      EXPECT_EQ(t.str("tipunt") + t.str("codsect") + rtrim(t.str("codord")), "31111") << m.module;
      EXPECT_EQ(t.str("codsort"), std::string(14, ' ')) << m.module;
      EXPECT_EQ(t.str("octbl"), " ") << m.module;
      EXPECT_EQ(t.num("octv"), Decimal(0)) << m.module;
      EXPECT_FALSE(t.deleted()) << m.module;
    }
    std::vector<std::string> tags;
    for (const tb::TagSpec& s : t.tags()) tags.push_back(s.name);
    EXPECT_EQ(tags, (std::vector<std::string>{"TITIND", "INDTIT", "K1", "K2"})) << m.module;
  }
}

TEST_F(Earlier, BarCShowsItsCountsThenItsClosingAfterTheBatchIsInPlace) {
  term_.press(key::Enter);
  crea_lot_lunar(run_);
  EXPECT_TRUE(term_.showed("Introducere date lunare- luna precedenta in LOTUNA"));
  // The fixture creates lot9910 empty, so all five rows count as added and none as removed or
  // changed.
  EXPECT_TRUE(term_.showed("Inreg. eliminate  in lot          0"));
  EXPECT_TRUE(term_.showed("Inreg. modificate in lot          0"));
  EXPECT_TRUE(term_.showed("Inreg. adaugate   in lot          5"));
  EXPECT_TRUE(term_.showed("S-a creat LOT9910"));
  EXPECT_EQ(rows("lot9910").size(), 5u);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Earlier, SelbilanAsksThePeriodAndIesireLeavesTheBatchByteIdentical) {
  batch("lotbilan", {row("01", "25", "OLD")});
  const std::string before = files("lotbilan");
  // Two steps down from the first button. No d and no Enter for a closing message are scripted,
  // since leaving this way confirms and creates nothing.
  term_.press(key::Down, 2).press(key::Enter).press(key::Esc);  // IESIRE
  selbilan(run_);
  EXPECT_TRUE(term_.showed("ALEGERE TIP BUGET - TRIM./AN -"));
  EXPECT_TRUE(term_.showed("Dupa alegere tastati ESC"));
  EXPECT_EQ(files("lotbilan"), before);
  EXPECT_FALSE(term_.showed("S-a creat Lotbilan"));

  // One step down picks AN, Esc leaves the buttons, d confirms, and the last Enter answers the
  // closing message.
  term_.press(key::Down).press(key::Enter).press(key::Esc).type("d").press(key::Enter);  // AN
  selbilan(run_);
  EXPECT_TRUE(term_.showed("S-a creat Lotbilan"));
  // Index 5 is the first row after the five of forms 01 to 17. Without the year it would be
  // 40|25|40006, so this row proves that the choice of AN reached the refill.
  EXPECT_EQ(rows("lotbilan")[5], "25|25|250100|1|4.00");
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Earlier, AnEmptyBaseLeavesAnEmptyBatchAndTheClosingMessage) {
  // Recreates the base without rows. The OLD row must vanish and the closing message still appear:
  // having nothing to copy is a success, not an error.
  base({});
  batch("lotbiltrim", {row("01", "25", "OLD")});
  term_.press(key::Enter);
  selbiltrim(run_);
  EXPECT_TRUE(rows("lotbiltrim").empty());
  EXPECT_TRUE(term_.showed("S-a creat Lotbiltrim"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Earlier, ATableHeldElsewhereShowsTheHandlersWindowAndKeepsTheBatch) {
  struct Case {
    const char* held;
    OtherStation::Does how;
  };
  // The base has to be held exclusively to keep selbilan from reading it; for the batch, which is
  // to be replaced, a shared hold elsewhere is already enough to stop the run.
  const Case cases[] = {{"untforin.dbf", OtherStation::Does::openExclusive},
                        {"lotbilan.dbf", OtherStation::Does::openShared}};
  batch("lotbilan", {row("01", "25", "OLD")});
  const std::string before = files("lotbilan");
  for (const Case& c : cases) {
    OtherStation other(run_.local(c.held), c.how);
    ASSERT_TRUE(other.holding()) << c.held;
    term_.press(key::Esc).type("d").press(key::Enter);  // TRIM, then the error window
    selbilan(run_);
    EXPECT_TRUE(term_.showed("EROARE")) << c.held;
    EXPECT_FALSE(term_.showed("S-a creat Lotbilan")) << c.held;
    EXPECT_EQ(run_.varer, 1) << c.held;
    EXPECT_EQ(files("lotbilan"), before) << c.held;
    EXPECT_FALSE(std::filesystem::exists(run_.workdir / "~lotbilan.dbf")) << c.held;
    EXPECT_EQ(term_.pending(), 0u) << c.held;
  }
}

TEST_F(Earlier, AMissingBatchGoesToTheHandlerAndIsNotCreated) {
  std::filesystem::remove(run_.local("lot9910.dbf"));
  std::filesystem::remove(run_.local("lot9910.cdx"));
  term_.press(key::Enter);  // the error window
  // Called without runMember, yet an Enter is scripted: refill itself leads to the error window
  // and then reports the failure as -1.
  EXPECT_EQ(refill(run_, *member("crea_lot_lunar"), false), -1);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(std::filesystem::exists(run_.local("lot9910.dbf")));
}

TEST_F(Earlier, AFailureWhileWritingGoesToTheHandlerAndKeepsTheOldBatch) {
  batch("lotbilan", {row("01", "25", "OLD")});
  const std::string before = files("lotbilan");
  RefillProbe probe;
  // Row 3 of 15 puts the failure in the middle of the writing, before the old batch is replaced.
  probe.onRow = [](long n) {
    if (n == 3) throw Error(tb::err::kWrite, "Eroare la scriere 'lotbilan.dbf'", "append");
  };
  term_.press(key::Esc).type("d").press(key::Enter);  // TRIM, then the error window
  runMember(run_, *member("selbilan"), probe);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(term_.showed("S-a creat Lotbilan"));
  EXPECT_EQ(files("lotbilan"), before);
  EXPECT_FALSE(std::filesystem::exists(run_.workdir / "~lotbilan.dbf"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Earlier, AWriterKilledAnywhereLeavesTheOldBatchOrTheNewWhole) {
  const Member& m = *member("selbilan");
  const std::vector<V> oldRows = {row("01", "25", "OLD"), row("02", "25", "OLD2")};
  batch("lotbilan", oldRows);
  const std::vector<std::string> before = rows("lotbilan");
  ASSERT_GE(refill(run_, m, false), 0);
  const std::vector<std::string> after = rows("lotbilan");
  // Five rows of forms 01 to 17, eight of form 40, then 54 and 55. The loop below splits its
  // points at 15, so with another row count it would mix up rows and swap steps.
  ASSERT_EQ(after.size(), 15u);
  int killed = 0, fresh = 0;
  // The writer dies after each row it writes, then after each step of the swap.
  for (int point = 1; point <= 25; ++point) {
    batch("lotbilan", oldRows);
    RefillProbe probe;
    // Points 1 to 15 are row numbers and 16 to 25 are swap steps 1 to 10, so point 18 means step
    // 3. A step number the swap does not reach kills nothing, and the round is skipped below.
    const long at = point <= 15 ? point : point - 15;
    const auto die = [at](long p) {
      if (p == at) ::kill(::getpid(), SIGKILL);
    };
    if (point <= 15) probe.onRow = die;
    else probe.afterCommit = [die](int s) { die(s); };
    if (kempa::test::inChild([&] { refill(run_, m, false, probe); }) != -1) continue;
    ++killed;
    expectWhole(run_.local("lotbilan.dbf"), point);
    const std::vector<std::string> now = rows("lotbilan");
    EXPECT_TRUE(now == before || now == after) << "point " << point;
    fresh += now == after;
  }
  // The rows give at most 15 kills, so a higher count needs at least one during the swap.
  EXPECT_GT(killed, 15) << "the writer died at every row and at steps of the swap";
  EXPECT_GT(fresh, 0) << "a kill late in the swap leaves the new batch";
}

}  // namespace
}  // namespace kempa::transfers::test
