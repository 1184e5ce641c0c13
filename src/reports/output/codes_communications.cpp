// The display codes of the communications and of the substantiation statements.
#include "reports/output/codes.h"

namespace kempa::output {

namespace {

using P = CodePiece;

// The communications' rows after the combined types: the short codes and the totals of type
// "50" stand on every line of a name; `combined` gives the types "09" to "20".
CodeRule communications(CodeRow combined, bool further) {
  CodeRule r;
  r.rows = {
      {"01", "01", 0, {{P::chars, 1, 4}}, further},
      {"02", "02", 0, {{P::chars, 1, 6}}, further},
      {"03", "03", 0, {{P::chars, 1, 8}}, further},
      {"04", "08", 0, {{P::trimmed}}, further},
      {"21", "49", 0, {{P::trimmed}}, further},
      std::move(combined),
      {"50", "50", 8, {{P::trimmed}}, further},
      {"50", "50", -8, {{P::blanks, 8}, {P::chars, 9, 14}}, further},
      // every other type, "51" among them: the whole sort code
      {"", "~~", 0, {{P::chars, 1, 14}}, further},
  };
  return r;
}

}  // namespace

const CodeRule kRuleComm = communications({"09", "20", 0, {{P::blanks, 8}, {P::chars, 9, 14}}}, true);
const CodeRule kRuleCommClass =
    communications({"09", "20", 0, {{P::chars, 1, 4}, {P::blanks, 4}, {P::chars, 9, 14}}}, false);
const CodeRule kRuleFun = {{
    {"01", "01", 0, {{P::chars, 1, 4}}},
    {"02", "02", 0, {{P::chars, 1, 6}}},
    {"03", "03", 0, {{P::chars, 1, 8}}},
    {"06", "08", 0, {{P::trimmed}}},
    {"21", "49", 0, {{P::trimmed}}},
    {"09", "20", 0, {{P::chars, 1, 4}, {P::blanks, 4}, {P::chars, 9, 14}}},
    {"50", "51", 8, {{P::trimmed}}},
    {"50", "51", -8, {{P::blanks, 4}, {P::chars, 9, 14}}},
}};

}  // namespace kempa::output
