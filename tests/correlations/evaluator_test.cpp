// The evaluator: members, relation and tolerance as one table; the passes of NR-SECV.
#include <gtest/gtest.h>

#include <map>

#include "correlations/evaluator.h"

namespace kempa::correlations {
namespace {

Decimal d(const char* s) { return Decimal::parse(s); }

// One row of the table. values[0] is the value of v[1], and a trailing text left out stays "" so
// that only the outcome is compared for it.
struct Case {
  std::string textc;
  int pozstg;
  std::vector<const char*> values;  // v[1], v[2], ...
  const char* dif;
  Outcome outcome;
  const char* left = "";  // checked when not empty
  const char* right = "";
  const char* difference = "";
};

// pozstg is the 1-based position where the right member begins, just past the relation. In
// "v[1]=v[2]" the sign is character 5, so 6 is right while 5 and 11 are malformed; "<=" takes two
// characters and needs 7. The difference is right minus left, and the tolerance is inclusive: 1000
// against 1025 holds with a dif of 25, 1030 does not.
TEST(Evaluator, MembersRelationAndTolerance) {
  // The first rows pin down precedence and grouping: 2+3*4 gives 14, 10-3-2 gives 5 and not 9, and
  // 12/3/4 gives 1, where grouping from the right would give 16. One third is kept to 12 decimals,
  // so 0.333333333333 equals 1/3 even with a tolerance of 0.
  const Case cases[] = {
      {"v[1]=v[2]+v[3]*v[4]", 6, {"1", "2", "3", "4"}, "0", Outcome::fails, "1", "14", "13"},
      {"v[1]=(v[2]+v[3])*v[4]", 6, {"20", "2", "3", "4"}, "0", Outcome::holds, "20", "20", "0"},
      {"v[1]-v[2]-v[3]=v[4]", 16, {"10", "3", "2", "5"}, "0", Outcome::holds, "5", "5"},
      {"v[1]/v[2]/v[3]=1", 16, {"12", "3", "4"}, "0", Outcome::holds, "1", "1"},
      {"v[1]=v[2]/3", 6, {"0.333333333333", "1"}, "0", Outcome::holds},
      {"v[1]=v[2]/3", 6, {"0.33", "1"}, "0", Outcome::fails, "0.33", "0.333333333333", "0.003333333333"},
      {"v[1]<=v[2]", 7, {"5", "5"}, "0", Outcome::holds},
      {"v[1]<=v[2]", 7, {"6", "5"}, "0", Outcome::fails, "6", "5", "-1"},
      {"v[1]>=v[2]", 7, {"5", "6"}, "0", Outcome::fails},
      {"v[1]<v[2]", 6, {"5", "5"}, "0", Outcome::fails},
      {"v[1]>v[2]", 6, {"6", "5"}, "0", Outcome::holds},
      // The tolerance: within dif a failing relation holds, in either direction.
      {"v[1]=v[2]", 6, {"1000", "1020"}, "25", Outcome::holds},
      {"v[1]=v[2]", 6, {"1000", "1025"}, "25", Outcome::holds},
      {"v[1]=v[2]", 6, {"1000", "1030"}, "25", Outcome::fails, "1000", "1030", "30"},
      {"v[1]<=v[2]", 7, {"1010", "1000"}, "25", Outcome::holds},
      {"v[1]=v[2]", 6, {"1000", "1000.01"}, "0", Outcome::fails},
      {"v[1]=v[2]+100", 6, {"100.50", "0.50"}, "0", Outcome::holds},
      // Outcomes that are no number.
      {"v[1]=v[2]/v[3]", 6, {"1", "1", "0"}, "0", Outcome::divisionByZero},
      {"v[1]=v[2]/(v[3]-v[3])", 6, {"1", "1", "7"}, "0", Outcome::divisionByZero},
      {"v[1]=a", 6, {"1"}, "0", Outcome::malformed},
      {"v[1]=v[2]+x", 6, {"1", "2"}, "0", Outcome::malformed},
      {"v[1]=v[2]=v[3]", 6, {"1", "1", "1"}, "0", Outcome::malformed},
      {"v[1]=v[51]", 6, {"1"}, "0", Outcome::malformed},
      {"v[1]=v[0]", 6, {"1"}, "0", Outcome::malformed},
      {"v[1]=v[01]", 6, {"1"}, "0", Outcome::malformed},
      {"v[1]<=v[2]", 6, {"1", "2"}, "0", Outcome::malformed},  // pozstg one short
      {"v[1]=v[2]", 5, {"1", "2"}, "0", Outcome::malformed},
      {"v[1]=v[2]", 11, {"1", "2"}, "0", Outcome::malformed},
      {"v[1]=", 6, {"1"}, "0", Outcome::malformed},
      {"v[1]=v[2]+", 6, {"1", "2"}, "0", Outcome::malformed},
      {"v[1]=-v[2]", 6, {"1", "2"}, "0", Outcome::malformed},
      {"v[1]=(v[2]", 6, {"1", "2"}, "0", Outcome::malformed},
      {"v[1]=v[2]*v[3]*v[4]*v[5]", 6,
       {"1", "999999999999999.99", "999999999999999.99", "999999999999999.99", "999999999999999.99"}, "0",
       Outcome::overflow},
  };
  // Each value becomes a term in column 1 and nrsecv is 1, so a well-formed row makes exactly one
  // pass.
  for (const Case& c : cases) {
    Expression e = Expression::parse(c.textc, c.pozstg);
    std::vector<Decimal> v;
    for (const char* s : c.values) v.push_back(d(s));
    std::vector<TermColumn> terms;
    for (size_t k = 1; k <= v.size(); ++k) terms.push_back({static_cast<int>(k), 1});
    // Terms are numbered from 1 and the vector from 0, hence k - 1. The column is ignored because
    // one value stands for each term.
    Verdict r = evaluate(e, terms, 1, d(c.dif), false, [&](int k, int) { return v[static_cast<size_t>(k - 1)]; });
    std::string what = c.textc + " at " + std::to_string(c.pozstg);
    // A malformed expression yields a verdict with no pass at all, so the row must end here,
    // before passes[0] is read.
    if (c.outcome == Outcome::malformed) {
      EXPECT_EQ(r.outcome, Outcome::malformed) << what;
      EXPECT_TRUE(r.passes.empty()) << what;
      continue;
    }
    // An assertion and not an expectation, since the lines below index passes[0].
    ASSERT_EQ(r.passes.size(), 1u) << what;
    EXPECT_EQ(r.passes[0].outcome, c.outcome) << what;
    // A pass without a value fails the check.
    EXPECT_EQ(r.outcome, c.outcome == Outcome::holds ? Outcome::holds : Outcome::fails) << what;
    // Looks at the first character, so an empty text means "not checked" and is never parsed as a
    // number.
    if (*c.left) {
      EXPECT_EQ(r.passes[0].left, d(c.left)) << what;
    }
    if (*c.right) {
      EXPECT_EQ(r.passes[0].right, d(c.right)) << what;
    }
    if (*c.difference) {
      EXPECT_EQ(r.passes[0].difference, d(c.difference)) << what;
    }
  }
}

// With the fifth argument true the expression is computed, not checked. The three terms sit in
// columns 2, 1 and 4 and each is read in its own: 10*3/4 gives 7.5.
TEST(Evaluator, AFormulaGivesItsRightMemberOrNothing) {
  Expression e = Expression::parse("v[1]=v[2]*3/v[3]", 6);
  std::vector<TermColumn> terms = {{1, 2}, {2, 1}, {3, 4}};
  std::map<std::pair<int, int>, Decimal> cell = {{{2, 1}, d("10")}, {{3, 4}, d("4")}};
  // Captures cell by reference, so the change made to it further down is seen by the second
  // evaluation. An absent cell reads as zero, which means that a term looked up in the wrong
  // column would spoil the result.
  auto value = [&](int k, int col) { return cell.count({k, col}) ? cell[{k, col}] : Decimal(); };
  Verdict r = evaluate(e, terms, 1, Decimal(), true, value);
  ASSERT_EQ(r.outcome, Outcome::computed);
  ASSERT_EQ(r.passes.size(), 1u);
  EXPECT_EQ(r.passes[0].column, 2);  // the result goes to term 1's column
  EXPECT_EQ(r.passes[0].right, d("7.5"));
  // The divisor v[3] becomes zero. For a formula the verdict itself says divisionByZero, whereas a
  // check reports fails and leaves the cause in its pass.
  cell[{3, 4}] = Decimal();
  r = evaluate(e, terms, 1, Decimal(), true, value);
  EXPECT_EQ(r.outcome, Outcome::divisionByZero);
}

// With nrsecv 1 there is one pass and each term keeps its own column. A larger nrsecv needs one
// column shared by the terms, and passes run from it up to and including nrsecv.
TEST(Evaluator, PassesRunFromTheCommonColumnThroughNrsecv) {
  Expression e = Expression::parse("v[1]=v[2]", 6);
  // Term 1 holds its column number, term 2 the same but in column 3.
  auto value = [](int k, int col) { return Decimal(k == 2 && col == 3 ? 99 : col); };
  struct PassCase {
    std::vector<TermColumn> terms;
    int nrsecv;
    Outcome outcome;
    std::vector<int> columns;
  };
  // The third row is the one to trace: from column 2 to 4, term 1 reads 2, 3, 4 and term 2 reads
  // 2, 99, 4, so one failing pass out of three fails the whole check. A refused row expects no
  // columns.
  const PassCase cases[] = {
      {{{1, 1}, {2, 2}}, 1, Outcome::fails, {1}},    // each term in its own column
      {{{1, 2}, {2, 2}}, 1, Outcome::holds, {2}},
      {{{1, 2}, {2, 2}}, 4, Outcome::fails, {2, 3, 4}},
      {{{1, 4}, {2, 4}}, 4, Outcome::holds, {4}},
      {{{1, 2}, {2, 2}}, 0, Outcome::wronglyDefined, {}},
      {{{1, 2}, {2, 2}}, 16, Outcome::wronglyDefined, {}},
      {{{1, 4}, {2, 4}}, 3, Outcome::wronglyDefined, {}},   // nrsecv below the common column
      {{{1, 2}, {2, 3}}, 4, Outcome::wronglyDefined, {}},   // no common column
      {{{1, 16}, {2, 16}}, 1, Outcome::wronglyDefined, {}},
      {{{1, 1}}, 1, Outcome::incomplete, {}},                // v[2] has no term
      {{{1, 1}, {2, 1}, {2, 1}}, 1, Outcome::incomplete, {}},  // v[2] has two
  };
  // Comparing the list of columns checks the number of passes and their order together.
  for (const PassCase& c : cases) {
    Verdict r = evaluate(e, c.terms, c.nrsecv, Decimal(), false, value);
    EXPECT_EQ(r.outcome, c.outcome) << c.nrsecv;
    std::vector<int> cols;
    for (const Pass& p : r.passes) cols.push_back(p.column);
    EXPECT_EQ(cols, c.columns) << c.nrsecv;
  }
  // Column 3 is the failing pass of the run 2..4.
  Verdict r = evaluate(e, std::vector<TermColumn>{{1, 2}, {2, 2}}, 4, Decimal(), false, value);
  // A failing pass does not stop the run: column 4 is still evaluated after column 3, whose
  // difference is 99 - 3 = 96.
  ASSERT_EQ(r.passes.size(), 3u);
  EXPECT_EQ(r.passes[0].outcome, Outcome::holds);
  EXPECT_EQ(r.passes[1].outcome, Outcome::fails);
  EXPECT_EQ(r.passes[1].difference, Decimal(96));
  EXPECT_EQ(r.passes[2].outcome, Outcome::holds);
}

}  // namespace
}  // namespace kempa::correlations
