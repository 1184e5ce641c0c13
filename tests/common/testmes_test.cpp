#include "common/testmes.h"

#include <gtest/gtest.h>

namespace kempa {
namespace {

TEST(Testmes, ReplacesTheQuotedPart) {
  struct Case { const char* stored; const char* runtime; const char* shown; } cases[] = {
      // Run-time message with a quoted part replaces the stored one.
      {"Fisierul 'x' nu exista", "File 'LOT0102.DBF' does not exist", " Fisierul 'LOT0102.DBF' nu exista"},
      // Without two quotes in the run-time message the stored text stays as it is.
      {"Fisierul 'x' nu exista", "File does not exist", "Fisierul 'x' nu exista"},
      {"Fisierul 'x' nu exista", "File 'LOT0102.DBF does not exist", "Fisierul 'x' nu exista"},
      // Stored text without quotes: a blank, then the text, without the quoted part.
      {"Tabela blocata", "Table 'corel' is locked", " Tabela blocata"},
      // Stored text with one quote only ends with the quoted part.
      {"Lipseste campul 'ab", "Field 'val16' not found", " Lipseste campul 'val16'"},
      // Further quotes of the stored text are dropped.
      {"A 'x' b 'c' d", "m 'Q' n", " A 'Q' b c d"},
  };
  for (auto& c : cases) EXPECT_EQ(testmes(c.stored, c.runtime), c.shown) << c.stored << " | " << c.runtime;
  // A quote beyond the first 56 characters of the run-time message does not count.
  std::string longMsg = "File '" + std::string(60, 'a') + "' missing";
  EXPECT_EQ(testmes("T 'x'", longMsg), "T 'x'");
}

}  // namespace
}  // namespace kempa
