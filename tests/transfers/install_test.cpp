// The installer puts the fixed batches of the special procedures in the working directory, empty,
// with the batch layout and tags.
#include <gtest/gtest.h>

#include <sstream>

#include "install/installer.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::transfers::test {
namespace {

namespace tb = kempa::table;

TEST(FixedBatches, AreInstalledEmptyInTheWorkingDirectoryWithTheBatchTags) {
  kempa::test::TempDir root;
  const auto work = root.path() / "work", data = root.path() / "data";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(data);
  std::ostringstream log;
  install::installTables(install::systemCatalogue(), work, data, true, log);
  tb::Table model = tb::Table::open(work / "lot0000.dbf", {tb::Access::Shared, true});
  for (const char* name : {"lotbilan", "lotbiltrim", "lot9910", "lot8011", "lotbilantot"}) {
    ASSERT_TRUE(std::filesystem::exists(work / (std::string(name) + ".dbf"))) << name;
    EXPECT_FALSE(std::filesystem::exists(data / (std::string(name) + ".dbf"))) << name;
    tb::Table t = tb::Table::open(work / name, {tb::Access::Shared, true});
    EXPECT_EQ(t.recordCount(), 0) << name;
    ASSERT_EQ(t.fields().size(), model.fields().size()) << name;
    for (size_t i = 0; i < t.fields().size(); ++i) EXPECT_EQ(t.fields()[i].name, model.fields()[i].name) << name;
    std::vector<std::string> tags, want;
    for (const tb::TagSpec& s : t.tags()) tags.push_back(s.name + "=" + s.key);
    for (const tb::TagSpec& s : model.tags()) want.push_back(s.name + "=" + s.key);
    EXPECT_EQ(tags, want) << name;
  }
}

}  // namespace
}  // namespace kempa::transfers::test
