/*
 * Turns a compiled correlation into two postfix programs and runs them once per column pass.
 * Expression::parse locates the relation from `pozstg`, then one Reader per member appends
 * operations to that member's code while both share the constants and the list of used terms.
 * evaluate() checks the term columns first, then for each pass fills `values` through the caller's
 * callback and asks the expression for both members, or for the right one alone with a formula.
 * evalMember works on a fixed stack whose size relies on the Reader's nesting limit, so the two
 * must change together.
 */
#include "correlations/evaluator.h"

#include <algorithm>
#include <array>

#include "correlations/comp_cor.h"
#include "platform/base/error.h"

namespace kempa::correlations {

namespace {

// A recursive-descent reader of one member over [pos, end); false at anything unexpected.
class Reader {
 public:
  Reader(std::string_view s, std::vector<int>& used, std::vector<Decimal>& constants)
      : s_(s), used_(used), constants_(constants) {}

  // Op is a template parameter because Expression::Op is private: deduction lets this outside
  // class build operations without naming their type. Requiring the whole text to be consumed
  // rejects leftovers such as the `)` in `1)`.
  template <class Op>
  bool member(std::vector<Op>& code) {
    if (s_.empty()) return false;
    if (!sum(code)) return false;
    return pos_ == s_.size();
  }

 private:
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }

  template <class Op>
  bool sum(std::vector<Op>& code) {
    if (!product(code)) return false;
    while (peek() == '+' || peek() == '-') {
      char c = s_[pos_++];
      if (!product(code)) return false;
      // Pushed after both operands, which makes the code postfix: `v[1]+v[2]*3` becomes term 0,
      // term 1, the constant 3, mul, add. The loop keeps operators left-associative, so `9-4-2`
      // gives 3.
      code.push_back(Op{c == '+' ? Op::add : Op::sub, 0});
    }
    return true;
  }

  template <class Op>
  bool product(std::vector<Op>& code) {
    if (!factor(code)) return false;
    while (peek() == '*' || peek() == '/') {
      char c = s_[pos_++];
      if (!factor(code)) return false;
      code.push_back(Op{c == '*' ? Op::mul : Op::div, 0});
    }
    return true;
  }

  template <class Op>
  bool factor(std::vector<Op>& code) {
    char c = peek();
    if (c == '(') {
      ++pos_;
      // Each open parenthesis can leave two operands waiting, one for a sum and one for a product.
      // Sixty levels make 120, and the innermost needs at most 3 more, so 123 entries fit
      // evalMember's stack of 128.
      if (++depth_ > 60) return false;
      if (!sum(code) || peek() != ')') return false;
      --depth_;
      ++pos_;
      return true;
    }
    if (c == 'v') {
      if (s_.substr(pos_, 2) != "v[") return false;
      pos_ += 2;
      size_t b = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      size_t n = pos_ - b;
      // `v[7]` is read, while `v[07]`, `v[0]` and `v[123]` are refused. Testing n first keeps
      // s_[b] and stoi from meeting an empty run of digits.
      if (n == 0 || n > 2 || s_[b] == '0' || peek() != ']') return false;
      int k = std::stoi(std::string(s_.substr(b, n)));
      if (k > kMaxTerms) return false;
      ++pos_;
      used_.push_back(k);
      code.push_back(Op{Op::term, k - 1});
      return true;
    }
    if (c >= '0' && c <= '9') {
      size_t b = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      // Eighteen digits fit a long long, so the loop below cannot overflow.
      if (pos_ - b > 18) return false;
      long long v = 0;
      for (size_t i = b; i < pos_; ++i) v = v * 10 + (s_[i] - '0');
      constants_.push_back(Decimal(v));
      code.push_back(Op{Op::constant, static_cast<int>(constants_.size() - 1)});
      return true;
    }
    // A sign is not a factor, so `-5` or `3*-2` makes the expression malformed.
    return false;
  }

  std::string_view s_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::vector<int>& used_;
  std::vector<Decimal>& constants_;
};

bool isRelation(char c) { return c == '=' || c == '<' || c == '>'; }

}  // namespace

