#include "common/run.h"

#include <gtest/gtest.h>

#include "testkit/testkit.h"

namespace kempa {
namespace {

class RunPaths : public test::RunFixture {};

TEST_F(RunPaths, SharedTablesFollowTheModeLocalOnesStayInTheWorkingDirectory) {
  test::writeFile(work_ / "NOMIND.DBF", "");
  test::writeFile(data_ / "Nomind.dbf", "");
  EXPECT_EQ(run_.shared("nomind.dbf"), work_ / "NOMIND.DBF");
  EXPECT_EQ(run_.local("lot0102.dbf"), work_ / "lot0102.dbf");
  networkMode();
  EXPECT_TRUE(run_.network());
  EXPECT_EQ(run_.shared("nomind.dbf"), data_ / "Nomind.dbf");
  EXPECT_EQ(run_.local("nomind.dbf"), work_ / "NOMIND.DBF");
  run_.cales = run_.cale;
  EXPECT_EQ(run_.batchDir(), std::filesystem::path(run_.cale));
}

}  // namespace
}  // namespace kempa
