// The evaluator of compiled correlations, shared by the verification and the calculations. It
// reads a compiled expression `textc` (v[1] to v[50], whole constants, + - * /, parentheses and
// one relation whose right member begins at `pozstg`) and computes its members in exact
// decimals (a quotient kept to 12 decimals). Text outside that language is "malformed" and is
// never evaluated; a division by zero, an overflow and a v[k] without a term are outcomes, never
// a crash or a number.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/decimal.h"

namespace kempa::correlations {

enum class Relation { eq, lt, gt, le, ge };

enum class Outcome {
  holds,           // a check whose relation is true, or within `dif`
  fails,           // a check that does not hold (or whose pass could not be computed)
  computed,        // a formula's right member has a value
  malformed,       // `textc` / `pozstg` are not a compiled expression: nothing evaluated
  divisionByZero,  // a member divides by zero
  overflow,        // a member's value is too wide for an exact decimal
  incomplete,      // a v[k] of the expression has no term (or two terms)
  wronglyDefined,  // `nrsecv` below 1, above 15 or below the common column; a bad column
};

// A compiled expression, read once and evaluated many times.
class Expression {
 public:
  // Reads `textc` (trailing blanks dropped) with its right member at 1-based `pozstg`.
  static Expression parse(std::string_view textc, int pozstg);

  bool malformed() const { return malformed_; }
  Relation relation() const { return relation_; }
  // The distinct k of the v[k] the expression uses, ascending.
  const std::vector<int>& termsUsed() const { return used_; }
  int highestTerm() const { return used_.empty() ? 0 : used_.back(); }

  // The members with v[k] = values[k - 1] (values must reach highestTerm()). `outcome` is
  // holds or fails (by the relation alone), or divisionByZero / overflow / malformed.
  struct Members {
    Outcome outcome = Outcome::malformed;
    Decimal left, right;
  };
  Members members(std::span<const Decimal> values) const;
  // The right member alone (a formula): computed, or divisionByZero / overflow / malformed.
  Outcome right(std::span<const Decimal> values, Decimal& value) const;

  // A check's verdict on its members: the relation, else within a non-zero `dif`.
  static bool holds(Relation r, const Decimal& left, const Decimal& right, const Decimal& dif);

 private:
  struct Op {
    enum Kind : char { constant, term, add, sub, mul, div } kind;
    int arg = 0;  // the term's index (k - 1) or the constant's index
  };
  bool evalMember(const std::vector<Op>& code, std::span<const Decimal> values, Decimal& out,
                  Outcome& why) const;

  bool malformed_ = true;
  Relation relation_ = Relation::eq;
  std::vector<Op> left_, right_;    // each member in postfix order
  std::vector<Decimal> constants_;  // the whole constants, by index
  std::vector<int> used_;           // distinct k, ascending
};

// ---- The passes of one correlation for one unit

// A term as the term index gives it: its number k (`pozitie`) and its column (`coloana`).
struct TermColumn {
  int k = 0;
  int column = 0;
};

struct Pass {
  int column = 0;          // the column of the pass (term 1's own column with nrsecv 1)
  Outcome outcome = Outcome::fails;  // holds / fails / computed, or why it has no value
  Decimal left, right;     // the members (a formula: right only)
  Decimal difference;      // right minus left
};

struct Verdict {
  // A check: holds when every pass holds, else fails; a formula: computed when every pass
  // has a value, else the first pass's reason. malformed / incomplete / wronglyDefined: no pass.
  Outcome outcome = Outcome::malformed;
  std::vector<Pass> passes;
};

// The value of term k (1-based) in `column` for the unit in hand.
using TermValue = std::function<Decimal(int k, int column)>;

// Evaluates the correlation's passes. With `nrsecv` 1, one pass, every term in its own column;
// above 1, every term carries one common column m and there is one pass for each column m to
// `nrsecv`, every term taking that column. `formula`: a calculation (variant above "50"), whose
// passes give the right member's value.
Verdict evaluate(const Expression& e, std::span<const TermColumn> terms, int nrsecv,
                 const Decimal& dif, bool formula, const TermValue& value);

}  // namespace kempa::correlations
