/*
 * Decides which `corel` rows receive a blocking code, by running tables of rules through one
 * evaluator. The short builders turn blank-separated code lists and text positions into rules;
 * holds() judges one text test, and takes() joins the parts of a rule with "and" and the rules of
 * an option with "or". mark() passes each row through corelRow() to that verdict and writes the
 * code accordingly. The two menus are built once, on their first call, while categoryBlocks()
 * assembles its option anew from four tables for the category and period asked.
 */
#include "maintenance/corbl_rules.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "platform/base/text.h"
#include "platform/table/bulk.h"

namespace kempa::maintenance {

namespace {

// "01 02 05" as a list.
std::vector<std::string> words(std::string_view s) {
  std::istringstream in{std::string(s)};
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

CodeSet any() { return {}; }
// A blank `codes` yields no words, and so a set that takes any code instead of none; callers have
// to rule blank input out first.
CodeSet only(std::string_view codes) { return {words(codes), false}; }
CodeSet but(std::string_view codes) { return {words(codes), true}; }

// With no `values` nothing is found, so a plain test fails and a negated one holds; CodeSet reads
// an empty list the other way round.
bool holds(const TextTest& t, std::string_view text) {
  bool found = false;
  for (const std::string& v : t.values) {
    if (t.from == 0) {
      // The comparison is unpadded here: a text shorter than the value does not match.
      found = text.substr(0, v.size()) == v;
    } else {
      // Both ends are included: positions 12 to 14 give offset 11 and width 3. `to` may not lie
      // below `from`, as the width would become zero or wrap round to a huge size.
      const size_t p = static_cast<size_t>(t.from - 1), n = static_cast<size_t>(t.to - t.from + 1);
      // Beyond the stored text stand blanks, as in a field of that width.
      std::string part = p < text.size() ? std::string(text.substr(p, n)) : std::string();
      // Both sides are filled to the full width, so a value shorter than the range matches only
      // when blanks follow it in the text.
      found = padTo(part, n) == padTo(v, n);
    }
    // `found` is overwritten by each value, so the loop has to stop at the first match or a later
    // value would erase it.
    if (found) break;
  }
  // For notAt(8, 9, {"56"}) a "56" there gives `found` true, equal to `negate`, hence false; a
  // text ending before position 8 reads as blanks and passes.
  return found != t.negate;
}

}  // namespace

bool CodeSet::takes(std::string_view code) const {
  if (codes.empty()) return !negate;
  // Codes are compared whole and without padding, so the field must read exactly as listed: "2"
  // does not match "02".
  const bool in = std::find(codes.begin(), codes.end(), code) != codes.end();
  return in != negate;
}

TextTest begins(std::vector<std::string> values) { return {0, 0, std::move(values), false}; }
TextTest beginsNot(std::vector<std::string> values) { return {0, 0, std::move(values), true}; }
TextTest at(int p, int q, std::vector<std::string> values) { return {p, q, std::move(values), false}; }
TextTest notAt(int p, int q, std::vector<std::string> values) { return {p, q, std::move(values), true}; }
TextTest source(std::vector<std::string> values) { return at(6, 7, std::move(values)); }
TextTest sourceNot(std::vector<std::string> values) { return notAt(6, 7, std::move(values)); }

bool takes(const Rule& r, const CorelRow& row) {
  // The code sets come first, so a row of another form is dropped without looking at its text; a
  // rule with no text tests rests on the codes alone.
  if (!r.variants.takes(row.codvar) || !r.forms.takes(row.codform) || !r.numbers.takes(row.log)) return false;
  return std::all_of(r.text.begin(), r.text.end(), [&](const TextTest& t) { return holds(t, row.textl); });
}

bool takes(const Option& o, const CorelRow& row) {
  // An option without rules takes no row, which lets options 7 and 15 stand in the menus with an
  // empty list.
  return std::any_of(o.begin(), o.end(), [&](const Rule& r) { return takes(r, row); });
}

CorelRow corelRow(const table::Table& corel) {
  return {corel.str("codvar"), corel.str("codform"), corel.str("log"), corel.str("textl")};
}

long mark(table::Table& corel, const Option& o, std::string_view code, std::string_view others) {
  const int f = corel.field("tipbl");
  const std::string c(code), rest(others);
  // With no code for the rest, the filter picks the rows to write and the others keep the `tipbl`
  // they had.
  if (rest.empty())
    return table::replaceWhere(
        corel, [&](const table::Table& t) { return takes(o, corelRow(t)); },
        [&](table::Table& t) { t.setStr(f, c); }, table::Retry::forever());
  // With a code for the rest there is no filter: every row is written once, with `c` or `rest`, so
  // old codes need no separate reset pass. Writing `tipbl` cannot sway the verdict, as the rules
  // do not read that field.
  return table::replaceWhere(
      corel, {}, [&](table::Table& t) { t.setStr(f, takes(o, corelRow(t)) ? c : rest); }, table::Retry::forever());
}

// -- The options of `corbl` -------------------------------------------------------------------

namespace {

// These file-level sets are built at program start. The menus and categoryBlocks() depend on them,
// so calling those from a static initialiser in another file could find them not yet built.
const CodeSet kV02 = only("02"), kF21 = only("21");

// Leaves `numbers` open to any; rules that select by number are written out in full in
// categoryBlocks().
Rule rule(CodeSet v, CodeSet f, std::vector<TextTest> t) { return {std::move(v), std::move(f), any(), std::move(t)}; }

// Options 1 to 6: the first term and the sign right after it.
Option detail(const char* form, const char* first, int p, int q, const char* sign) {
  // Option 1, detail("20", "01", 8, 10, "=02"), takes "01/2002=02" on form 20 in any variant: "01"
  // opens the text and positions 8 to 10 hold "=02".
  return {rule(any(), only(form), {begins({first}), at(p, q, {sign})})};
}

const std::vector<std::string> kLocalSources = {"06", "07", "11", "10", "15"};
const std::vector<std::string> kFirsts = {"01", "02", "09"}, kTitles = {"10", "13"};

// Rule (2) of option 8 in both menus: articles detailed, title 85 left out.
Rule articlesBut8501() { return rule(kV02, kF21, {begins({"13"}), at(12, 14, {"=14"}), notAt(8, 11, {"8501"})}); }

std::vector<MenuOption> common() {
  return {
      {"1-Subcapitole la venituri                 ", detail("20", "01", 8, 10, "=02")},
      {"2-Paragrafe venituri                      ", detail("20", "02", 10, 12, "=03")},
      {"3-Subcapitole la cheltuieli               ", detail("21", "01", 8, 10, "=02")},
      {"4-Paragrafe la cheltuieli                 ", detail("21", "02", 10, 12, "=03")},
      {"5-Articole la titluri,capitole             ", detail("21", "10", 10, 12, "=13")},
      {"6-Alineate la articole,titluri,capitole   ", detail("21", "13", 12, 14, "=14")},
      {"7-Formular de fundamentare/rind           ", {}},
  };
}

const char* const kLabel10 = "10-MIN.LUNAR-Surse <> 20/det.articol ";
const char* const kLabel12 = "12-BILANT,PLATI RESTANTE/var<>03";
const char* const kLabel13 = "13-JUD.LUNAR-TERITORIU-Surse <> 06,07,11,10,15/det.articol+TITL<>56";
const char* const kLabel14 = "14-MIN.LUNAR-TERITORIU-Surse <> 20/det.articol+TITL<>56 ";

// The second rule adds to the first: "13/21202001=14" has source 20 and fails the first, yet is
// taken for its "=14" at position 12.
Option option10() { return {rule(kV02, kF21, {sourceNot({"20"})}), rule(kV02, kF21, {begins({"13"}), at(12, 14, {"=14"})})}; }
Option option12() { return {rule(but("03"), any(), {})}; }

}  // namespace

// The place in the list is the option number less one: common() supplies 1 to 7, and the push_back
// calls must go on in order from 8 to 15.
const std::vector<MenuOption>& blockingOptions() {
  static const std::vector<MenuOption> all = [] {
    std::vector<MenuOption> o = common();
    const Option titleNot56 = {rule(kV02, kF21, {notAt(8, 9, {"56"})}), rule(kV02, only("81"), {begins({"50"})})};
    // "13/21062001=14" fails the first rule through its source 06 and is taken by the second. An
    // exclusion acts only inside its own rule, so "8501" in the second does not hold back a row
    // that the first takes.
    o.push_back({"8-JUD.LUNAR-Surse <> 06,07,11,10,15/det.articol ",
                 {rule(kV02, kF21, {sourceNot(kLocalSources)}), articlesBut8501()}});
    o.push_back({"9-JUD.LUNAR-titlul <> 56/det. alineat        ", titleNot56});
    o.push_back({kLabel10, option10()});
    o.push_back({"11-MIN.LUNAR-titlul <> 56/det. alineat        ", titleNot56});
    o.push_back({kLabel12, option12()});
    // A text such as "10/21025601" is left alone: its source 02 and its opening "10" fit the
    // second rule, but "56" at positions 8 to 9 refuses it and no other rule applies.
    o.push_back({kLabel13,
                 {rule(kV02, kF21, {source({"02", "08"}), begins(kFirsts)}),
                  rule(kV02, kF21, {source({"02", "08"}), begins(kTitles), notAt(8, 9, {"56"})}),
                  rule(kV02, kF21, {source(kLocalSources), begins({"13"}), notAt(8, 9, {"56"}), notAt(8, 11, {"8501"})}),
                  rule(kV02, kF21, {begins({"50/5002", "50/5008"})}), rule(kV02, any(), {begins({"25"})})}});
    o.push_back({kLabel14,
                 {rule(kV02, kF21, {sourceNot({"20"}), begins(kFirsts)}),
                  rule(kV02, kF21, {sourceNot({"20"}), begins(kTitles), notAt(8, 9, {"56"})}),
                  rule(kV02, kF21,
                       {begins({"50/5001", "50/5003", "50/5004", "50/5005", "50/5006", "50/5007", "50/5008", "50/5010"})}),
                  rule(kV02, any(), {begins({"25"})})}});
    o.push_back({"15-IESIRE(renuntare la blocare)            ", {}});
    return o;
  }();
  return all;
}

// Options 1 to 7, 10 and 12 come from the same builders as in blockingOptions(); 8, 9, 11, 13 and
// 14 have rules of their own here, so a change made in one menu does not carry over to the other.
const std::vector<MenuOption>& unblockingOptions() {
  static const std::vector<MenuOption> all = [] {
    std::vector<MenuOption> o = common();
    const Option titleNot56 = {rule(kV02, kF21, {notAt(8, 9, {"56"})})};
    o.push_back({"8-JUD.LUNAR-Surse <> 06,07,11,15/det.articol ",
                 {rule(kV02, kF21, {sourceNot({"06", "07", "11"})}), articlesBut8501()}});
    o.push_back({"9-JUD.LUNAR-titlul<> 56/det. alineat        ", titleNot56});
    o.push_back({kLabel10, option10()});
    o.push_back({"11-MIN.LUNAR-titlul<> 56/det. alineat        ", titleNot56});
    o.push_back({kLabel12, option12()});
    o.push_back({kLabel13,
                 {rule(kV02, kF21, {sourceNot({"02", "08"}), begins(kFirsts)}),
                  rule(kV02, kF21, {sourceNot({"02", "08"}), begins(kTitles), notAt(8, 9, {"56"})}),
                  rule(kV02, kF21, {source(kLocalSources), begins({"13"}), notAt(8, 9, {"56"}), notAt(8, 11, {"8501"})}),
                  rule(kV02, kF21, {beginsNot({"50/5002", "50/5008"})}), rule(kV02, any(), {begins({"25"})})}});
    o.push_back({kLabel14,
                 {rule(kV02, kF21, {source({"20"}), begins(kFirsts)}),
                  rule(kV02, kF21, {source({"20"}), begins(kTitles), notAt(8, 9, {"56"})}),
                  rule(kV02, kF21, {begins({"50/5020"})}), rule(kV02, any(), {begins({"25"})})}});
    o.push_back({"15-IESIRE(renuntare la deblocare)            ", {}});
    return o;
  }();
  return all;
}

// The blank check must come before only(): a blank variant would otherwise become a set that takes
// any, and the option would cover the form in every variant. Form "21" with variant "03" gives one
// rule, with no test of number or text.
Option formOfVariant(std::string_view form, std::string_view variant) {
  if (trim(form).empty() || trim(variant).empty()) return {};
  return {rule(only(variant), only(form), {})};
}

// -- The choices of `corbl_actpr` -------------------------------------------------------------

namespace {

constexpr Category kMinistere = Category::ministere, kPlixa = Category::plixa, kActPr = Category::actProprie,
                   kJudete = Category::judete;
const std::vector<Category> kCentral = {kMinistere, kPlixa, kActPr};

// Forms blocked whole in variant 02.
struct WholeForms {
  Category category;
  Period period;
  const char* forms;
};
// One row for each pair of category and period. A category's own group form is absent from its
// rows, because only part of that form is blocked, through the tables below; listing it here would
// block all of its variant 02. Form 83 is whole for `trim` and partial for `an`.
const WholeForms kWhole[] = {
    {kMinistere, Period::trim,
     "01 02 05 06 07 09 11 12 13 14 15 16 17 18 19 25 26 27 28 29 40 41 43 44 45 46 47 48 51 53 54 55 56 65 82 83 85"},
    {kPlixa, Period::trim,
     "01 02 05 06 07 09 11 12 13 14 15 16 17 18 19 25 26 27 28 29 40 41 43 44 45 46 47 48 51 53 54 55 56 65 81 82 83"},
    {kActPr, Period::trim,
     "01 02 05 06 07 09 11 12 13 14 15 16 17 18 19 25 26 27 28 29 40 41 43 44 45 46 47 48 51 53 54 55 56 65 81 83 85"},
    {kJudete, Period::trim,
     "01 02 05 06 07 10 14 15 17 18 19 23 24 25 26 27 28 29 40 42 46 47 48 51 52 53 54 56 65 83"},
    {kMinistere, Period::an, "01 02 05 06 07 10 14 15 17 18 19 25 26 27 28 29 40 42 46 47 48 51 52 53 54 56 65 82 85"},
    {kPlixa, Period::an, "01 02 05 06 07 10 14 15 17 18 19 25 26 27 28 29 40 42 46 47 48 51 52 53 54 56 65 81 82"},
    {kActPr, Period::an, "01 02 05 06 07 10 14 15 17 18 19 25 26 27 28 29 40 42 46 47 48 51 52 53 54 56 65 81 85"},
    {kJudete, Period::an, "01 02 05 06 07 10 14 15 17 18 19 25 26 27 28 29 40 42 46 47 48 51 52 53 54 56 65"},
};

// Correlations of variant 02 beginning "25/" whose first term's form (positions 4-5) is listed.
struct PrefixRow {
  std::vector<Category> categories;
  std::vector<Period> periods;
  const char* form;  // empty: the category's group form
  const char* firstForms;
};
// Rows are not exclusive: a central category in `an` matches the first two and gets a rule from
// each. The empty form lets one row serve three categories whose group forms differ.
const PrefixRow kPrefix[] = {
    {kCentral, {Period::trim, Period::an}, "", "01 03 04 07 09 11 12 13 14 15 16 40 56 65"},
    {kCentral, {Period::an}, "83", "01 03 04 26 27 28 29"},
    {{kJudete}, {Period::trim}, "81", "01 03 04 07 10 14 15 24 25 27 29 40 56 65 71 72 73 74 75 76 77 79"},
    {{kJudete}, {Period::an}, "81", "01 03 04 07 10 14 15 26 27 28 29 40 56 65 71 72 73 74 75 76 77 79"},
    {{kJudete}, {Period::an}, "83", "01 03 04"},
};

// Correlations of variant 02 taken by their text at fixed positions: each test alone takes.
struct PositionRow {
  std::vector<Category> categories;
  Period period;
  const char* form;
  std::vector<TextTest> tests;
};
// Each value is as wide as its range, five characters. Position 84 falls in the second line of 60,
// at its character 24.
const std::vector<TextTest> kYearPositions = {at(12, 16, {"25/26", "25/27", "25/28", "25/29"}), at(13, 17, {"25/29"}),
                                              at(23, 27, {"25/26", "25/27"}), at(84, 88, {"25/29"})};
const PositionRow kPositions[] = {
    {kCentral, Period::an, "83", kYearPositions},
    {{kJudete}, Period::an, "81", kYearPositions},
    {{kJudete}, Period::trim, "81", {at(12, 16, {"25/25", "25/26", "25/27", "25/28", "25/29"})}},
};

// Correlations of the group form by number.
struct NumberRow {
  // Numbers are compared as text, so their leading zeros matter. The period picks `trim` or `an`,
  // while `always` is added in both cases.
  Category category;
  const char* trim;     // variant 02
  const char* an;       // variant 02
  const char* always;   // every variant, both periods
};
const NumberRow kNumbers[] = {
    {kMinistere, "0259 0319 0969 0970 1096 1097 1312 1313 1322 1323", "1057 1059 1318 1319 1320 1321",
     "0625 0627 0628 0630 0631 0632 0633 0635 0636 0637 0638 0640 0642 0643 1314 1315 1316 1317"},
    {kPlixa, "0259 0651 1163 1164 1167", "1169 1170", "0625 0627 0628 1168"},
    {kActPr, "0357 0358 0669 0671 0855 0856", "0858 0859", "0340 0342 0343 0857"},
    {kJudete, "0148 0149 0246 0285 0580 0581 0813", "0817 0818", "0271 0272 0273 0274 0816"},
};

// Every choice blocks this form in every variant.
constexpr const char* kAlwaysForm = "31";

template <class T>
bool has(const std::vector<T>& v, T x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

}  // namespace

// Two categories share "81", so a form alone does not tell the category. A new category needs a
// case here: the empty result would make only() take every form.
std::string groupForm(Category c) {
  switch (c) {
    case Category::ministere: return "81";
    case Category::plixa: return "85";
    case Category::actProprie: return "82";
    case Category::judete: return "81";
  }
  return {};
}

// The tables only add rules, so their order does not change which rows are taken. `judete` with
// `trim` gives six: one whole-form, one prefix, one position, two number rules and form 31.
Option categoryBlocks(Category c, Period p) {
  Option o;
  for (const WholeForms& w : kWhole)
    if (w.category == c && w.period == p) o.push_back(rule(kV02, only(w.forms), {}));
  for (const PrefixRow& r : kPrefix)
    if (has(r.categories, c) && has(r.periods, p))
      o.push_back(rule(kV02, only(*r.form ? r.form : groupForm(c)), {begins({"25/"}), at(4, 5, words(r.firstForms))}));
  // Each test becomes a rule of its own, since tests placed together in one rule would all have to
  // hold at once.
  for (const PositionRow& r : kPositions)
    if (has(r.categories, c) && r.period == p)
      for (const TextTest& t : r.tests) o.push_back(rule(kV02, only(r.form), {t}));
  for (const NumberRow& r : kNumbers) {
    if (r.category != c) continue;
    o.push_back({kV02, only(groupForm(c)), only(p == Period::trim ? r.trim : r.an), {}});
    o.push_back({any(), only(groupForm(c)), only(r.always), {}});
  }
  o.push_back(rule(any(), only(kAlwaysForm), {}));
  return o;
}

}  // namespace kempa::maintenance
