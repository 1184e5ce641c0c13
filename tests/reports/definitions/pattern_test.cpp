// The expansion of a typed row: sectors, unit kinds and the indicator rows of each pattern.
#include "reports/definitions/pattern.h"

#include <gtest/gtest.h>

#include "platform/base/text.h"

namespace kempa::definitions {
namespace {

// The rows of an accepted pattern as "type:indsel" (indsel without trailing blanks), or the
// refusal's lines joined by "/".
std::string show(const Expansion& e) {
  std::string s;
  if (!e.ok()) {
    // The lines are joined without trimming, so blanks at the end of a refusal line count in the
    // comparison.
    for (const auto& l : e.refusal) s += (s.empty() ? "" : "/") + l;
    return "refused " + s;
  }
  for (const auto& r : e.rows) {
    // The width is checked here because the `rtrim` below hides it: a row with a short `indsel`
    // would otherwise print the same as a full one.
    EXPECT_EQ(r.indsel.size(), 14u);
    // A blank `indsel` leaves nothing after the colon, so `*` with type 02 prints as `01: 02:`.
    s += (s.empty() ? "" : " ") + r.tipind + ":" + rtrim(r.indsel);
  }
  return s;
}

// The pattern must be given already filled to 14 characters, since the refusal repeats it at full
// width.
std::string refusedAs(const std::string& pattern) { return "refused combinatie nepermisa /" + pattern; }

// A short pattern opens a chain of types, a longer one only those that can hold it. With type 14,
// `5101` gives rows of 01, 09, 10, 13 and 14, `500181****` gives 13 and 14, and `5101200101` gives
// 14 alone. Four letters C in either case become four stars in the row. Types 25 and 26 are
// accepted with form 08 and refused with 09, under a message of their own.
TEST(Pasind, EveryFormOfThePatternTable) {
  struct Case {
    std::string type, pattern, form, rows;
  } cases[] = {
      {"01", "*", "20", "01:"},
      {"01", "5101", "20", "01:5101"},
      {"01", "5101999999", "20", "01:5101"},  // characters 5-14 are not looked at
      {"02", "*", "20", "01: 02:"},
      {"02", "5101", "20", "01:5101 02:5101"},
      {"02", "5101**", "20", "01:5101 02:5101"},
      {"02", "510101", "20", "02:510101"},
      {"03", "5101", "20", "01:5101 02:5101 03:5101"},
      {"03", "5101****", "20", "01:5101 02:5101 03:5101"},
      {"03", "51010102", "20", "03:51010102"},
      {"09", "5101", "20", "01:5101 09:5101"},
      {"09", "510101", "20", "09:510101"},
      {"09", "CCCC01", "20", "09:****01"},
      {"10", "*", "20", "01: 09: 10:"},
      {"10", "510120", "20", "10:510120"},
      {"10", "cccc20", "20", "10:****20"},
      {"13", "5101", "20", "01:5101 09:5101 10:5101 13:5101"},
      {"13", "51012001", "20", "13:51012001"},
      {"13", "CcCc2001", "20", "13:****2001"},
      {"14", "5101", "20", "01:5101 09:5101 10:5101 13:5101 14:5101"},
      {"14", "5101200101", "20", "14:5101200101"},
      {"14", "500181****", "20", "13:500181 14:500181"},
      {"14", "cCcC100230", "20", "14:****100230"},
      {"15", "5101", "20", refusedAs("5101          ")},
      {"15", "5101****", "20", "01:5101 02:5101 15:5101"},
      {"15", "51010120", "20", "15:51010120"},
      {"16", "5101******", "20", "01:5101 02:5101 15:5101 16:5101"},
      {"16", "5101012001", "20", "16:5101012001"},
      {"17", "5101", "20", "01:5101 02:5101 15:5101 16:5101 17:5101"},
      {"17", "510101200101", "20", "17:510101200101"},
      {"18", "5101", "20", "01:5101 02:5101 03:5101 18:5101"},
      {"18", "5101010120", "20", "18:5101010120"},
      {"19", "*", "20", "01: 02: 03: 18: 19:"},
      {"19", "510101012001", "20", "19:510101012001"},
      {"20", "5101", "20", "01:5101 02:5101 03:5101 18:5101 19:5101 20:5101"},
      {"20", "5101********", "20", "01:5101 02:5101 03:5101 18:5101 19:5101 20:5101"},
      {"20", "65010301100230", "20", "20:65010301100230"},
      {"20", "5101        12", "20", refusedAs("5101        12")},
      {"25", "*", "08", "25:"},
      {"25", "08001", "08", "25:08001"},
      {"25", "08001", "09", "refused Eroare!/Form:09 si indic.:08001"},
      {"26", "*", "08", "26:"},
      {"26", "510108001", "08", "26:510108001"},
      {"26", "510108***", "08", "26:510108"},
      {"26", "510108001", "09", "refused Eroare!/Form:09 si indic.:510108001"},
      {"50", "*", "20", "50:"},
      {"50", "5001", "20", "50:5001"},
      {"50", "000104", "20", "50:000104"},
      {"30", "510001**", "20", "30:510001"},
      {"30", "510001", "20", "30:510001"},
      {"30", "*", "20", "30:"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(pasind(c.type, c.pattern, c.form)), c.rows) << c.type << " '" << c.pattern << "'";
}

TEST(Pasind, RefusedTypesAndPatterns) {
  // These types have no expansion, so even `5101`, which type 01 accepts, is refused.
  for (std::string type : {"04", "05", "06", "07", "51", "99"})
    EXPECT_EQ(show(pasind(type, "5101", "20")), refusedAs("5101          ")) << type;
  // An empty pattern is not a short way to write `*`: it is refused, and the message shows
  // fourteen blanks.
  const std::string blank(14, ' ');
  for (std::string type : {"01", "02", "03", "09", "10", "13", "14", "15", "16", "17", "18", "19", "20",
                           "25", "26", "30", "50"})
    EXPECT_EQ(show(pasind(type, "", "20")), refusedAs(blank)) << type;
  // "t" may be typed, but no form takes it.
  EXPECT_FALSE(pasind("02", "5101tt", "20").ok());
}

// Pins the nesting of the loops: the type changes fastest, then the unit kind, then the sector.
// The 42 rows are 7 sectors by 2 unit kinds by 3 types.
TEST(Expansion, SectorsThenUnitKindsThenTypes) {
  Expansion e = pasind("03", "*", "20");
  std::vector<SelRow> rows = selectionRows("20", "12", UnitChoice::both, e);
  ASSERT_EQ(rows.size(), 42u);
  std::string order;
  for (size_t i = 0; i < 6; ++i) order += rows[i].untsel + "/" + rows[i].tipind + " ";
  EXPECT_EQ(order, "10/01 10/02 10/03 30/01 30/02 30/03 ");
  std::string sectors;
  // One sector fills six rows, 2 unit kinds by 3 types, so a step of six visits each sector once.
  // The second character of `untsel` is the sector.
  for (size_t i = 0; i < rows.size(); i += 6) sectors += rows[i].untsel.substr(1);
  EXPECT_EQ(sectors, "0123489");
  // The key joins situation, form, type, the 14 characters of `indsel` and the unit. The blanks
  // must stay, or the unit would move to the left.
  EXPECT_EQ(rows[0].key("0001"), "00012001" + std::string(14, ' ') + "10");
  // The count comes from sectors and unit kinds alone, 7 by 2; the types of the pattern play no
  // part.
  EXPECT_EQ(refusalCount("12", UnitChoice::both), 14);
}

TEST(Expansion, TypedSectorsAndUnitChoices) {
  // Codes 10, 11 and 13 stand for sets of sectors. Code 12, used in the test above, gives the
  // sectors of 10 and 11 together.
  EXPECT_EQ(sectorsOf("10"), "123");
  EXPECT_EQ(sectorsOf("11"), "0489");
  EXPECT_EQ(sectorsOf("13"), "04567");
  // Outside those sets the last digit is the sector, so 05 and 25 both give 5.
  EXPECT_EQ(sectorsOf("05"), "5");
  EXPECT_EQ(sectorsOf("00"), "0");
  EXPECT_EQ(sectorsOf("25"), "5");
  // The choice is read from a field of ten equal characters: blanks, `t` or `*`. A mixture gives
  // no choice at all, as the fourth check shows.
  EXPECT_EQ(unitChoiceOf(std::string(10, ' ')), UnitChoice::total);
  EXPECT_EQ(unitChoiceOf(std::string(10, 't')), UnitChoice::holders);
  EXPECT_EQ(unitChoiceOf(std::string(10, '*')), UnitChoice::both);
  EXPECT_FALSE(unitChoiceOf("tttt******"));
  // The unit code is the kind followed by the sector: 1 for a total, 3 for holders. With both, the
  // total comes first.
  EXPECT_EQ(pastit('2', UnitChoice::holders), (std::vector<std::string>{"32"}));
  EXPECT_EQ(pastit('2', UnitChoice::both), (std::vector<std::string>{"12", "32"}));
  EXPECT_EQ(pastxi("17"), "Aln/Art/titlu la Subc");
  // A type without a title gives an empty string, not an error.
  EXPECT_EQ(pastxi("04"), "");
}

}  // namespace
}  // namespace kempa::definitions
