// The consolidated forms 01, 02 and 25: the netting, the zero rows and the two deductions over a
// small base, and the driver on its visit of the base: the offers, two runs from one base, other
// workstations kept out, and the base of the start back after a refusal or a killed run.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "common/registry.h"
#include "install/catalogue.h"
#include "platform/base/text.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"
#include "reports/output/consolidated.h"
#include "testkit/other_station.h"
#include "testkit/tables.h"
#include "testkit/testkit.h"

namespace kempa::install {
void addIndicatorTables(Catalogue& c);
}

namespace kempa::output::test {
namespace {

namespace tb = kempa::table;
namespace key = kempa::screen::key;
using kempa::test::OtherStation;

// A base row: unit, sector, holder, form, type, code, columns 1 to 3.
struct B {
  std::string tipunt, sect, ord, form, tipind, code, v1, v2, v3 = "0";
};
B total(std::string sect, std::string form, std::string code, std::string v1, std::string v2, std::string v3 = "0") {
  return {"1", std::move(sect), "", std::move(form), "25", std::move(code), std::move(v1), std::move(v2), std::move(v3)};
}
B holder(std::string sect, std::string ord, std::string form, std::string code, std::string v1, std::string v2) {
  return {"3", std::move(sect), std::move(ord), std::move(form), "25", std::move(code), std::move(v1), std::move(v2)};
}

// Sector 4's three holders (5/1, 7/2, 8/3), a fourth holder and "44204901" (adding nothing),
// sector 0 and 4 totals, sector 1 with its pair and row 015 of form 03, a sub-row, and sector 7
// of holder rows only.
const std::vector<B> kBase = {
    holder("4", "28735088", "02", "02004", "5", "1"),
    holder("4", "4420490", "02", "02004", "7", "2"),
    holder("4", "27926330", "02", "02004", "8", "3"),
    holder("4", "4350602", "02", "02004", "100", "10"),
    holder("4", "44204901", "02", "02004", "50", "50"),
    holder("7", "4520901", "01", "01085", "9", "9"),
    total("0", "02", "02004", "170", "66"),
    total("0", "02", "02015", "100", "0"),
    total("0", "02", "02016", "0", "0"),
    total("0", "03", "03015", "0", "0", "4"),
    total("4", "02", "02015", "200", "50"),
    total("1", "01", "01085", "100", "50"),
    total("1", "01", "01086", "40", "80"),
    total("1", "01", "010851", "100", "40"),
    total("1", "02", "02004", "30", "30"),
    total("1", "03", "03015", "0", "0", "4"),
    total("1", "25", "25017", "10", "50"),
    total("2", "01", "01087", "70", "10"),
};

class Consolidated : public kempa::test::RunFixture {
 protected:
  Consolidated() : term_(clock_) {
    run_.terminal = &term_;
    run_.parol = Role::administrator;
    install::addIndicatorTables(cat_);
    install::addCentralTables(cat_);
    networkMode();
    install::TableDef erori{"erori", install::Where::data, {{"coder", 'C', 5}, {"text", 'C', 56}},
                            {{"coder", "coder"}}, {}, {}};
    kempa::test::makeTable(run_.dataDir() / "erori.dbf", erori, {});
    // nomind: tipind, codind, codform, codsur, codparin, texts, textl, nrrd, codsort.
    kempa::test::makeTable(run_.shared("nomind.dbf"), *cat_.find("nomind"),
                           {{"25", "01086", "01", "", "", "", "", "1", "01086"},
                            {"25", "01086", "01", "", "", "", "a second line", "2", "01086"},
                            {"25", "02015", "02", "", "", "", "", "1", "02015"},
                            {"25", "02016", "02", "", "", "", "", "1", "02016"},
                            {"25", "25018", "25", "", "", "", "", "1", "25018"},
                            {"25", "02004", "02", "", "", "", "", "1", "02004"}});
    makeBase(kBase);
    modules_.add("sel", [this](kempa::Run&) { sel(); });
    modules_.add("vecobt25", [this](kempa::Run&) { calls_ += "v"; });
    modules_.add("edtsit", [this](kempa::Run&) { calls_ += "e"; });
    run_.modules = &modules_;
    before_ = rows();
  }

