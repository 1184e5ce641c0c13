// Scenario tests of the overspending extraction and its listings: `untforin`, `nomopc`,
// `nomind`, `nomtipi` made in code, the installed templates and layouts, the scripted terminal
// and a sink in place of the printer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/catalogue.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/report/layout.h"
#include "platform/report/printer.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"
#include "reports/output/overspending.h"
#include "testkit/tables.h"
#include "testkit/testkit.h"

namespace kempa::output::test {
namespace {

namespace key = kempa::screen::key;
namespace tb = kempa::table;
using install::Row;

// A central-base row: tipunt, codsect, codord, form, type, code, then val01..val03.
Row base(const std::string& tipunt, const std::string& sect, const std::string& ord, const std::string& type,
         const std::string& code, const std::string& v1, const std::string& v2, const std::string& v3) {
  // The form is fixed at "21". These nine values are followed by twelve "0", which brings the row
  // to 21 columns.
  Row r = {tipunt, sect, ord, "21", type, code, v1, v2, v3};
  while (r.size() < 21) r.push_back("0");
  return r;
}

// Wires the scripted terminal and the sink printer into `run_`, fills the catalogue, then builds
// the tables. A test queues its keys first and calls the program second, because the program takes
// its answers from that queue. A final `pending()` of zero shows that the dialogs took exactly the
// keys foreseen.
class Overspending : public kempa::test::RunFixture {
 protected:
  // The catalogue has to be filled before `make()`, which dereferences the definitions it looks up
  // there.
  Overspending() : term_(clock_) {
    run_.terminal = &term_;
    run_.printer = &printer_;
    run_.parol = Role::administrator;
    install::addCentralTables(cat_);
    install::addReferenceTables(cat_);
    install::addOutputTables(cat_);
    install::addLayoutTables(cat_);
    install::addOverspendingTables(cat_);
    install::addInstalledLayouts(cat_);
    make();
  }

  // Lays out the shared tables, the templates and two layouts. It leaves out `l21` and `l12`, so a
  // test that finds them knows the program made them. It can be called again, as the network test
  // does after `networkMode()`.
  void make() {
    install::TableDef erori{"erori", install::Where::data, {{"coder", 'C', 5}, {"text", 'C', 56}},
                            {{"coder", "coder"}}, {}, {}};
    shared("erori", erori, {});
    // The entry with an empty holder code is the total of sector 2. Holder 4501268 has two rows
    // numbered 1 and 2, so its name prints on two lines. Holder 123456 is a trap for prefix
    // matching: the base row of holder 1234 must not take its class 16.
    shared("nomopc", *cat_.find("nomopc"),
           {{"1", "2", "", "", "TOTAL SECTOR 2", "1", "TOTAL SECTOR LOCAL (JUDETE)"},
            {"3", "1", "4375267", "12", "MIN SANATATII", "1", "MINISTERUL SANATATII"},
            {"3", "1", "4501268", "13", "MIN MUNCII", "1", "MINISTERUL MUNCII SI"},
            {"3", "1", "4501268", "13", "MIN MUNCII", "2", "SOLIDARITATII SOCIALE"},
            {"3", "1", "123456", "16", "UNITATEA 123456", "1", "UNITATEA 123456"}});
    // 6602 has one line of text and 6802 has two. Codes such as 6699 and 6999 are left out on
    // purpose, to show how an unregistered indicator is listed.
    shared("nomind", *cat_.find("nomind"),
           {{"01", "6602", "21", "02", "", "SANATATE", "SANATATE", "1", "6602"},
            {"01", "6802", "21", "02", "", "ASIGURARI", "ASIGURARI SI ASISTENTA", "1", "6802"},
            {"01", "6802", "21", "02", "", "ASIGURARI", "SOCIALA", "2", "6802"}});
    shared("nomtipi", *cat_.find("nomtipi"), cat_.find("nomtipi")->rows);
    for (const char* t : {"l21x", "l12x", "l50"}) kempa::test::makeTable(work_ / (std::string(t) + ".dbf"), *cat_.find(t), {});
    // The two layouts end in the value that the `cap` column of `l12` carries: "500" for the
    // non-selective listing, "dep" for the selective ones.
    for (const auto& l : cat_.layouts())
      if (l.name == "cap500" || l.name == "capdep") files::writeText(run_.dataDir() / (l.name + ".lay"), l.text);
  }

  void shared(const std::string& name, const install::TableDef& def, const std::vector<Row>& rows) {
    kempa::test::makeTable(run_.dataDir() / (name + ".dbf"), def, rows);
  }
  void centralBase(const std::vector<Row>& rows) { shared("untforin", *cat_.find("untforin"), rows); }

