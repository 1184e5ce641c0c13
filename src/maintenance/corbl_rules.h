// The blocking rules of the correlations: a rule is a conjunction of tests over one `corel` row
// (its variant, its form, its number and fixed places of its text), an option is a union of
// rules, and every option of `corbl` and every choice of `corbl_actpr` is such data over the one
// evaluator here. A marking pass writes one code on the rows an option takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/table/table.h"

namespace kempa::maintenance {

// A test of the text `textl` (the lines of 60 held one after the other; position 1 is its first
// character, position 61 the first of the second line).
struct TextTest {
  int from = 1;                     // first position; 0: the text begins with one of `values`
  int to = 0;                       // last position (ignored when `from` is 0)
  std::vector<std::string> values;  // one of them must stand there
  bool negate = false;              // none of them may stand there
};

// A set of codes that a field must (or, negated, must not) hold; an empty set takes any.
struct CodeSet {
  std::vector<std::string> codes;
  bool negate = false;
  bool takes(std::string_view code) const;
};

// One rule: every part must hold.
struct Rule {
  CodeSet variants;              // `codvar`
  CodeSet forms;                 // `codform`
  CodeSet numbers;               // `log`
  std::vector<TextTest> text;    // over `textl`
};

// An option: the rows that any of its rules takes.
using Option = std::vector<Rule>;

// -- Building rules ----------------------------------------------------------------------------

// The text begins with one of `values`.
TextTest begins(std::vector<std::string> values);
// The text begins with none of `values`.
TextTest beginsNot(std::vector<std::string> values);
// Positions p to q hold one of `values`.
TextTest at(int p, int q, std::vector<std::string> values);
// Positions p to q hold none of `values`.
TextTest notAt(int p, int q, std::vector<std::string> values);
// The first term's funding source (positions 6-7) is one of `values`, or none of them.
TextTest source(std::vector<std::string> values);
TextTest sourceNot(std::vector<std::string> values);

// -- Evaluation --------------------------------------------------------------------------------

// One `corel` row as the rules see it.
struct CorelRow {
  std::string codvar, codform, log, textl;
};

bool takes(const Rule& r, const CorelRow& row);
bool takes(const Option& o, const CorelRow& row);
// The current row of an open `corel`.
CorelRow corelRow(const table::Table& corel);

// -- Marking ---------------------------------------------------------------------------------

// One pass over `corel`: `code` on every row that `o` takes and, when `others` is not empty,
// `others` on every other row; only `tipbl` is written. A shared open is locked whole for the
// pass, waiting without limit. Returns the rows written.
long mark(table::Table& corel, const Option& o, std::string_view code, std::string_view others = {});

// -- The options of `corbl` -------------------------------------------------------------------

inline constexpr int kOptions = 15;  // 1 to 14 mark, 15 ends the menu

// One option of a menu as data: its label and the rows it takes (none for option 7, whose rule
// `formOfVariant` builds from what is typed, and for 15).
struct MenuOption {
  std::string label;
  Option rule;
};

// The 15 options of the blocking menu (index 0 is option 1) and of the unblocking menu.
const std::vector<MenuOption>& blockingOptions();
const std::vector<MenuOption>& unblockingOptions();
// Option 7 over the typed `form` and `variant`: nothing when either is blank.
Option formOfVariant(std::string_view form, std::string_view variant);

// -- The choices of `corbl_actpr` -------------------------------------------------------------

enum class Category { ministere, plixa, actProprie, judete };
enum class Period { trim, an };

// The group form of a category ("81", "85", "82", "81").
std::string groupForm(Category c);
// Everything the four tables and form 31 block for one category and period.
Option categoryBlocks(Category c, Period p);

}  // namespace kempa::maintenance
