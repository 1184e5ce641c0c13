// The centralisation beside other workstations, and a rebuild, a merge and a gathering killed
// at their stop points.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "centralisation/centralisation.h"
#include "centralisation/rebuild.h"
#include "fixture.h"
#include "install/installer.h"
#include "platform/table/table.h"
#include "platform/table/table_errors.h"
#include "testkit/other_station.h"
#include "testkit/testkit.h"

namespace kempa::centralisation::test {
namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
using kempa::test::OtherStation;
using kempa::test::readFile;

class Stations : public Centralisation {
 protected:
  void SetUp() override {
    networkMode();
    install();
    makeL4(run_.dataDir(), gathered_);
    // The old base: what a take-over left.
    tb::Table b = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Exclusive});
    install::appendRows(b, *cat_.find("untforin"), {{"3", "1", "999", "20", "01", "0702", "1.00"}});
    b.close();
  }
  std::string files(const std::string& name) {
    return readFile(run_.shared(name + ".dbf")) + "#" + readFile(run_.shared(name + ".cdx"));
  }
  void save() {
    for (const char* n : {"untforin", "l4"})
      for (const char* e : {".dbf", ".cdx"}) saved_[std::string(n) + e] = readFile(run_.dataDir() / (std::string(n) + e));
  }
  void restore() {
    for (const auto& [f, bytes] : saved_) kempa::test::writeFile(run_.dataDir() / f, bytes);
  }
  std::vector<V> gathered_ = {{"1", "4221306", "20", "01", "0702", {10}},
                              {"2", "4262152", "20", "01", "0702", {5}},
                              {"1", "13574005", "21", "01", "5102", {7, 1}},
                              {"4", "4350602", "20", "01", "0702", {3}}};
  std::map<std::string, std::string> saved_;
};

TEST_F(Stations, AMergeIsRefusedWhileAnotherStationHasTheServersL4) {
  makeL4(run_.workdir, {{"7", "7000001", "20", "01", "0702", {1}}}, false);
  std::string server = files("l4");
  OtherStation other(run_.shared("l4.dbf"), OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.type("d").press(key::Enter);  // the error window
  fuziune(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(files("l4"), server);
  EXPECT_EQ(shortRows(run_.local("l4.dbf")).size(), 1u);
  EXPECT_EQ(run_.bifa2, 0);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Stations, ARebuildIsRefusedWhileAnotherStationHasTheBaseOrL4Open) {
  for (const char* held : {"untforin.dbf", "l4.dbf"}) {
    std::string base = files("untforin"), l4 = files("l4");
    OtherStation other(run_.shared(held), OtherStation::Does::openShared);
    ASSERT_TRUE(other.holding());
    term_.press(key::Enter);  // the error window
    rebuild(run_, *rebuildConfig("cends"));
    EXPECT_TRUE(term_.showed("EROARE")) << held;
    EXPECT_FALSE(term_.showed("Centralizare terminata!")) << held;
    EXPECT_EQ(files("untforin"), base) << held;
    EXPECT_EQ(files("l4"), l4) << held;
    EXPECT_FALSE(fs::exists(run_.dataDir() / "~untforin.dbf")) << held;
    EXPECT_EQ(term_.pending(), 0u);
  }
}

TEST_F(Stations, OthersCannotMergeOrTakeOverDuringARebuild) {
  int merge = -1, takeOver = -1, hold = -1;
  RebuildProbe probe;
  probe.onRow = [&](long row) {
    if (row != 1) return;
    fs::path l4 = run_.shared("l4.dbf"), base = run_.shared("untforin.dbf");
    merge = kempa::test::inChild([&] { tb::Table::open(l4, {tb::Access::Exclusive}); });
    hold = kempa::test::inChild([&] { tb::Hold::take(l4); });
    takeOver = kempa::test::inChild([&] { tb::Table::open(base); });
  };
  term_.type("n").press(key::Enter);
  rebuild(run_, *rebuildConfig("cends"), probe);
  EXPECT_EQ(merge, 9);
  EXPECT_EQ(hold, 9);
  EXPECT_EQ(takeOver, 9);
  EXPECT_TRUE(term_.showed("Centralizare terminata!"));
}

TEST_F(Stations, TwoStationsMergeInTurn) {
  kempa::Run second = run_;
  second.workdir = root_.path() / "w2";
  fs::create_directories(second.workdir);
  makeL4(run_.workdir, {{"1", "4221306", "20", "01", "0702", {11}}}, false);
  makeL4(second.workdir, {{"1", "4221306", "20", "01", "0702", {12}}, {"6", "6000001", "20", "01", "0702", {6}}}, false);
  term_.type("d").press(key::Enter).type("d").press(key::Enter);
  fuziune(run_);
  fuziune(second);
  std::vector<std::string> rows = shortRows(run_.shared("l4.dbf"));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], row({"1", "4221306", "20", "01", "0702", {12}}));
  EXPECT_EQ(rows[4], row({"6", "6000001", "20", "01", "0702", {6}}));
}