  void makeBase(const std::vector<B>& rows) {
    std::vector<install::Row> r;
    for (const B& b : rows) {
      install::Row row = {b.tipunt, b.sect, b.ord, b.form, b.tipind, b.code, b.v1, b.v2, b.v3};
      row.resize(21, "0");
      r.push_back(row);
    }
    kempa::test::makeTable(run_.shared("untforin.dbf"), *cat_.find("untforin"), r);
  }
  std::vector<std::string> rows() { return kempa::test::tableRows(run_.shared("untforin.dbf")); }
  // Columns 1 to 3 of the total row of `sect`, `form`, `code`, as "v1/v2/v3"; "-" when missing.
  std::string at(const std::string& sect, const std::string& form, const std::string& code) {
    tb::Table t = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Shared, true});
    for (long r = 1; r <= t.recordCount(); ++r) {
      t.go(r);
      if (t.str("tipunt") == "1" && t.str("codsect") == sect && t.str("codform") == form &&
          trim(t.str("codind")) == code)
        return t.num("val01").toString(2) + "/" + t.num("val02").toString(2) + "/" + t.num("val03").toString(2);
    }
    return "-";
  }
  // The stub selection: what it sees of the base, and another workstation's try at it.
  void sel() {
    calls_ += "s";
    seen_ = at("1", "01", "01085");
    if (probeOther_)
      otherRefused_ = kempa::test::inChild([&] {
                        try {
                          tb::Table::open(run_.shared("untforin.dbf"));
                        } catch (const Error& e) {
                          ::_exit(e.number() == tb::err::kHeld ? 0 : 2);
                        }
                        ::_exit(1);
                      }) == 0;
    if (dieInSel_) ::kill(::getpid(), SIGKILL);
  }
  // Bar A, the notice, then `answers` to the three offers; then "Iesire".
  void driver(const std::string& answers, int runs = 1) {
    for (int i = 0; i < runs; ++i) {
      term_.type("A").press(key::Enter);
      for (char c : answers) c == 'E' ? (void)term_.press(key::Esc) : (void)term_.type(std::string(1, c));
    }
    term_.type("I");
    creuficons(run_);
  }
  bool marked() { return tb::Hold::markOf(run_.shared("untforin.dbf")).has_value(); }

  screen::ScriptedTerminal term_;
  install::Catalogue cat_;
  Registry modules_;
  std::string calls_, seen_;
  bool probeOther_ = false, otherRefused_ = false, dieInSel_ = false;
  std::vector<std::string> before_;
};

TEST(Netting, OnePairAsATableOfCases) {
  struct Case {
    const char* name;
    Columns a, b;
    bool form25;
    Columns wantA, wantB;
  };
  auto d = [](long v) { return Decimal(v); };
  const Case cases[] = {
      {"first larger", {d(100), d(40)}, {d(40), d(100)}, false, {d(60), d(0)}, {d(0), d(60)}},
      {"equal", {d(70)}, {d(70)}, false, {d(70)}, {d(70)}},
      {"form 25: column 2 follows column 1", {d(10), d(50)}, {d(30), d(20)}, true, {d(0), d(0)}, {d(20), d(-30)}},
      {"form 25: column 3 follows column 4", {d(0), d(0), d(5), d(80)}, {d(0), d(0), d(15), d(20)}, true,
       {d(0), d(0), d(-10), d(60)}, {d(0), d(0), d(0), d(0)}},
      {"columns 3 and 4 stay on form 01", {d(1), d(1), d(5), d(80)}, {d(1), d(1), d(15), d(20)}, false,
       {d(1), d(1), d(5), d(80)}, {d(1), d(1), d(15), d(20)}},
  };
  for (const Case& c : cases) {
    Columns a = c.a, b = c.b;
    netPair(a, b, c.form25 ? 4 : 2, c.form25);
    EXPECT_EQ(a, c.wantA) << c.name;
    EXPECT_EQ(b, c.wantB) << c.name;
  }
}

TEST_F(Consolidated, NetsThePairsAddsTheZeroRowsAndDeductsTheHoldersAndRow015) {
  ASSERT_TRUE(uficalc_ff01_02(run_));
  struct Want {
    const char *sect, *form, *code, *is;
  };
  const Want want[] = {
      {"1", "01", "01085", "60.00/0.00/0.00"},    // netted with 01086
      {"1", "01", "01086", "0.00/30.00/0.00"},
      {"1", "01", "010851", "100.00/40.00/0.00"},  // a sub-row stays
      {"1", "02", "02004", "30.00/26.00/0.00"},   // less row 015 of form 03
      {"1", "25", "25017", "10.00/50.00/0.00"},   // 25018 a zero row: unchanged by the cross rules
      {"1", "25", "25018", "0.00/0.00/0.00"},
      {"2", "01", "01087", "70.00/10.00/0.00"},   // its partner neither in the base nor in nomind
      {"2", "01", "01088", "-"},
      {"4", "02", "02015", "180.00/44.00/0.00"},  // D1 20 and D2 6
      {"4", "02", "02016", "0.00/0.00/0.00"},     // a zero row, and zero stays zero
      {"0", "02", "02015", "80.00/0.00/0.00"},
      {"0", "02", "02016", "0.00/0.00/0.00"},
      {"0", "02", "02004", "150.00/56.00/0.00"},  // step 4, then step 5 on what it left
      {"7", "01", "01086", "0.00/0.00/0.00"},     // holder rows only: the zero rows nomind lists
      {"7", "02", "02015", "0.00/0.00/0.00"},
      {"7", "01", "01085", "-"},                  // none for a code nomind lacks
  };
  for (const Want& w : want) EXPECT_EQ(at(w.sect, w.form, w.code), w.is) << w.sect << " " << w.code;
  // The zero rows stay in ufiexdef: four pair codes of nomind's first lines for each of five
  // sectors (02004 is no pair code).
  EXPECT_EQ(kempa::test::tableRows(run_.shared("ufiexdef.dbf")).size(), 4u * 5u);
  EXPECT_EQ(kempa::test::tableRows(run_.local("sect.dbf")).size(), 5u);
}

