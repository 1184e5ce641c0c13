// The blocking rules, each a row of a table: every option of both menus over its hits and its
// near misses (a column written so that the sign moves right, the wrong form, the wrong variant,
// the wrong source), and the choices of the category blocking over the four tables and form 31.
#include <gtest/gtest.h>

#include "maintenance/corbl_rules.h"

namespace kempa::maintenance::test {
namespace {

// One row of the option table: which menu and option to ask, the correlation to offer it, and
// whether the option should take it. The correlation's number is not part of the row, because the
// test gives every case the same one.
struct Case {
  char menu;  // 'b' blocking, 'n' unblocking
  // Counted from 1, as in the menu labels.
  int option;
  const char* codvar;
  const char* codform;
  const char* text;
  bool taken;
};

// Hits and misses are written in near pairs, so that one difference decides. For option 1,
// "01/0702=" is taken, while "01/0702/01=" is not, because the sign stands three characters later.
// For option 8, 13/51061001 and 13/51068501 differ only in the digits 10 and 85, and unblocking
// takes just the first. Options 7 and 15 have no rows: option 7 depends on typed values and is
// tested below, and option 15 is the way out of the menu.
const Case kCases[] = {
    // 1-6: the first term and the sign right after it; every variant.
    {'b', 1, "02", "20", "01/0702=02/070201", true},
    {'b', 1, "05", "20", "01/0702=02/070201", true},
    {'b', 1, "02", "20", "01/0702/01=02/070201", false},
    {'b', 1, "02", "21", "01/0702=02/070201", false},
    {'b', 1, "02", "20", "02/070201=03/07020101", false},
    {'b', 2, "02", "20", "02/070201=03/07020101", true},
    {'b', 2, "02", "20", "02/070201/2=03/07020101", false},
    {'b', 2, "02", "21", "02/070201=03/07020101", false},
    {'b', 3, "02", "21", "01/6502=02/650203+02/650204", true},
    {'b', 3, "02", "21", "01/6502/3=02/650203", false},
    {'b', 3, "02", "20", "01/6502=02/650203", false},
    {'b', 3, "02", "21", "01/5102>=02/510201", false},
    {'b', 4, "02", "21", "02/650203=03/65020301", true},
    {'b', 4, "02", "20", "02/650203=03/65020301", false},
    {'b', 5, "02", "21", "10/510210=13/51021001", true},
    {'b', 5, "02", "21", "10/510210/2=13/51021001", false},
    {'b', 6, "02", "21", "13/51021001=14/5102100101", true},
    {'b', 6, "02", "21", "13/51021001/2=14/5102100101", false},
    {'n', 6, "03", "21", "13/51021001=14/5102100101", true},
    // 8: the local sources; blocking leaves 10 and 15 alone, unblocking takes them.
    {'b', 8, "02", "21", "01/6502=0", true},
    {'b', 8, "02", "21", "01/6510=0", false},
    {'b', 8, "02", "21", "01/6515=0", false},
    {'b', 8, "02", "21", "01/6506=0", false},
    {'b', 8, "02", "21", "13/51101001=14/5110100101", true},
    {'b', 8, "02", "21", "13/51108501=14/5110850101", false},
    {'b', 8, "03", "21", "01/6502=0", false},
    {'b', 8, "02", "20", "01/6502=0", false},
    {'n', 8, "02", "21", "01/6510=0", true},
    {'n', 8, "02", "21", "01/6515=0", true},
    {'n', 8, "02", "21", "01/6506=0", false},
    {'n', 8, "02", "21", "13/51061001=14/5106100101", true},
    {'n', 8, "02", "21", "13/51068501=14/5106850101", false},
    // 9 and 11: title 56 left out; blocking also takes form 81's totals, unblocking not.
    {'b', 9, "02", "21", "10/510210=0", true},
    {'b', 9, "02", "21", "10/510256=0", false},
    {'b', 9, "02", "21", "01/5102=0", true},
    {'b', 9, "02", "81", "50/5002=01/5102", true},
    {'b', 9, "02", "81", "01/5102=0", false},
    {'b', 9, "03", "21", "10/510210=0", false},
    {'b', 11, "02", "81", "50/5002=01/5102", true},
    {'n', 9, "02", "81", "50/5002=01/5102", false},
    {'n', 9, "02", "21", "10/510210=0", true},
    {'n', 11, "02", "81", "50/5002=01/5102", false},
    {'n', 11, "02", "21", "10/510256=0", false},
    // 10: source 20 left out, articles detailed.
    {'b', 10, "02", "21", "01/6502=0", true},
    {'b', 10, "02", "21", "01/6520=0", false},
    {'b', 10, "02", "21", "13/51201001=14/5120100101", true},
    {'b', 10, "02", "20", "01/6502=0", false},
    {'n', 10, "02", "21", "01/6520=0", false},
    // 12: every variant but 03.
    {'b', 12, "02", "81", "50/5002=0", true},
    {'b', 12, "65", "21", "01/6802=0", true},
    {'b', 12, "03", "01", "25/085>=25/001", false},
    {'n', 12, "03", "01", "25/085>=25/001", false},
    // 13 blocking: sources 02 and 08 at chapter and title, the local sources at article.
    {'b', 13, "02", "21", "01/6502=0", true},
    {'b', 13, "02", "21", "09/6508=0", true},
    {'b', 13, "02", "21", "01/6520=0", false},
    {'b', 13, "02", "21", "10/510210=0", true},
    {'b', 13, "02", "21", "10/510256=0", false},
    {'b', 13, "02", "21", "13/51061001=14/5106100101", true},
    {'b', 13, "02", "21", "13/51068501=14/5106850101", false},
    {'b', 13, "02", "21", "50/5002=01/5102", true},
    {'b', 13, "02", "21", "50/5003=01/5102", false},
    {'b', 13, "02", "83", "25/01=0", true},
    {'b', 13, "03", "83", "25/01=0", false},
    // 13 unblocking: every form-21 correlation but the totals 5002 and 5008.
    {'n', 13, "02", "21", "01/6520=0", true},
    {'n', 13, "02", "21", "01/6502=0", true},
    {'n', 13, "02", "21", "50/5002=01/5102", false},
    {'n', 13, "02", "21", "50/5008=0", false},
    {'n', 13, "02", "21", "50/5003=0", true},
    {'n', 13, "02", "20", "01/6520=0", false},
    {'n', 13, "02", "83", "25/01=0", true},
    // 14: blocking takes every source but 20, unblocking source 20 alone.
    {'b', 14, "02", "21", "01/6502=0", true},
    {'b', 14, "02", "21", "01/6520=0", false},
    {'b', 14, "02", "21", "10/512056=0", false},
    {'b', 14, "02", "21", "50/5001=0", true},
    {'b', 14, "02", "21", "50/5002=0", false},
    {'b', 14, "02", "21", "50/5020=0", false},
    {'b', 14, "02", "85", "25/01=0", true},
    {'n', 14, "02", "21", "01/6520=0", true},
    {'n', 14, "02", "21", "01/6502=0", false},
    {'n', 14, "02", "21", "13/51201001=14/5120100101", true},
    {'n', 14, "02", "21", "50/5020=0", true},
    {'n', 14, "02", "21", "50/5001=0", false},
    {'n', 14, "05", "85", "25/01=0", false},
};

TEST(CorblRules, EachOptionTakesItsHitsAndNoNearMiss) {
  for (const Case& c : kCases) {
    // Any letter other than 'b' selects the unblocking menu, so a mistyped letter in the table
    // would quietly test the wrong one.
    const auto& menu = c.menu == 'b' ? blockingOptions() : unblockingOptions();
    // Options count from 1 and the list from 0, so option 14 is read at index 13. An option of 0
    // would turn into a huge index once cast. The rule is a reference into `menu`, which lives
    // until the end of the pass.
    const Option& o = menu[static_cast<size_t>(c.option - 1)].rule;
    // The number is fixed at "0001", so the outcome rests on variant, form and text. A failed
    // expectation does not stop the loop, and the message names the menu, option and correlation
    // that went wrong.
    EXPECT_EQ(takes(o, {c.codvar, c.codform, "0001", c.text}), c.taken)
        << c.menu << " " << c.option << " " << c.codvar << "/" << c.codform << " " << c.text;
  }
}

TEST(CorblRules, TheSharedOptionsAreTheSameInBothMenusAndTheLabelsAreTheTwins) {
  // Left out are 8, 9, 11 and 15. The table above shows 8, 9 and 11 taking different correlations
  // in the two menus, and the labels of 15 differ in their last word. Only labels are compared
  // here; the rules behind them are covered by the table.
  for (int n : {1, 2, 3, 4, 5, 6, 7, 10, 12, 13, 14})
    EXPECT_EQ(blockingOptions()[static_cast<size_t>(n - 1)].label, unblockingOptions()[static_cast<size_t>(n - 1)].label);
  // Index 7 is option 8. Labels are compared whole, trailing blanks included, so changing the
  // padding breaks these lines as surely as changing a word.
  EXPECT_EQ(unblockingOptions()[7].label, "8-JUD.LUNAR-Surse <> 06,07,11,15/det.articol ");
  EXPECT_EQ(blockingOptions()[14].label, "15-IESIRE(renuntare la blocare)            ");
  EXPECT_EQ(unblockingOptions()[14].label, "15-IESIRE(renuntare la deblocare)            ");
}

TEST(CorblRules, OptionSevenTakesTheTypedFormOfTheTypedVariantAndNothingWhenBlank) {
  // The form comes first and the variant second, the reverse of the order in the correlations
  // below. Swapping them would ask for form 02 of variant 21, and the first expectation would
  // fail.
  const Option o = formOfVariant("21", "02");
  // The number "0009" and the text "x" are the same in all three correlations, so only variant and
  // form decide. Each miss changes just one of the two.
  EXPECT_TRUE(takes(o, {"02", "21", "0009", "x"}));
  EXPECT_FALSE(takes(o, {"03", "21", "0009", "x"}));
  EXPECT_FALSE(takes(o, {"02", "20", "0009", "x"}));
  // A blank in either field is enough to make the option empty, so a half-filled entry does not
  // widen to every form or every variant.
  EXPECT_TRUE(formOfVariant("  ", "02").empty());
  EXPECT_TRUE(formOfVariant("21", "  ").empty());
}

// A text with `at84` at positions 84-88.
std::string withAt84(const std::string& begin, const std::string& at84) {
  std::string t = begin;
  // Padding to 83 characters puts the first character of `at84` at position 84, counted from 1, so
  // "25/29" fills 84 to 88. A beginning longer than 83 characters would be cut off here.
  t.resize(83, ' ');
  return t + at84;
}

// One correlation offered to the blocking of one category and period. Unlike the cases of the
// menus, it carries its own number, because one of the tables decides by number.
struct ChoiceCase {
  Category category;
  Period period;
  const char* codvar;
  const char* codform;
  const char* log;
  // A string and not a pointer, because the texts built by withAt84() exist only at run time and
  // the row must own its copy.
  std::string text;
  bool blocked;
};

// Being taken by one table is enough to be blocked, so a row aimed at one table keeps the other
// values neutral: number 0001 and text "01/5102=0" alone block nothing. Blanks in the position
// rows matter. In "01/5102   =25/29" the sign is at position 11 and "25/29" starts at 12; with one
// more blank it starts at 13, and "25/27" in the longer text starts at 23. Pairs that differ only
// in period, such as number 0148 under judete, taken for trim but not for an, show that the period
// chooses the entries.
const ChoiceCase kChoices[] = {
    // Form 31 in every variant, for every choice.
    {Category::ministere, Period::trim, "07", "31", "0001", "01/5102=0", true},
    {Category::plixa, Period::an, "07", "31", "0001", "01/5102=0", true},
    {Category::judete, Period::an, "05", "31", "0001", "01/5102=0", true},
    // The whole-form table: variant 02 only.
    {Category::judete, Period::an, "02", "01", "0001", "01/5102=0", true},
    {Category::judete, Period::an, "05", "01", "0001", "01/5102=0", false},
    {Category::judete, Period::an, "02", "82", "0001", "25/01=0", false},
    {Category::judete, Period::an, "02", "85", "0001", "25/01=0", false},
    {Category::judete, Period::trim, "02", "83", "0001", "01/5102=0", true},
    {Category::ministere, Period::trim, "02", "83", "0001", "01/5102=0", true},
    {Category::ministere, Period::an, "02", "83", "0001", "01/5102=0", false},
    {Category::ministere, Period::an, "02", "85", "0001", "01/5102=0", true},
    {Category::plixa, Period::trim, "02", "81", "0001", "01/5102=0", true},
    {Category::plixa, Period::trim, "02", "85", "0001", "01/5102=0", false},
    {Category::actProprie, Period::an, "02", "82", "0001", "01/5102=0", false},
    {Category::actProprie, Period::an, "02", "81", "0001", "01/5102=0", true},
    // The prefix table.
    {Category::judete, Period::an, "02", "83", "0001", "25/01=25/02", true},
    {Category::judete, Period::an, "02", "83", "0001", "25/26=25/02", false},
    {Category::judete, Period::an, "02", "81", "0001", "25/26=25/02", true},
    {Category::judete, Period::trim, "02", "81", "0001", "25/24=0", true},
    {Category::judete, Period::an, "02", "81", "0001", "25/24=0", false},
    {Category::ministere, Period::trim, "02", "81", "0001", "25/07=0", true},
    {Category::ministere, Period::trim, "02", "81", "0001", "25/08=0", false},
    {Category::plixa, Period::trim, "02", "85", "0001", "25/65=0", true},
    {Category::plixa, Period::trim, "05", "85", "0001", "25/65=0", false},
    {Category::ministere, Period::an, "02", "83", "0001", "25/26=0", true},
    {Category::ministere, Period::an, "02", "83", "0001", "25/05=0", false},
    // The position table.
    {Category::ministere, Period::an, "02", "83", "0001", "01/5102   =25/29", true},
    {Category::ministere, Period::an, "02", "83", "0001", "01/5102    =25/29", true},
    {Category::ministere, Period::an, "02", "83", "0001", "01/5102+01/6502      +25/27=0", true},
    {Category::ministere, Period::an, "02", "83", "0001", withAt84("01/5102=", "25/29"), true},
    {Category::ministere, Period::an, "02", "83", "0001", withAt84("01/5102=", "25/28"), false},
    {Category::ministere, Period::trim, "02", "81", "0001", withAt84("01/5102=", "25/29"), false},
    {Category::judete, Period::an, "02", "81", "0001", withAt84("01/5102=", "25/29"), true},
    {Category::judete, Period::trim, "02", "81", "0001", "01/5102   =25/25", true},
    {Category::judete, Period::an, "02", "81", "0001", "01/5102   =25/25", false},
    {Category::judete, Period::trim, "02", "81", "0001", withAt84("01/5102=", "25/29"), false},
    // The number table: the period's numbers in variant 02, the last column in every variant.
    {Category::judete, Period::an, "05", "81", "0271", "01/5102=0", true},
    {Category::judete, Period::an, "05", "81", "0148", "01/5102=0", false},
    {Category::judete, Period::trim, "02", "81", "0148", "01/5102=0", true},
    {Category::judete, Period::an, "02", "81", "0148", "01/5102=0", false},
    {Category::judete, Period::an, "02", "81", "0817", "01/5102=0", true},
    {Category::ministere, Period::trim, "02", "81", "0259", "01/5102=0", true},
    {Category::ministere, Period::an, "02", "81", "0259", "01/5102=0", false},
    {Category::ministere, Period::trim, "09", "81", "1317", "01/5102=0", true},
    {Category::plixa, Period::an, "02", "85", "1170", "01/5102=0", true},
    {Category::plixa, Period::an, "02", "81", "1170", "01/5102=0", true},  // form 81 is whole for PLIXA, AN
    {Category::plixa, Period::an, "05", "81", "0625", "01/5102=0", false},
    {Category::actProprie, Period::trim, "05", "82", "0857", "01/5102=0", true},
    {Category::actProprie, Period::trim, "05", "82", "0855", "01/5102=0", false},
};

// The rule is built anew from category and period for each row, and the whole correlation is
// offered to it at once. The test therefore sees the joint answer of the tables, not which of them
// took the row.
TEST(CorblRules, EachCategoryAndPeriodBlocksWhatItsTablesTake) {
  for (const ChoiceCase& c : kChoices)
    EXPECT_EQ(takes(categoryBlocks(c.category, c.period), {c.codvar, c.codform, c.log, c.text}), c.blocked)
        << static_cast<int>(c.category) << "/" << static_cast<int>(c.period) << " " << c.codvar << "/" << c.codform
        << "/" << c.log << " " << c.text;
}

}  // namespace
}  // namespace kempa::maintenance::test
