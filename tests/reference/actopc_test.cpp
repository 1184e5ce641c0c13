// The budget-holder maintainer under the scripted terminal: the sector total typed "00", the
// exact holder match, the fiscal-code check, the long-name edit, search and moves, the listing
// and the help page.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "actindds_fixture.h"
#include "reference/actindds.h"

namespace kempa::reference::test {
namespace {

class Actopc : public Indicators {
 protected:
  void SetUp() override {
    // Columns are unit type, sector, code, classification, short name, line number and one line of
    // the long name. A unit has one row per long-name line, so MINISTER A with its two rows is the
    // one that can show a shortened name or a delete of several rows.
    make("nomopc", {
                       {"1", "1", "", "", "TOTAL SECTOR 1", "1", "TOTAL SECTOR DE STAT"},
                       {"3", "1", "123456", "10", "MINISTER A", "1", "MINISTERUL A"},
                       {"3", "1", "123456", "10", "MINISTER A", "2", "LINIA DOI"},
                       {"3", "1", "4221306", "11", "MINISTER B", "1", "MINISTERUL B"},
                       {"3", "2", "4262152", "01", "JUDETUL ALBA", "1", "JUDETUL ALBA"},
                       {"3", "4", "4350602", "01", "CJ ALBA", "1", "CONSILIUL JUDETEAN ALBA"},
                   });
  }
  // The key entry: unit type, sector, code, fiscal choice.
  void key(bool total, char sector, const std::string& code, bool fiscal = false) {
    // The list opens on the sector total, so a unit of type 3 needs one Right first; the later
    // Right likewise moves off the default of no fiscal check. For example key(false, '1', "18",
    // true) sends Right, Enter, 1, 18, Right, Enter.
    if (!total) term_.press(key::Right);
    term_.press(key::Enter).line(std::string(1, sector)).line(code);
    if (fiscal) term_.press(key::Right);
    term_.press(key::Enter);
  }
  std::vector<std::string> unitRows(const std::string& sector, const std::string& code) {
    std::vector<std::string> out;
    for (const auto& r : rows("nomopc")) {
      // The bar after the code makes the match exact: 12 gives the prefix 3|1|12|, which
      // 3|1|123456| does not begin with. A blank code gives 1|4||, the form in which the total of
      // sector 4 is stored.
      if (r.rfind("3|" + sector + "|" + code + "|", 0) == 0 || r.rfind("1|" + sector + "|" + code + "|", 0) == 0)
        out.push_back(r);
    }
    return out;
  }
};

TEST_F(Actopc, ASectorTotalTypedAs00IsStoredUnderABlankCode) {
  term_.press(key::ch('a'));
  key(true, '4', "00");
  term_.press(key::Enter).line("TOTAL SECTOR 4").line("TOTAL ACTIVITATE PROPRIE").press(key::Enter, 8);
  term_.press(key::ch('a'));
  // The same 00 typed again has to be matched with the blank code already stored, yet the message
  // shows it as typed: sector 4 and 00 give 400.
  key(true, '4', "00");
  term_.press(key::Enter);  // "dublura 400"
  term_.press(key::ch('a'));
  key(true, '0', "00");     // sector 0 keeps its "00"
  term_.press(key::Enter).line("TOTAL GENERAL").line("TOTAL GENERAL").press(key::Enter, 8);
  term_.press(key::ch('I'));
  actopc(run_);
  EXPECT_EQ(unitRows("4", ""), (std::vector<std::string>{"1|4|||TOTAL SECTOR 4|1|TOTAL ACTIVITATE PROPRIE"}));
  EXPECT_TRUE(term_.showed("dublura 400"));
  EXPECT_EQ(unitRows("0", "00"), (std::vector<std::string>{"1|0|00||TOTAL GENERAL|1|TOTAL GENERAL"}));
}

TEST_F(Actopc, AShorterCodeNeverFindsALongerOne) {
  const std::string before = bytes("nomopc");
  // 1234 is the beginning of the stored 123456, so a prefix lookup would open MINISTER A here. The
  // messages join sector 1 and the code into 11234, in lower case for the modify and upper case
  // for the delete.
  term_.press(key::ch('m'));
  key(false, '1', "1234");
  term_.press(key::Enter);  // "cod inexistent 11234"
  term_.press(key::ch('g'));
  key(false, '1', "1234");
  term_.press(key::Enter);  // "COD INEXISTENT 11234"
  term_.press(key::ch('I'));
  actopc(run_);
  EXPECT_TRUE(term_.showed("cod inexistent 11234"));
  EXPECT_TRUE(term_.showed("COD INEXISTENT 11234"));
  EXPECT_EQ(bytes("nomopc"), before);

  screen::ScriptedTerminal again(clock_);
  run_.terminal = &again;
  // The other direction: 12 is also a beginning of 123456, and an add that compared prefixes would
  // call it a duplicate.
  again.press(key::ch('a')).press(key::Right).press(key::Enter).line("1").line("12").press(key::Enter);
  again.line("10").line("DOISPREZECE").line("DOISPREZECE").press(key::Enter, 8).press(key::ch('I'));
  actopc(run_);
  EXPECT_FALSE(again.showed("dublura"));
  EXPECT_EQ(unitRows("1", "12").size(), 1u);
}

TEST_F(Actopc, AFiscalCodeWithAWrongCheckDigitIsAskedAgain) {
  term_.press(key::ch('a'));
  key(false, '1', "18", true);
  term_.press(key::Enter);  // "Eroare cod fiscal:18"
  term_.press(key::Home).line("19").press(key::Right).press(key::Enter);
  term_.line("12").line("NOUASPREZECE").line("NOUASPREZECE").press(key::Enter, 8);
  term_.press(key::ch('I'));
  actopc(run_);
  EXPECT_TRUE(term_.showed("Eroare cod fiscal:18"));
  EXPECT_EQ(unitRows("1", "19"), (std::vector<std::string>{"3|1|19|12|NOUASPREZECE|1|NOUASPREZECE"}));
  EXPECT_TRUE(unitRows("1", "18").empty());
}

TEST_F(Actopc, AStarClassificationOnlyUnderA00Code) {
  term_.press(key::ch('a'));
  key(false, '1', "77");
  term_.line("*").press(key::Enter);  // "Eroare cod:*": nothing stored
  term_.press(key::ch('a'));
  key(false, '1', "0077");
  term_.line("1x").press(key::Enter);  // a letter: asked again
  // The blank after the star overwrites the x still in the field; the star passes here since the
  // code begins with 00, as 77 did not.
  term_.press(key::Home).line("*  ").line("GRUP").line("GRUP").press(key::Enter, 8);
  term_.press(key::ch('I'));
  actopc(run_);
  EXPECT_TRUE(term_.showed("Eroare cod:*"));
  EXPECT_TRUE(term_.showed("Eroare cod:1x"));
  EXPECT_TRUE(unitRows("1", "77").empty());
  EXPECT_EQ(unitRows("1", "0077"), (std::vector<std::string>{"3|1|0077|*|GRUP|1|GRUP"}));
}

TEST_F(Actopc, AModifyShortensTheLongNameAndNeedsTwoDigits) {
  term_.press(key::ch('m'));
  key(false, '1', "123456");
  term_.press(key::Home).line("1 ").press(key::Enter);  // "Eroare cod:1"
  term_.press(key::Home).line("15");
  term_.press(key::Enter);                              // short name kept
  // Nine Del presses empty LINIA DOI, nine characters with its blank; an emptied second line ends
  // the name, so the unit shrinks from two rows to one.
  term_.press(key::Enter).press(key::Del, 9).press(key::Enter).press(key::Enter, 7);
  term_.press(key::ch('I'));
  actopc(run_);
  EXPECT_TRUE(term_.showed("Eroare cod:1"));
  EXPECT_EQ(unitRows("1", "123456"), (std::vector<std::string>{"3|1|123456|15|MINISTER A|1|MINISTERUL A"}));
  for (const auto& r : rows("nomopc")) EXPECT_NE(r[0], '*') << r;
}

TEST_F(Actopc, DeleteNLeavesTheFileAndDPurges) {
  const std::string before = bytes("nomopc");
  term_.press(key::ch('g'));
  key(false, '1', "123456");
  term_.press(key::ch('n'));
  term_.press(key::ch('I'));
  actopc(run_);
  EXPECT_EQ(bytes("nomopc"), before);

  screen::ScriptedTerminal again(clock_);
  run_.terminal = &again;
  again.press(key::ch('g')).press(key::Right).press(key::Enter).line("1").line("123456").press(key::Enter);
  again.press(key::ch('d')).press(key::ch('I'));
  actopc(run_);
  EXPECT_TRUE(unitRows("1", "123456").empty());
  EXPECT_EQ(rows("nomopc").size(), 4u);
}

TEST_F(Actopc, SearchNextAndPreviousBySectorAndClassification) {
  term_.press(key::ch('p'));                                   // before any search: nothing
  term_.press(key::ch('c')).press(key::Right).press(key::Enter).line("1").line("11");
  term_.press(key::ch('u'));                                   // the following unit
  // Previous starts from the key searched, sector 1 and 11, and reaches 1 and 10, MINISTER A;
  // counted from the unit on screen, JUDETUL ALBA, it would have stopped at MINISTER B.
  term_.press(key::ch('p'));                                   // back from the last search key
  term_.press(key::ch('I'));
  actopc(run_);
  const auto& h = term_.history();
  std::string all = seen();
  EXPECT_NE(all.find("MINISTER B"), std::string::npos);
  EXPECT_NE(all.find("JUDETUL ALBA"), std::string::npos);
  EXPECT_NE(h.back().find("MINISTER A"), std::string::npos) << h.back();
}

TEST_F(Actopc, AnEmptyClassificationFindsTheFirstUnitOfTheSector) {
  term_.press(key::ch('c')).press(key::Enter).line("2").press(key::Enter);
  term_.press(key::ch('c')).press(key::Enter).line("5").press(key::Enter).press(key::Enter);
  term_.press(key::ch('I'));
  actopc(run_);
  EXPECT_TRUE(term_.showed("JUDETUL ALBA"));
  EXPECT_TRUE(term_.showed("COD INEXISTENT 5"));
}

TEST_F(Actopc, F1ShowsTheSectorCodes) {
  term_.press(key::F1).press(key::Enter).press(key::ch('I'));
  actopc(run_);
  EXPECT_TRUE(term_.showed("F1= Explicatii privind SECTORUL"));
  EXPECT_TRUE(term_.showed("4 - activitate proprie a judetului"));
}

TEST_F(Actopc, TheListingGoesToItsFileAndOption4WritesNone) {
  installLayout("lisorg");
  term_.press(key::ch('S')).type("4");
  term_.press(key::ch('I'));
  actopc(run_);
  EXPECT_FALSE(std::filesystem::exists(run_.local("lisorg")));

  screen::ScriptedTerminal again(clock_);
  run_.terminal = &again;
  again.press(key::ch('S')).type("9").press(key::Enter).type("3").pause(std::chrono::seconds(3));
  again.press(key::ch('I'));
  actopc(run_);
  EXPECT_TRUE(again.showed("TASTATI DOAR CIFRELE INDICATE!!!"));
  EXPECT_TRUE(again.showed("Se poate lista fisierul LISORG.PDF"));
  const std::string text = kempa::test::readFile(run_.local("lisorg"));
  EXPECT_EQ(text, kempa::test::readFile(std::filesystem::path(KEMPA_SOURCE_DIR) / "tests/reference/golden/lisorg_integral.txt"));
}

// A workstation killed while its operator edits a long name: the unit's rows are all on disk,
// none marked deleted.
TEST_F(Actopc, AWriterKilledDuringALongNameEditLosesNothing) {
  const std::vector<std::string> before = unitRows("1", "123456");
  // Guards the comparison at the end: with no rows found at the start, a lost unit would compare
  // equal.
  ASSERT_EQ(before.size(), 2u);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    screen::ScriptedTerminal t(clock_);
    run_.terminal = &t;
    // F9 stands for the kill: _exit ends the process at once, with no destructors and no flushing
    // of stdio buffers, while ALTUL is typed but the edit is not finished. Status 9 tells the
    // parent that this point was reached; 1 means that actopc returned first and 3 that it threw.
    screen::KeyTrap kill(t, key::F9, [] { _exit(9); });
    t.press(key::ch('m')).press(key::Right).press(key::Enter).line("1").line("123456").press(key::Enter);
    t.press(key::Esc).press(key::Enter).press(key::Home).type("ALTUL").press(key::F9);
    try {
      actopc(run_);
    } catch (...) {
      _exit(3);  // never back into the test runner from the second process
    }
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9);
  EXPECT_EQ(unitRows("1", "123456"), before);
}

}  // namespace
}  // namespace kempa::reference::test
