// The capture beside other processes: a killed capture's marks completed at the next opening,
// two captures over one data path, and the locks a capture holds while it marks.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "platform/base/error.h"
#include "platform/table/table_errors.h"

namespace kempa::batches::test {
namespace {

namespace tb = kempa::table;

// Checks that the rows opened in a capture get their marks even when its process dies, and that
// captures working at the same time respect each other's tables. A test queues keys, runs the
// capture here or in a child process, then reads the batch, the journal `actq` and the pending
// marks from disk, since a child's memory is lost with it. Keys must be queued before the run that
// uses them, and a killed run comes before the reopening that completes its rows.
class Stations : public Capturing {
 protected:
  void SetUp() override {
    networkMode();
    makeTables();
    makeFixtureBatch();
  }
  // Opens the batch and leaves at once: the opening processes what a killed run left.
  void reopen() {
    chooseBatch().quit();
    run();
    EXPECT_EQ(term_.pending(), 0u);
  }
  // Runs the capture in a child process with `keys` queued there, killed at `point`
  // (its `nth` occurrence); returns the child's exit status.
  int killedAt(CapturePoint point, int nth, const std::function<void()>& keys) {
    // The keys are queued inside the child, so the parent's terminal stays empty and reopen() can
    // later expect nothing pending.
    return kempa::test::inChild([&] {
      keys();
      int seen = 0;
      run([&](CapturePoint p) {
        // _exit runs no destructors, so the tables stay as the capture had them at this point.
        // `seen` grows only when the point matches: with nth 2 the first occurrence passes and the
        // second ends the child with 7.
        if (p == point && ++seen == nth) _exit(7);
      });
    });
  }
  std::vector<std::string> journal() { return rows(run_.workdir / "actq.dbf"); }
};

TEST_F(Stations, ACaptureKilledAfterTypingLeavesItsRowToTheNextOpening) {
  int st = killedAt(CapturePoint::valueTyped, 1, [&] {
    chooseBatch().bar(0);
    term_.press(key::Enter).type("77").press(key::Enter);
  });
  ASSERT_EQ(st, 7);
  // At the kill the value and the opened flag are already in the batch but no mark is made; the
  // one journal row carries the work over to the next opening.
  EXPECT_EQ(field(kUnitA, "20", "01", "0702", "val01"), "77.00");
  EXPECT_EQ(octv(kUnitA, "20", "01", "0702"), "1");
  EXPECT_EQ(marks(kUnitA, "20"), "none");
  EXPECT_EQ(journal().size(), 1u);
  reopen();
  EXPECT_EQ(marks(kUnitA, "20"), "1 2");
  EXPECT_EQ(octv(kUnitA, "20", "01", "0702"), "1");
  EXPECT_TRUE(journal().empty());
}

TEST_F(Stations, ACaptureKilledWhileMarkingIsCompletedByTheNextOpening) {
  int st = killedAt(CapturePoint::entryMarked, 1, [&] {
    chooseBatch().bar(0);
    term_.press(key::Enter).press(key::Esc).press(key::Enter).press(key::Esc).press(key::Esc);
  });
  ASSERT_EQ(st, 7);
  EXPECT_EQ(marks(kUnitA, "20"), "1 2");
  // Both entries are still queued although the first already has its marks 1 2. The reopening adds
  // 3 4 and must not double the marks made before the kill.
  EXPECT_EQ(journal().size(), 2u);
  reopen();
  EXPECT_EQ(marks(kUnitA, "20"), "1 2 3 4");
  EXPECT_TRUE(journal().empty());
}

TEST_F(Stations, MarkingKeepsWhatAKilledCaptureOfAnotherBatchLeft) {
  {
    // The braces end this exclusive opening before the capture runs.
    tb::Table q = tb::Table::open(run_.workdir / "actq", {tb::Access::Exclusive});
    q.appendBlank();
    q.setStr("lot", "lot0502");
    q.setStr("codunit", kUnitA);
    q.setStr("codform", "21");
  }
  chooseBatch().bar(0);
  term_.press(key::Enter).press(key::Esc).press(key::Esc);
  leave();
  run();
  EXPECT_EQ(marks(kUnitA, "20"), "1 2");
  // The capture clears its own entry and leaves that of lot0502, whose two unset fields show as
  // the empty places after 21.
  EXPECT_EQ(journal(), (std::vector<std::string>{"lot0502|314221306|21||"}));
}

TEST_F(Stations, TheOpeningMakesAMissingTermIndexAndPendingTableEmpty) {
  std::filesystem::remove(run_.dataDir() / "dfi02.dbf");
  std::filesystem::remove(run_.dataDir() / "dfi02.cdx");
  chooseBatch().bar(0);
  term_.press(key::Enter).press(key::Esc).press(key::Esc);
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(rows(run_.dataDir() / "dfi02.dbf").empty());
  // Without terms in the index the opened row has nothing to mark, so the pending table exists but
  // stays empty.
  EXPECT_TRUE(rows(run_.dataDir() / "var0102.dbf").empty());
  tb::Table dfi = tb::Table::open(run_.dataDir() / "dfi02");
  EXPECT_TRUE(dfi.hasTag("flog"));
  EXPECT_TRUE(dfi.hasTag("find"));
}

TEST_F(Stations, TwoCapturesOfOneBatchCodeMarkTheirUnitsInOnePendingTable) {
  const std::filesystem::path work2 = root_.path() / "work2";
  std::filesystem::create_directories(work2);
  for (const char* f : {"lot0000.dbf", "lot0000.cdx", "lot0102.dbf", "lot0102.cdx", "indlot.dbf", "indlot.cdx",
                        "actq.dbf"})
    std::filesystem::copy_file(run_.workdir / f, work2 / f);
  auto station = [&](const std::filesystem::path& dir, const std::function<void()>& keys) {
    pid_t pid = fork();
    if (pid == 0) {
      // Changes the child's copy of run_; the parent keeps its own directory.
      run_.workdir = dir;
      keys();
      try {
        run();
      } catch (...) {
        // Expectations failing in a child would not reach the parent, so the outcome travels as an
        // exit status: 9 for an exception, 8 for keys left over, 0 otherwise. Leaving by _exit
        // also keeps the child from going on with the parent's tests.
        _exit(9);
      }
      if (term_.pending() != 0) fprintf(stderr, "%s\n", seen().c_str());
      _exit(term_.pending() == 0 ? 0 : 8);
    }
    return pid;
  };
  // One edits A's three rows of form 20, the other B's row of form 20 and its form 21.
  pid_t one = station(run_.workdir, [&] {
    chooseBatch().bar(0);
    for (int i = 0; i < 3; ++i) term_.press(key::Enter).press(key::Esc);
    term_.press(key::Enter).press(key::Esc);
    leave();
  });
  pid_t two = station(work2, [&] {
    chooseBatch().bar(1);
    term_.press(key::Down).press(key::Enter);
    term_.press(key::Enter).press(key::Esc).press(key::Enter);
    term_.press(key::Enter).press(key::Esc).press(key::Enter).press(key::Esc);
    leave();
  });
  int st1 = 0, st2 = 0;
  // Both children are started before the first wait, so their runs can overlap; the marks are read
  // once both have ended.
  waitpid(one, &st1, 0);
  waitpid(two, &st2, 0);
  EXPECT_EQ(WEXITSTATUS(st1), 0);
  EXPECT_EQ(WEXITSTATUS(st2), 0);
  EXPECT_EQ(marks(kUnitA, "20"), "1 2 3 4 6");
  EXPECT_EQ(marks(kUnitB, "20"), "1 2");
  EXPECT_EQ(marks(kUnitB, "21"), "7");
}

TEST_F(Stations, WhileMarkingTheTermIndexIsLockedAndVarianteIsShared) {
  // -1 stays if the probe is not reached, and fails the checks below; 0 means that the other
  // process was refused.
  int saveLocked = -1, generationOpened = -1;
  CaptureProbe probe = [&](CapturePoint p) {
    if (p != CapturePoint::termIndexLocked || saveLocked >= 0) return;
    // A correlation save locks the whole term index first; a generation opens `variante` alone.
    saveLocked = kempa::test::inChild([&] {
      tb::Table dfi = tb::Table::open(run_.shared("dfi02"));
      // A single try: the capture stands still inside this probe, so a child waiting for the lock
      // would never get it.
      _exit(dfi.lockTable(tb::Retry::once()) ? 1 : 0);
    });
    generationOpened = kempa::test::inChild([&] {
      try {
        tb::Table v = tb::Table::open(run_.shared("variante"), {tb::Access::Exclusive});
        _exit(1);
      } catch (const Error& e) {
        _exit(e.number() == tb::err::kOpenRefused ? 0 : 2);
      }
    });
  };
  chooseBatch().bar(0);
  term_.press(key::Enter).press(key::Esc).press(key::Esc);
  leave();
  run(probe);
  EXPECT_EQ(saveLocked, 0);
  EXPECT_EQ(generationOpened, 0);
  EXPECT_EQ(marks(kUnitA, "20"), "1 2");
}

}  // namespace
}  // namespace kempa::batches::test