Expression Expression::parse(std::string_view textc, int pozstg) {
  Expression e;
  size_t end = textc.find_last_not_of(' ');
  std::string_view t = end == std::string_view::npos ? std::string_view() : textc.substr(0, end + 1);
  // A `pozstg` of at least 3 leaves room for one left character and the relation; keeping it
  // within the trimmed size guarantees a non-empty right member.
  if (t.size() > static_cast<size_t>(kTextcWidth) || pozstg < 3 || static_cast<size_t>(pozstg) > t.size())
    return e;
  // The relation ends just before `pozstg`: "=", "<", ">", or "<=" / ">=".
  size_t relEnd = static_cast<size_t>(pozstg) - 2;  // 0-based index of its last character
  char last = t[relEnd];
  size_t leftEnd = relEnd;
  // For `v[1]<=5` with pozstg 7, relEnd is 5 and the `<` before it moves leftEnd to 4, giving
  // `v[1]` and `5`. With pozstg 6 the right member would be `=5`, which the scan below refuses.
  if (last == '=' && relEnd >= 1 && (t[relEnd - 1] == '<' || t[relEnd - 1] == '>')) {
    e.relation_ = t[relEnd - 1] == '<' ? Relation::le : Relation::ge;
    leftEnd = relEnd - 1;
  } else if (last == '=') {
    e.relation_ = Relation::eq;
  } else if (last == '<') {
    e.relation_ = Relation::lt;
  } else if (last == '>') {
    e.relation_ = Relation::gt;
  } else {
    return e;
  }
  std::string_view left = t.substr(0, leftEnd), right = t.substr(relEnd + 1);
  for (std::string_view m : {left, right})
    if (std::any_of(m.begin(), m.end(), isRelation)) return e;  // one relation only
  std::vector<int> used;
  Reader l(left, used, e.constants_), r(right, used, e.constants_);
  // A fresh Expression discards the code and constants that a failed Reader has already written
  // into `e`.
  if (!l.member(e.left_) || !r.member(e.right_)) return Expression();
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  e.used_ = std::move(used);
  e.malformed_ = false;
  return e;
}

bool Expression::evalMember(const std::vector<Op>& code, std::span<const Decimal> values,
                            Decimal& out, Outcome& why) const {
  std::array<Decimal, 128> stack;
  size_t top = 0;
  try {
    for (const Op& op : code) {
      switch (op.kind) {
        case Op::constant: stack[top++] = constants_[static_cast<size_t>(op.arg)]; break;
        case Op::term:
          if (static_cast<size_t>(op.arg) >= values.size()) {
            why = Outcome::incomplete;
            return false;
          }
          stack[top++] = values[static_cast<size_t>(op.arg)];
          break;
        case Op::add: --top; stack[top - 1] = stack[top - 1] + stack[top]; break;
        case Op::sub: --top; stack[top - 1] = stack[top - 1] - stack[top]; break;
        case Op::mul: --top; stack[top - 1] = stack[top - 1] * stack[top]; break;
        case Op::div:
          --top;
          if (stack[top].isZero()) {
            why = Outcome::divisionByZero;
            return false;
          }
          stack[top - 1] = stack[top - 1] / stack[top];
          break;
      }
    }
  } catch (const Error&) {
    // An Error raised by the decimal arithmetic ends the member here, and `out` keeps its earlier
    // value.
    why = Outcome::overflow;
    return false;
  }
  out = stack[0];
  return true;
}

Expression::Members Expression::members(std::span<const Decimal> values) const {
  Members m;
  if (malformed_) return m;
  Outcome why = Outcome::malformed;
  // When the left member has no value the right one is not evaluated, and `why` carries the left's
  // reason.
  if (!evalMember(left_, values, m.left, why) || !evalMember(right_, values, m.right, why)) {
    m.outcome = why;
    return m;
  }
  bool r = false;
  switch (relation_) {
    case Relation::eq: r = m.left == m.right; break;
    case Relation::lt: r = m.left < m.right; break;
    case Relation::gt: r = m.left > m.right; break;
    case Relation::le: r = m.left <= m.right; break;
    case Relation::ge: r = m.left >= m.right; break;
  }
  m.outcome = r ? Outcome::holds : Outcome::fails;
  return m;
}

Outcome Expression::right(std::span<const Decimal> values, Decimal& value) const {
  if (malformed_) return Outcome::malformed;
  Outcome why = Outcome::malformed;
  return evalMember(right_, values, value, why) ? Outcome::computed : why;
}

