// The take-over of a batch into the central base: unit rows, differences and totals.
#include <gtest/gtest.h>

#include <fstream>

#include "batches/central_fixture.h"
#include "batches/central_update_impl.h"
#include "batches/central_update.h"
#include "platform/base/error.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"

namespace kempa::test {
namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
using batches::actcen;
using batches::actdat;

// Runs the two take-over steps over small bases and batches made in code, and checks the rows,
// marks and messages they leave. actdat writes batch values into the unit rows, clears the marks
// of the rows it has dealt with and leaves the differences in l1; actcen then adds those
// differences to the sector totals. Tests that check totals therefore run both in that order,
// while a test of l1's column mapping looks in between. Table-driven cases cover the arithmetic,
// and a raw-file test covers how amounts are read. The fixture derived from this one adds a
// scripted terminal, whose key presses must be queued before the call that shows a message.
class CentralUpdate : public CentralFixture {
 protected:
  // Expects the first values of `r`'s central-base row (whole units); an empty list: no row.
  void expectRow(const ValueRow& r, std::vector<long> vals, const std::string& why) {
    auto got = base(r);
    // An empty list demands that the row be absent, which differs from a row of zeros; for that,
    // pass {0}.
    if (vals.empty()) {
      EXPECT_TRUE(got.empty()) << why << ": " << r.key();
      return;
    }
    ASSERT_FALSE(got.empty()) << why << ": missing " << r.key();
    // Only the listed leading columns are compared, in cents: 5 here must stand as 500 in the
    // base. Later columns are not looked at.
    for (size_t i = 0; i < vals.size(); ++i)
      EXPECT_EQ(got[i], vals[i] * 100LL) << why << ": " << r.key() << " val" << i + 1;
  }
};

// `row` serves only for its key, so cases build it with an empty value list; the amounts to expect
// stand in `vals`.
struct Expect {
  ValueRow row;
  std::vector<long> vals;
};

struct Case {
  std::string name;
  std::vector<ValueRow> before;  // central base
  std::vector<ValueRow> batch;
  std::vector<Expect> after;
  // Counted after both steps, so the rows of l1 must still be there, not marked deleted, once
  // actcen has added them.
  long l1;    // rows of l1
  int marks;  // batch rows still marked
};

// Leaves nrval at 3, the number of columns the default variante gives form 20, even when fewer
// values are passed. A test with another mapping must set nrval itself.
ValueRow unit(std::string sect, std::string ord, std::vector<long> vals, int octv = 1) {
  ValueRow r{std::move(sect), std::move(ord), "20", "01", "0702", std::move(vals)};
  r.octv = octv;
  return r;
}

TEST_F(CentralUpdate, EdgeCases) {
  // More units than one run of unit rows under the base's lock takes.
  std::vector<ValueRow> many;
  // Odd h goes to sector 1 and even h to sector 2. Both count in total 3, so totals 0 and 3 must
  // come out equal.
  for (int h = 0; h < 250; ++h) many.push_back(unit(h % 2 ? "1" : "2", std::to_string(1000 + h), {h}));
  // 0 + 1 + ... + 249 = 31125. The unit with h = 0 brings no difference, which is why that case
  // expects 249 rows in l1 for 250 units.
  const long manySum = 249 * 250 / 2;
  // Differences, not batch values, reach the totals. For sector 4, 150 over a stored 50 gives
  // +100, so total 0 goes from 80 to 180 and total 3 stays at 30. For the unit standing twice, 1
  // to 5 gives 4 and 5 to 8 gives 3; with 2 from holder 112, the total is 1 + 4 + 3 + 2 = 10, from
  // three l1 rows.
  const Case cases[] = {
      {"a new unit makes its row and its totals",
       {},
       {unit("1", "111", {5, 6, 7})},
       {{unit("1", "111", {}), {5, 6, 7}}, {total("1", {}), {5, 6, 7}}, {total("0", {}), {5, 6, 7}},
        {total("3", {}), {5, 6, 7}}},
       1, 0},
      {"sector 4 +100 adds to 4 and 0, not to 3",
       {unit("4", "444", {50}), total("4", {50}), total("0", {80}), total("3", {30}), unit("1", "111", {30}),
        total("1", {30})},
       {unit("4", "444", {150})},
       {{unit("4", "444", {}), {150}}, {total("4", {}), {150}}, {total("0", {}), {180}}, {total("3", {}), {30}}},
       1, 0},
      {"sector 2 +100 adds to 2, 0 and 3",
       {unit("2", "222", {10}), total("2", {10}), total("0", {10}), total("3", {10})},
       {unit("2", "222", {110})},
       {{total("2", {}), {110}}, {total("0", {}), {110}}, {total("3", {}), {110}}},
       1, 0},
      {"two sector-1 units add their sum once",
       {unit("1", "111", {0}), unit("1", "112", {0}), total("1", {0}), total("0", {0}), total("3", {0})},
       {unit("1", "111", {30}), unit("1", "112", {70})},
       {{total("1", {}), {100}}, {total("0", {}), {100}}, {total("3", {}), {100}}},
       2, 0},
      {"equal values clear the mark and write no l1 row",
       {unit("5", "555", {1, 2, 3}), total("5", {1, 2, 3}), total("0", {1, 2, 3})},
       {unit("5", "555", {1, 2, 3})},
       {{total("5", {}), {1, 2, 3}}, {total("0", {}), {1, 2, 3}}},
       0, 0},
      {"blank and TOTC00 holders keep their marks",
       {},
       {unit("1", "", {9}), unit("1", "TOTC00", {9}), unit("1", "TOTC0012", {9})},
       {{total("1", {}), {}}, {unit("1", "TOTC00", {}), {}}},
       0, 3},
      {"units over several runs",
       {},
       many,
       {{total("0", {}), {manySum}}, {total("3", {}), {manySum}}, {unit("1", "1249", {}), {249}}},
       249, 0},
      {"a unit twice in the batch: the later row's values stay, both differences are added",
       {unit("1", "111", {1}), total("1", {1}), total("0", {1}), total("3", {1})},
       {unit("1", "111", {5}), unit("1", "111", {8}), unit("1", "112", {2})},
       {{unit("1", "111", {}), {8}}, {total("1", {}), {10}}, {total("0", {}), {10}}, {total("3", {}), {10}}},
       3, 0},
      {"rows marked 2 are taken",
       {},
       {unit("6", "666", {4}, 2)},
       {{unit("6", "666", {}), {4}}, {total("6", {}), {4}}, {total("0", {}), {4}}, {total("3", {}), {}}},
       1, 0},
  };
  for (const Case& c : cases) {
    // The cases share one run, so the base and l1 of the case before must go first, or their
    // amounts would enter this one's totals.
    reset();
    installDefault();
    addBase(c.before);
    makeBatch("lot0102", c.batch);
    actdat(run_, "02", "01");
    EXPECT_EQ(run_.varer, 0) << c.name;
    actcen(run_);
    EXPECT_EQ(run_.varer, 0) << c.name;
    for (const Expect& e : c.after) expectRow(e.row, e.vals, c.name);
    EXPECT_EQ(l1Rows(), c.l1) << c.name;
    EXPECT_EQ(marks("lot0102"), c.marks) << c.name;
    std::string why;
    // Covers the total rows that the case does not list as well.
    EXPECT_TRUE(totalsMatch(&why)) << c.name << ": " << why;
    // A second update right after writes nothing.
    auto was = baseRows();
    // The second actdat must leave l1 empty even when it takes no row; otherwise actcen would add
    // the first update's differences again. Holders that keep their marks must be passed over here
    // too.
    actdat(run_, "02", "01");
    actcen(run_);
    EXPECT_EQ(baseRows(), was) << c.name;
    EXPECT_EQ(l1Rows(), 0) << c.name;
  }
}

// The amounts of a row read from its record image are the table's own reading of each stored
// text, to the decimals it carries, or its refusal.
TEST_F(CentralUpdate, AmountsReadFromTheRecordAreTheTablesOwn) {
  // Each text fills the 17-character field exactly. The last is built by length because a literal
  // of NUL bytes would end at the first one.
  const std::string texts[] = {
      "           123.45", "          -123.45", "             0.00", "            -0.00",
      "                 ", " 1234567890123.45", "         00012.30", "               12",
      "            12.3 ", "  -9999999999.99 ", "*****************", std::string(17, '\0'),
  };
  const fs::path file = work_ / "sume.dbf";
  std::vector<tb::Field> fields = {tb::Field::character("cod", 3)};
  for (int i = 1; i <= batches::central::kCols; ++i) fields.push_back(tb::Field::numeric(batches::valField(i), 17, 2));
  {
    tb::Table t = tb::Table::create(file, fields);
    // The blank rows give the file its full size, so that the amounts can then be overwritten in
    // place.
    for (size_t r = 0; r < std::size(texts); ++r) t.appendBlank();
    t.close();
  }
  {
    // Each row holds its text in every amount, written as some other tool left it.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char h[12];
    f.read(reinterpret_cast<char*>(h), sizeof h);
    // In a dbf header, bytes 8-9 hold the header length and bytes 10-11 the record length, low
    // byte first.
    const long headerLen = h[8] | h[9] << 8, recLen = h[10] | h[11] << 8;
    for (size_t r = 0; r < std::size(texts); ++r)
      for (int k = 0; k < batches::central::kCols; ++k) {
        // Skips the record's deletion flag (1 byte) and `cod` (3), then 17 bytes for each amount
        // before this one: the second amount of the first row starts at headerLen + 21.
        f.seekp(headerLen + static_cast<long>(r) * recLen + 1 + 3 + 17 * k);
        f.write(texts[r].data(), 17);
      }
  }
  tb::Table t = tb::Table::open(file, {.readOnly = true});
  const batches::central::RowFields rf = batches::central::RowFields::of(t);
  for (size_t r = 0; r < std::size(texts); ++r) {
    t.go(static_cast<long>(r) + 1);
    for (int k = 0; k < batches::central::kCols; ++k) {
      std::string want, got;
      try {
        const Decimal d = t.num(rf.val[k]);
        // The scale is part of the comparison, so 12 and 12.00 count as different although their
        // values are equal.
        want = d.toString() + "/" + std::to_string(d.scale());
      } catch (const Error& e) {
        // A refusal is a result as well: both readings must fail with the same error number.
        want = "error " + std::to_string(e.number());
      }
      try {
        const Decimal d = rf.amount(t, k);
        got = d.toString() + "/" + std::to_string(d.scale());
      } catch (const Error& e) {
        got = "error " + std::to_string(e.number());
      }
      EXPECT_EQ(got, want) << "\"" << texts[r] << "\" val" << k + 1;
    }
  }
}

TEST_F(CentralUpdate, BatchColumnGoesToItsCentralColumn) {
  install({{"02", "20", "01", "01", 2}, {"02", "20", "02", "05", 2}});
  ValueRow r = unit("7", "777", {3, 8});
  // Must equal the number of variante rows for the form, here two, or actdat stops at the row.
  r.nrval = 2;
  makeBatch("lot0102", {r});
  actdat(run_, "02", "01");
  tb::Table l1 = tb::Table::open(work_ / "l1.dbf");
  l1.goTop();
  // The second slot of the l1 row belongs to batch column 2: col02 names the central column and
  // val02 holds the difference, the whole 8 because the unit is new.
  EXPECT_EQ(l1.str("col02"), "05");
  EXPECT_EQ(l1.num("val02"), Decimal(8));
  l1.close();
  actcen(run_);
  EXPECT_EQ(baseVal(unit("7", "777", {}), 5), 800);
  // Column 2 stays at zero, which shows that the value was not also stored by its position in the
  // batch.
  EXPECT_EQ(baseVal(unit("7", "777", {}), 2), 0);
  EXPECT_EQ(baseVal(total("0", {}), 5), 800);
}

// The map pairs batch column j with the row whose collot is j, whatever order the rows stand in.
TEST_F(CentralUpdate, MapFollowsCollotNotStoredOrder) {
  install({{"02", "20", "02", "09", 2}, {"02", "20", "01", "04", 2}});
  ValueRow r = unit("4", "444", {1, 2});
  r.nrval = 2;
  makeBatch("lot0102", {r});
  actdat(run_, "02", "01");
  actcen(run_);
  // Batch column 1 goes to column 04 although its row is stored second; pairing by stored order
  // would put 100 in column 09.
  EXPECT_EQ(baseVal(unit("4", "444", {}), 4), 100);
  EXPECT_EQ(baseVal(unit("4", "444", {}), 9), 200);
  EXPECT_EQ(baseVal(total("4", {}), 9), 200);
}

class CentralStops : public CentralUpdate {
 protected:
  // The run keeps a pointer to the member terminal, so it must not be used once the fixture is
  // gone.
  CentralStops() : term_(clock_) { run_.terminal = &term_; }
  screen::ScriptedTerminal term_;
};

TEST_F(CentralStops, FormWithTwoRowsOfOneCollotStops) {
  // There are two rows and nrval is 2, so a plain row count would agree; collot 01 stands twice
  // and 02 is missing.
  install({{"02", "20", "01", "01", 2}, {"02", "20", "01", "02", 2}});
  ValueRow r = unit("4", "444", {1, 2});
  r.nrval = 2;
  makeBatch("lot0102", {r});
  term_.press(screen::key::Enter, 2);
  actdat(run_, "02", "01");
  actcen(run_);
  EXPECT_TRUE(term_.showed("nrval<>nrcol"));
  EXPECT_TRUE(term_.showed("formular 20"));
  EXPECT_TRUE(term_.showed("Asigurati corectarea"));
  EXPECT_TRUE(baseRows().empty());
  EXPECT_EQ(marks("lot0102"), 1);
}

TEST_F(CentralStops, RowWithOtherNrvalStopsAfterTheRowsBefore) {
  installDefault();
  ValueRow third = unit("1", "113", {9, 9, 9, 9});
  third.nrval = 4;
  makeBatch("lot0102", {unit("1", "111", {1}), unit("1", "112", {2}), third, unit("1", "114", {4})});
  term_.press(screen::key::Enter, 2);
  actdat(run_, "02", "01");
  // Still run after the stop, because the two rows taken before it have their differences waiting
  // in l1.
  actcen(run_);
  EXPECT_TRUE(term_.showed("nrval<>nrcol"));
  EXPECT_EQ(term_.beeps(), 1);
  expectRow(total("1", {}), {3}, "two rows in");
  expectRow(unit("1", "113", {}), {}, "third not taken");
  // The refused third row and the fourth, which was never reached, keep their marks and can be
  // taken later.
  EXPECT_EQ(marks("lot0102"), 2);
  std::string why;
  EXPECT_TRUE(totalsMatch(&why)) << why;
}

TEST_F(CentralStops, MissingFormStops) {
  installDefault();
  ValueRow r = unit("1", "111", {1});
  r.form = "40";
  makeBatch("lot0102", {unit("1", "110", {5}), r});
  term_.press(screen::key::Enter);
  actdat(run_, "02", "01");
  actcen(run_);
  EXPECT_TRUE(term_.showed("Formular lipsa in variante"));
  EXPECT_TRUE(term_.showed("Eroare"));
  expectRow(total("0", {}), {5}, "first row in");
  EXPECT_EQ(marks("lot0102"), 1);
}

TEST_F(CentralStops, VariantUnderForm00IsRefused) {
  // Three columns match the batch row's nrval, so only the form differs: rows under 00 do not
  // stand in for form 20.
  install({{"02", "00", "01", "01", 3}, {"02", "00", "02", "02", 3}, {"02", "00", "03", "03", 3}});
  makeBatch("lot0102", {unit("1", "111", {1})});
  term_.press(screen::key::Enter);
  actdat(run_, "02", "01");
  EXPECT_TRUE(term_.showed("Formular lipsa in variante"));
  EXPECT_EQ(marks("lot0102"), 1);
}

TEST_F(CentralStops, BadCodesAreRefusedBeforeAnyFile) {
  installDefault();
  makeBatch("lot0102", {unit("1", "111", {1})});
  for (auto [var, nr] : {std::pair{"2", "01"}, {"02", "1"}, {"0a", "01"}, {"02", "010"}, {"", ""}}) {
    term_.press(screen::key::Enter);
    // Cleared each time so that a 1 left by the previous pair cannot pass for this pair's refusal.
    run_.varer = 0;
    actdat(run_, var, nr);
    EXPECT_EQ(run_.varer, 1) << var << "/" << nr;
    EXPECT_TRUE(term_.showed("Varianta si numarul lotului au cate doua cifre"));
  }
  EXPECT_FALSE(std::filesystem::exists(work_ / "l1.dbf"));
  EXPECT_FALSE(std::filesystem::exists(work_ / "l1s.dbf"));
  EXPECT_EQ(marks("lot0102"), 1);
}

// While another open holds variante (a capture elsewhere), nothing is taken.
TEST_F(CentralStops, RefusedWhileVarianteIsOpen) {
  installDefault();
  makeBatch("lot0102", {unit("1", "111", {1})});
  // Opened without asking for exclusive access, and that is already enough for actdat to be
  // refused.
  tb::Table held = tb::Table::open(data_ / "variante.dbf");
  term_.press(screen::key::Enter);
  actdat(run_, "02", "01");
  EXPECT_EQ(run_.varer, 1);
  EXPECT_TRUE(term_.showed("EROARE"));
  actcen(run_);
  EXPECT_TRUE(baseRows().empty());
  EXPECT_EQ(marks("lot0102"), 1);
  held.close();
  batches::takeOver(run_, "02", "01");
  EXPECT_EQ(marks("lot0102"), 0);
  expectRow(total("0", {}), {1}, "taken once free");
}

TEST_F(CentralStops, MissingBatchTakesNothing) {
  installDefault();
  term_.press(screen::key::Enter);
  batches::takeOver(run_, "02", "07");
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(l1Rows(), 0);
  EXPECT_TRUE(baseRows().empty());
}

// actcen that cannot open the central base keeps l1 for the next take-over, which adds it first.
TEST_F(CentralStops, KeptDifferencesAreAddedByTheNextTakeOver) {
  installDefault();
  makeBatch("lot0102", {unit("1", "111", {1})});
  makeBatch("lot0202", {unit("2", "222", {2})});
  actdat(run_, "02", "01");
  {
    // Holding the base exclusively makes actcen fail to open it. The unit row is written and its
    // mark cleared by now, so l1 alone still carries the +1 for the totals; the block ends to free
    // the base for the next take-over.
    tb::Table alone = tb::Table::open(data_ / "untforin.dbf", {tb::Access::Exclusive});
    term_.press(screen::key::Enter);
    actcen(run_);
    EXPECT_EQ(run_.varer, 1);
  }
  expectRow(total("0", {}), {}, "no totals yet");
  batches::takeOver(run_, "02", "02");
  expectRow(total("1", {}), {1}, "kept l1 added");
  expectRow(total("2", {}), {2}, "new batch added");
  // 1 kept plus 2 new. A lost l1 would give 2 here, and one added twice would give 4.
  expectRow(total("0", {}), {3}, "both once");
  expectRow(total("3", {}), {3}, "both once");
  std::string why;
  EXPECT_TRUE(totalsMatch(&why)) << why;
}

}  // namespace
}  // namespace kempa::test
