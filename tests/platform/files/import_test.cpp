// The delimited import into a table: all of a good file, nothing of a bad one.
#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/files/delimited.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::files {
namespace {

using table::Field;
using table::Table;

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Field> f = {Field::character("codtrez", 3), Field::character("data", 8),
                            Field::character("codord", 10), Field::numeric("val01", 12, 2),
                            Field::logical("ok"), Field::date("zi"), Field::numeric("nr", 3)};
    t_ = Table::create(dir_.path() / "trezorerii", f);
    t_.appendBlank();
    t_.setStr("codtrez", "old");
    t_.flush();
  }
  std::filesystem::path file(const std::string& name, const std::string& text) {
    auto p = dir_.path() / name;
    test::writeFile(p, text);
    return p;
  }

  test::TempDir dir_;
  Table t_;
};

TEST_F(ImportTest, AGoodFileIsAppendedWhole) {
  auto f = file("T0010020012024.txt",
                "\"001\",\"01012024\",\"  4305\",1234.5,T,20240101,7\r\n"
                "\"001\",\"01012024\",\"4306\",-0.25,\"F\",\"\",\n"
                "\"001\",\"01012024\",\"4307      \",,,  ,  12\n");
  EXPECT_EQ(importDelimited(t_, f), 3);
  ASSERT_EQ(t_.recordCount(), 4);
  t_.go(2);
  EXPECT_EQ(t_.str("codord"), "  4305    ");  // leading blanks kept as the file has them
  EXPECT_EQ(t_.num("val01"), Decimal::parse("1234.50"));
  EXPECT_TRUE(t_.logical("ok"));
  EXPECT_EQ(t_.date("zi"), "20240101");
  EXPECT_EQ(t_.num("nr"), Decimal(7));
  t_.go(3);
  EXPECT_EQ(t_.num("val01"), Decimal::parse("-0.25"));
  EXPECT_FALSE(t_.logical("ok"));
  t_.go(4);
  EXPECT_EQ(t_.str("codord"), "4307      ");
  EXPECT_TRUE(t_.num("val01").isZero());
  EXPECT_EQ(t_.num("nr"), Decimal(12));
}

TEST_F(ImportTest, ABadLineRefusesTheWholeFileNamingFileAndLine) {
  const std::string good = "\"001\",\"01012024\",\"4305\",1,T,20240101,1\n";
  struct Case {
    const char* line;
    const char* says;
  };
  const Case cases[] = {
      {"\"001\",\"01012024\",\"4305\",1,T,20240101\n", "6 valori in loc de 7"},
      {"\"001\",\"01012024\",\"4305\",1,T,20240101,1,9\n", "8 valori in loc de 7"},
      {"\"001\",\"01012024\",\"4305\",1x,T,20240101,1\n", "val01 nu este numar"},
      {"\"001\",\"01012024\",\"4305\",\"abc\",T,20240101,1\n", "val01 nu este numar"},
      {"\"001\",\"01012024\",\"4305\",1.005,T,20240101,1\n", "zecimale in campul val01"},
      {"\"001\",\"01012024\",\"4305\",1234567890.00,T,20240101,1\n", "prea mare pentru campul val01"},
      {"\"001\",\"01012024\",\"4305\",1,T,20240101,1000\n", "prea mare pentru campul nr"},
      {"\"0012\",\"01012024\",\"4305\",1,T,20240101,1\n", "prea lunga pentru campul codtrez"},
      {"\"001\",\"01012024\",\"4305\",1,X,20240101,1\n", "ok nu este logic"},
      {"\"001\",\"01012024\",\"4305\",1,T,20241301,1\n", "zi nu este data"},
      {"\"001\",\"01012024\",\"4305\",1,T,1.1.2024,1\n", "zi nu este data"},
      {"\"001\",\"01012024\",\"4305,1,T,20240101,1\n", "ghilimele"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto f = file("bad.txt", good + good + c.line + good);
    try {
      importDelimited(t_, f);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kDelimitedLine);
      EXPECT_NE(e.message().find("'bad.txt linia 3'"), std::string::npos) << e.message();
      EXPECT_NE(e.message().find(c.says), std::string::npos) << e.message();
    }
    EXPECT_EQ(t_.recordCount(), 1);  // nothing of the file
  }
}

}  // namespace
}  // namespace kempa::files
