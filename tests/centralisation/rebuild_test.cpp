// The four rebuilds of the central base: the unit, grand, sector and composite blocks in their
// order, the kept units and keep-lists of each, the zero purge, the duplicates and the question.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "centralisation/centralisation.h"
#include "centralisation/rebuild.h"
#include "centralisation/rows.h"
#include "fixture.h"
#include "platform/table/table.h"

namespace kempa::centralisation::test {
namespace {

namespace tb = kempa::table;
namespace fs = std::filesystem;

V tot(std::string sect, std::vector<long> vals, std::string form = "20", std::string type = "01",
      std::string ind = "0702") {
  return V{std::move(sect), "", std::move(form), std::move(type), std::move(ind), std::move(vals), "1"};
}

class Rebuilding : public Centralisation {
 protected:
  void SetUp() override { install(); }
  void rebuildWith(const char* module) {
    term_.press(key::Enter);  // "Centralizare terminata!"
    rebuild(run_, *rebuildConfig(module));
  }
  // rebuild_a: seven gathered rows, a sector-total row and a typed total pseudo-holder among them.
  std::vector<V> rebuildA() {
    return {
        {"1", "4221306", "20", "01", "0702", {10, 20}},
        {"2", "4262152", "20", "01", "0702", {5}},
        {"1", "13574005", "20", "01", "0702", {7}},
        {"4", "4350602", "21", "01", "5102", {100}},
        {"1", "", "20", "01", "0702", {999}},
        {"1", "TOTC00", "20", "01", "0702", {888}},
        {"2", "11370190", "21", "01", "5102", {}},
    };
  }
};

TEST_F(Rebuilding, OrdinaryRebuildWritesUnitsThenGrandSectorAndCompositeTotals) {
  makeL4(run_.dataDir(), rebuildA(), false);
  rebuildWith("cends");
  EXPECT_EQ(base(), (std::vector<std::string>{
                        row({"1", "13574005", "20", "01", "0702", {7}}),
                        row({"1", "4221306", "20", "01", "0702", {10, 20}}),
                        row({"2", "4262152", "20", "01", "0702", {5}}),
                        row({"4", "4350602", "21", "01", "5102", {100}}),
                        row(tot("0", {22, 20})),
                        row(tot("0", {100}, "21", "01", "5102")),
                        row(tot("1", {17, 20})),
                        row(tot("2", {5})),
                        row(tot("4", {100}, "21", "01", "5102")),
                        row(tot("3", {7})),
                    }));
  tb::Table t = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Shared, true});
  std::vector<std::string> tags;
  for (const auto& tag : t.tags()) tags.push_back(tag.name);
  EXPECT_EQ(tags, (std::vector<std::string>{"TITIND", "INDTIT", "K1"}));
  EXPECT_TRUE(term_.showed("Baza in lucru exclusiv!"));
  EXPECT_TRUE(term_.showed("Centralizare terminata!"));
  EXPECT_FALSE(term_.showed("Randuri duble"));
  EXPECT_EQ(shortRows(run_.shared("l4.dbf")).size(), 7u) << "single-user: l4 stays filled";
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Rebuilding, EachVariantKeepsItsUnitsCompositesAndForms) {
  struct Case {
    const char* module;
    std::vector<V> gathered;
    std::vector<V> expected;
  };
  const Case cases[] = {
      {"cends_bnr",
       {{"1", "6367015", "20", "01", "0702", {50}},
        {"1", "4221306", "20", "01", "0702", {10}},
        {"6", "5000001", "20", "01", "0702", {3}},
        {"2", "4420490", "20", "01", "0702", {4}},
        {"2", "4262152", "60", "01", "0702", {}},
        {"2", "4262152", "64", "01", "0702", {}}},
       {{"1", "4221306", "20", "01", "0702", {10}},
        {"2", "4262152", "60", "01", "0702", {}},
        {"2", "4420490", "20", "01", "0702", {4}},
        {"6", "5000001", "20", "01", "0702", {3}},
        tot("0", {17}), tot("0", {}, "60"), tot("1", {10}), tot("2", {4}), tot("2", {}, "60"),
        tot("6", {3}), tot("3", {4}), tot("8", {13})}},
      {"cends_bnr_3tit",
       {{"1", "6367015", "20", "01", "0702", {50}},
        {"2", "14045240", "20", "01", "0702", {6}},
        {"1", "13574005", "20", "01", "0702", {7}},
        {"1", "18210625", "66", "01", "0702", {}}},
       {{"1", "6367015", "20", "01", "0702", {50}},
        {"2", "14045240", "20", "01", "0702", {6}},
        tot("0", {56}), tot("1", {50}), tot("2", {6}), tot("8", {50})}},
      {"cends_tit_pensii",
       {{"7", "11424532", "20", "01", "0702", {1}},
        {"1", "2873508800", "20", "01", "0702", {2}},
        {"1", "4267095", "20", "01", "0702", {3}},
        {"1", "4204275", "20", "01", "0702", {4}},
        {"1", "4221306", "20", "01", "0702", {90}}},
       {{"1", "2873508800", "20", "01", "0702", {2}},
        {"1", "4204275", "20", "01", "0702", {4}},
        {"1", "4267095", "20", "01", "0702", {3}},
        {"7", "11424532", "20", "01", "0702", {1}},
        tot("0", {10}), tot("1", {9}), tot("7", {1}), tot("7", {3}), tot("8", {3}), tot("9", {4})}},
  };
  for (const Case& c : cases) {
    makeL4(run_.dataDir(), c.gathered, false);
    rebuildWith(c.module);
    std::vector<std::string> want;
    for (const V& v : c.expected) want.push_back(row(v));
    EXPECT_EQ(base(), want) << c.module;
  }
}

