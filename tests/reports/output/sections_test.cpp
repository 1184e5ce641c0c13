// The section works: the section base, the roll-up recalculation as true group-bys, the savers,
// and the drivers on their visit of the central base (two sections from one base, the monthly
// twin, a row the build cannot classify, a refused recalculation, a killed driver).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "common/registry.h"
#include "install/catalogue.h"
#include "platform/base/text.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"
#include "reports/output/sections.h"
#include "testkit/other_station.h"
#include "testkit/tables.h"
#include "testkit/testkit.h"

namespace kempa::install {
// Checks the works that narrow the central base `untforin` to one section, recalculate it, save
// the selections and put the base back. Each test fills `untforin` with base(), queues the keys
// that the dialogs will take, runs one work and reads the result with rows(). Stubs in `modules_`
// stand in for the selection, calculation and print modules and add a letter each to `calls_`; the
// selection stub also keeps in `seen_` the base it finds. The kill tests run a driver in a child
// process and recover the base in the parent.
void addIndicatorTables(Catalogue& c);
}

namespace kempa::output::test {
namespace {

namespace tb = kempa::table;
namespace key = kempa::screen::key;

// A base row: unit (tipunt + codsect + codord), form, type, code, val01.
struct R {
  std::string unit, form, tipind, code, v;
};

class Sections : public kempa::test::RunFixture {
 protected:
  Sections() : term_(clock_) {
    run_.terminal = &term_;
    run_.parol = Role::administrator;
    install::addIndicatorTables(cat_);
    install::addCentralTables(cat_);
    install::addOutputTables(cat_);
    install::addDefinitionTables(cat_);
    // Moves the data path, so it has to come before the shared tables are made.
    networkMode();
    install::TableDef erori{"erori", install::Where::data, {{"coder", 'C', 5}, {"text", 'C', 56}},
                            {{"coder", "coder"}}, {}, {}};
    kempa::test::makeTable(run_.dataDir() / "erori.dbf", erori, {});
    // The listed codes differ in depth: 0702 and 070201 match whole codes, while 1001 and 10 match
    // the end of longer ones such as 51021001 and 511010.
    list("nomindf", {{"01", "0702"}, {"02", "070201"}, {"01", "5102"}, {"06", "1001"}, {"04", "10"}});
    list("nomindd", {{"01", "1102"}});
    for (const char* n : {"l11x", "l13x"})
      kempa::test::makeTable(work_ / (std::string(n) + ".dbf"), *cat_.find(n), {});
    // Writes the l11 and l13 that the savers then copy; their first codes, 0702 and 5102, lead to
    // the copies l11f_v and l13f_c.
    modules_.add("sel", [this](kempa::Run&) {
      calls_ += "s";
      // The selection: the base's rows as l11 rows, the revenue ones first.
      kempa::test::makeTable(run_.local("l11.dbf"), *cat_.find("l11x"), {{"0001", "", "", "", "", "01", "0702"}});
      kempa::test::makeTable(run_.local("l13.dbf"), *cat_.find("l13x"), {{"0001", "", "", "", "", "5102"}});
      seen_ = rows();
    });
    modules_.add("cul", [this](kempa::Run&) { calls_ += "c"; });
    modules_.add("vecobtdsj", [this](kempa::Run&) { calls_ += "v"; });
    modules_.add("edtcomds", [this](kempa::Run&) { calls_ += "e"; });
    registerSections(modules_);
    run_.modules = &modules_;
  }

