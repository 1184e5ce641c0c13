#include "reference/fcodf.h"

#include <gtest/gtest.h>

#include "reference/actopc_rules.h"

namespace kempa::reference {
namespace {

TEST(FiscalCode, CheckDigit) {
  struct Case { const char* code; char want; };
  const Case cases[] = {
      {"19", 't'},          // 1 x 2 = 2; 20 mod 11 = 9
      {"18", 'f'},
      {"", 't'},            // ten zeros
      {"          ", 't'},
      {"0", 't'},
      {"  19  ", 't'},      // blanks around it do not count
      {"4241605", 't'},     // sum 61 -> 610 mod 11 = 5
      {"4241606", 'f'},
      {"14841550", 't'},    // sum 77 -> 770 mod 11 = 0
      {"14841555", 'f'},
      {"1234567897", 't'},  // ten digits: the weights start at the first digit
      {"1234567890", 'f'},
      {"6", 'f'},           // one digit: only the check digit, which must be 0
      {"12345678901", 'f'}, // longer than the field
      {"1A", 'f'},          // a non-digit last character never matches
  };
  for (const auto& c : cases) EXPECT_EQ(fcodf(c.code), c.want) << "'" << c.code << "'";
}

TEST(FiscalCode, TenthResultOfElevenBecomesZero) {
  // A 1 at the fifth place (weight 1) sums to 1: 10 mod 11 = 10, so the check digit is 0.
  EXPECT_EQ(fcodf("0000100000"), 't');
  EXPECT_EQ(fcodf("0000100001"), 'f');
}

TEST(HolderKey, SectorTotalAndWholeCode) {
  EXPECT_EQ(holderKey("1", "4", "00"), "4          ");
  EXPECT_EQ(holderKey("1", "1", "00  "), "1          ");
  EXPECT_EQ(holderKey("1", "0", "00"), "000        ");  // composite sectors keep "00"
  EXPECT_EQ(holderKey("1", "3", "00"), "300        ");
  EXPECT_EQ(holderKey("3", "4", "00"), "400        ");  // a holder keeps "00"
  EXPECT_EQ(holderKey("3", "1", "1234"), "11234      ");
  EXPECT_NE(holderKey("3", "1", "1234"), holderKey("3", "1", "123456"));
  EXPECT_EQ(holderKey("3", "1", "1234").size(), 11u);
  EXPECT_EQ(storedHolderCode("1", "7", "00"), std::string(10, ' '));
  EXPECT_EQ(holderKeyShown("1", "1234      "), "11234");
}

TEST(HolderClass, ChecksAtAddModifyAndSearch) {
  EXPECT_TRUE(classCharsValid("12 *"));
  EXPECT_TRUE(classCharsValid("    "));
  EXPECT_FALSE(classCharsValid("1a  "));
  EXPECT_FALSE(classCharsValid("1.  "));
  EXPECT_FALSE(classStarRefused("*   ", "00123"));
  EXPECT_TRUE(classStarRefused("*   ", "12"));
  EXPECT_FALSE(classStarRefused("12* ", "12"));  // only a leading star is judged
  EXPECT_TRUE(modifyClassValid("12  "));
  EXPECT_TRUE(modifyClassValid("12"));
  EXPECT_FALSE(modifyClassValid("1   "));
  EXPECT_FALSE(modifyClassValid("123 "));
  EXPECT_FALSE(modifyClassValid("    "));
  EXPECT_FALSE(modifyClassValid("*   "));
  EXPECT_TRUE(searchClassValid(""));
  EXPECT_TRUE(searchClassValid("    "));
  EXPECT_TRUE(searchClassValid("12  "));
  EXPECT_TRUE(searchClassValid("1234"));
  EXPECT_FALSE(searchClassValid("1 2 "));
  EXPECT_FALSE(searchClassValid("1*  "));
  EXPECT_EQ(holderSearchKey("2", "12  "), "212");
  EXPECT_EQ(holderSearchKey("2", "    "), "2");
}

}  // namespace
}  // namespace kempa::reference
