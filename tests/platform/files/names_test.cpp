#include <gtest/gtest.h>

#include "platform/files/names.h"

namespace kempa::files {
namespace {

struct Case {
  const char* typed;
  const char* extension;
  const char* expect;  // the accepted name, or nullptr when refused
  const char* says;    // a piece of the refusal message
};

TEST(NameCheck, TableOfCases) {
  const NameRules base{".txt", {"nomind", "untforin", "lot????", "l50"}};
  const Case cases[] = {
      {"lista", ".txt", "lista.txt", nullptr},
      {"  LISTA  ", ".txt", "lista.txt", nullptr},        // blanks around, upper case
      {"lista.doc", ".txt", "lista.doc", nullptr},        // an extension of its own is kept
      {"lis3.", ".txt", "lis3", nullptr},                 // trailing dot: no extension
      {"a_1-b", "", "a_1-b", nullptr},
      {"bnr2024", ".xlsx", "bnr2024.xlsx", nullptr},
      {"lotus", ".txt", "lotus.txt", nullptr},            // not a batch name
      {"", ".txt", nullptr, "Nu ati tastat"},
      {"     ", ".txt", nullptr, "Nu ati tastat"},
      {"../x", ".txt", nullptr, "directoare"},
      {"..", ".txt", nullptr, "directoare"},
      {"a..b", ".txt", nullptr, "directoare"},
      {".", ".txt", nullptr, "directoare"},
      {".bashrc", ".txt", nullptr, "directoare"},
      {"/etc/passwd", ".txt", nullptr, "directoare"},
      {"sub/lista", ".txt", nullptr, "directoare"},
      {"c:lista", ".txt", nullptr, "directoare"},
      {"dir\\lista", ".txt", nullptr, "directoare"},
      {"my list", ".txt", nullptr, "Caracter nepermis"},
      {"li*t", ".txt", nullptr, "Caracter nepermis"},
      {"l\xba" "ta", ".txt", nullptr, "Caracter nepermis"},  // a code-page letter
      {"NOMIND", ".txt", nullptr, "tabele a sistemului"},
      {"nomind.txt", ".txt", nullptr, "tabele a sistemului"},
      {"Lot0102", ".txt", nullptr, "tabele a sistemului"},
      {"untforin.", ".txt", nullptr, "tabele a sistemului"},
      {"l50", "", nullptr, "tabele a sistemului"},
      {"export.dbf", ".txt", nullptr, "Extensie rezervata"},
      {"export.CDX", ".txt", nullptr, "Extensie rezervata"},
      {"export", ".dbf", nullptr, "Extensie rezervata"},
  };
  for (const auto& c : cases) {
    NameRules rules = base;
    rules.extension = c.extension;
    NameCheck r = checkName(c.typed, rules);
    SCOPED_TRACE(std::string("typed '") + c.typed + "'");
    if (c.expect) {
      EXPECT_TRUE(r.ok) << r.message;
      EXPECT_EQ(r.name, c.expect);
    } else {
      EXPECT_FALSE(r.ok) << r.name;
      EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    }
  }
}

TEST(GivenName, TrailingDotMeansNoExtension) {
  EXPECT_EQ(givenName("lis3."), "lis3");
  EXPECT_EQ(givenName("verifdef."), "verifdef");
  EXPECT_EQ(givenName("lisind"), "lisind");
  EXPECT_EQ(givenName("lis1.txt"), "lis1.txt");
}

}  // namespace
}  // namespace kempa::files