  void list(const char* name, const std::vector<std::pair<std::string, std::string>>& rows) {
    std::vector<install::Row> r;
    for (const auto& [t, c] : rows) r.push_back({t, c, "", "", "", "", "", "1", c});
    install::TableDef def = *cat_.find("nomind");
    kempa::test::makeTable(run_.shared(std::string(name) + ".dbf"), def, r);
  }
  // The unit splits by position: "3110" becomes tipunt 3, codsect 1 and codord 10. It needs at
  // least two characters, or substr throws. The columns after val01 are filled with "0" up to 21.
  void base(const std::vector<R>& rows) {
    std::vector<install::Row> r;
    for (const R& b : rows) {
      install::Row row = {b.unit.substr(0, 1), b.unit.substr(1, 1), b.unit.substr(2), b.form, b.tipind, b.code, b.v};
      row.resize(21, "0");
      r.push_back(row);
    }
    kempa::test::makeTable(run_.shared("untforin.dbf"), *cat_.find("untforin"), r);
  }
  // unit|form|type|code|val01, sorted.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    // Fails with kHeld while a killed visit still holds the base, which the kill test relies on.
    tb::Table t = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Shared, true});
    for (long r = 1; r <= t.recordCount(); ++r) {
      t.go(r);
      out.push_back(t.str("tipunt") + t.str("codsect") + trim(t.str("codord")) + "|" + t.str("codform") + "|" +
                    t.str("tipind") + "|" + trim(t.str("codind")) + "|" + t.num("val01").toString(2));
    }
    // Sorted, so comparisons don't depend on record order; the test that cares about the order
    // uses tableRows instead.
    std::sort(out.begin(), out.end());
    return out;
  }
  bool has(const std::string& row) {
    auto r = rows();
    return std::find(r.begin(), r.end(), row) != r.end();
  }

  screen::ScriptedTerminal term_;
  install::Catalogue cat_;
  Registry modules_;
  std::string calls_;
  std::vector<std::string> seen_;
};

// creufi refills `untforin` from the copy `ufifunct`, keeping what the list `nomindf` names, so
// the source has to be a table of its own.
TEST_F(Sections, TheSectionBaseTakesTheListedIndicatorsOfForms20And21) {
  base({{"10", "21", "01", "5001", "1"},     // chapter not listed: out
        {"10", "21", "13", "51021001", "2"}, // article 1001 listed: in
        {"10", "21", "09", "511010", "3"},   // group 10 listed: in
        {"10", "21", "10", "511020", "4"},   // title 20 not listed: out
        {"10", "20", "01", "0702", "5"},     // chapter listed
        {"3110", "20", "02", "070201", "6"}, // a holder's subchapter listed
        {"10", "20", "02", "070202", "7"},   // not listed
        {"10", "01", "01", "0702", "8"}});   // another form: out
  {
    // The block ends this exclusive opening before creufi rewrites the same base.
    tb::Table b = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Exclusive});
    tb::CopySpec how;
    how.withTags = true;
    tb::copyTo(b, run_.shared("ufifunct.dbf"), how);
  }
  term_.press(key::Enter);
  ASSERT_EQ(creufi(run_, "nomindf", "ufifunct"), Build::done);
  EXPECT_EQ(rows(), (std::vector<std::string>{"10|20|01|0702|5.00", "10|21|09|511010|3.00", "10|21|13|51021001|2.00",
                                              "3110|20|02|070201|6.00"}));
  // An empty source gives an empty base.
  kempa::test::makeTable(run_.shared("ufifunct.dbf"), *cat_.find("untforin"), {});
  term_.press(key::Enter);
  ASSERT_EQ(creufi(run_, "nomindf", "ufifunct"), Build::done);
  EXPECT_TRUE(rows().empty());
  // A key left over would mean that one of the two builds did not stop for its notice.
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Sections, TheRecalculationRollsEachUnitUpByTrueGroups) {
  base({{"10", "20", "03", "07020101", "10"}, {"10", "20", "03", "07020102", "5"},  // subchapter 15
        {"10", "20", "02", "070201", "99"},
        {"10", "20", "02", "070202", "7"},    // no paragraphs: kept, counts in the chapter
        {"10", "20", "02", "0702019", "9"},   // a longer code: never merged into
        {"10", "20", "01", "0702", "999"},    // zeroed, then the subchapters' sum
        {"10", "20", "01", "1101", "4"},      // no subchapters: zero
        {"3120", "20", "01", "0702", "50"},   // another unit: its own rows only
        {"10", "21", "14", "5001100101", "1"}, {"10", "21", "14", "5001100201", "2"},
        {"10", "21", "14", "5001100102", "4"},
        {"10", "21", "10", "510170", "8"},    // title 70: in no set
        {"10", "21", "10", "510120", "3"},    // title 20: group 01, then chapter 5101
        {"10", "21", "09", "500101", "6"},    // replaced by pass 6; chapter 50: the total "50" + source
        {"10", "21", "14", "6502100101", "0"}});  // a zero group writes zeros
  term_.press(key::Enter, 2);
  ASSERT_TRUE(restcalc(run_));
  // Form 20: 070201 becomes 10 + 5 = 15 instead of 99, then 0702 becomes 15 + 7 + 9 = 31 instead
  // of 999, and the total 000102 takes the 31. Form 21: 1 + 4 gives article 50011001 its 5,
  // 50011002 has 2, and together they make title 500110, group 500101 and total 5001 equal 7.
  // Chapter 5101 is 3 and not 11, because the 8 of title 70 stays out.
  for (const char* want : {"10|20|02|070201|15.00", "10|20|02|070202|7.00", "10|20|02|0702019|9.00",
                           "10|20|01|0702|31.00", "10|20|01|1101|0.00", "10|20|50|000102|31.00",
                           "10|20|50|000101|0.00", "3120|20|01|0702|0.00", "3120|20|50|000102|0.00",
                           "10|21|13|50011001|5.00", "10|21|13|50011002|2.00", "10|21|10|500110|7.00",
                           "10|21|09|510101|3.00", "10|21|01|5101|3.00", "10|21|09|500101|7.00", "10|21|50|5001|7.00",
                           "10|21|13|65021001|0.00"})
    EXPECT_TRUE(has(want)) << want;
  EXPECT_FALSE(has("10|21|09|510170|8.00"));
  EXPECT_TRUE(term_.showed("Sfarsit calcul"));
  // Opening exclusively also requires that restcalc has let go of the base. The table is closed
  // again before base({}) makes it anew.
  tb::Table t = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Exclusive});
  EXPECT_TRUE(t.hasTag("k2") && t.hasTag("k3"));
  t.close();
  // An empty base: nothing written.
  base({});
  term_.press(key::Enter, 2);
  ASSERT_TRUE(restcalc(run_));
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Sections, ARefusedRecalculationSaysSo) {
  base({{"10", "20", "01", "0702", "5"}});
  // This shared opening lasts to the end of the test, so restcalc cannot have the base to itself
  // and must return false. It is made after base(), which has to write the table first.
  kempa::test::OtherStation other(run_.shared("untforin.dbf"), kempa::test::OtherStation::Does::openShared);
  term_.press(key::Enter, 3);  // the notice, the handler's window, the end
  EXPECT_FALSE(restcalc(run_));
  EXPECT_TRUE(term_.showed("Refacere calcul neefectuata"));
  EXPECT_FALSE(term_.showed("Sfarsit calcul"));
}

