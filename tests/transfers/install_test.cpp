// The installer puts the fixed batches of the special procedures in the working directory, empty,
// with the batch layout and tags; the demo gives the attach chains sources from which the
// quarterly chain gives back the attached columns the demo batch is installed with.
#include <gtest/gtest.h>

#include <sstream>

#include "install/installer.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"
#include "transfers/attach.h"

namespace kempa::transfers::test {
namespace {

namespace tb = kempa::table;

TEST(FixedBatches, AreInstalledEmptyInTheWorkingDirectoryWithTheBatchTags) {
  kempa::test::TempDir root;
  const auto work = root.path() / "work", data = root.path() / "data";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(data);
  std::ostringstream log;
  install::installTables(install::systemCatalogue(), work, data, false, log);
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
  for (const char* demoOnly : {"lot8811", "lotven"})
    EXPECT_FALSE(std::filesystem::exists(work / (std::string(demoOnly) + ".dbf"))) << demoOnly;
}

// Every row of a batch by its key: the flags and the fifteen columns.
std::map<std::string, std::vector<std::string>> byKey(const std::filesystem::path& file) {
  std::map<std::string, std::vector<std::string>> out;
  tb::Table t = tb::Table::open(file, {tb::Access::Shared, true});
  for (t.goTop(); !t.eof(); t.skip()) {
    std::string key;
    for (const char* f : {"tipunt", "codsect", "codord", "codform", "tipind", "codind"}) key += t.str(f);
    std::vector<std::string> v = {t.num("nrval").toString(0), t.num("octv").toString(0)};
    for (int c = 1; c <= 15; ++c) v.push_back(t.num((c < 10 ? "val0" : "val") + std::to_string(c)).toString(2));
    EXPECT_FALSE(out.count(key)) << key;
    out[key] = v;
  }
  return out;
}

TEST(DemoSources, TheQuarterlyChainGivesBackTheDemoBatchsAttachedColumns) {
  kempa::test::TempDir root;
  kempa::Run run;
  run.workdir = root.path();
  std::ostringstream log;
  install::installTables(install::systemCatalogue(), run.workdir, run.workdir, true, log);
  const auto before = byKey(run.workdir / "lot0102.dbf");
  for (const auto& [step, source] : std::vector<std::pair<const char*, const char*>>{
           {"atastrez", "lot8811"}, {"atas_ven", "lotven"}, {"trsbil_trim", "lotbiltrim"},
           {"trsbil_tr1", "lotbilan"}, {"ataslunar_a", "lot9910"}})
    ASSERT_TRUE(attach(run, *attachStep(step), source, "lot0102")) << step;
  const auto after = byKey(run.workdir / "lot0102.dbf");
  // The appended treasury row of 4350602's 5101; 4690515, absent from the batch, passed over.
  const std::string appended = "344350602   2101" + std::string("5101") + std::string(10, ' ');
  ASSERT_TRUE(after.count(appended));
  EXPECT_EQ(after.at(appended)[0], "15");
  EXPECT_EQ(after.at(appended)[1], "1");
  EXPECT_EQ(after.at(appended)[2 + 12], "1000.00");
  EXPECT_EQ(after.size(), before.size() + 1);
  for (const auto& [key, was] : before) {
    ASSERT_TRUE(after.count(key)) << key;
    std::vector<std::string> now = after.at(key);
    const std::string form = key.substr(12, 2);
    // The treasury step marks the rows it names for the take-over.
    if ((form == "20" || form == "21") && was[2 + 12] != "0.00") {
      EXPECT_EQ(now[1], "1") << key;
      now[1] = was[1];
    }
    EXPECT_EQ(now, was) << key;
  }
}

}  // namespace
}  // namespace kempa::transfers::test
