#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/files/delimited.h"
#include "testkit/testkit.h"

namespace kempa::files {
namespace {

using test::TempDir;
using test::writeFile;

std::string refusal(const std::filesystem::path& f) {
  try {
    readDelimited(f);
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kDelimitedLine);
    return e.message();
  }
  return "accepted";
}

TEST(DelimitedReader, SplitsQuotedAndPlainValues) {
  TempDir d;
  auto f = d.path() / "trez0012.txt";
  writeFile(f,
            "\"001\",\"01012024\",\"  123\",12.50\r\n"
            "\n"
            "\"002\",\"a, \"\"b\"\"\",\"\",-3\r\n"
            "   \r\n"
            "\"003\",\"two\nlines\",x,0\n\x1a");
  auto lines = readDelimited(f);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].number, 1);
  EXPECT_EQ(lines[0].values, (std::vector<std::string>{"001", "01012024", "  123", "12.50"}));
  EXPECT_EQ(lines[1].number, 3);
  EXPECT_EQ(lines[1].values, (std::vector<std::string>{"002", "a, \"b\"", "", "-3"}));
  EXPECT_EQ(lines[2].number, 5);
  EXPECT_EQ(lines[2].values, (std::vector<std::string>{"003", "two\nlines", "x", "0"}));
}

TEST(DelimitedReader, Utf8FileComesInTheCodePage) {
  TempDir d;
  auto f = d.path() / "u.txt";
  writeFile(f, "\"Bra\xC5\x9Fov\",1\n");
  auto lines = readDelimited(f);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].values[0], "Bra\xBAov");
}

TEST(DelimitedReader, RefusesAnOpenQuoteWithFileAndLine) {
  TempDir d;
  auto f = d.path() / "bad.txt";
  writeFile(f, "\"1\",2\n\"2\",3\n\"3\"x,4\n");
  EXPECT_NE(refusal(f).find("'bad.txt linia 3'"), std::string::npos) << refusal(f);
  writeFile(f, "\"1\",2\n\"never closed,3\n");
  EXPECT_NE(refusal(f).find("'bad.txt linia 2'"), std::string::npos) << refusal(f);
}

}  // namespace
}  // namespace kempa::files
