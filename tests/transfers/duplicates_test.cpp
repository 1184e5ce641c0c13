// The duplicate checks and the decimals check: three equal rows in a batch and in the central
// base, the pairs of the base and a second run over its marks, the read-only grid, the base held
// by another workstation, a batch purge killed anywhere, and the rows with decimals.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "fixture.h"
#include "install/installer.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"
#include "transfers/batch_checks.h"

namespace kempa::transfers::test {
namespace {

namespace tb = kempa::table;
using kempa::test::OtherStation;
using kempa::test::tableRows;

// Three equal rows of one key and the same indicator under form 20.
const std::vector<V> kThreeAndOne = {
    {"21", "01", "5102", {{1, 1}}, "3", "2", "222"},
    {"21", "01", "5102", {{1, 2}}, "3", "2", "222"},
    {"20", "01", "5102", {{1, 4}}, "3", "2", "222"},
    {"21", "01", "5102", {{1, 3}}, "3", "2", "222"},
};
// The first of three equal rows stays, so 1.00 remains and 2.00 and 3.00 go. The form is part of
// the key, so the form 20 row with 4.00 is no duplicate.
const std::vector<std::string> kPurged = {"21|01|5102|1|1.00", "20|01|5102|1|4.00"};

class Duplicates : public Transfers {};

// One session with three answers: the first finds 2 duplicates and takes an Enter for the count
// and one for the deletion, the second names a missing batch, the third finds 0, so a single Enter
// is enough before Esc leaves.
TEST_F(Duplicates, ABatchLosesItsSecondAndThirdEqualRows) {
  batch("lot0199", kThreeAndOne, "lot0000");
  term_.line("0199").press(key::Enter, 2);  // the count, the deletion
  term_.line("0299").press(key::Enter);     // not there: asked again
  term_.line("0199").press(key::Enter).press(key::Esc);
  dublura(run_, {});
  EXPECT_TRUE(term_.showed("VERIFICARE INDICATORI DUBLI DIN LOT-ul  BENEFICIARULUI"));
  EXPECT_TRUE(term_.showed("LOT-ul CONTINE         2 INDICATORI DUBLI"));
  EXPECT_TRUE(term_.showed("**** S-AU STERS INREGISTRARILE DUBLE"));
  EXPECT_TRUE(term_.showed("lot0299 nu exista    Tastati ENTER"));
  EXPECT_TRUE(term_.showed("LOT-ul CONTINE         0 INDICATORI DUBLI"));
  EXPECT_EQ(term_.pending(), 0u);
  // rows() puts a star before a marked record, so this equality also shows that the duplicates
  // were physically removed, not just marked.
  EXPECT_EQ(rows("lot0199"), kPurged);
  expectWhole(run_.local("lot0199.dbf"), 0);
}

TEST_F(Duplicates, APurgeKilledAnywhereLeavesTheOldBatchOrTheNewWhole) {
  batch("lot0199", kThreeAndOne, "lot0000");
  const std::vector<std::string> before = rows("lot0199");
  int killed = 0, fresh = 0;
  // The hook receives the step number and kills the process at the step equal to point. Points
  // beyond the last step kill nothing; the child then ends normally, inChild does not return -1
  // and the round is skipped.
  for (int point = 1; point <= 8; ++point) {
    // Rebuilt for each point, because the previous child may already have put the purged batch in
    // place.
    batch("lot0199", kThreeAndOne, "lot0000");
    const auto die = [point](int s) {
      if (s == point) ::kill(::getpid(), SIGKILL);
    };
    term_.line("0199").press(key::Enter, 2).press(key::Esc);
    if (kempa::test::inChild([&] { dublura(run_, {die}); }) != -1) continue;
    ++killed;
    expectWhole(run_.local("lot0199.dbf"), point);
    const std::vector<std::string> now = rows("lot0199");
    EXPECT_TRUE(now == before || now == kPurged) << "point " << point;
    fresh += now == kPurged;
  }
  // Without these two checks the loop would pass even if no child had been killed, or if all the
  // kills had come before the new batch was in place.
  EXPECT_GT(killed, 0);
  EXPECT_GT(fresh, 0);
}

class BaseDuplicates : public Transfers {
 protected:
  BaseDuplicates() {
    // Records 1, 3 and 5 agree in everything but the value. Record 2 differs in its unit and
    // record 4 in its form, and both lie between the equal rows, so duplicates cannot be found by
    // comparing neighbouring record numbers.
    base({{"01", "25", "010221", {{1, 1}}, "1", "7", ""},
          {"01", "25", "010221", {{1, 9}}, "3", "7", "4520901"},
          {"01", "25", "010221", {{1, 2}}, "1", "7", ""},
          {"02", "25", "010221", {{1, 4}}, "1", "7", ""},
          {"01", "25", "010221", {{1, 3}}, "1", "7", ""}});
  }

