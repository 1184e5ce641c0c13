// The expression language over a row, as a table of cases: the tag keys that the system's
// tables use, the functions one by one, and the expressions refused.
#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/table/expr.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

class ExprTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Field> f = {Field::character("tipunt", 1), Field::character("codsect", 1),
                            Field::character("codord", 10), Field::character("codform", 2),
                            Field::character("tipind", 2), Field::character("codind", 14),
                            Field::character("codsort", 14), Field::character("codunit", 12),
                            Field::character("fd", 2), Field::character("nrz", 2),
                            Field::numeric("val01", 17, 2), Field::numeric("nrval", 2),
                            Field::date("data"), Field::logical("ok"), Field::memo("textt")};
    t_ = Table::create(dir_.path() / "x", f);
    t_.appendBlank();
    t_.setStr("tipunt", "3");
    t_.setStr("codsect", "2");
    t_.setStr("codord", "4305");
    t_.setStr("codform", "21");
    t_.setStr("tipind", "07");
    t_.setStr("codind", "51020102");
    t_.setStr("codsort", "12345678");
    t_.setStr("codunit", "324305");
    t_.setStr("fd", "21");
    t_.setStr("nrz", "7");
    t_.setNum("val01", Decimal::parse("-1234.5"));
    t_.setNum("nrval", 3);
    t_.setDate("data", "20240315");
    t_.setLogical("ok", true);
    t_.setMemo("textt", "memo");
    t_.flush();
  }
  Value eval(const std::string& text) { return t_.compile(text).eval(&t_); }

  test::TempDir dir_;
  Table t_;
};

struct TextCase {
  const char* expr;
  const char* result;
};

TEST_F(ExprTest, KeysOfTheSystemsTags) {
  const TextCase cases[] = {
      {"tipunt+codsect+codord+codform+tipind+codind",
       "324305      2107" "51020102      "},
      {"codform+tipind+codind+tipunt+codsect+codord", "2107" "51020102      " "324305      "},
      {"tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+SUBSTR(codind,1,2)+tipind+SUBSTR(codind,5,10)",
       "324305      21" "02" "51" "07" "0102      "},
      {"tipunt+codsect+codord+codform+SUBSTR(codsort,3,2)+SUBSTR(codsort,1,2)+SUBSTR(codsort,5,10)",
       "324305      21" "34" "12" "5678      "},
      {"codunit+fd+STR(VAL(nrz),2)", "324305      21 7"},
      {"codsect+codord", "24305      "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    Expr e = t_.compile(c.expr);
    EXPECT_EQ(e.kind(), Value::Kind::Character);
    EXPECT_EQ(e.eval(&t_).str(), c.result);
    EXPECT_EQ(e.width(), static_cast<int>(std::string(c.result).size()));
  }
}

// A text key made of field bytes is copied from the record as runs of bytes: the runs must give
// what the evaluation gives, cuts past either end included; anything else is evaluated.
TEST_F(ExprTest, KeysCopiedFromTheRecordGiveTheEvaluatedText) {
  const struct {
    const char* expr;
    bool copied;
  } cases[] = {
      {"tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+SUBSTR(codind,1,2)+tipind+SUBSTR(codind,5,10)", true},
      {"codform+tipind+codind+tipunt+codsect+codord", true},
      {"codord", true},
      {"SUBSTR(codind,0,3)+codsect+SUBSTR(codind,1,14)", true},
      {"SUBSTR(codind,12,9)+SUBSTR(codind,15,2)+SUBSTR(codind,40)+tipunt", true},
      {"SUBSTR(codind,3,0)+SUBSTR(codind,3)+SUBSTR(codind,2.7,1.9)", true},
      {"SUBSTR(codsect+codord,2,3)", false},
      {"SUBSTR(codind,nrval,2)", false},
      {"UPPER(codord)", false},
      {"codord+\"x\"", false},
      {"codunit+fd+STR(VAL(nrz),2)", false},
      {"textt+codord", false},
  };
  const char* record = t_.record();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    Expr e = t_.compile(c.expr);
    std::vector<std::pair<int, int>> runs;
    ASSERT_EQ(e.recordRuns(runs), c.copied);
    if (!c.copied) continue;
    std::string copied, evaluated;
    for (const auto& [at, len] : runs) copied.append(record + at, static_cast<size_t>(len));
    e.evalRecordText(record, evaluated);
    EXPECT_EQ(copied, evaluated);
    EXPECT_EQ(copied, e.eval(&t_).str());
  }
}

