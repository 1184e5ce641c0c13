/*
 * Turns a form code into a trimming rule and applies it to the printing copy in a single pass.
 * Each row is judged on its leading values before its later columns are cleared. Removed rows are
 * only marked during the pass and purged after it.
 */
#include "batches/lulvo.h"

#include <algorithm>

#include "batches/batch.h"
#include "platform/base/decimal.h"
#include "platform/base/text.h"
#include "platform/table/bulk.h"

namespace kempa::batches {

namespace {

bool in(const std::string& f, std::initializer_list<const char*> forms) {
  return std::any_of(forms.begin(), forms.end(), [&](const char* x) { return f == x; });
}

}  // namespace

TrimRule trimRule(const std::string& form) {
  std::string f = padTo(form, 2);
  // Codes are compared as two-character text, so "45" falls in the range and gets {2, 3}.
  if (in(f, {"01", "02", "06", "17", "18", "19", "24", "31"}) || (f >= "40" && f <= "50")) return {2, 3};
  if (f == "04") return {3, 4};
  if (in(f, {"05", "25"})) return {4, 5};
  if (in(f, {"20", "21", "23", "65"})) return {9, 9};  // column 9 counts for keeping, prints as 0
  if (in(f, {"03", "26"})) return {9, 10};
  if (f == "28") return {10, 11};
  if (in(f, {"29", "56"})) return {12, 13};
  if (f == "27") return {13, 14};
  if (in(f, {"32", "33"})) return {15, 0};
  return {};
}

const std::vector<std::string>& currentForms() {
  static const std::vector<std::string> forms = {
      "01", "02", "03", "04", "05", "06", "17", "18", "19", "20", "21", "23", "24", "25", "31",
      "40", "41", "42", "43", "44", "45", "46", "47", "48", "49", "50", "65"};
  return forms;
}

const std::vector<std::string>& yearEndForms() {
  static const std::vector<std::string> forms = {"32", "33", "26", "27", "28", "29", "56"};
  return forms;
}

long trimCopy(table::Table& lulvo) {
  // One place more than the columns, so that `val[c]` is column c; place 0 is not used.
  int val[kValues + 1];
  for (int c = 1; c <= kValues; ++c) val[c] = lulvo.field(valField(c));
  int form = lulvo.field("codform");
  long removed = 0;
  table::replaceWhere(lulvo, {}, [&](table::Table& t) {
    TrimRule r = trimRule(t.str(form));
    if (r.removeUpTo > 0) {
      bool zero = true;
      // Stops at the first value that is not 0. For form "04" a row with 0, 0, 7 is kept, and its
      // columns from 4 on become 0.
      for (int c = 1; c <= r.removeUpTo && zero; ++c) zero = t.num(val[c]).isZero();
      if (zero) {
        t.markDeleted();
        ++removed;
        return;
      }
    }
    if (r.zeroFrom > 0)
      for (int c = r.zeroFrom; c <= kValues; ++c)
        if (!t.num(val[c]).isZero()) t.setNum(val[c], Decimal(0));
  });
  lulvo.pack();
  return removed;
}

}  // namespace kempa::batches
