// The preparation members over the fixture's selection: the fold into `l13`, the print lines of
// each member, the display codes, the holder lookup and what a failed open leaves.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"
#include "platform/screen/terminal.h"
#include "platform/table/table.h"
#include "reports/output/codes.h"
#include "reports/output/output.h"
#include "reports/output/preparation.h"
#include "testkit/other_station.h"

namespace kempa::output::test {
namespace {

using Lines = std::vector<std::string>;

// Runs a preparation member over the rows that `selection` writes. A test then reads the two
// results: `vectors()` for the folded sums and `lines()` for the print lines made from them.
class Preparation : public Output {
 protected:
  // The name is looked up and dereferenced at once, so it must be that of an existing member.
  void run(const std::string& name) { prepare(run_, *member(name)); }
};

// Holder 4221306 (class 10) and the sector total of sector 1.
const std::string kMin = "14221306", kSector = "1";

// A selection row gives the key, the holder with its sector in front, form, type, output line,
// position, amount and indicator. Rows that differ by position alone share a vector. In the result
// 110 is sector 1 followed by class 10, and the field before the sums is the last position folded.
TEST_F(Preparation, FoldsRunsIntoVectorsByPosition) {
  struct Case {
    const char* what;
    const char* member;
    std::vector<Sel> rows;
    Lines vectors;
  };
  const Case cases[] = {
      {"positions 01 and 03",
       "vecobt",
       {{"0001", kMin, "21", "01", "01", "01", "100", "5101"}, {"0001", kMin, "21", "01", "01", "03", "300", "5101"}},
       {"0001|110|4221306|5101|01|01|03|01=100.00,03=300.00"}},
      {"the last row of a position wins",
       "vecobt",
       {{"0001", kMin, "20", "01", "01", "01", "100", "5101"}, {"0001", kMin, "21", "01", "01", "01", "200", "5101"}},
       {"0001|110|4221306|5101|01|01|01|01=200.00"}},
      {"vecintds keeps the forms apart",
       "vecintds",
       {{"0001", kMin, "20", "01", "01", "01", "100", "5101"}, {"0001", kMin, "21", "01", "01", "01", "200", "5101"}},
       {"0001|110|4221306|5101|01|01|01|01=100.00", "0001|110|4221306|5101|01|01|01|01=200.00"}},
      {"two output lines, two vectors",
       "vecobt",
       {{"0001", kMin, "21", "01", "02", "01", "200", "5101"}, {"0001", kMin, "21", "01", "01", "01", "100", "5101"}},
       {"0001|110|4221306|5101|01|01|01|01=100.00", "0001|110|4221306|5101|01|02|01|01=200.00"}},
  };
  for (const Case& c : cases) {
    selection(c.rows);
    run(c.member);
    EXPECT_EQ(vectors(), c.vectors) << c.what;
    EXPECT_EQ(run_.varer, 0) << c.what;
  }
}

TEST_F(Preparation, APositionWithoutColumnGoesToTheHandlerAndTheFoldGoesOn) {
  // Position 30 has no amount column. Its 300 is dropped and the vector keeps 01 as its last
  // position. The row after it, with another indicator, shows that the fold continued.
  selection({{"0001", kMin, "21", "01", "01", "01", "100", "5101"},
             {"0001", kMin, "21", "01", "01", "30", "300", "5101"},
             {"0001", kMin, "21", "01", "01", "02", "200", "5102"}});
  // While the handler's window waits, the fold's caption stands bold at row 3, column 2.
  screen::Attr caption = 0;
  // The trap runs its function when F9 is taken from the queue, while the error window is open. F9
  // therefore has to be queued before the Enter that closes the window.
  screen::KeyTrap look(term_, key::F9, [&] { caption = term_.cellAt(3, 2).attr; });
  term_.press(key::F9).press(key::Enter);
  run("vecobt");
  // The mask leaves out the other attribute bits, such as the colour, that the cell may carry.
  EXPECT_EQ(caption & screen::attr::Bold, screen::attr::Bold);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(run_.varer, 1);
  EXPECT_EQ(vectors(), (Lines{"0001|110|4221306|5101|01|01|01|01=100.00", "0001|110|4221306|5102|01|01|02|02=200.00"}));
  // One line for the holder, one for 5101 and two for the longer text of 5102. The holder is not
  // repeated for its second indicator.
  EXPECT_EQ(lines().size(), 4u);
}

TEST_F(Preparation, LinesOfEachMember) {
  struct Case {
    const char* what;
    const char* member;
    std::vector<Sel> rows;
    Lines lines;
  };
  // A line reads code, text, `octs`, fiscal code and sums. A text of several lines carries its
  // sums on the last one. In "veccnt25" the sector total of 5 goes onto the indicator's own line.
  // The lone holder of 5102 gets no line and its 4.00 stands under the indicator's text, while
  // 9999, which has no text, keeps its holder's line. In "vecoic25" the "0" mark is on the
  // indicator and the blank on the holder.
  const Case cases[] = {
      {"vecobt: a holder of three lines, an indicator of two",
       "vecobt",
       {{"0001", "11234567", "21", "01", "01", "01", "10", "5102"}},
       {"120|MINISTERUL| |1234567|", "|DE TEST| |1234567|", "|AL FIXTURII| |1234567|", "5102|Autoritati publice si|0||",
        "|actiuni externe|0||01=10.00"}},
      {"vecobt: a sector total under its register entry",
       "vecobt",
       {{"0001", kSector, "20", "01", "01", "01", "7", "0702"}},
       {"1|TOTAL SECTOR DE STAT| ||", "0702|Impozite pe proprietate|0||01=7.00"}},
      {"vecintds: the indicator by rule B in capitals, its holders as stored",
       "vecintds",
       {{"0002", kMin, "21", "09", "01", "01", "5", "5102000001"}, {"0002", kSector, "21", "09", "01", "01", "9", "5102000001"}},
       {"5102    01|CHELTUIELI CURENTE| ||", "|Total sector de stat|0||01=9.00",
        "10|Ministerul finantelor publice|0|4221306|01=5.00"}},
      {"veccnt25: a run of three, a run of one, a missing code",
       "veccnt25",
       {{"0003", kMin, "21", "01", "01", "01", "2", "5101"},
        {"0003", "11234567", "21", "01", "01", "01", "3", "5101"},
        {"0003", kSector, "21", "01", "01", "01", "5", "5101"},
        {"0003", kMin, "21", "01", "01", "01", "4", "5102"},
        {"0003", kMin, "21", "01", "01", "01", "6", "9999"}},
       {"5101|AUTORITATI PUBLICE| ||01=5.00", "10|Ministerul finantelor publice|0|4221306|01=2.00",
        "20|Ministerul|0|1234567|", "|de test|0|1234567|", "|al fixturii|0|1234567|01=3.00",
        "5102|AUTORITATI PUBLICE SI| ||", "|ACTIUNI EXTERNE| ||01=4.00", "9999|| ||",
        "10|Ministerul finantelor publice|0|4221306|01=6.00"}},
      {"vecoic25: the holder carries the amounts",
       "vecoic25",
       {{"0003", kMin, "21", "09", "01", "01", "8", "5102000001"}},
       {"5102    01|CHELTUIELI CURENTE|0||", "10|Ministerul finantelor publice| |4221306|01=8.00"}},
      {"vecobt25_bnr: every further line coded",
       "vecobt25_bnr",
       {{"0001", "11234567", "21", "01", "01", "01", "10", "5102"}},
       {"120|MINISTERUL| |1234567|", "120|DE TEST| |1234567|", "120|AL FIXTURII| |1234567|",
        "5102|Autoritati publice si|0||", "5102|actiuni externe|0||01=10.00"}},
      {"vecobt25: the type-25 walk, and a code no record of forms 20, 21 qualifies",
       "vecobt25",
       {{"0001", kMin, "01", "25", "01", "01", "1", "01001"}, {"0001", kMin, "40", "01", "01", "01", "2", "8001"}},
       {"110|MINISTERUL FINANTELOR PUBLICE| |4221306|", "01001|Active necurente|0||01=1.00", "8001||0||01=2.00"}},
      {"vecobt: the full walk takes the form-40 record",
       "vecobt",
       {{"0001", kMin, "40", "01", "01", "01", "2", "8001"}},
       {"110|MINISTERUL FINANTELOR PUBLICE| |4221306|", "8001|Plati restante|0||01=2.00"}},
  };
  // The cases share one fixture, so each run must replace the lines of the one before.
  for (const Case& c : cases) {
    selection(c.rows);
    run(c.member);
    EXPECT_EQ(lines(), c.lines) << c.what;
  }
}

TEST_F(Preparation, AHolderMissingFromTheRegisterKeepsItsOwnCode) {
  // "123456" is absent; "1234567", whose code begins with it, must not lend its class or name.
  selection({{"0001", "1123456", "21", "01", "01", "01", "4", "5101"}});
  run("vecobt");
  // The class is replaced by "** " and the whole holder key, sector included, while the fiscal
  // code stays 123456. The indicator is still looked up, so its text prints as usual.
  EXPECT_EQ(vectors(), (Lines{"0001|** 1123456|123456|5101|01|01|01|01=4.00"}));
  EXPECT_EQ(lines(), (Lines{"** 1123456|| |123456|", "5101|Autoritati publice|0||01=4.00"}));
}

TEST_F(Preparation, EmptySelectionGivesEmptyTables) {
  selection({});
  run("vecobt25");
  EXPECT_TRUE(vectors().empty());
  EXPECT_TRUE(lines().empty());
  // Both captions appear even with nothing to fold, so the two steps ran and did not stop at the
  // empty selection.
  EXPECT_TRUE(term_.showed("CONSTITUIRE vector sume"));
  EXPECT_TRUE(term_.showed("INTRODUCE texte din nomenclatoare"));
}

// Row `r` of a picture of the history.
std::string rowOf(const std::string& picture, int r) {
  // Rows count from zero: for `r` = 3 the loop passes three line breaks. The last row has no break
  // after it, and `substr` then takes the rest of the picture.
  size_t at = 0;
  for (int i = 0; i < r && at != std::string::npos; ++i) at = picture.find('\n', at) + 1;
  return at == std::string::npos ? "" : picture.substr(at, picture.find('\n', at) - at);
}

TEST_F(Preparation, CaptionsStandAtRowsThreeAndFive) {
  selection({{"0001", kMin, "21", "01", "01", "01", "1", "5101"}});
  run("veccnt25");
  // Both captions must stand in the same picture. Searching the history for them one by one would
  // also accept a second caption that had replaced the first. The two leading blanks put the text
  // at column 2.
  bool both = false;
  for (const std::string& h : term_.history())
    both = both || (rowOf(h, 3) == "  CONSTITUIRE vector sume" && rowOf(h, 5) == "  INTRODUCE texte nomenclator");
  EXPECT_TRUE(both);
}

TEST_F(Preparation, DisplayCodesByRule) {
  struct Case {
    const CodeRule* rule;
    const char* ind;
    const char* type;
    const char* code;
  };
  // For 51020000200103 both rules keep the last six digits; rule B puts 5102 and four blanks
  // before them, rule A eight blanks. Type 01 cuts 510201 to four digits and type 02 cuts 51020103
  // to six, while type 03 keeps eight. For type 50 a long code becomes four blanks and 000102, or
  // two blanks under the narrow rule, but the short 5001 stays whole.
  const Case cases[] = {
      {&kRuleA, "51020000200103", "13", "        200103"}, {&kRuleB, "51020000200103", "13", "5102    200103"},
      {&kRuleA, "5102000001", "09", "        01    "},     {&kRuleB, "5102000001", "20", "5102    01    "},
      {&kRuleA, "510201", "01", "5102"},                    {&kRuleB, "51020103", "02", "510201"},
      {&kRuleA, "65020301", "03", "65020301"},              {&kRuleA, "000000001001", "06", "000000001001"},
      {&kRuleB, "01001", "25", "01001"},                    {&kRuleA, "5001", "50", "5001"},
      {&kRuleB, "5001", "51", "5001"},                      {&kRuleA, "50010000000102", "50", "    000102"},
      {&kRuleB, "50010000000102", "51", "    000102"},      {&kRuleBNarrow, "50010000000102", "50", "  000102"},
      {&kRuleA, "* 99123", "99", "* 99123"},
  };
  for (const Case& c : cases) EXPECT_EQ(displayCode(*c.rule, c.ind, c.type), c.code) << c.ind << " " << c.type;
  // The second and later lines of a text normally have no code; the other rule repeats it, as the
  // lines of "vecobt25_bnr" show.
  EXPECT_EQ(furtherCode(kRuleA, "5102"), "");
  EXPECT_EQ(furtherCode(kRuleAEveryLine, "5102"), "5102");
}

// A failed open: the handler's window, and an `l12` made empty from its template, so that the
// print step shows its no-data notice instead of the last work's lines.
TEST_F(Preparation, AFailedOpenLeavesAnEmptyL12InEveryMember) {
  const char* names[] = {"vecobt", "vecintds", "vecoic25", "veccnt25", "vecobt25", "vecobt25_bnr"};
  for (const char* name : names) {
    // Two causes are tried: a work table that is missing, and a shared register that another
    // station has opened exclusively.
    for (int how = 0; how < 2; ++how) {
      selection({{"0001", kMin, "21", "01", "01", "01", "1", "5101"}});
      // A good run first fills `l12`, so the empty table after the failure can only come from
      // clearing it.
      run(name);
      ASSERT_FALSE(lines().empty()) << name;
      // Declared inside the loop, so the other station ends with the pass and the next good run
      // can open the register again.
      std::unique_ptr<kempa::test::OtherStation> other;
      if (how == 0) std::filesystem::rename(work_ / "l11.dbf", work_ / "l11.old");
      else other = std::make_unique<kempa::test::OtherStation>(run_.shared("nomopc.dbf"),
                                                             kempa::test::OtherStation::Does::openExclusive);
      term_.press(key::Enter);  // the handler's window
      run(name);
      EXPECT_EQ(term_.pending(), 0u) << name << how;
      EXPECT_EQ(run_.varer, 1) << name << how;
      EXPECT_TRUE(lines().empty()) << name << how;
      // Puts the table back before the next member prepares its selection.
      if (how == 0) std::filesystem::rename(work_ / "l11.old", work_ / "l11.dbf");
    }
  }
  EXPECT_TRUE(term_.showed("EROARE"));
}

}  // namespace
}  // namespace kempa::output::test