TEST_F(ExprTest, FunctionsAndOperators) {
  const TextCase text[] = {
      {"SUBSTR(codind,3,2)", "02"},
      {"SUBS(codind,3)", "020102      "},
      {"SUBSTR(codind,20,2)", ""},
      {"LEFT(codind,4)", "5102"},
      {"RIGHT(TRIM(codind),2)", "02"},
      {"STR(nrval)", "         3"},
      {"STR(val01,10,2)", "  -1234.50"},
      {"STR(val01,6,2)", " -1235"},
      {"STR(val01,3)", "***"},
      {"STR(2.5,3)", "  3"},
      {"UPPER('aBc" "\xE3\xBA\xFE')", "ABC\xC3\xAA\xDE"},
      {"ALLTRIM('  ab  ')", "ab"},
      {"TRIM('  ab  ')", "  ab"},
      {"DTOS(data)", "20240315"},
      {"IIF(nrval > 2, 'mare', 'mic')", "mare"},
      {"textt + '!'", "memo!"},
      {"[a]+\"b\"", "ab"},
  };
  for (const auto& c : text) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(eval(c.expr).str(), c.result);
  }
  struct NumCase {
    const char* expr;
    const char* result;
  };
  const NumCase nums[] = {{"VAL(nrz)", "7"},       {"VAL(' 12.50x')", "12.5"},
                          {"VAL('abc')", "0"},     {"val01 + 0.5", "-1234"},
                          {"nrval * 2 - 1", "5"},  {"-val01", "1234.5"},
                          {"(1 + 2) * 3", "9"},    {"10 / 4", "2.5"}};
  for (const auto& c : nums) {
    SCOPED_TRACE(c.expr);
    Value v = eval(c.expr);
    EXPECT_EQ(v.kind(), Value::Kind::Numeric);
    EXPECT_EQ(v.num().toString(), c.result);
  }
  struct BoolCase {
    const char* expr;
    bool result;
  };
  const BoolCase bools[] = {{"codind = '5102'", true},          {"codind == '51020102'", true},
                            {"codind == '5102'", false},        {"'5102' = codind", false},
                            {"codind <> '51'", false},          {"codind # '52'", true},
                            {"tipind < '10' .AND. ok", true},   {".NOT. ok .OR. nrval >= 3", true},
                            {"!ok", false},                     {"val01 < 0", true},
                            {"DTOS(data) > '2023'", true},      {"ok = .T.", true}};
  for (const auto& c : bools) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(eval(c.expr).truth(), c.result);
  }
}

TEST_F(ExprTest, VariablesComeWithEachEvaluation) {
  std::vector<std::string> vars = {"anexa", "pag"};
  Expr e = t_.compile("'Anexa ' + anexa + ' ' + codform", vars);
  std::vector<Value> v = {Value::text("12"), Value::number(Decimal(1))};
  EXPECT_EQ(e.eval(&t_, v).str(), "Anexa 12 21");
  Expr n = Expr::compile("pag + 1", {}, vars);
  EXPECT_EQ(n.eval(nullptr, v).num(), Decimal(2));
}

TEST_F(ExprTest, AnythingOutsideTheLanguageIsRefusedByName) {
  struct Bad {
    const char* expr;
    int number;
    const char* quoted;
  };
  const Bad bad[] = {{"DATE()", err::kExprFunction, "DATE"},
                     {"codinx + tipind", err::kExprName, "codinx"},
                     {"SUBSTR(val01,1,2)", err::kExprType, "SUBSTR"},
                     {"codind + 1", err::kExprType, "+"},
                     {"codind +", err::kExprSyntax, ""},
                     {"(codind", err::kExprSyntax, ""},
                     {"'abc", err::kExprSyntax, ""},
                     {"codind .AND. ok", err::kExprType, ".AND."},
                     {"IIF(ok, 1, 'a')", err::kExprType, "IIF"},
                     {"MACRO(&x)", err::kExprFunction, "MACRO"}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.expr);
    try {
      t_.compile(b.expr);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), b.number) << e.message();
      if (*b.quoted) {
        EXPECT_EQ(e.quoted(), b.quoted);
      }
    }
  }
}

}  // namespace
}  // namespace kempa::table