  // The keys of extdep: the period ("t" or "a") and "d".
  void period(char p) {
    // The quarter is the first choice of the menu, so it needs no movement; the year is one step
    // down. The "d" then confirms the choice.
    if (p == 'a') term_.press(key::Down);
    term_.press(key::Enter).type("d");
  }
  // Three Enters take the print dialog through with its defaults. Queue them only where a listing
  // really has lines to print, or they are left for the next window.
  void dialog() { term_.press(key::Enter, 3); }

  // l21 as codsect|codord|codclas|tipind|codind|dif.
  std::vector<std::string> extracted() {
    std::vector<std::string> out;
    // Cuts the first column off, so the expected rows start at the sector.
    for (const std::string& r : kempa::test::tableRows(work_ / "l21.dbf")) out.push_back(r.substr(r.find('|') + 1));
    return out;
  }
  // `table` of the working directory as cod|text|suma01 (`l12`) or codi|texti|suma01 (`l50`).
  std::vector<std::string> listed(const std::string& table) {
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(work_ / table, {tb::Access::Shared, true});
    const bool l12 = table == "l12";
    for (t.goTop(); !t.eof(); t.skip(1)) {
      const Decimal d = t.num("suma01");
      // A zero amount becomes an empty string. Heading lines and the first lines of a long name
      // therefore end in a bare "|", and an amount on the wrong line shows at once.
      out.push_back(rtrim(t.str(l12 ? "cod" : "codi")) + "|" + rtrim(t.str(l12 ? "text" : "texti")) + "|" +
                    (d == Decimal() ? std::string() : d.toString(2)));
    }
    return out;
  }
  // extdep with the keys of `p`, and Enter at as many error windows.
  void extract(char p, int windows = 0) {
    period(p);
    // An error window waits for a key, so its Enter must be in the queue before `extdep` starts.
    term_.press(key::Enter, windows);
    extdep(run_);
  }

