// Faults of network work, each with the case that showed it: an open beside another process's
// appends, holds across the operations that give the table a new data file and beside another
// process's open, processes with row locks that all wait for the whole table, and memo space
// that replaces and packs never gave back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/table/bulk.h"
#include "platform/table/child.h"
#include "platform/table/file.h"
#include "platform/table/harness.h"
#include "platform/table/lock.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

namespace fs = std::filesystem;
using test::errorOf;

using harness::exclusive;

std::function<void(const char*)> onProbe;
std::function<void(const char*, const fs::path&, uint64_t, probe::Phase)> onProbeAt;
void probeHook(const char* what, const fs::path& file, uint64_t off, probe::Phase phase) {
  if (onProbe) onProbe(what);
  if (onProbeAt) onProbeAt(what, file, off, phase);
}

class Network : public ::testing::Test {
 protected:
  void SetUp() override { file_ = harness::makeFixture(d_.path()); }
  void TearDown() override {
    probe::set(nullptr);
    onProbe = nullptr;
    onProbeAt = nullptr;
  }
  // A child's body: the open stops at the probe `at`, says `stopped` and waits for a word; then
  // it appends the row `key`, closes and says 'd'.
  std::function<void(Child&)> stopsThenAppends(const char* at, char stopped, const char* key) {
    return [this, at, stopped, key](Child& me) {
      onProbe = [&me, at, stopped](const char* what) {
        if (std::string(what) != at) return;
        Child& child = me;
        const char said = stopped;
        onProbe = nullptr;  // this lambda ends here: only the copies above are used after
        child.send(said);
        child.receive();
      };
      probe::set(probeHook);
      Table t = Table::open(file_);
      probe::set(nullptr);
      t.appendBlank();
      t.setStr("k", key);
      t.flush();
      t.close();
      me.send('d');
    };
  }
  test::TempDir d_;
  fs::path file_;
};

// The keys of the table's rows in record order.
std::vector<std::string> keysOf(const fs::path& file) {
  std::vector<std::string> keys;
  Table t = Table::open(file);
  for (long r = 1; r <= t.recordCount(); ++r) {
    t.go(r);
    std::string k = t.str("k");
    keys.push_back(k.substr(0, k.find_last_not_of(' ') + 1));
  }
  return keys;
}

// The opener is stopped right after it read the header while another process appends two rows;
// its own append then takes the next number, and the index holds one key a row.
TEST_F(Network, AnOpenBesideAnotherProcesssAppendsOverwritesNoRow) {
  Child opener(stopsThenAppends("open", 'h', "late"));
  ASSERT_EQ(opener.receive(), 'h');
  {
    Table t = Table::open(file_);
    for (const char* k : {"a1", "a2"}) {
      t.appendBlank();
      t.setStr("k", k);
      t.flush();
    }
  }
  opener.send('g');
  EXPECT_EQ(opener.receive(), 'd');
  EXPECT_EQ(opener.wait(), 0);
  const std::vector<std::string> keys = keysOf(file_);
  EXPECT_EQ(keys, (std::vector<std::string>{"r6", "r5", "r4", "r3", "r2", "r1", "a1", "a2", "late"}));
  EXPECT_EQ(harness::look(file_).find("tag"), std::string::npos) << harness::look(file_);
}

// An open that saw the index mark of a writer at work, and is alone with the table only once the
// writer has ended and closed, repairs nothing: the writer's row and keys stay.
TEST_F(Network, AnOpenThatSawALiveWritersMarkKeepsTheWritersRow) {
  Child writer([&](Child& me) {
    Table t = Table::open(file_);
    onProbeAt = [&me](const char* what, const fs::path& f, uint64_t off, probe::Phase phase) {
      if (std::string(what) != "write" || f.extension() != ".dbf" || off != 14 || phase != probe::Phase::After)
        return;  // the header's index mark, just set
      onProbeAt = nullptr;
      me.send('m');
      me.receive();
    };
    probe::set(probeHook);
    t.appendBlank();
    t.setStr("k", "w1");
    t.flush();
    probe::set(nullptr);
    t.close();
    me.send('c');
  });
  ASSERT_EQ(writer.receive(), 'm');
  Child opener(stopsThenAppends("open alone", 'a', "o1"));
  ASSERT_EQ(opener.receive(), 'a');
  writer.send('g');
  EXPECT_EQ(writer.receive(), 'c');
  EXPECT_EQ(writer.wait(), 0);
  opener.send('g');
  EXPECT_EQ(opener.receive(), 'd');
  EXPECT_EQ(opener.wait(), 0);
  const std::vector<std::string> keys = keysOf(file_);
  EXPECT_EQ(keys, (std::vector<std::string>{"r6", "r5", "r4", "r3", "r2", "r1", "w1", "o1"}));
  EXPECT_EQ(harness::look(file_).find("tag"), std::string::npos) << harness::look(file_);
}

// An open that comes while another shared open is alone with the table for a repair waits for it
// to end, instead of being told that the table is in use.
TEST_F(Network, AnOpenBesideARepairWaitsForIt) {
  Child repairer([&](Child& me) {
    const int fd = ::open(file_.c_str(), O_RDWR);
    if (fd < 0 || !lock::take(fd, lock::Kind::Write, lock::kAloneByte) ||
        !lock::take(fd, lock::Kind::Write, lock::kOpenByte))
      ::_exit(3);
    me.send('r');
    ::usleep(300000);
    lock::take(fd, lock::Kind::Read, lock::kOpenByte);
    lock::release(fd, lock::kAloneByte);
    me.receive();
    ::close(fd);
  });
  ASSERT_EQ(repairer.receive(), 'r');
  Table t = Table::open(file_);
  EXPECT_EQ(t.recordCount(), 6);
  t.close();
  repairer.send('e');
  EXPECT_EQ(repairer.wait(), 0);
}

