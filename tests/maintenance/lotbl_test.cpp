// Detail-level blocking: the rows each detail level opens, the sort keys kept, the list after
// Esc, and the wait for a batch locked elsewhere.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "utilities.h"

namespace kempa::maintenance::test {
namespace {

namespace tb = kempa::table;

// -- lotbl ------------------------------------------------------------------------------------

class Lotbl : public Utilities {
 protected:
  // The batch is of variant 02, yet nomdet also has a row for variant 03. Its level 07 is opened
  // all the same, which the row of type 07 shows.
  void SetUp() override {
    make("nomdet", {{"02", "21", "16", "02"}, {"03", "21", "07", ""}});
    makeBatch("0102", {row("21", "01", "5100", "S1", "9", "b"), row("21", "02", "510001", "S2", "9", "b"),
                       row("21", "03", "51000101", "S3"), row("21", "07", "20", "S7", "9", "b"),
                       row("21", "15", "51000010", "S15", "9", "b"), row("21", "16", "5100001001", "S16", "9", "b"),
                       row("21", "17", "510000100101", "S17"), row("21", "50", "5100", "S50"),
                       row("20", "01", "0001", "T1")});
  }
};

TEST_F(Lotbl, OpensTheDetailLevelsOfEveryVariantAndKeepsTheSortKeys) {
  term_.press(key::Enter);  // the only batch
  run(lotbl);
  // Field 9 is octbl, where "n" is open and "b" blocked. Types 01, 02, 15 and 16 open through
  // level 16 and type 07 through the other nomdet row; 03, 17, 50 and the form 20 row stay
  // blocked.
  EXPECT_EQ(column("0102", 9), (std::vector<std::string>{"n", "n", "b", "n", "n", "n", "b", "b", "b"}));
  EXPECT_EQ(column("0102", 6), (std::vector<std::string>{"S1", "S2", "S3", "S7", "S15", "S16", "S17", "S50", "T1"}));
  EXPECT_TRUE(term_.showed(kBatchListTitle));
  EXPECT_FALSE(term_.showed("EROARE"));
}

TEST_F(Lotbl, OpensNoTotalRowWhereTheCaptureWould) {
  // Takes the place of the two rows from SetUp. With level 14 alone, types 15 and 16 stay blocked,
  // and so does 07.
  make("nomdet", {{"02", "21", "14", "02"}});
  term_.press(key::Enter);
  run(lotbl);
  EXPECT_EQ(column("0102", 9), (std::vector<std::string>{"n", "n", "b", "b", "b", "b", "b", "b", "b"}));
}

TEST_F(Lotbl, EscShowsTheListAgainUntilABatchIsChosen) {
  term_.press(key::Esc).press(key::Esc).press(key::Enter);
  run(lotbl);
  EXPECT_EQ(column("0102", 9)[0], "n");
}

TEST_F(Lotbl, WaitsForTheBatchLockedElsewhereAndCompletesAfterTheRelease) {
  kempa::test::OtherStation other(batchFile("0102"), kempa::test::OtherStation::Does::lockTable);
  ASSERT_TRUE(other.holding());
  const std::vector<std::string> before = rows(batchFile("0102"));
  term_.press(key::Enter);
  // The operation waits in its own thread so that this one can release the lock. Until the join,
  // only EXPECT is used: an ASSERT that returned early would destroy a joinable thread and end the
  // process.
  std::thread t([&] { lotbl(run_); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // After 300 ms the batch must still be as it was, since the other station holds the lock.
  EXPECT_EQ(rows(batchFile("0102")), before);
  other.release();
  t.join();
  EXPECT_EQ(column("0102", 9)[0], "n");
  EXPECT_FALSE(term_.showed("EROARE"));
}

}  // namespace
}  // namespace kempa::maintenance::test
