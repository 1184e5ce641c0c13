// The fast reading of numeric fields against the careful one, on written and on odd texts.
#include "platform/table/codec.h"
#include "platform/table/digit_span.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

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

// Numeric text of a field as this family writes it, then with up to `changes` bytes changed.
std::string nearValid(std::mt19937_64& rng, int width, int decimals, int changes) {
  const char odd[] = " -.0123456789x+*";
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
  for (int n = changes; n > 0; --n) {
    size_t at = rng() % text.size();
    text[at] = rng() % 8 == 0 ? '\0' : odd[rng() % (sizeof odd - 1)];
  }
  return text;
}

// The sixteen-byte reading of wide fields, and the reading of several of them side by side as one
// stretch, must take and refuse exactly the texts the byte-by-byte one does, with the same
// mantissa: near-valid texts with one byte changed find the edges.
TEST(Codec, BlockReadingAgreesWithTheByteReading) {
  std::mt19937_64 rng(7);
  int taken = 0;
  for (int i = 0; i < 300000; ++i) {
    int width = 16 + static_cast<int>(rng() % 6);
    int decimals = static_cast<int>(rng() % 10);
    std::string text = nearValid(rng, width, decimals, static_cast<int>(rng() % 3));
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
  if (!SpanSums::available()) return;
  // Rows of two to six fields side by side, a deletion mark before them; each layout past the
  // widenings of the stretch's counters.
  int rowsTaken = 0, rowsLeft = 0;
  for (int layout = 0; layout < 24; ++layout) {
    std::vector<NumericShape> shapes;
    int len = 0;
    for (int n = 2 + static_cast<int>(rng() % 5); n > 0; --n) {
      shapes.emplace_back(16 + static_cast<int>(rng() % 6), 1 + static_cast<int>(rng() % 9));
      len += shapes.back().width;
    }
    const size_t recLen = 1 + len + rng() % 3;
    const long rows = 5000;
    std::vector<char> file(rows * recLen + 1, ' ');
    std::vector<__int128> want(shapes.size());
    std::vector<bool> refused(rows);
    for (long r = 0; r < rows; ++r) {
      char* row = file.data() + r * recLen;
      bool gone = rng() % 10 == 0;
      row[0] = gone ? '*' : ' ';
      std::vector<long long> m(shapes.size());
      bool all = true;
      for (size_t k = 0, at = 1; k < shapes.size(); at += shapes[k].width, ++k) {
        const NumericShape& s = shapes[k];
        std::string text = nearValid(rng, s.width, s.decimals, rng() % 4 == 0 ? 1 : 0);
        std::memcpy(row + at, text.data(), s.width);
        // The stretch takes a row when the sixteen-byte reading takes each of its fields.
        bool block = DigitSums().add(s, text.data());
        ASSERT_TRUE(fastDecimalPlain(text.data(), s.width, s.decimals, m[k]) || !block) << text;
        all = all && block;
      }
      if (gone) continue;
      refused[r] = !all;
      if (all)
        for (size_t k = 0; k < shapes.size(); ++k) want[k] += m[k];
    }
    ASSERT_TRUE(SpanSums::fits(shapes));
    SpanSums sums(shapes);
    std::vector<long> left;
    sums.addRows(file.data(), recLen, 1, rows, true, left);
    std::vector<bool> got(rows);
    for (long r : left) got[r] = true;
    for (long r = 0; r < rows; ++r)
      ASSERT_EQ(got[r], refused[r]) << "[" << std::string(file.data() + r * recLen, recLen) << "]";
    for (size_t k = 0; k < shapes.size(); ++k) ASSERT_TRUE(sums.total(static_cast<int>(k)) == want[k]) << k;
    rowsLeft += static_cast<int>(left.size());
    rowsTaken += static_cast<int>(rows - left.size());
  }
  EXPECT_GT(rowsTaken, 20000);
  EXPECT_GT(rowsLeft, 20000);
}

}  // namespace
}  // namespace kempa::table
