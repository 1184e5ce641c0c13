// The store and the marking rule beside other workstations (other processes), and a save
// killed at each of its writes.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "correlations/act_cor.h"
#include "correlations/blocks.h"
#include "correlations/evaluator.h"
#include "correlations/intcor.h"
#include "fixture.h"
#include "platform/base/text.h"

namespace kempa::correlations::test {
namespace {

namespace tb = kempa::table;

using kempa::test::inChild;
using OtherStation = kempa::test::OtherProcess;

// Every test here starts from one stored correlation, 0007, and one pending table with a single
// unit.
class Stations : public Store {
 protected:
  void SetUp() override {
    makePending("0102", {{"310000000001", "21", "1", ""}});
    ASSERT_EQ(save(Operation::add, compiled("02", "21", "0007", "01/5001=01/5101+01/5201")).status,
              SaveResult::Status::saved);
  }
  // The three tables in one string: equal strings before and after a refused save mean that none
  // of them was touched.
  std::string all() { return bytes("corel") + bytes("dfi02") + bytes("var0102"); }
};

// Workstations that reach a missing term index at one moment: each goes on, and the index is
// made once, whole, with its two tags.
TEST_F(Stations, AMissingTermIndexReachedTogetherIsMadeOnce) {
  // The race is run five times, each on a variant whose index does not exist yet.
  for (const char* variant : {"71", "72", "73", "74", "75"}) {
    SCOPED_TRACE(variant);
    // The pipe is the starting gate: the children block in read until the parent has forked all
    // four, so they reach the index close together.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> stations;
    for (int i = 0; i < 4; ++i) {
      pid_t pid = ::fork();
      // The child leaves through _exit on every path, so it never runs the fixture's teardown or
      // the rest of the test suite in its copy of the process.
      if (pid == 0) {
        ::close(go[1]);
        char c;
        // Each child takes one byte. End of file, which comes if the parent closes the pipe
        // without enough bytes, ends it with 2, apart from the 1 of an exception.
        if (::read(go[0], &c, 1) != 1) ::_exit(2);
        try {
          ensureTermIndex(run_, variant);
        } catch (...) {
          ::_exit(1);
        }
        ::_exit(0);
      }
      stations.push_back(pid);
    }
    ::close(go[0]);
    // One byte for each of the four children, written at once.
    const char all[4] = {'g', 'g', 'g', 'g'};
    ASSERT_EQ(::write(go[1], all, 4), 4);
    ::close(go[1]);
    for (pid_t pid : stations) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Two tags and no records: none of the four stations added a tag twice or left a row behind.
    tb::Table dfi = tb::Table::open(run_.shared("dfi" + std::string(variant) + ".dbf"));
    EXPECT_EQ(dfi.tags().size(), 2u);
    EXPECT_EQ(dfi.recordCount(), 0);
  }
}

TEST_F(Stations, AnAddUnderAnotherStationsIndexLockAsksAndNWritesNothing) {
  // The returned pointer owns the table and with it the lock, so both last as long as the other
  // station keeps the pointer. Null reports that the lock was not obtained.
  OtherStation other([&]() -> std::shared_ptr<void> {
    auto t = std::make_shared<tb::Table>(tb::Table::open(run_.shared("dfi02.dbf")));
    return t->lockTable() ? t : nullptr;
  });
  ASSERT_TRUE(other.holding());
  const std::string before = all();
  // The answer is queued before the save, which asks its question in the middle of the call.
  term_.press(key::ch('n'));
  EXPECT_EQ(save(Operation::add, compiled("02", "21", "0008", "01/5001=01/5201")).status, SaveResult::Status::declined);
  EXPECT_TRUE(term_.showed("Fisier blocat de alta statie"));
  EXPECT_TRUE(term_.showed("Reluati d,n:"));
  EXPECT_EQ(all(), before);
}

// Here the other station takes no lock. Having the index open is enough to hold back a modify.
TEST_F(Stations, AModifyWhileAnotherStationHasTheIndexOpenWritesNothing) {
  OtherStation other([&]() -> std::shared_ptr<void> {
    return std::make_shared<tb::Table>(tb::Table::open(run_.shared("dfi02.dbf")));
  });
  ASSERT_TRUE(other.holding());
  const std::string before = all();
  term_.press(key::ch('n'));
  EXPECT_EQ(save(Operation::modify, compiled("02", "21", "0007", "01/5201=01/5001")).status,
            SaveResult::Status::declined);
  EXPECT_EQ(all(), before);
}

TEST_F(Stations, NAtALockedPendingTablePassesItOverAndTheNoticeNamesIt) {
  makePending("0202", {{"310000000002", "21", "1", ""}});
  OtherStation other([&]() -> std::shared_ptr<void> {
    auto t = std::make_shared<tb::Table>(tb::Table::open(run_.shared("var0102.dbf")));
    return t->lockTable() ? t : nullptr;
  });
  ASSERT_TRUE(other.holding());
  const std::string pending = bytes("var0102");
  // The n answers the question about the locked table and Enter dismisses the notice that follows.
  term_.press(key::ch('n')).press(key::Enter);
  // Unlike a refused index, a refused pending table does not stop the save: the correlation is
  // stored, var0202 is marked and var0102 is only reported.
  SaveResult r = save(Operation::add, compiled("02", "21", "0008", "01/5001=01/5201"));
  ASSERT_EQ(r.status, SaveResult::Status::saved);
  EXPECT_EQ(r.passedOver, (std::vector<std::string>{"var0102"}));
  EXPECT_EQ(r.marked, (std::vector<std::string>{"var0202"}));
  EXPECT_EQ(bytes("var0102"), pending);
  EXPECT_TRUE(term_.showed("var0102"));
  EXPECT_TRUE(term_.showed("Reintroduceti loturile in validare (bara N)"));
}

// Three hundred correlations fill block 1 (254 marks) and 46 positions of block 2, so each unit
// needs two rows. Two stations with 20 units each must leave 40 * 2 = 80 rows; a lost or doubled
// append changes that count, and a lost mark shows in the bits.
TEST_F(Stations, TwoStationsMarkingOnePendingTableLoseNothing) {
  std::vector<install::Row> cor, terms;
  for (int n = 1; n <= 300; ++n) {
    std::string log = logText(n);
    cor.push_back({"02", "21", log, "n", "", "", "1", "0", "1", "", "v[1]=v[2]", "6"});
    terms.push_back({"21", "21", "01", "5101", "1", " 1", log});
  }
  make("corel", cor);
  make("dfixx", terms, "dfi02");
  makePending("0102", {});
  // The tables are opened inside the inner function, so each process has its own handles and
  // locks. Station 0 takes units 0 to 19, station 20 takes 20 to 39.
  auto station = [&](int first) {
    return [&, first] {
      tb::Table dfi = tb::Table::open(run_.shared("dfi02.dbf"));
      tb::Table corel = tb::Table::open(run_.shared("corel.dbf"));
      tb::Table pending = tb::Table::open(run_.shared("var0102.dbf"));
      for (int u = first; u < first + 20; ++u) {
        std::string codord = std::to_string(1000000000 + u);
        intcor(BatchRow{"3", "1", codord, "21", "01", "5101"}, "02", dfi, corel, pending);
      }
    };
  };
  // This station is forked by hand because inChild waits for its own child to finish; it runs
  // beside the second one.
  pid_t a = fork();
  if (a == 0) {
    try {
      station(0)();
    } catch (...) {
      _exit(9);
    }
    _exit(0);
  }
  EXPECT_EQ(inChild(station(20)), 0);
  int st = 0;
  waitpid(a, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  std::vector<std::string> all = rows("var0102");
  EXPECT_EQ(all.size(), 80u);
  for (int u = 0; u < 40; ++u) {
    std::string unit = "31" + std::to_string(1000000000 + u);
    EXPECT_EQ(bits("var0102", unit, "21", 1), std::string(254, '1')) << unit;
    EXPECT_EQ(bits("var0102", unit, "21", 2), std::string(46, '1') + std::string(208, ' ')) << unit;
  }
}

// What the stored correlation 02/21/0007 and its term rows say now.
struct Stored {
  std::string textc;
  int pozstg = 0;
  std::vector<TermColumn> terms;
  std::vector<std::string> codes;  // by k
};

// Starts without the set-up of Stations, since the test rebuilds its tables for every write point.
class KilledSave : public Store {};

TEST_F(KilledSave, AModifyKilledAtAnyWriteLeavesTheOldTheNewOrAnIncompleteCorrelation) {
  const char* points[] = {"terms deleted", "corel", "term 1", "term 2", "term 3", "marks var0102"};
  for (const char* point : points) {
    // Back to the same start for each point: the index files are removed and the add below creates
    // them anew.
    make("corel", {});
    std::filesystem::remove(run_.shared("dfi02.dbf"));
    std::filesystem::remove(run_.shared("dfi02.cdx"));
    makePending("0102", {{"310000000001", "21", "1", ""}});
    ASSERT_EQ(save(Operation::add, compiled("02", "21", "0007", "01/5001=01/5101+01/5201")).status,
              SaveResult::Status::saved);
    // The new text has as many terms as the old, in another order and with another sign: old
    // rows beside the new expression would evaluate, and must never be found together.
    Correlation next = compiled("02", "21", "0007", "01/5201=01/5001*01/5101");
    const std::string target = point;
    // The child dies inside the callback with _exit, so no destructor closes its tables and the
    // disk keeps what a station lost at that moment would leave. A point that is never reached
    // ends in _exit(1), so a misspelt name fails the test.
    int status = inChild([&] {
      save(Operation::modify, next, [&](const std::string& p) {
        if (p == target) _exit(0);
      });
      _exit(1);
    });
    ASSERT_EQ(status, 0) << point;
    Stored s;
    tb::Table corel = tb::Table::open(run_.shared("corel.dbf"), {tb::Access::Shared, true});
    corel.setOrder("cor");
    ASSERT_TRUE(corel.seek("02210007")) << point;
    s.textc = corel.str("textc");
    s.pozstg = static_cast<int>(corel.num("pozstg").toLong());
    tb::Table dfi = tb::Table::open(run_.shared("dfi02.dbf"), {tb::Access::Shared, true});
    dfi.setOrder("flog");
    std::vector<std::string> codes(4);
    // The key is form then number, 21 and 0007, and the walk ends at the first row of another
    // correlation.
    for (dfi.seek("210007"); !dfi.eof() && dfi.keyStartsWith("210007"); dfi.skip()) {
      int k = std::stoi(dfi.str("pozitie"));
      s.terms.push_back({k, std::stoi(dfi.str("coloana"))});
      // Slots 1 to 3 are indexed by k directly. A k outside them is still counted among the terms.
      if (k >= 1 && k <= 3) codes[static_cast<size_t>(k)] = rtrim(dfi.str("codind"));
    }
    // Text and codes are checked together, because either alone would accept a mixture: v[1] is
    // 5001 in the old rows and 5201 in the new.
    const bool old = rtrim(s.textc) == "v[1]=v[2]+v[3]" && s.terms.size() == 3 && codes[1] == "5001";
    const bool fresh = rtrim(s.textc) == "v[1]=v[2]*v[3]" && s.terms.size() == 3 && codes[1] == "5201";
    // The values don't matter, only whether the terms are complete. New text over the three old
    // rows would give 1=1*1 and hold, which is not incomplete, and so would be caught below.
    Verdict v = evaluate(Expression::parse(s.textc, s.pozstg), s.terms, 1, Decimal(), false,
                         [](int, int) { return Decimal(1); });
    EXPECT_TRUE(old || fresh || v.outcome == Outcome::incomplete) << point << ": " << s.textc << " with "
                                                                    << s.terms.size() << " terms";
    // By the time marks are written all the terms are in place, so at this point nothing but the
    // new correlation will do.
    if (std::string(point) == "marks var0102") {
      EXPECT_TRUE(fresh);
    }
  }
}

}  // namespace
}  // namespace kempa::correlations::test
