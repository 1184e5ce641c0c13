#include "reference/actindds_rules.h"

#include <gtest/gtest.h>

namespace kempa::reference {
namespace {

struct CodeCase {
  const char* type;
  const char* code;
  bool ok;
  const char* message;  // the type's refusal text ("" when it has none)
};

TEST(IndicatorCode, LengthRulesPerType) {
  const CodeCase cases[] = {
      {"01", "5002", true, ""},
      {"01", "500", false, "Capitol= 4 caractere!!"},
      {"01", "50021", false, "Capitol= 4 caractere!!"},
      {"02", "500201", true, ""},
      {"02", "50020", false, "Subcap./parte=6 car.!!"},
      {"03", "50020101", true, ""},
      {"03", "5002010", false, "paragraf=8 caractere!!"},
      {"04", "10", true, ""},
      {"04", "1", false, "Cod = 2 caractere!!"},
      {"05", "20", true, ""},
      {"05", "200", false, "Cod = 2 caractere!!"},
      {"06", "2001", true, ""},
      {"06", "20011", false, "Art. = 4 caractere!!"},
      {"07", "200101", true, ""},
      {"07", "2001010", false, "Alineat = 6 caractere!!"},
      {"25", "2001", false, "Form/rind=5,6 caractere!!"},
      {"25", "20010", true, ""},
      {"25", "200101", true, ""},
      {"25", "2001012", true, ""},
      {"25", "20010123", false, "Form/rind=5,6 caractere!!"},
      {"26", "500221001", true, ""},
      {"26", "50022100", false, "CCCC/FF/RRR=9 caract!!"},
      {"26", "5002210011", false, "CCCC/FF/RRR=9 caract!!"},
      {"30", "1", true, ""},
      {"30", "12345678901234", true, ""},
      {"50", "5000", true, ""},
      {"50", "500001", false, "Cod=4 car.!!"},
      {"50", "5100", false, ""},
      {"50", "510001", false, ""},
      {"50", "100001", true, ""},
      {"50", "1000", false, ""},
      {"51", "100001", true, ""},
      {"51", "1000", false, "Subcap./parte=6 car.!!"},
      {"08", "123", true, ""},  // a type of `nomtipi` without a rule
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.code);
    CodeCheck r = checkCode(c.type, c.code);
    EXPECT_EQ(r.ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(r.message, c.message);
    }
  }
}

TEST(IndicatorCode, OnlyDigitsBeforeTrailingBlanks) {
  for (const char* code : {"", "   ", "50.2", "50a2", "-502", "+502", " 5002", "50 2"}) {
    SCOPED_TRACE(std::string("'") + code + "'");
    CodeCheck r = checkCode("01", code);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, kNotNumeric);
  }
  EXPECT_TRUE(checkCode("01", "5002          ").ok);
}

TEST(IndicatorCode, KeyAndEntryTypes) {
  EXPECT_EQ(indicatorKey("05", "20  "), "0520            ");
  EXPECT_EQ(indicatorKey("05", "20").size(), 16u);
  for (const char* t : {"01", "07", "08", "25", "26", "30", "50", "51"}) EXPECT_TRUE(typeOfferedForEntry(t)) << t;
  for (const char* t : {"09", "14", "20", "27", "40", ""}) EXPECT_FALSE(typeOfferedForEntry(t)) << t;
}

TEST(IndicatorCode, ParentTakenFromTheCode) {
  EXPECT_EQ(parentFromCode("02", "500201"), "5002");
  EXPECT_EQ(parentFromCode("03", "50020103"), "500201");
  EXPECT_EQ(parentFromCode("06", "2001"), "20");
  EXPECT_EQ(parentFromCode("07", "200103"), "2001");
  for (const char* t : {"01", "04", "05", "25", "26", "30", "50", "51"}) {
    EXPECT_FALSE(parentFromCode(t, "500201").has_value()) << t;
  }
}

TEST(IndicatorCode, SourceAndFormFitTheCode) {
  EXPECT_TRUE(sourceFitsCode("01", "5002", "02"));
  EXPECT_FALSE(sourceFitsCode("01", "5002", "01"));
  EXPECT_TRUE(sourceFitsCode("26", "500621001", "06"));
  EXPECT_FALSE(sourceFitsCode("03", "50020101", "20"));
  EXPECT_TRUE(sourceFitsCode("05", "20", "99"));
  EXPECT_TRUE(formFitsCode("25", "21001", "21"));
  EXPECT_FALSE(formFitsCode("25", "21001", "20"));
  EXPECT_TRUE(formFitsCode("26", "500221001", "21"));
  EXPECT_FALSE(formFitsCode("26", "500221001", "02"));
  EXPECT_TRUE(formFitsCode("01", "5002", "99"));
}

TEST(IndicatorCode, SortKeyPerType) {
  struct Case { const char* type; const char* code; const char* sort; };
  const Case cases[] = {
      {"01", "5002", "5002"},
      {"02", "500201", "500201"},
      {"03", "50020103", "50020103"},
      {"04", "10", "0000000010"},
      {"05", "20", "0000000020"},
      {"06", "2001", "000000002001"},
      {"07", "200103", "00000000200103"},
      {"09", "500210", "5002000010"},
      {"10", "500220", "5002000020"},
      {"13", "50022001", "500200002001"},
      {"14", "5002200103", "50020000200103"},
      {"15", "50020120", "5002010020"},
      {"16", "5002012001", "500201002001"},
      {"17", "500201200103", "50020100200103"},
      {"18", "5002010320", "5002010320"},
      {"19", "500201032001", "500201032001"},
      {"20", "50020103200103", "50020103200103"},
      {"25", "21001", "21001"},
      {"26", "500221001", "500221001"},
      {"30", "123", "123"},
      {"50", "5000", "5000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sortKey(c.type, c.code), c.sort) << c.type << "/" << c.code;
  }
}

TEST(IndicatorLongText, LinesUpToTheFirstBlankOne) {
  std::array<std::string, kLongLines> typed{"unu", "doi  ", "", "patru"};
  EXPECT_EQ(storedLines(typed), (std::vector<std::string>{"unu", "doi"}));
  std::array<std::string, kLongLines> blankFirst{"   ", "doi"};
  EXPECT_TRUE(storedLines(blankFirst).empty());
  std::array<std::string, kLongLines> all;
  all.fill("x");
  EXPECT_EQ(storedLines(all).size(), 9u);
}

}  // namespace
}  // namespace kempa::reference
