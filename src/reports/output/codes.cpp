/*
 * Turns an indicator's sort code into printed text by walking a rule's rows in order and joining
 * the pieces of the first row that covers both type and trimmed length. Row order therefore
 * decides when two rows overlap. Most rules here are one combined-types row followed by shared
 * rows, while the synthesis has its own table. Further lines of a name get blanks, the whole code
 * or the first line's text.
 */
#include "reports/output/codes.h"

#include "platform/base/text.h"

namespace kempa::output {

namespace {

using P = CodePiece;

// The rows both rules share after the combined types.
std::vector<CodeRow> common(int longTotalBlanks) {
  // The two "50" rows split by length: up to 8 characters are shown whole, while "12345678901234"
  // with 4 blanks becomes "    901234".
  return {
      {"01", "01", 0, {{P::chars, 1, 4}}},
      {"02", "02", 0, {{P::chars, 1, 6}}},
      {"03", "03", 0, {{P::chars, 1, 8}}},
      {"04", "08", 0, {{P::trimmed}}},
      {"21", "49", 0, {{P::trimmed}}},
      {"50", "51", 8, {{P::trimmed}}},
      {"50", "51", -8, {{P::blanks, longTotalBlanks}, {P::chars, 9, 14}}},
  };
}

CodeRule rule(CodeRow combined, int longTotalBlanks, bool furtherWhole) {
  CodeRule r;
  r.rows.push_back(std::move(combined));
  for (CodeRow& row : common(longTotalBlanks)) r.rows.push_back(std::move(row));
  r.furtherWhole = furtherWhole;
  return r;
}

// The combined rows must stand above the rules that copy them, since constants of one file are
// initialised in order of definition.
const CodeRow kCombinedA = {"09", "20", 0, {{P::blanks, 8}, {P::chars, 9, 14}}};
const CodeRow kCombinedT = {"09", "20", 0, {{P::blanks, 4}, {P::chars, 5, 6}}};
const CodeRow kCombinedB = {"09", "20", 0, {{P::chars, 1, 4}, {P::blanks, 4}, {P::chars, 9, 14}}};

bool covers(const CodeRow& row, std::string_view type, size_t length) {
  // Both sides have two characters, so text order agrees with number order.
  if (type < row.first || type > row.last) return false;
  if (row.longest > 0) return length <= static_cast<size_t>(row.longest);
  if (row.longest < 0) return length > static_cast<size_t>(-row.longest);
  return true;
}

}  // namespace

const CodeRule kRuleA = rule(kCombinedA, 4, false);
const CodeRule kRuleB = rule(kCombinedB, 4, false);
const CodeRule kRuleBNarrow = rule(kCombinedB, 2, false);
const CodeRule kRuleAEveryLine = rule(kCombinedA, 4, true);
const CodeRule kRuleTreasury = rule(kCombinedT, 4, false);
// The last row covers the remaining types and has no pieces, giving an empty text; without it they
// would show their whole sort code.
const CodeRule kRuleSynthesis = {{
    {"01", "01", 0, {{P::chars, 1, 4}}},
    {"04", "05", 0, {{P::blanks, 8}, {P::chars, 5, 6}}},
    {"09", "10", 0, {{P::blanks, 8}, {P::chars, 5, 6}}},
    {"06", "06", 0, {{P::blanks, 8}, {P::chars, 5, 8}}},
    {"13", "13", 0, {{P::blanks, 8}, {P::chars, 5, 8}}},
    {"07", "07", 0, {{P::blanks, 8}, {P::chars, 5, 10}}},
    {"14", "14", 0, {{P::blanks, 8}, {P::chars, 5, 10}}},
    {"", "\xff\xff", 0, {}},
}};

std::string displayCode(const CodeRule& rule, std::string_view ind, std::string_view tipind) {
  // Padding lets a piece reach character 14 of a short code, where substr could otherwise start
  // past the end and throw.
  std::string code = padTo(ind, 14);
  std::string bare = trim(code);
  std::string type = padTo(tipind, 2);
  for (const CodeRow& row : rule.rows) {
    if (!covers(row, type, bare.size())) continue;
    std::string out;
    for (const CodePiece& p : row.pieces) {
      // Positions count from 1, so characters 9 to 14 are substr(8, 6).
      if (p.kind == P::blanks) out.append(static_cast<size_t>(p.from), ' ');
      else if (p.kind == P::chars) out += code.substr(static_cast<size_t>(p.from - 1), static_cast<size_t>(p.to - p.from + 1));
      else out += bare;
    }
    return out;
  }
  return std::string(ind);
}

std::string furtherCode(const CodeRule& rule, std::string_view ind) {
  return rule.furtherWhole ? std::string(ind) : std::string();
}

std::string furtherCode(const CodeRule& rule, std::string_view ind, std::string_view tipind) {
  std::string type = padTo(tipind, 2);
  size_t length = trim(padTo(ind, 14)).size();
  for (const CodeRow& row : rule.rows)
    if (covers(row, type, length)) return row.furtherAsFirst ? displayCode(rule, ind, tipind) : furtherCode(rule, ind);
  return furtherCode(rule, ind);
}

}  // namespace kempa::output