bool Expression::holds(Relation r, const Decimal& left, const Decimal& right, const Decimal& dif) {
  bool rel = false;
  switch (r) {
    case Relation::eq: rel = left == right; break;
    case Relation::lt: rel = left < right; break;
    case Relation::gt: rel = left > right; break;
    case Relation::le: rel = left <= right; break;
    case Relation::ge: rel = left >= right; break;
  }
  // The tolerance widens strict relations too: 5 < 5 is false, yet with a dif of 1 it holds.
  // Without the zero test, 5 < 5 would hold at dif 0 as well, because 0 <= 0.
  return rel || (!dif.isZero() && (left - right).abs() <= dif);
}

Verdict evaluate(const Expression& e, std::span<const TermColumn> terms, int nrsecv,
                 const Decimal& dif, bool formula, const TermValue& value) {
  Verdict v;
  if (e.malformed()) return v;
  if (nrsecv < 1 || nrsecv > 15) {
    v.outcome = Outcome::wronglyDefined;
    return v;
  }
  // Term k's column, from the term index: each v[k] needs exactly one term.
  const int n = e.highestTerm();
  std::vector<int> column(static_cast<size_t>(n), 0);
  for (const TermColumn& t : terms) {
    // Terms above the highest one used are ignored; a gap below it keeps column 0 and is skipped
    // when values are filled.
    if (t.k < 1 || t.k > n) continue;
    int& c = column[static_cast<size_t>(t.k - 1)];
    if (c != 0 || t.column < 1) {
      v.outcome = t.column < 1 ? Outcome::wronglyDefined : Outcome::incomplete;
      return v;
    }
    c = t.column;
  }
  for (int k : e.termsUsed())
    if (column[static_cast<size_t>(k - 1)] == 0) {
      v.outcome = Outcome::incomplete;
      return v;
    }
  for (int c : column)
    if (c > 15) {
      v.outcome = Outcome::wronglyDefined;
      return v;
    }
  // The columns of the passes.
  int first = 0, last = 0;
  int common = 0;  // term 1's column, or the first term's that has one
  for (int c : column)
    if (c != 0) {
      common = c;
      break;
    }
  if (nrsecv == 1) {
    first = last = common;
  } else {
    for (int c : column)
      if (c != 0 && c != common) {
        v.outcome = Outcome::wronglyDefined;
        return v;
      }
    if (common > nrsecv) {
      v.outcome = Outcome::wronglyDefined;
      return v;
    }
    first = common;
    // `nrsecv` acts as the last column, not as a count: a common column of 3 with nrsecv 5 gives
    // passes 3, 4 and 5.
    last = nrsecv;
  }
  std::vector<Decimal> values(static_cast<size_t>(n));
  v.outcome = formula ? Outcome::computed : Outcome::holds;
  for (int col = first; col <= last; ++col) {
    for (int k = 1; k <= n; ++k) {
      int own = column[static_cast<size_t>(k - 1)];
      if (own == 0) continue;
      values[static_cast<size_t>(k - 1)] = value(k, nrsecv == 1 ? own : col);
    }
    Pass p;
    p.column = col;
    if (formula) {
      p.outcome = e.right(values, p.right);
      // Only the first failure sets the verdict; later passes are still computed and recorded.
      if (p.outcome != Outcome::computed && v.outcome == Outcome::computed) v.outcome = p.outcome;
    } else {
      Expression::Members m = e.members(values);
      p.left = m.left;
      p.right = m.right;
      if (m.outcome == Outcome::holds || m.outcome == Outcome::fails) {
        // Both members have values here, but their difference can still overflow, in this
        // subtraction or in the one inside Expression::holds.
        try {
          p.difference = p.right - p.left;
          p.outcome = Expression::holds(e.relation(), p.left, p.right, dif) ? Outcome::holds : Outcome::fails;
        } catch (const Error&) {
          p.outcome = Outcome::overflow;
        }
      } else {
        p.outcome = m.outcome;  // the pass has no value: it fails
      }
      // A pass without a value fails the whole check, while its own outcome still tells why, such
      // as divisionByZero.
      if (p.outcome != Outcome::holds) v.outcome = Outcome::fails;
    }
    v.passes.push_back(p);
  }
  return v;
}

}  // namespace kempa::correlations