  // The rows of a base-layout table as "mark|tipunt|codsect|form|val01".
  std::vector<std::string> short_(const std::filesystem::path& file) {
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(file, {tb::Access::Shared, true});
    for (long r = 1; r <= t.recordCount(); ++r) {
      t.go(r);
      out.push_back(std::string(t.deleted() ? "*" : "") + t.str("tipunt") + t.str("codsect") + "|" + t.str("codform") +
                    "|" + t.num("val01").toString(0));
    }
    return out;
  }
};

TEST_F(BaseDuplicates, MarksStayAndEveryMarkedRowIsPairedWithTheOneBefore) {
  const std::vector<std::string> marked = {"17|01|1", "37|01|9", "*17|01|2", "17|02|4", "*17|01|3"};
  // The equal rows hold 1, 2 and 3, which gives the pairs 1-2 and 2-3, one for each marked row;
  // the middle row therefore appears twice.
  const std::vector<std::string> pairs = {"17|01|1", "17|01|2", "17|01|2", "17|01|3"};
  for (int run = 0; run < 2; ++run) {  // the second run counts and pairs the old marks again
    // Typing in the grid changes nothing.
    term_.press(key::Enter, 2).type("7x").press(key::Tab).type("5").press(key::Enter).press(key::Esc);
    dublura_ufi(run_);
    EXPECT_TRUE(term_.showed("UNTFORIN-ul CONTINE         2 INDICATORI DUBLI")) << run;
    EXPECT_TRUE(term_.showed("**** IDENTIFICATI INREGISTRARILE DUBLE-provenite din Loturile centralizate"));
    EXPECT_TRUE(term_.showed("Asteptati afisarea ind. dubli-in caz ca exista"));
    EXPECT_EQ(term_.pending(), 0u);
    EXPECT_EQ(short_(run_.shared("untforin.dbf")), marked) << run;
    // Still four rows after the second run, so dubluri is filled anew and not added to.
    EXPECT_EQ(short_(run_.local("dubluri.dbf")), pairs) << run;
  }
  for (const char* h : {"Tipunt", "Codsect", "Ordonator", "Tipind", "Indicator", "Formular", "val01"})
    EXPECT_TRUE(term_.showed(h)) << h;
  tb::Table base = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Shared, true});
  EXPECT_TRUE(base.hasTag("k10"));
  EXPECT_TRUE(tb::Table::open(run_.local("dubluri.dbf"), {tb::Access::Shared, true}).hasTag("titind"));
}

TEST_F(BaseDuplicates, ABaseOpenElsewhereIsNeitherIndexedNorMarked) {
  const std::string before = kempa::test::readFile(run_.shared("untforin.dbf"));
  OtherStation other(run_.shared("untforin.dbf"), OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.press(key::Enter);
  dublura_ufi(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(term_.showed("UNTFORIN-ul CONTINE"));
  other.release();
  EXPECT_EQ(kempa::test::readFile(run_.shared("untforin.dbf")), before);
  EXPECT_FALSE(tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Shared, true}).hasTag("k10"));
}

class Decimals : public Transfers {
 protected:
  // Built by hand because V holds whole numbers, to which the fixture adds .00. The fields go in
  // table order: unit and indicator, four batch fields with nrval 15, then val01 to val15.
  Decimals() {
    const install::TableDef& def = *cat_.find("lot0000");
    tb::Table t = install::createTable(def, run_.local("lot0102.dbf"));
    const auto row = [](const char* ord, const char* form, const char* code, std::map<int, const char*> vals) {
      install::Row r = {"3", "1", ord, form, "01", code, "", "15", "0", "n"};
      // The count check is needed: vals[c] on a missing column would insert a null pointer.
      for (int c = 1; c <= 15; ++c) r.push_back(vals.count(c) ? vals[c] : "0.00");
      return r;
    };
    // The 0.01 in column 8 tests the last column checked, and the two decimals of 5102 still give
    // one line. 5103 has its decimals in columns 9 and 15 and 5104 has whole amounts, so neither
    // is reported.
    install::appendRows(t, def,
                        {row("222", "20", "0702", {{8, "0.01"}}),
                         row("111", "21", "5102", {{1, "1.50"}, {4, "2.25"}}),
                         row("111", "21", "5103", {{9, "0.50"}, {15, "7.10"}}),
                         row("111", "21", "5104", {{1, "-3.00"}, {2, "12.00"}})});
  }
  std::filesystem::path file() { return run_.local("zecimale.txt"); }
};

TEST_F(Decimals, OneLinePerRowWithDecimalsInColumnsOneToEight) {
  term_.line("0102").press(key::Enter, 2);
  verifzec(run_);
  // Row 222 was appended first but 111 leads here, so the report does not follow record order. The
  // trailing blanks are part of the line.
  const std::string lines = "111        01 5102           \n222        01 0702           \n";
  EXPECT_EQ(kempa::test::readFile(file()), lines);
  EXPECT_TRUE(term_.showed("111        01 5102"));
  EXPECT_EQ(term_.pending(), 0u);
  // Letters cannot be typed: "ab12" is the partial code "12", which names no batch; Esc leaves.
  // Neither writes the file.
  term_.type("ab12").press(key::Enter).press(key::Enter);
  verifzec(run_);
  EXPECT_TRUE(term_.showed("lot12   nu exista    Tastati ENTER"));
  term_.press(key::Esc);
  verifzec(run_);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(kempa::test::readFile(file()), lines);
}

}  // namespace
}  // namespace kempa::transfers::test