TEST_F(Stations, AKilledRebuildLeavesTheOldBaseOrTheNewOne) {
  save();
  std::vector<std::string> old = base();
  term_.type("d").press(key::Enter);
  rebuild(run_, *rebuildConfig("cends"));
  std::vector<std::string> built = base();
  ASSERT_NE(built, old);
  restore();
  auto check = [&](const std::string& why) {
    std::vector<std::string> now;
    ASSERT_NO_THROW(now = base()) << why;
    bool isNew = now == built;
    EXPECT_TRUE(isNew || now == old) << why;
    if (!isNew) {
      EXPECT_EQ(shortRows(run_.shared("l4.dbf")).size(), gathered_.size()) << why;
    }
    // A second rebuild after the stop builds the new base.
    term_.type("n").press(key::Enter);
    rebuild(run_, *rebuildConfig("cends"));
    EXPECT_EQ(base(), built) << why;
    restore();
  };
  for (long rowAt : {1L, 3L, 6L}) {
    term_.type("d").press(key::Enter);
    ASSERT_TRUE(killedAt(rowAt, [&](const auto& p) {
      RebuildProbe probe;
      probe.onRow = p;
      rebuild(run_, *rebuildConfig("cends"), probe);
    }));
    check("row " + std::to_string(rowAt));
  }
  for (long stepAt = 1;; ++stepAt) {
    term_.type("d").press(key::Enter);
    bool died = killedAt(stepAt, [&](const auto& p) {
      RebuildProbe probe;
      probe.afterCommit = [&p](int s) { p(s); };
      rebuild(run_, *rebuildConfig("cends"), probe);
    });
    if (!died) break;
    check("commit step " + std::to_string(stepAt));
  }
}

TEST_F(Stations, AKilledMergeOrGatheringRunAgainGivesTheWhole) {
  makeL4(run_.workdir, {{"1", "4221306", "20", "01", "0702", {11}}, {"5", "5000001", "20", "01", "0702", {8}},
                        {"6", "6000001", "20", "01", "0702", {6}}}, false);
  std::string station = readFile(run_.local("l4.dbf"));
  save();
  term_.type("d").press(key::Enter);
  fuziune(run_);
  std::vector<std::string> merged = shortRows(run_.shared("l4.dbf"));
  for (long at = 1; at <= 3; ++at) {
    restore();
    kempa::test::writeFile(run_.local("l4.dbf"), station);
    term_.type("d").press(key::Enter);
    ASSERT_TRUE(killedAt(at, [&](const auto& p) { fuziune(run_, p); })) << at;
    term_.type("d").press(key::Enter);
    fuziune(run_);
    EXPECT_EQ(shortRows(run_.shared("l4.dbf")), merged) << "merge stopped at row " << at;
  }

  makeBatch("lot0102", {gathered_[0], gathered_[1]});
  makeBatch("lot0202", {gathered_[2]});
  for (long at = 1;; ++at) {
    makeBatch("lot0102", {gathered_[0], gathered_[1]});
    makeBatch("lot0202", {gathered_[2]});
    term_.line("02").press(key::Enter).press(key::Enter);
    if (!killedAt(at, [&](const auto& p) { precends(run_, p); })) break;
    term_.line("02").press(key::Enter).press(key::Enter);
    precends(run_);
    EXPECT_EQ(shortRows(run_.local("l4.dbf")),
              (std::vector<std::string>{row(gathered_[0]), row(gathered_[1]), row(gathered_[2])}))
        << "gathering stopped at " << at;
  }
}

}  // namespace
}  // namespace kempa::centralisation::test