  screen::ScriptedTerminal term_;
  report::SinkPrinter printer_;
  install::Catalogue cat_;
};

// ---- Extraction

TEST_F(Overspending, ExtractsTheOverspentHolderRowsOfTheQuarterAndOfTheYear) {
  // The difference is val03 less val02 for the quarter and val03 less val01 for the year. Row 6603
  // (50, 60, 60) gives 0 and 10, so it appears in the year alone. Row 6602 exceeds both by 0.01,
  // the smallest step. The code pairs 5000/5001 and 9902/9903 stand on the two sides of the
  // accepted range, and the row with tipunt "1" is dropped in spite of its 999.
  centralBase({
      base("3", "1", "4375267", "01", "6601", "100", "100", "100"),
      base("3", "1", "4375267", "01", "6602", "100", "100", "100.01"),
      base("3", "1", "4375267", "01", "6603", "50", "60", "60"),
      base("1", "1", "", "01", "6604", "0", "0", "999"),
      base("3", "1", "4375267", "01", "5001", "0", "0", "5"),
      base("3", "1", "4375267", "01", "9902", "0", "0", "5"),
      base("3", "1", "4375267", "01", "5000", "0", "0", "5"),
      base("3", "1", "4375267", "01", "9903", "0", "0", "5"),
      base("3", "1", "4375267", "25", "51012", "0", "0", "7"),
      base("3", "1", "4375267", "14", "6602200103", "0", "0", "3"),
      base("3", "1", "4375267", "14", "6602400103", "0", "0", "4"),
      base("3", "2", "4999999", "01", "6802", "500", "500", "650"),
      base("3", "1", "1234", "01", "6802", "0", "0", "1"),
  });
  struct Case {
    char period;
    std::vector<std::string> rows;
  };
  // The class is empty for 4999999 and for 1234, which the register lacks. Code 6602200103 is
  // missing from the quarter but present in the year, while 6602400103 is in both. The rows keep
  // the order of the base.
  const Case cases[] = {
      {'t',
       {"1|4375267|12|01|6602|0.01", "1|4375267|12|01|5001|5.00", "1|4375267|12|01|9902|5.00",
        "1|4375267|12|25|51012|7.00", "1|4375267|12|14|6602400103|4.00", "2|4999999||01|6802|150.00",
        "1|1234||01|6802|1.00"}},
      {'a',
       {"1|4375267|12|01|6602|0.01", "1|4375267|12|01|6603|10.00", "1|4375267|12|01|5001|5.00",
        "1|4375267|12|01|9902|5.00", "1|4375267|12|25|51012|7.00", "1|4375267|12|14|6602200103|3.00",
        "1|4375267|12|14|6602400103|4.00", "2|4999999||01|6802|150.00", "1|1234||01|6802|1.00"}},
  };
  // Both periods run over the same working directory, so the second pass also shows that `l21` is
  // rebuilt: rows left from the quarter would break the exact comparison.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    extract(c.period);
    EXPECT_EQ(run_.varer, 0);
    EXPECT_EQ(extracted(), c.rows);
    EXPECT_TRUE(term_.showed("Extragere depasiri"));
  }
}

TEST_F(Overspending, NAsksThePeriodAgainAndEscAtTheQuestionGoesOn) {
  // This row is overspent against the year alone, 60 over 50, while the quarter gives 60 over 60.
  // One extracted row therefore proves that the second choice, not the refused first one, was
  // used.
  centralBase({base("3", "1", "4375267", "01", "6603", "50", "60", "60")});
  // "t" then "n", then "a" confirmed with Esc: the year.
  term_.press(key::Enter).type("n").press(key::Down).press(key::Enter).press(key::Esc);
  extdep(run_);
  EXPECT_EQ(extracted(), std::vector<std::string>{"1|4375267|12|01|6603|10.00"});
  EXPECT_EQ(term_.pending(), 0u);
}

// ---- Listings

TEST_F(Overspending, NonSelectiveListsEachIndicatorOnceWithItsHoldersUnderTheirOwnNames) {
  // The rows are out of order on purpose: the listing has to bring the two holders of 6602
  // together and sort the indicators. The quarter's differences are 50, 150, 200 and 1.
  centralBase({
      base("3", "1", "4501268", "01", "6602", "0", "100", "150"),
      base("3", "2", "4999999", "01", "6802", "500", "500", "650"),
      base("3", "1", "4375267", "01", "6602", "1000", "1000", "1200"),
      base("3", "1", "4375267", "01", "6699", "0", "0", "1"),
  });
  extract('t');
  dialog();
  edtden(run_);
  EXPECT_EQ(run_.varer, 0);
  // An amount stands on the last line of a name, so 50.00 is beside the second line of holder 13.
  // A code without a text is shown with its prefix: type "01" and 6699 give 016699, sector "2" and
  // 4999999 give 24999999.
  const std::vector<std::string> lines = {
      "6602|SANATATE|",
      "12|MINISTERUL SANATATII|200.00",
      "13|MINISTERUL MUNCII SI|",
      "|SOLIDARITATII SOCIALE|50.00",
      "016699||",
      "12|MINISTERUL SANATATII|1.00",
      "6802|ASIGURARI SI ASISTENTA|",
      "|SOCIALA|",
      "24999999||150.00",
  };
  EXPECT_EQ(listed("l12"), lines);
  // `codi` keeps the first ten characters of the code.
  EXPECT_EQ(listed("l50"), lines);
  ASSERT_EQ(printer_.jobs().size(), 1u);
  EXPECT_NE(printer_.jobs()[0].text.find("DEPASIRI PREVEDERI BUGETARE - FORMA NESELECTIVA"), std::string::npos);
  EXPECT_NE(printer_.jobs()[0].text.find("24999999"), std::string::npos);
  // The unregistered holder of sector 2 must not borrow the name of that sector's total, which the
  // register does hold.
  EXPECT_EQ(printer_.jobs()[0].text.find("TOTAL SECTOR LOCAL"), std::string::npos);
  auto rows = kempa::test::tableRows(work_ / "l12.dbf");
  // These are the columns `sit`, `cap` and `ant` of `l12`; the middle one tells this listing from
  // the selective ones, which write "dep" there.
  EXPECT_NE(rows[0].find("|5000|500|000|"), std::string::npos);
}

TEST_F(Overspending, AFreshInstallationWithoutL12GetsItFromItsTemplate) {
  centralBase({base("3", "1", "4375267", "01", "6602", "1000", "1000", "1200")});
  // Guards the premise: if the fixture ever made `l12` itself, the test would pass without the
  // template being used.
  ASSERT_FALSE(std::filesystem::exists(work_ / "l12.dbf"));
  extract('t');
  dialog();
  edtden(run_);
  EXPECT_EQ(run_.varer, 0);
  EXPECT_EQ(listed("l12"), (std::vector<std::string>{"6602|SANATATE|", "12|MINISTERUL SANATATII|200.00"}));
}

TEST_F(Overspending, AFailedExtractionAfterAGoodOneLeavesNothingToPrint) {
  centralBase({base("3", "1", "4375267", "01", "6602", "1000", "1000", "1200")});
  extract('t');
  dialog();
  edtden(run_);
  // The first listing has to be printed for the later count of one to mean that nothing was added.
  ASSERT_EQ(printer_.jobs().size(), 1u);
  // Without its template `l21` cannot be made, which is the failure wanted here. The good `l21` of
  // the first run is still on disk at this point.
  std::filesystem::remove(work_ / "l21x.dbf");
  extract('t', 1);  // the error window of l21x
  EXPECT_EQ(run_.varer, 1);
  // The old extraction must go too, otherwise the next listing would print stale amounts as if
  // they were current.
  EXPECT_FALSE(std::filesystem::exists(work_ / "l21.dbf"));
  term_.press(key::Enter);  // the error window of l21
  edtden(run_);
  EXPECT_EQ(printer_.jobs().size(), 1u);
  // Both listing tables held lines after the first run, so finding them empty shows that the
  // failed listing cleared them.
  EXPECT_TRUE(listed("l12").empty());
  EXPECT_TRUE(listed("l50").empty());
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Overspending, ABaseHeldByAnotherWorkstationsVisitPrintsNoListing) {
  networkMode();
  make();
  // The base must be written before the other process takes its hold on the file.
  centralBase({base("3", "1", "4375267", "01", "6602", "1000", "1000", "1200")});
  const std::filesystem::path file = run_.shared("untforin.dbf");
  // The hold lives in the object the function returns, so the other process keeps it for as long
  // as `visit` exists.
  kempa::test::OtherProcess visit([file] { return std::make_shared<tb::Hold>(tb::Hold::take(file)); });
  // Extracting before the hold is in place would succeed and leave the error key unused.
  ASSERT_TRUE(visit.holding());
  extract('t', 1);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(std::filesystem::exists(work_ / "l21.dbf"));
  // With no `l21` to open, the listing shows an error window of its own, which needs this second
  // Enter.
  term_.press(key::Enter);
  edtden(run_);
  EXPECT_TRUE(printer_.jobs().empty());
  EXPECT_EQ(term_.pending(), 0u);
}

// The selective listings, driven through `depsel`: the chooser's key, the extraction, then the
// listing's selections.
class Selective : public Overspending {
 protected:
  // Here 't' is the second entry of the chooser, the listing by holders, and 'i' the first, by
  // indicators. The 't' given to `period` is another menu's: the quarter.
  void choose(char c) {
    if (c == 't') term_.press(key::Down);
    term_.press(key::Enter);
    period('t');
  }
  // A selection: the type picked (its place in the list, or Esc for the first), "LISTARE" or
  // not, then the messages and the answer at "Continuati...".
  void select(int place, bool list, bool printed, const std::string& answer) {
    // A place counts from zero, so 4 reaches the fifth type; a negative place takes the first type
    // through Esc.
    if (place < 0) {
      term_.press(key::Esc);
    } else {
      term_.press(key::Down, place).press(key::Enter);
    }
    if (list) term_.press(key::Enter).press(key::Enter);  // LISTARE, and its window(s) closed
    term_.press(key::Right).press(key::Enter);           // IESIRE
    // The print dialog opens after IESIRE and only when LISTARE has produced lines. A wrong
    // `printed` shifts the keys that follow by three.
    if (printed) dialog();
    term_.press(key::Enter);
    if (answer == "esc")
      term_.press(key::Esc);
    else if (answer == "enter")
      term_.press(key::Enter);
    else
      term_.type(answer);
  }
};

TEST_F(Selective, TypesWithoutTheEconomicOnesAndATypeWithoutRowsPrintsNothing) {
  centralBase({base("3", "1", "4375267", "01", "6602", "1000", "1000", "1200")});
  // The keys are written out because `select` closes one window after LISTARE, while a type
  // without rows shows two.
  choose('i');
  // Type "10" (the fifth: 01 02 03 09 10): LISTARE shows the genlist window, then its end.
  term_.press(key::Down, 4).press(key::Enter).press(key::Enter).press(key::Enter).press(key::Enter);
  // IESIRE, the message that no listing was made, then "n" to stop. No print dialog comes between
  // them. The Esc that follows leaves the chooser.
  term_.press(key::Right).press(key::Enter).press(key::Enter).type("n");
  term_.press(key::Esc);
  depsel(run_);
  EXPECT_EQ(run_.varer, 0);
  EXPECT_TRUE(printer_.jobs().empty());
  EXPECT_TRUE(term_.showed("TIP INDICATOR 10 LIPSA IN UNTFORIN"));
  EXPECT_TRUE(term_.showed("SAU TIP INDICATOR FARA DEPASIRI"));
  EXPECT_TRUE(term_.showed("Nu s-a generat o lista de depasiri pentru tipul de indicator: 10"));
  EXPECT_TRUE(term_.showed("Selectie depasiri din Baza Centrala"));
  EXPECT_TRUE(term_.showed("#====="));  // the chooser's double frame
  for (const char* economic : {"04  Grupa", "05  Titlu", "06  Articol", "07  Alineat"})
    EXPECT_FALSE(term_.showed(economic)) << economic;
  // A type that must be listed is checked as well; otherwise the four absences would also hold if
  // the list had not been drawn.
  EXPECT_TRUE(term_.showed("09  Grupa la capitol"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Selective, ContinuingGoesOnWithEnterAndEscAndEndsWithN) {
  centralBase({
      base("3", "1", "4375267", "01", "6602", "1000", "1000", "1200"),
      base("3", "1", "4501268", "01", "6602", "0", "100", "150"),
  });
  choose('i');
  select(-1, true, true, "enter");   // type 01 printed, Enter goes on
  select(-1, false, false, "esc");   // IESIRE alone: nothing printed, Esc goes on
  select(-1, false, false, "n");     // ends the listing
  // One call of `depsel` serves both listings: the chooser comes back after "n" and asks for the
  // period again.
  choose('t');                       // the chooser extracts again
  select(-1, true, true, "D");
  term_.press(key::Esc);
  depsel(run_);
  EXPECT_EQ(run_.varer, 0);
  // Three selections are made by indicators and one by holders, but two of them leave without
  // LISTARE, so two jobs remain.
  ASSERT_EQ(printer_.jobs().size(), 2u);
  EXPECT_TRUE(term_.showed("S-a generat lista de depasiri pentru tip indicator: 01"));
  // By holders the roles change: the holder is the heading without an amount, even over two lines,
  // and the indicator below carries it.
  EXPECT_TRUE(term_.showed("Nu s-a generat o lista de depasiri pentru tipul de indicator: 01"));
  // The last listing was by holders: each holder once, the amount on its indicator's line.
  EXPECT_EQ(listed("l50"), (std::vector<std::string>{"12|MINISTERUL SANATATII|", "6602|SANATATE|200.00",
                                                      "13|MINISTERUL MUNCII SI|", "|SOLIDARITATII SOCIALE|",
                                                      "6602|SANATATE|50.00"}));
  auto rows = kempa::test::tableRows(work_ / "l12.dbf");
  EXPECT_NE(rows[0].find("|5000|dep|000|"), std::string::npos);
  EXPECT_NE(printer_.jobs()[0].text.find("SELECTIV PE TIP INDICATOR"), std::string::npos);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Selective, ByIndicatorsTheIndicatorOnceByHoldersTwoUnregisteredHoldersApart) {
  // Both holders of sector 2 are unregistered, so their class is empty and only the code separates
  // them. The amounts 1 to 4 differ, so an amount under the wrong holder would show.
  centralBase({
      base("3", "2", "4999999", "01", "6602", "0", "0", "1"),
      base("3", "2", "4888888", "01", "6602", "0", "0", "2"),
      base("3", "2", "4999999", "01", "6802", "0", "0", "3"),
      base("3", "1", "4375267", "01", "6999", "0", "0", "4"),
  });
  choose('i');
  select(-1, true, true, "n");
  term_.press(key::Esc);
  depsel(run_);
  // The holders of 6602 come as in the base, 4999999 before 4888888.
  EXPECT_EQ(listed("l50"), (std::vector<std::string>{"6602|SANATATE|", "24999999||1.00", "24888888||2.00",
                                                      "6802|ASIGURARI SI ASISTENTA|", "|SOCIALA|", "24999999||3.00",
                                                      "016999||", "12|MINISTERUL SANATATII|4.00"}));
  choose('t');
  select(-1, true, true, "n");
  term_.press(key::Esc);
  depsel(run_);
  // By holders the same two are sorted by code, 24888888 first, and the registered holder of
  // sector 1 precedes them. The two indicators of 24999999 share one heading.
  EXPECT_EQ(listed("l50"), (std::vector<std::string>{"12|MINISTERUL SANATATII|", "016999||4.00", "24888888||",
                                                      "6602|SANATATE|2.00", "24999999||", "6602|SANATATE|1.00",
                                                      "6802|ASIGURARI SI ASISTENTA|", "|SOCIALA|3.00"}));
  EXPECT_EQ(printer_.jobs().size(), 2u);
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::output::test