// After each operation, with this process's hold kept, another process is refused every way in.
TEST_F(Network, AHoldFollowsTheTableToItsNewDataFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> act;
  };
  const std::vector<Case> cases = {
      {"pack", [](const fs::path& p) { Table::open(p, exclusive()).pack(); }},
      {"delete and pack",
       [](const fs::path& p) {
         Table t = Table::open(p, exclusive());
         deleteAndPack(t, "n = 2");
       }},
      {"change structure",
       [](const fs::path& p) {
         changeStructure(p, std::vector<Field>{Field::character("k", 9), Field::numeric("n", 6), Field::memo("m")});
       }},
      {"replacement",
       [](const fs::path& p) {
         Replacement r = Replacement::begin(p, std::vector<Field>{Field::character("k", 8), Field::memo("m")},
                                            std::vector<TagSpec>{{"k", "k", ""}});
         r.table().appendBlank();
         r.table().setStr("k", "new");
         r.commit();
       }},
      {"zap", [](const fs::path& p) { Table::open(p, exclusive()).zap(); }},
      {"reindex", [](const fs::path& p) { Table::open(p, exclusive()).reindex(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir d;
    const fs::path file = harness::makeFixture(d.path());
    // Started before the hold, so that it shares none of this process's opens.
    Child other([&](Child& me) {
      me.receive();
      std::string seen;
      seen += errorOf([&] { Table::open(file); }) == err::kHeld ? 'h' : '?';
      seen += errorOf([&] { Table::open(file, exclusive()); }) == err::kHeld ? 'h' : '?';
      seen += errorOf([&] { Hold::take(file); }) == err::kHeld ? 'h' : '?';
      seen += Hold::heldElsewhere(file) ? 'h' : '?';
      for (char s : seen) me.send(s);
    });
    Hold h = Hold::take(file);
    c.act(file);
    EXPECT_FALSE(Hold::heldElsewhere(file));
    other.send('g');
    std::string seen;
    for (int i = 0; i < 4; ++i) seen += other.receive();
    EXPECT_EQ(seen, "hhhh");
    EXPECT_EQ(other.wait(), 0);
    h.release();
    EXPECT_NO_THROW(Table::open(file, exclusive()));
  }
}

TEST_F(Network, AHoldIsRefusedWhileAnotherProcessHasTheTableOpen) {
  for (Access access : {Access::Shared, Access::Exclusive}) {
    test::OtherProcess other([&] {
      OpenOptions o;
      o.access = access;
      return std::make_shared<Table>(Table::open(file_, o));
    });
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(errorOf([&] { Hold::take(file_); }), err::kHeld);
  }
  // This process's own opens are no obstacle.
  Table mine = Table::open(file_);
  Hold h = Hold::take(file_);
  EXPECT_TRUE(h.held());
  mine.appendBlank();
  EXPECT_NO_THROW(mine.flush());
}

// Every process locks a row and then waits without end for the whole table; one of three is
// killed while they wait. The others all get the table in turn.
TEST_F(Network, RowLockHoldersWaitingForTheTableNeverWaitForEver) {
  for (int processes : {2, 3}) {
    SCOPED_TRACE(processes);
    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < processes; ++i) {
      children.push_back(std::make_unique<Child>([&, i](Child& me) {
        ::alarm(20);
        Table t = Table::open(file_);
        if (!t.lockRow(i + 1, Retry::once())) throw std::runtime_error("row lock");
        me.send('L');
        me.receive();
        if (!t.lockTable(Retry::forever())) throw std::runtime_error("table lock");
        t.go(i + 1);
        t.setStr("k", "w" + std::to_string(i));
        t.unlock();
        me.send('d');
      }));
      ASSERT_EQ(children.back()->receive(), 'L');
    }
    for (auto& c : children) c->send('g');
    if (processes == 3) {
      ::usleep(300 * 1000);
      children.back()->kill();
      children.pop_back();
    }
    for (auto& c : children) {
      EXPECT_EQ(c->receive(), 'd');
      EXPECT_EQ(c->wait(), 0);
    }
  }
  EXPECT_EQ(harness::look(file_).find("tag"), std::string::npos);
}

uintmax_t fileSize(const fs::path& p) { return fs::file_size(p); }

// 100 rounds of new memos for every row and a pack; then a structure change. The memo file stays
// within twice the size of a copy's, which holds the live memos only.
TEST_F(Network, PacksAndStructureChangesGiveMemoSpaceBack) {
  const fs::path fpt = d_.path() / "t.fpt";
  {
    Table t = Table::open(file_, exclusive());
    for (int round = 0; round < 100; ++round) {
      for (long r = 1; r <= t.recordCount(); ++r) {
        t.go(r);
        t.setMemo("m", "round " + std::to_string(round) + std::string(200 + r * 10, 'm'));
      }
      t.pack();
    }
    t.setOrder("");
    copyTo(t, d_.path() / "copy");
  }
  const uintmax_t live = fileSize(d_.path() / "copy.fpt");
  EXPECT_LE(fileSize(fpt), 2 * live);
  changeStructure(file_, std::vector<Field>{Field::character("k", 10), Field::numeric("n", 6), Field::memo("m")});
  EXPECT_LE(fileSize(fpt), 2 * live);
  Table t = Table::open(file_);
  t.go(1);
  EXPECT_EQ(t.memo("m"), "round 99" + std::string(210, 'm'));
}

}  // namespace
}  // namespace kempa::table
