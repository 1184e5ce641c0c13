// Display codes of an indicator: how the first print line of an indicator shows its sort code,
// by indicator type, and what its further lines carry. A rule is a table read by one function;
// a member of the preparation family, or a later family, adds a table and no code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kempa::output {

// One piece of a shown code.
struct CodePiece {
  enum Kind {
    blanks,   // `from` blanks
    chars,    // characters `from` to `to` (1-based) of the sort code
    trimmed,  // the sort code without leading and trailing blanks
  };
  Kind kind;
  int from = 0;
  int to = 0;
};

// The types `first` to `last` (compared as two-character texts), optionally only for codes
// whose trimmed length is at most `longest` (`longest` > 0) or above -`longest` (< 0).
struct CodeRow {
  const char* first;
  const char* last;
  int longest;
  std::vector<CodePiece> pieces;
  bool furtherAsFirst = false;  // further lines of a name carry the first line's code
};

struct CodeRule {
  std::vector<CodeRow> rows;  // the first row that covers the type serves; none: the code as it is
  bool furtherWhole = false;  // further lines of a name carry the whole sort code (else blanks)
};

extern const CodeRule kRuleA;          // combined types as their last six characters
extern const CodeRule kRuleB;          // combined types as chapter, four blanks, last six
extern const CodeRule kRuleBNarrow;    // rule B with two blanks before a long total's last six
extern const CodeRule kRuleAEveryLine; // rule A, the whole sort code on every further line
extern const CodeRule kRuleComm;       // communications: combined types as 8 blanks + last six, once
extern const CodeRule kRuleCommClass;  // the class-headed communications: as chapter, 4 blanks, last six
extern const CodeRule kRuleFun;        // substantiation statements
extern const CodeRule kRuleSynthesis;  // the synthesis: chapters, economic codes after 8 blanks, others blank
extern const CodeRule kRuleTreasury;   // the treasury list: combined types as four blanks and characters 5-6

// The code on the first line of an indicator of sort code `ind` (14 characters) and type `tipind`.
std::string displayCode(const CodeRule& rule, std::string_view ind, std::string_view tipind);
// The code on a further line of the same name.
std::string furtherCode(const CodeRule& rule, std::string_view ind);
// The same for a rule whose rows say it by type.
std::string furtherCode(const CodeRule& rule, std::string_view ind, std::string_view tipind);

}  // namespace kempa::output
