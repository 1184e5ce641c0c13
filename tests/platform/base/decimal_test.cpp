#include "platform/base/decimal.h"

#include <gtest/gtest.h>

#include "platform/base/error.h"

namespace kempa {
namespace {

Decimal D(const char* s) { return Decimal::parse(s); }

TEST(Decimal, ExactWhereBinaryFloatingPointIsNot) {
  EXPECT_EQ(D("0.1") + D("0.2"), D("0.3"));
  EXPECT_EQ((D("0.1") + D("0.2")).toString(), "0.3");
  EXPECT_EQ((D("2345000.00") / Decimal(1000000)).round(2).toString(2), "2.35");
  EXPECT_EQ(Decimal::div(D("2345000.00"), Decimal(1000000), 2).toString(2), "2.35");
  EXPECT_EQ((D("1.15") * Decimal(1000)).toString(2), "1150.00");
  EXPECT_EQ((D("0.07") * D("100")).toString(), "7");
  // A sum of many cents stays exact.
  Decimal s;
  for (int i = 0; i < 100000; ++i) s += D("0.01");
  EXPECT_EQ(s.toString(2), "1000.00");
}

TEST(Decimal, RoundsHalfAwayFromZero) {
  struct Case { const char* in; int d; const char* out; } cases[] = {
      {"2.345", 2, "2.35"}, {"-2.345", 2, "-2.35"}, {"2.3449", 2, "2.34"},
      {"0.005", 2, "0.01"}, {"-0.005", 2, "-0.01"}, {"12.5", 0, "13"}, {"-12.5", 0, "-13"},
      {"99.995", 2, "100.00"},
  };
  for (auto& c : cases) EXPECT_EQ(D(c.in).round(c.d).toString(c.d), c.out) << c.in;
  EXPECT_EQ(Decimal::div(Decimal(-1), Decimal(8), 2).toString(2), "-0.13");
  EXPECT_EQ(Decimal::div(Decimal(1), Decimal(3), 4).toString(4), "0.3333");
  EXPECT_EQ(Decimal::div(Decimal(2), Decimal(3), 2).toString(2), "0.67");
  EXPECT_THROW(Decimal(1) / Decimal(0), Error);
}

TEST(Decimal, FieldTextOfDbfNumerics) {
  EXPECT_EQ(D("1234.5").toField(10, 2), "   1234.50");
  EXPECT_EQ(D("-0.004").toField(6, 2), "  0.00");
  EXPECT_EQ(D("12.345").toField(6, 2), " 12.35");
  EXPECT_EQ(D("7").toField(3, 0), "  7");
  EXPECT_EQ(Decimal::parseField("     12.30"), D("12.3"));
  EXPECT_EQ(Decimal::parseField("          "), Decimal());
  EXPECT_EQ(Decimal::parseField(""), Decimal());
  EXPECT_EQ(Decimal::parseField("   -"), Decimal());
  EXPECT_EQ(Decimal::parseField("  -5.01"), D("-5.01"));
  // Too wide for its field: refused, never cut.
  try {
    (void)D("123456.78").toField(8, 2);
    FAIL() << "overflow not refused";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kNumberOverflow);
  }
  EXPECT_THROW((void)D("99999999999999999").toField(17, 2), Error);
  EXPECT_NO_THROW((void)D("99999999999999.99").toField(17, 2));
  for (const char* bad : {"1,5", "12a", "**********", "1.2.3", "--1"})
    EXPECT_THROW(Decimal::parseField(bad), Error) << bad;
}

TEST(Decimal, PrintAndScreenFormats) {
  struct Case { const char* in; const char* print; const char* screen; } cases[] = {
      {"1234567.891", "1.234.567,89", "1.234.568"},
      {"-1234.5", "-1.234,50", "-1.235"},
      {"0", "0,00", "0"},
      {"999.994", "999,99", "1.000"},
      {"100", "100,00", "100"},
      {"-0.4", "-0,40", "0"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(D(c.in).toPrint(), c.print) << c.in;
    EXPECT_EQ(D(c.in).toScreen(), c.screen) << c.in;
  }
}

TEST(Decimal, CompareAndTolerance) {
  EXPECT_LT(D("-0.01"), Decimal());
  EXPECT_EQ(D("1.50"), D("1.5"));
  EXPECT_TRUE(Decimal::near(D("100.00"), D("100.01"), D("0.01")));
  EXPECT_FALSE(Decimal::near(D("100.00"), D("100.02"), D("0.01")));
  EXPECT_TRUE(Decimal::near(D("5"), D("5"), Decimal()));
}

TEST(Decimal, OverflowIsAnError) {
  Decimal big = D("99999999999999999999999999999999999");
  EXPECT_THROW(big * big, Error);
  EXPECT_THROW(big * Decimal(100000000), Error);
}

}  // namespace
}  // namespace kempa
