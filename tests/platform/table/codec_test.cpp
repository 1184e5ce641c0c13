// The fast reading of numeric fields against the careful one, on written and on odd texts.
#include "platform/table/codec.h"
#include "platform/table/digit_span.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/base/error.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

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

// Mantissas at the edges of every width (10^k - 1, 10^k, 10^k + 1 with both signs, zero, the
// ends of 64 bits) and at random over every length.
std::vector<long long> edgeMantissas(int randomOnes) {
  std::vector<long long> v = {0, 1, -1, 5, -5, 9, -9, 12345, -12345, INT64_MAX, INT64_MIN, INT64_MAX - 1, INT64_MIN + 1};
  long long p = 1;
  for (int k = 1; k <= 18; ++k) {
    p *= 10;
    for (long long x : {p - 1, p, p + 1}) {
      v.push_back(x);
      v.push_back(-x);
    }
  }
  std::mt19937_64 rng(17);
  for (int i = 0; i < randomOnes; ++i) {
    long long lim = 1;
    for (int d = 1 + static_cast<int>(rng() % 18); d > 0; --d) lim *= 10;
    long long x = static_cast<long long>(rng() % static_cast<unsigned long long>(lim));
    v.push_back(rng() % 2 ? -x : x);
  }
  return v;
}

// The text written from a mantissa (the road of setNum for amounts of the field's decimals)
// against the one written through a Decimal (encodeNumber, the road it spares): byte for byte,
// and refused exactly where that one throws, leaving the bytes untouched.
TEST(Codec, ScaledAmountsAreWrittenAsTheDecimalRoadWritesThem) {
  const std::vector<long long> values = edgeMantissas(3000);
  long compared = 0, refused = 0;
  for (FieldType type : {FieldType::Numeric, FieldType::Float})
    for (int width = 1; width <= 32; ++width)
      for (int decimals = 0; decimals <= std::min(17, width); ++decimals) {
        if (type == FieldType::Float && width % 4 != 1) continue;  // the same road: a sample
        for (long long m : values) {
          char fast[33], slow[33];
          std::memset(fast, '#', sizeof fast);
          std::memset(slow, '#', sizeof slow);
          bool took = encodeScaled(fast, width, decimals, m);
          bool wrote = true;
          try {
            encodeNumber(type, slow, width, decimals, Decimal::fromScaled(m, decimals), "n");
          } catch (const Error&) {
            wrote = false;
          }
          ASSERT_EQ(took, wrote) << m << " N(" << width << "," << decimals << ")";
          if (took) {
            ASSERT_EQ(std::string(fast, sizeof fast), std::string(slow, sizeof slow)) << m << " N(" << width << "," << decimals << ")";
            ++compared;
          } else {
            ASSERT_EQ(std::string(fast, sizeof fast), std::string(sizeof fast, '#')) << m;
            ++refused;
          }
        }
      }
  EXPECT_GT(compared, 500000) << refused;
  EXPECT_GT(refused, 300000);
  // Outside the road's fields nothing is written: encodeNumber answers for them.
  char buf[40];
  EXPECT_FALSE(encodeScaled(buf, 33, 2, 5));
  EXPECT_FALSE(encodeScaled(buf, 20, 18, 5));
}

// setNum as a whole: amounts of fewer, as many and more decimals than the field's, too wide or
// not, written exactly as encodeNumber writes them, and an error where it throws, the row as
// it was.
TEST(Codec, SetNumWritesWhatTheDecimalRoadWrites) {
  test::TempDir d;
  const std::vector<Field> fields = {Field::numeric("suma", 17, 2), Field::numeric("nr", 5),
                                     Field::numeric("rata", 20, 4), {"f", FieldType::Float, 12, 3},
                                     Field::numeric("mic", 4, 2)};
  Table t = Table::create(d.path() / "n", fields);
  t.appendBlank();
  std::vector<int> offset;
  for (int o = 1; const Field& f : fields) {
    offset.push_back(o);
    o += f.width;
  }
  const std::vector<long long> values = edgeMantissas(400);
  long written = 0, refused = 0;
  for (size_t f = 0; f < fields.size(); ++f)
    for (int scale = 0; scale <= 6; ++scale)
      for (long long m : values) {
        const Field& fd = fields[f];
        const Decimal v = Decimal::fromScaled(m, scale);
        char want[32];
        bool wrote = true;
        try {
          encodeNumber(fd.type, want, fd.width, fd.decimals, v, fd.name);
        } catch (const Error&) {
          wrote = false;
        }
        const std::string before(t.record() + offset[f], static_cast<size_t>(fd.width));
        bool took = true;
        try {
          t.setNum(static_cast<int>(f), v);
        } catch (const Error&) {
          took = false;
        }
        ASSERT_EQ(took, wrote) << m << "/10^" << scale << " into " << fd.name;
        const std::string got(t.record() + offset[f], static_cast<size_t>(fd.width));
        if (took) {
          ASSERT_EQ(got, std::string(want, static_cast<size_t>(fd.width))) << m << "/10^" << scale << " into " << fd.name;
          ++written;
        } else {
          ASSERT_EQ(got, before) << m << "/10^" << scale << " into " << fd.name;
          ++refused;
        }
      }
  EXPECT_GT(written, 10000);
  EXPECT_GT(refused, 5000);
}

// A text is taken as written only when it is what encodeScaled writes for its value: every text
// it writes is, and the other shapes of the same values are not.
TEST(Codec, AsEncodedKnowsTheTextsEncodeScaledWrites) {
  for (int decimals : {0, 2, 4})
    for (long long m : edgeMantissas(400)) {
      char text[17];
      if (!encodeScaled(text, 17, decimals, m)) continue;
      long long back = 0;
      ASSERT_TRUE(fastDecimalPlain(text, 17, decimals, back)) << m;
      ASSERT_TRUE(asEncoded(text, 17, decimals)) << std::string(text, 17);
    }
  for (const char* other : {"  000000000012.50", "            -0.00", "              .50",
                            "             -.50", "           -00.01", "            00.00"})
    EXPECT_FALSE(asEncoded(other, 17, 2)) << other;
  EXPECT_FALSE(asEncoded("   007", 6, 0));
  EXPECT_FALSE(asEncoded("    -0", 6, 0));
}

}  // namespace
}  // namespace kempa::table