// The first row alone picks the copy's suffix: code 1101 gives _v and 5101 gives _c, while an
// empty table and the code "* 01" both give _v.
TEST_F(Sections, TheSaversKeepTheirTableByItsFirstIndicator) {
  struct Case {
    const char* saver;
    const char* table;
    std::vector<install::Row> rows;
    const char* copy;
  };
  const Case cases[] = {
      {"cre_l11f", "l11x", {{"0001", "", "", "", "", "01", "1101"}}, "l11f_v"},
      {"cre_l11d", "l11x", {{"0001", "", "", "", "", "01", "5101"}}, "l11d_c"},
      {"cre_l11t", "l11x", {}, "l11t_v"},
      {"cre_l13f", "l13x", {{"0001", "", "", "", "", "* 01"}}, "l13f_v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saver);
    // The saver reads the working table, not the empty model: "l11x" is cut to "l11".
    const std::string src = std::string(c.table).substr(0, 3);
    kempa::test::makeTable(run_.local(src + ".dbf"), *cat_.find(c.table), c.rows);
    ASSERT_TRUE(saveCopy(run_, c.saver));
    EXPECT_EQ(kempa::test::tableRows(run_.local(std::string(c.copy) + ".dbf")),
              kempa::test::tableRows(run_.local(src + ".dbf")));
    // The copy must carry the tags as well as the rows.
    EXPECT_EQ(tb::Table::open(run_.local(std::string(c.copy) + ".dbf")).tags().size(),
              tb::Table::open(run_.local(src + ".dbf")).tags().size());
  }
  // The 1101 table must have gone to l11f_v alone, not to both copies.
  EXPECT_FALSE(std::filesystem::exists(run_.local("l11f_c.dbf")));
}

class SectionDriver : public Sections {
 protected:
  void SetUp() override {
    // Chapter 0702 holds 260000 but its only subchapter 150000, so a recalculated base shows
    // 150000 and a restored one 260000. Code 1102 is only in the list `nomindd`, and the form 01
    // row belongs to no section.
    base({{"10", "20", "01", "0702", "260000"}, {"10", "20", "02", "070201", "150000"},
          {"10", "20", "01", "1102", "40"}, {"10", "01", "25", "01085", "1"}});
    before_ = rows();
  }
  // Section `bar`, its notices, the recalculation's two waits, the two calculations, then the
  // offers answered `answers` (each followed by its "Tastati ENTER").
  void section(char bar, const std::string& answers) {
    // The keys must match the driver's waits one for one; a missing or extra key shifts all the
    // answers after it.
    term_.type(std::string(1, bar)).press(key::Enter);  // the section, the build's notice
    term_.press(key::Enter).press(key::Enter, 2);       // its result, restcalc
    term_.press(key::Enter, 2);                         // the two calculations
    for (char c : answers) {
      // 'E' stands for Esc; any other character, a blank included, is typed as it is.
      c == 'E' ? (void)term_.press(key::Esc) : (void)term_.type(std::string(1, c));
      term_.press(key::Enter);
    }
  }
  std::vector<std::string> before_;
};

TEST_F(SectionDriver, SectionsAThenBStartFromTheBaseOfTheStartAndPutItBack) {
  section('A', "d nnnn");
  section('B', "nnnnnE");
  term_.type("I");
  creufisect_local(run_);
  // Section A gives "cc" for its calculations and then "sve" for the accepted offers; section B
  // gives "cc" and nothing more, as its offers are declined.
  EXPECT_EQ(calls_, "ccsvecc");
  // The base as the selection found it in section A: 0702 already recalculated to 150000, its
  // total added, and the 1102 and form 01 rows gone.
  EXPECT_EQ(seen_, (std::vector<std::string>{"10|20|01|0702|150000.00", "10|20|02|070201|150000.00",
                                             "10|20|50|000102|150000.00"}));
  EXPECT_TRUE(term_.showed("S-a creat untforin pt.sectiunea de DEZVOLTARE"));
  EXPECT_TRUE(term_.showed("SE EXECUTA CALCUL : COD VARIANTA 93 (TOTAL SI TITULARI)"));
  EXPECT_TRUE(term_.showed("LUCRAREA 28 - COMUNICARI(CREDITE EXTERNE 06 - CHELTUIELI)"));
  EXPECT_EQ(rows(), before_);
  EXPECT_TRUE(std::filesystem::exists(run_.local("l11f_v.dbf")));
  // The kept section bases: forms 20 and 21 only.
  for (const std::string& row : kempa::test::tableRows(run_.shared("functionare.dbf")))
    EXPECT_NE(row.find("|20|"), std::string::npos) << row;
  // Section A's build had dropped 1102, so finding it here shows that B was built from the rows of
  // the start.
  EXPECT_EQ(kempa::test::tableRows(run_.shared("dezvoltare.dbf")).size(), 2u);  // 1102 and its total
  // A finished driver must leave no hold mark, or other stations would be refused the base.
  EXPECT_FALSE(tb::Hold::markOf(run_.shared("untforin.dbf")).has_value());
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(SectionDriver, TheMonthlyTwinKeepsTheVectorsAndNoSectionBase) {
  section('A', "dnn");
  term_.type("I");
  creufisect_luna(run_);
  EXPECT_TRUE(term_.showed("SE EXECUTA CALCUL : COD VARIANTA 70 (TOTAL SI TITULARI)"));
  // The selection's l13 opens with 5102, hence the _c copy.
  EXPECT_TRUE(std::filesystem::exists(run_.local("l13f_c.dbf")));
  EXPECT_FALSE(std::filesystem::exists(run_.local("l11f_v.dbf")));
  EXPECT_FALSE(std::filesystem::exists(run_.shared("functionare.dbf")));
  EXPECT_EQ(rows(), before_);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(SectionDriver, IesireAtOnceWritesOnlyTheCopies) {
  term_.type("I");
  creufisect(run_);
  EXPECT_EQ(rows(), before_);
  // The three copies are written before the first choice is read, so they exist even when no
  // section is run.
  for (const char* c : {"ufifunct", "ufidezv", "ufitotal"})
    EXPECT_EQ(kempa::test::tableRows(run_.shared(std::string(c) + ".dbf")), kempa::test::tableRows(run_.shared("untforin.dbf")));
}

TEST_F(SectionDriver, ARowTheBuildCannotClassifyEndsTheDriverOnTheFullBase) {
  // Type 25 stops the build here because the row is of form 21; the type 25 row in SetUp is of
  // form 01 and is simply left out.
  base({{"10", "20", "01", "0702", "260000"}, {"10", "21", "25", "5101", "1"}});
  // The base was replaced after SetUp, so the expected rows have to be read again.
  before_ = rows();
  // No "I" is queued: the driver has to end by itself after the message.
  term_.type("A").press(key::Enter).press(key::Enter);  // the build's notice, the message
  creufisect_local(run_);
  EXPECT_TRUE(term_.showed("tip si cod indicator eronate in date 25 / 5101"));
  EXPECT_EQ(rows(), before_);
  EXPECT_EQ(calls_, "");
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(SectionDriver, AKilledSectionIsRestoredByTheRecovery) {
  const int status = kempa::test::inChild([&] {
    section('A', "dnnnnn");
    term_.type("I");
    // Replaces the stub in the child's registry only. The kill comes at the first calculation,
    // when the base already holds the section's rows.
    modules_.add("cul", [](kempa::Run&) { ::kill(::getpid(), SIGKILL); });
    creufisect_local(run_);
  });
  // inChild gives -1 here for a child ended by the signal, so a driver that finished normally
  // fails the test.
  ASSERT_EQ(status, -1);
  EXPECT_EQ(kempa::test::errorOf([&] { rows(); }), tb::err::kHeld);
  EXPECT_TRUE(Visit::recover(run_));
  EXPECT_EQ(rows(), before_);
}

// Killed in the refill, in the recalculation and before the copy back: the base stays closed to
// the others until a recovery, which gives back the rows of the start, in order, with their tags.
TEST_F(SectionDriver, AKilledSectionAtEachPointIsRestoredWithItsOrderAndTags) {
  struct Case {
    const char* name;
    VisitPoint point;
    int n;
  };
  const Case cases[] = {
      {"in the refill", VisitPoint::refilling, 1},
      {"in the recalculation", VisitPoint::recalculating, 4},
      {"before the copy back", VisitPoint::restoring, 0},
  };
  // Read once before the loop: each case starts from the base that the previous recovery restored,
  // and all are held to the same rows.
  const auto start = kempa::test::tableRows(run_.shared("untforin.dbf"));
  const size_t tags = tb::Table::open(run_.shared("untforin.dbf")).tags().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = kempa::test::inChild([&] {
      // Keys queued inside the child vanish with it, so none are left in the parent's terminal for
      // the next case.
      section('A', "dnnnnn");
      term_.type("I");
      creufisect_local(run_, [&](VisitPoint p, int n) {
        // Both the point and its number must match, so the other calls of the hook pass without
        // effect.
        if (p == c.point && n == c.n) ::kill(::getpid(), SIGKILL);
      });
    });
    ASSERT_EQ(status, -1);
    EXPECT_EQ(kempa::test::errorOf([&] { tb::Table::open(run_.shared("untforin.dbf")); }), tb::err::kHeld);
    EXPECT_TRUE(Visit::recover(run_));
    EXPECT_EQ(kempa::test::tableRows(run_.shared("untforin.dbf")), start);
    EXPECT_EQ(tb::Table::open(run_.shared("untforin.dbf")).tags().size(), tags);
  }
}

}  // namespace
}  // namespace kempa::output::test