TEST_F(Rebuilding, ARebuildThatWouldLeaveNoRowKeepsTheBase) {
  struct Case {
    const char* what;
    const char* module;
    std::vector<V> gathered;
  } cases[] = {
      {"no unit row", "cends", {{"1", "", "20", "01", "0702", {5}}, {"2", "TOTC0001", "20", "01", "0702", {5}}}},
      {"an empty l4", "cends", {}},
      {"none of the units of D2", "cends_bnr_3tit", {{"1", "4221306", "20", "01", "0702", {10}}}},
      {"none of the units of D3", "cends_tit_pensii", {{"1", "4221306", "20", "01", "0702", {10}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeL4(run_.dataDir(), {{"1", "4221306", "20", "01", "0702", {10}}}, false);
    rebuildWith("cends");
    std::vector<std::string> before = base();
    ASSERT_FALSE(before.empty());
    makeL4(run_.dataDir(), c.gathered, false);
    term_.press(key::Enter);  // the refusal
    rebuild(run_, *rebuildConfig(c.module));
    EXPECT_TRUE(term_.showed("Baza centrala ar ramane goala: refacere neefectuata"));
    EXPECT_EQ(base(), before);
    EXPECT_EQ(term_.pending(), 0u);
  }
}

TEST_F(Rebuilding, AUnitRowInTwoBatchesIsKeptOnceTheLaterOne) {
  makeL4(run_.dataDir(), {{"1", "4221306", "20", "01", "0702", {10}},
                          {"2", "4262152", "20", "01", "0702", {1}},
                          {"1", "4221306", "20", "01", "0702", {12}}},
         false);
  // "n" to the question leaves the base as it was; "d" goes on.
  std::vector<std::string> before = base();
  term_.type("n");
  rebuild(run_, *rebuildConfig("cends"));
  EXPECT_TRUE(term_.showed("Randuri duble in L4. Continuati? (d/n)"));
  EXPECT_EQ(base(), before);
  EXPECT_FALSE(term_.showed("Centralizare terminata!"));
  EXPECT_EQ(term_.pending(), 0u);
  term_.type("d");
  rebuildWith("cends");
  EXPECT_EQ(base(), (std::vector<std::string>{row({"1", "4221306", "20", "01", "0702", {12}}),
                                              row({"2", "4262152", "20", "01", "0702", {1}}),
                                              row(tot("0", {13})), row(tot("1", {12})), row(tot("2", {1}))}));
  EXPECT_TRUE(term_.showed("Randuri duble in L4: 1"));
}

// Amounts stored in other shapes than the engine writes (leading zeros, a signed zero, no whole
// part, blanks, more decimals than the field's) reach the base as the engine writes their values; those stored as it writes
// them are copied.
TEST_F(Rebuilding, AmountsStoredInOtherShapesReachTheBaseAsTheEngineWritesThem) {
  struct Case {
    const char* stored;
    const char* written;
  };
  const Case cases[] = {
      {"  000000000012.50", "            12.50"}, {"            -0.00", "             0.00"},
      {"              .50", "             0.50"}, {"             -.50", "            -0.50"},
      {"                 ", "             0.00"}, {"  -00000000012.34", "           -12.34"},
      {"           -12.34", "           -12.34"}, {"  999999999999.99", "  999999999999.99"},
      {"             0.07", "             0.07"}, {"           12.345", "            12.35"},
  };
  const fs::path l4 = run_.dataDir() / "l4.dbf";
  makeL4(run_.dataDir(), {{"1", "4221306", "20", "01", "0702", {1}}}, false);
  auto offsetOf = [](const tb::Table& t, const std::string& name) {
    int at = 1;
    for (int f = 0; f < t.field(name); ++f) at += t.fields()[static_cast<size_t>(f)].width;
    return at;
  };
  {
    tb::Table t = tb::Table::open(l4, {tb::Access::Shared, true});
    std::fstream f(l4, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char h[2];
    f.seekg(8);
    f.read(reinterpret_cast<char*>(h), 2);
    const int headerLen = h[0] | h[1] << 8;
    for (size_t c = 0; c < std::size(cases); ++c) {
      f.seekp(headerLen + offsetOf(t, valName(static_cast<int>(c) + 1)));
      f.write(cases[c].stored, 17);
    }
  }
  rebuildWith("cends");
  tb::Table b = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Shared, true});
  b.go(1);
  for (size_t c = 0; c < std::size(cases); ++c) {
    const std::string field = valName(static_cast<int>(c) + 1);
    EXPECT_EQ(std::string(b.record() + offsetOf(b, field), 17), cases[c].written) << cases[c].stored;
    b.go(2);  // the grand total
    EXPECT_EQ(std::string(b.record() + offsetOf(b, field), 17), cases[c].written) << cases[c].stored;
    b.go(1);
  }
}

TEST_F(Rebuilding, TheQuestionEmptiesTheServersL4OnlyOnD) {
  networkMode();
  install();
  struct Case {
    std::string typed;  // before the key
    screen::Key key;
    size_t left;
  };
  const Case cases[] = {{"", key::Esc, 2}, {"", key::Enter, 2}, {"n", key::None, 2}, {"xD", key::None, 0}};
  for (const Case& c : cases) {
    makeL4(run_.dataDir(), {{"1", "4221306", "20", "01", "0702", {10}}, {"2", "4262152", "20", "01", "0702", {1}}});
    term_.type(c.typed);
    if (c.key != key::None) term_.press(c.key);
    rebuildWith("cends");
    EXPECT_TRUE(term_.showed("ATENTIE!! Goliti fisierul L4,existent pe server? d,n:"));
    EXPECT_EQ(shortRows(run_.shared("l4.dbf")).size(), c.left);
    EXPECT_EQ(base().size(), 5u);
    EXPECT_EQ(term_.pending(), 0u);
  }
}

TEST_F(Rebuilding, AFailureBeforeTheSwapKeepsTheOldBaseAndSkipsTheRest) {
  networkMode();
  install();
  tb::Table b = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Exclusive});
  b.appendBlank();
  b.setStr("tipunt", "3");
  b.setStr("codord", "999");
  b.close();
  std::vector<std::string> old = base();
  // Two holders whose sum no longer fits the amount field.
  makeL4(run_.dataDir(), {{"1", "4221306", "20", "01", "0702", {99999999999999}},
                          {"1", "4262152", "20", "01", "0702", {99999999999999}}});
  term_.press(key::Enter);  // the error window
  rebuild(run_, *rebuildConfig("cends"));
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(run_.varer, 1);
  EXPECT_EQ(base(), old);
  EXPECT_FALSE(term_.showed("Goliti fisierul L4"));
  EXPECT_FALSE(term_.showed("Centralizare terminata!"));
  EXPECT_EQ(shortRows(run_.shared("l4.dbf")).size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(run_.dataDir() / "~untforin.dbf"));
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::centralisation::test