TEST_F(Consolidated, TheOffersTakeDOrNInEitherCaseOrABlankAndRefuseTheRest) {
  // "x" refused and then "n"; "D" runs the chain; Esc skips.
  driver("xnDE");
  EXPECT_EQ(calls_, "sve");
  EXPECT_EQ(seen_, "60.00/0.00/0.00");
  EXPECT_TRUE(term_.showed("S-a creat untforin pt.formulare CONSOLIDATE"));
  EXPECT_TRUE(term_.showed("LUCRAREA - Titular/indicator FISA(ANEXA 34)"));
  EXPECT_EQ(rows(), before_);
  EXPECT_EQ(kempa::test::tableRows(run_.shared("ufiinitial.dbf")), before_);
  EXPECT_FALSE(marked());
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Consolidated, TwoRunsOfOneVisitConsolidateTheSameFigures) {
  probeOther_ = true;
  driver("  d", 2);  // blanks skip; the third offer runs
  EXPECT_EQ(calls_, "svesve");
  EXPECT_EQ(seen_, "60.00/0.00/0.00");
  EXPECT_TRUE(otherRefused_);  // another workstation cannot open the base meanwhile
  EXPECT_EQ(rows(), before_);
  EXPECT_FALSE(tb::Hold::heldHere(run_.shared("untforin.dbf")));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Consolidated, RefusedWhileAnotherWorkstationHasTheBaseOpen) {
  OtherStation other(run_.shared("untforin.dbf"), OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.press(key::Enter);  // the handler's window
  creuficons(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(term_.showed("-A.CONSOLIDARE formulare 01,02,25"));
  EXPECT_FALSE(std::filesystem::exists(run_.shared("ufiinitial.dbf")));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Consolidated, ARefusedNomindPrintsNothingAndTheBaseComesBack) {
  OtherStation other(run_.shared("nomind.dbf"), OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.type("A").press(key::Enter);  // bar A, the handler's window
  term_.type("I");
  creuficons(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(term_.showed("S-a creat untforin pt.formulare CONSOLIDATE"));
  EXPECT_EQ(calls_, "");
  EXPECT_EQ(rows(), before_);
  EXPECT_FALSE(marked());
  EXPECT_EQ(term_.pending(), 0u);
}

// Killed at each point of a run: the base stays closed to the others until a recovery, which
// gives back the rows of the start, in order, with their tags.
TEST_F(Consolidated, AKilledRunIsRestoredByTheNextRecovery) {
  struct Case {
    const char* name;
    VisitPoint point;
    bool inSel;
    bool markedAfter;
  };
  const Case cases[] = {
      {"in the start copy", VisitPoint::copying, false, false},
      {"after the mark", VisitPoint::marked, false, true},
      {"after the consolidation, at the offers", VisitPoint::copying, true, true},
      {"before the copy back", VisitPoint::restoring, false, true},
      {"before the mark is cleared", VisitPoint::restored, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeBase(kBase);
    dieInSel_ = c.inSel;
    const int status = kempa::test::inChild([&] {
      term_.type("A").press(key::Enter).type("dnn");
      term_.type("I");
      creuficons(run_, [&](VisitPoint p, int) {
        if (!c.inSel && p == c.point) ::kill(::getpid(), SIGKILL);
      });
    });
    ASSERT_EQ(status, -1);
    EXPECT_EQ(marked(), c.markedAfter);
    if (c.markedAfter) {
      EXPECT_EQ(kempa::test::errorOf([&] { tb::Table::open(run_.shared("untforin.dbf")); }), tb::err::kHeld);
    }
    EXPECT_TRUE(Visit::recover(run_));
    EXPECT_FALSE(marked());
    EXPECT_EQ(rows(), before_);
    tb::Table t = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Exclusive});
    EXPECT_EQ(t.tags().size(), 3u);
    t.setOrder("titind");
    t.goTop();
    EXPECT_EQ(t.str("tipunt") + t.str("codsect"), "10");
  }
}

TEST_F(Consolidated, AnUnreadableCopyKeepsTheMark) {
  const int status = kempa::test::inChild([&] {
    term_.type("A");
    creuficons(run_, [&](VisitPoint p, int) {
      if (p == VisitPoint::marked) ::kill(::getpid(), SIGKILL);
    });
  });
  ASSERT_EQ(status, -1);
  kempa::test::writeFile(run_.shared("ufiinitial.dbf"), "not a table");
  term_.press(key::Enter);
  EXPECT_FALSE(Visit::recover(run_));
  EXPECT_TRUE(term_.showed("Baza centrala nu s-a putut reface din ufiINITIAL"));
  EXPECT_TRUE(marked());
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::output::test
