#include "platform/base/fsname.h"

#include <gtest/gtest.h>

#include "testkit/testkit.h"

namespace kempa {
namespace {

TEST(FsName, FindsFilesWithoutRegardToCase) {
  test::TempDir d;
  test::writeFile(d.path() / "LOT0102.DBF", "x");
  test::writeFile(d.path() / "Sub" / "Nomind.Cdx", "y");
  EXPECT_EQ(findNoCase(d.path(), "lot0102.dbf")->filename(), "LOT0102.DBF");
  EXPECT_FALSE(findNoCase(d.path(), "lot0103.dbf"));
  EXPECT_EQ(resolveNoCase(d.path(), "sub/NOMIND.cdx"), d.path() / "Sub" / "Nomind.Cdx");
  // A new name comes back lower-cased, under the existing directories as they are spelt.
  EXPECT_EQ(resolveNoCase(d.path(), "SUB/New.DBF"), d.path() / "Sub" / "new.dbf");
}

TEST(FsName, ListsByPattern) {
  test::TempDir d;
  for (const char* n : {"LOT0102.DBF", "lot0302.dbf", "lot0000.dbf", "lot0102.cdx", "var0102.dbf"})
    test::writeFile(d.path() / n, "");
  auto names = listNoCase(d.path(), "lot????.dbf");
  EXPECT_EQ(names, (std::vector<std::string>{"lot0000.dbf", "LOT0102.DBF", "lot0302.dbf"}));
  EXPECT_TRUE(matchNoCase("*.D?F", "a.dbf"));
  EXPECT_FALSE(matchNoCase("lot*", "alot"));
}

}  // namespace
}  // namespace kempa
