// The fast reading of numeric fields against the careful one, on written and on odd texts.
#include "platform/table/codec.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/base/error.h"

namespace kempa::table {
namespace {

TEST(Codec, FastNumericTextAgreesWithTheCarefulReading) {
  std::mt19937_64 rng(99);
  const char alphabet[] = "0123456789 -.+*x";
  int fast = 0;
  for (int i = 0; i < 200000; ++i) {
    int width = 1 + static_cast<int>(rng() % 20);
    int decimals = width > 2 ? static_cast<int>(rng() % std::min(width - 1, 9)) : 0;
    std::string text(width, ' ');
    if (rng() % 2) {
      // As a writer of the format leaves it.
      long long m = static_cast<long long>(rng() % 2000000000000ULL) - 1000000000000LL;
      if (rng() % 3 == 0) m /= 1000000;
      try {
        text = Decimal::fromScaled(m, decimals).toField(width, decimals);
      } catch (const Error&) {
        continue;
      }
    } else {
      for (char& c : text) c = alphabet[rng() % (sizeof alphabet - 1)];
    }
    long long got = 0;
    bool ok = fastDecimal(text.data(), width, decimals, got);
    Decimal want;
    bool parsed = true;
    try {
      want = Decimal::parseField(text);
    } catch (const Error&) {
      parsed = false;
    }
    if (ok) {
      ++fast;
      ASSERT_TRUE(parsed) << "[" << text << "]";
      ASSERT_EQ(Decimal::fromScaled(got, decimals), want) << "[" << text << "] " << width << "," << decimals;
    }
  }
  EXPECT_GT(fast, 30000);  // the fast road was taken often
}

TEST(Codec, WrittenFieldsReadBackExactly) {
  const char* cases[][3] = {{"         -1234.50", "17", "2"}, {"             0.00", "17", "2"},
                            {"  9999999999999.99", "18", "2"}, {"  -5", "4", "0"},
                            {"    ", "4", "0"}, {" 12.345", "7", "3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    Decimal d = decodeNumber(FieldType::Numeric, c[0], std::atoi(c[2]));
    EXPECT_EQ(d, Decimal::parseField(c[0]));
  }
  EXPECT_THROW(decodeNumber(FieldType::Numeric, "  12-3", 0), Error);
  EXPECT_THROW(decodeNumber(FieldType::Numeric, "*****", 0), Error);
}

// The sixteen-byte reading of wide fields must take and refuse exactly the texts the byte-by-byte
// one does, with the same mantissa: near-valid texts with one byte changed find the edges.
TEST(Codec, BlockReadingAgreesWithTheByteReading) {
  std::mt19937_64 rng(7);
  const char odd[] = " -.0123456789x+*";
  int taken = 0;
  for (int i = 0; i < 300000; ++i) {
    int width = 16 + static_cast<int>(rng() % 6);
    int decimals = static_cast<int>(rng() % 10);
    int whole = width - (decimals ? decimals + 1 : 0);
    int digits = static_cast<int>(rng() % (whole + 1));
    std::string text(width, ' ');
    char* q = text.data() + whole - digits;
    for (int k = 0; k < digits; ++k) q[k] = static_cast<char>('0' + rng() % 10);
    if (digits < whole && rng() % 2) text[whole - digits - 1] = '-';
    if (decimals) {
      text[whole] = '.';
      for (int k = whole + 1; k < width; ++k) text[k] = static_cast<char>('0' + rng() % 10);
    }
    for (int n = static_cast<int>(rng() % 3); n > 0; --n) {
      size_t at = rng() % text.size();
      text[at] = rng() % 8 == 0 ? '\0' : odd[rng() % (sizeof odd - 1)];
    }
    long long quick = -1, plain = -1;
    bool a = fastDecimal(text.data(), width, decimals, quick);
    bool b = fastDecimalPlain(text.data(), width, decimals, plain);
    ASSERT_EQ(a, b) << "[" << text << "] " << width << "," << decimals;
    if (a) {
      ++taken;
      ASSERT_EQ(quick, plain) << "[" << text << "] " << width << "," << decimals;
    }
  }
  EXPECT_GT(taken, 50000);
}

}  // namespace
}  // namespace kempa::table
