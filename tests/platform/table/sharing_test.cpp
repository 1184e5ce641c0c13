// Several processes on one table: opens, row and table locks, holds, visibility of each other's
// writes, and concurrent appends that leave every row once and the index equal to a re-index.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "platform/base/error.h"
#include "platform/table/child.h"
#include "platform/table/file.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

using test::TempDir;

class Sharing : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Field> f = {Field::character("cod", 12), Field::numeric("w", 1), Field::numeric("n", 7),
                            Field::memo("m")};
    std::vector<TagSpec> tags = {{"cod", "cod", ""}, {"wn", "STR(w,1)+STR(n,7)", ""}};
    Table::create(file(), f, tags).close();
  }
  fs::path file() const { return d_.path() / "comun"; }
  TempDir d_;
};

TEST_F(Sharing, ExclusiveOpensExcludeEveryOtherOpen) {
  {
    Child c([&](Child& me) {
      Table t = Table::open(file());
      me.send('o');
      me.receive();
    });
    ASSERT_EQ(c.receive(), 'o');
    OpenOptions ex;
    ex.access = Access::Exclusive;
    EXPECT_EQ(test::errorOf([&] { Table::open(file(), ex); }), err::kOpenRefused);
    EXPECT_NO_THROW(Table::open(file()));  // shared beside shared
    c.send('x');
    EXPECT_EQ(c.wait(), 0);
    EXPECT_NO_THROW(Table::open(file(), ex));
  }
  Child c([&](Child& me) {
    OpenOptions ex;
    ex.access = Access::Exclusive;
    Table t = Table::open(file(), ex);
    me.send('o');
    me.receive();
  });
  ASSERT_EQ(c.receive(), 'o');
  try {
    Table::open(file());
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kOpenRefused);
    EXPECT_EQ(e.message(), "Fisier folosit de alta statie 'comun.dbf'");
  }
  c.send('x');
  EXPECT_EQ(c.wait(), 0);
}

TEST_F(Sharing, RowAndTableLocksAreRefusedToOthersAfterTheTries) {
  {
    Table t = Table::open(file());
    for (int i = 0; i < 3; ++i) t.appendBlank();
  }
  Child c([&](Child& me) {
    Table t = Table::open(file());
    if (!t.lockRow(2, Retry::once())) throw std::runtime_error("lock");
    me.send('l');
    me.receive();
    t.unlock();
    me.send('u');
    me.receive();
  });
  ASSERT_EQ(c.receive(), 'l');
  Table t = Table::open(file());
  Retry quick{3, std::chrono::milliseconds(1)};
  EXPECT_FALSE(t.lockRow(2, quick));
  EXPECT_TRUE(t.lockRow(1, quick));  // another row is free
  EXPECT_FALSE(t.lockTable(quick));  // a row of the table is locked elsewhere
  t.unlock();
  t.go(2);
  t.setStr("cod", "x");
  EXPECT_EQ(test::errorOf([&] { t.skip(); }), err::kRowLocked);  // the write is refused, not lost elsewhere
  t.go(2);
  EXPECT_EQ(t.str("cod"), std::string(12, ' '));
  c.send('n');
  ASSERT_EQ(c.receive(), 'u');
  EXPECT_TRUE(t.lockRow(2, quick));
  EXPECT_TRUE(t.lockTable(quick));
  t.unlock();
  c.send('x');
  EXPECT_EQ(c.wait(), 0);
}

TEST_F(Sharing, AKilledProcessLeavesNothingLocked) {
  {
    Table t = Table::open(file());
    t.appendBlank();
  }
  Child c([&](Child& me) {
    Table t = Table::open(file());
    t.lockRow(1, Retry::once());
    Hold h = Hold::take(file());
    me.send('l');
    for (;;) ::pause();
  });
  ASSERT_EQ(c.receive(), 'l');
  EXPECT_TRUE(Hold::heldElsewhere(file()));
  EXPECT_EQ(test::errorOf([&] { Table::open(file()); }), err::kHeld);
  c.kill();
  EXPECT_FALSE(Hold::heldElsewhere(file()));
  Table t = Table::open(file());
  EXPECT_TRUE(t.lockRow(1, Retry::once()));
  EXPECT_TRUE(t.lockTable(Retry::once()));
  t.close();
  OpenOptions ex;
  ex.access = Access::Exclusive;
  EXPECT_NO_THROW(Table::open(file(), ex));
}

TEST_F(Sharing, AHoldSpansOpensOfItsOwnProcess) {
  // The other process starts before the hold, so that it shares none of this one's opens.
  Child c([&](Child& me) {
    me.receive();
    int n = 0;
    try {
      Table::open(file());
    } catch (const Error& e) {
      n = e.number();
    }
    me.send(n == err::kHeld ? 'h' : '?');
    n = 0;
    try {
      Hold::take(file(), Retry::once());
    } catch (const Error& e) {
      n = e.number();
    }
    me.send(n == err::kHeld ? 'h' : '?');
  });
  Hold h = Hold::take(file());
  OpenOptions ex;
  ex.access = Access::Exclusive;
  {
    Table t = Table::open(file(), ex);
    t.appendBlank();
  }
  EXPECT_NO_THROW(Table::open(file()).close());
  c.send('g');
  EXPECT_EQ(c.receive(), 'h');
  EXPECT_EQ(c.receive(), 'h');
  EXPECT_EQ(c.wait(), 0);
  h.release();
  EXPECT_NO_THROW(Table::open(file(), ex));
}

TEST_F(Sharing, AReaderSeesTheOthersAppendsReplacesAndDeletes) {
  Table t = Table::open(file());
  t.setOrder("cod");
  Child c([&](Child& me) {
    Table w = Table::open(file());
    w.appendBlank();
    w.setStr("cod", "nou");
    w.setMemo("m", "text lung " + std::string(300, 'x'));
    w.flush();
    me.send('a');
    me.receive();
    w.go(1);
    w.setStr("cod", "schimbat");
    w.setNum("n", 5);
    w.flush();
    me.send('r');
    me.receive();
    w.go(1);
    w.markDeleted();
    w.appendBlank();
    w.setStr("cod", "al doilea");
    w.flush();
    me.send('d');
  });
  ASSERT_EQ(c.receive(), 'a');
  EXPECT_EQ(t.recordCount(), 1);
  ASSERT_TRUE(t.seek("nou"));
  EXPECT_EQ(t.memo("m"), "text lung " + std::string(300, 'x'));
  c.send('n');
  ASSERT_EQ(c.receive(), 'r');
  EXPECT_FALSE(t.seek("nou"));
  ASSERT_TRUE(t.seek("schimbat"));
  EXPECT_EQ(t.num("n"), Decimal(5));
  c.send('n');
  ASSERT_EQ(c.receive(), 'd');
  t.setHideDeleted(true);
  EXPECT_EQ(t.count(), 1);
  EXPECT_FALSE(t.seek("schimbat"));
  EXPECT_TRUE(t.seek("al doilea"));
  EXPECT_EQ(c.wait(), 0);
}

// Rows the others count, changed in place under the table lock, go out together: a reader in
// another thread (as in another process) reads them as they were until a publish, which any
// change of keys makes at once, and changed from it on; this open and another open of this
// thread read them changed at once. On a file server each row goes out as it is written.
TEST_F(Sharing, RowsChangedInPlaceUnderTheTableLockReachTheOthersTogether) {
  const bool together = !onFileServer(d_.path());
  const fs::path file = d_.path() / "p.dbf";
  Table::create(file, std::vector<Field>{Field::character("cod", 4), Field::numeric("n", 3)},
                std::vector<TagSpec>{{"cod", "cod", ""}})
      .close();
  Table t = Table::open(file);
  for (const char* cod : {"c1", "c2", "c3"}) {
    t.appendBlank();
    t.setStr("cod", cod);
    t.setNum("n", 1);
  }
  t.flush();
  Table reader;
  auto elsewhere = [&](long r) {
    Decimal n;
    std::thread([&] {
      if (!reader.isOpen()) reader = Table::open(file);
      reader.go(r);
      n = reader.num("n");
    }).join();
    return n;
  };
  EXPECT_EQ(elsewhere(2), Decimal(1));
  ASSERT_TRUE(t.lockTable(Retry::once()));
  for (long r = 1; r <= 2; ++r) {
    t.go(r);
    t.setNum("n", 10 + r);
  }
  t.go(2);
  EXPECT_EQ(t.num("n"), Decimal(12));
  EXPECT_EQ(elsewhere(2), Decimal(together ? 1 : 12));
  t.go(3);
  t.setStr("cod", "c9");  // new keys: published with the rows before them
  t.go(1);
  EXPECT_EQ(elsewhere(2), Decimal(12));
  t.setNum("n", 21);
  t.go(2);
  EXPECT_EQ(elsewhere(1), Decimal(together ? 11 : 21));
  {
    Table same = Table::open(file);
    same.go(1);
    EXPECT_EQ(same.num("n"), Decimal(21));
  }
  EXPECT_EQ(elsewhere(1), Decimal(21));
  t.unlock();
  reader.close();
  Table fresh = Table::open(file);
  fresh.setOrder("cod");
  ASSERT_TRUE(fresh.seek("c9"));
  EXPECT_EQ(fresh.recno(), 3);
  fresh.go(1);
  EXPECT_EQ(fresh.num("n"), Decimal(21));
}

// Rows appended under the table lock go out together: the other processes see none of them
// before the unlock (or a flush) and all of them after; another open of this thread sees them
// at once, and a refused lock elsewhere lets them go, so that no one waits on a held section.
// On a file server, where every reader locks, each row goes out as it is written.
TEST_F(Sharing, RowsAppendedUnderTheTableLockReachTheOthersTogether) {
  const bool together = !onFileServer(d_.path());
  const fs::path other = d_.path() / "alta";
  const std::vector<Field> otherFields = {Field::character("cod", 4)};
  Table::create(other, otherFields).close();
  Table t = Table::open(file());
  ASSERT_TRUE(t.lockTable(Retry::once()));
  auto append = [&](const char* cod) {
    t.appendBlank();
    t.setStr("cod", cod);
    t.setNum("n", 1);
    (void)t.recno();  // written
  };
  // The rows a reader in another process finds, and whether it finds the row `cod` by a seek.
  auto seenElsewhere = [&](const char* cod) {
    Child c([&](Child& me) {
      Table r = Table::open(file());
      r.setOrder("cod");
      me.send(static_cast<char>('0' + r.recordCount()));
      me.send(r.seek(cod) ? 'y' : 'n');
    });
    std::string got{c.receive(), c.receive()};
    EXPECT_EQ(c.wait(), 0);
    return got;
  };
  append("a1");
  append("a2");
  EXPECT_EQ(seenElsewhere("a2"), together ? "0n" : "2y");
  {
    Table same = Table::open(file());
    same.setOrder("cod");
    EXPECT_EQ(same.recordCount(), 2);
    EXPECT_TRUE(same.seek("a2"));
  }
  append("a3");
  EXPECT_EQ(seenElsewhere("a3"), together ? "2n" : "3y");
  t.flush();
  EXPECT_EQ(seenElsewhere("a3"), "3y");
  append("a4");
  {
    // Refused a lock that another process holds: the held rows go out before the refusal.
    test::OtherProcess holder([&] {
      auto o = std::make_shared<Table>(Table::open(other));
      return o->lockTable(Retry::once()) ? o : nullptr;
    });
    ASSERT_TRUE(holder.holding());
    Table o = Table::open(other);
    EXPECT_FALSE(o.lockTable(Retry::once()));
    EXPECT_EQ(seenElsewhere("a4"), "4y");
  }
  append("a5");
  EXPECT_EQ(seenElsewhere("a5"), together ? "4n" : "5y");
  t.unlock();
  EXPECT_EQ(seenElsewhere("a5"), "5y");
  EXPECT_EQ(t.recordCount(), 5);
}

// The writer of the next test, stopped before its first index page goes out.
Child* stoppedWriter = nullptr;
void stopAtTheIndex(const char* what, const fs::path& file, uint64_t, probe::Phase phase) {
  if (!stoppedWriter || phase != probe::Phase::Before || std::string(what) != "write" ||
      file.extension() != ".cdx")
    return;
  Child* me = stoppedWriter;
  stoppedWriter = nullptr;
  me->send('w');
  me->receive();
}

// A shared append at work on the index leaves the rows up to the count as they are: a reader
// seeks them without waiting for it (and without seeing the new row), where a row replaced in
// place makes it wait. On a file server every reader locks and waits.
TEST_F(Sharing, AReaderSeeksBesideAnAppendAtWorkOnTheIndex) {
  if (onFileServer(d_.path())) GTEST_SKIP() << "every read locks on a file server";
  {
    Table t = Table::open(file());
    for (const char* cod : {"b", "a", "c"}) {
      t.appendBlank();
      t.setStr("cod", cod);
    }
  }
  Table r = Table::open(file());
  r.setOrder("cod");
  ASSERT_TRUE(r.seek("c"));
  Child c([&](Child& me) {
    Table w = Table::open(file());
    stoppedWriter = &me;
    probe::set(stopAtTheIndex);
    w.appendBlank();
    w.setStr("cod", "d");
    w.flush();
    probe::set(nullptr);
    me.send('d');
  });
  ASSERT_EQ(c.receive(), 'w');
  ::alarm(20);  // a reader that waited for the lock would wait for ever here
  EXPECT_TRUE(r.seek("a"));
  EXPECT_EQ(r.recno(), 2);
  EXPECT_TRUE(r.seek("b"));
  EXPECT_FALSE(r.seek("d"));
  EXPECT_EQ(r.recordCount(), 3);
  ::alarm(0);
  c.send('g');
  ASSERT_EQ(c.receive(), 'd');
  EXPECT_EQ(c.wait(), 0);
  EXPECT_TRUE(r.seek("d"));
  EXPECT_EQ(r.recordCount(), 4);
}

TEST_F(Sharing, TwoWritersAppendEveryRowOnceWithTheIndexEqualToAReindex) {
  const int perWriter = 2500;
  auto writer = [&](int id) {
    return [&, id](Child& me) {
      Table t = Table::open(file());
      me.send('o');
      me.receive();
      for (int i = 0; i < perWriter; ++i) {
        if (i % 3 == 0) {
          if (!t.appendLocked(Retry::forever())) throw std::runtime_error("append");
        } else {
          t.appendBlank();
        }
        char cod[16];
        std::snprintf(cod, sizeof cod, "%d-%05d", id, (i * 7919) % perWriter);
        t.setStr("cod", cod);
        t.setNum("w", id);
        t.setNum("n", i);
        if (i % 10 == 0) t.setMemo("m", cod);
        if (i % 50 == 7) {  // now and then a replace of an earlier row of its own
          t.skip(0);
          t.setOrder("wn");
          char k[16];
          std::snprintf(k, sizeof k, "%1d%7d", id, i / 2);
          if (t.seek(k)) t.setNum("n", t.num("n") + Decimal(100000));
          t.setOrder("");
        }
        t.unlock();
      }
    };
  };
  Child a(writer(1)), b(writer(2));
  ASSERT_EQ(a.receive(), 'o');
  ASSERT_EQ(b.receive(), 'o');
  a.send('g');
  b.send('g');
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);

  OpenOptions ex;
  ex.access = Access::Exclusive;
  Table t = Table::open(file(), ex);
  ASSERT_EQ(t.recordCount(), 2 * perWriter);
  std::map<std::pair<int, long>, int> seen;
  for (long r = 1; r <= t.recordCount(); ++r) {
    t.go(r);
    long n = t.num("n").toLong() % 100000;
    ++seen[{static_cast<int>(t.num("w").toLong()), n}];
    char cod[16];
    std::snprintf(cod, sizeof cod, "%d-%05ld", static_cast<int>(t.num("w").toLong()), (n * 7919) % perWriter);
    ASSERT_EQ(t.str("cod").substr(0, std::strlen(cod)), cod) << r;
    if (n % 10 == 0) {
      ASSERT_EQ(t.memo("m"), cod);
    }
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(2 * perWriter));
  for (const auto& [k, times] : seen) ASSERT_EQ(times, 1);
  auto walk = [&](const char* tag) {
    std::vector<std::pair<std::string, long>> out;
    t.setOrder(tag);
    for (t.goTop(); !t.eof(); t.skip()) out.emplace_back(t.key(), t.recno());
    return out;
  };
  auto cod = walk("cod"), wn = walk("wn");
  t.reindex();
  EXPECT_EQ(walk("cod"), cod);
  EXPECT_EQ(walk("wn"), wn);
}

// A seek without locks checks the header before and after: a row found by its key is that row
// as it stands with that key, however busy the writer that keeps moving rows between keys.
TEST_F(Sharing, AReadWithoutLocksNeverPairsAKeyWithAnotherVersionOfItsRow) {
  const int rowsMoved = 20;
  {
    Table t = Table::open(file());
    for (int i = 0; i < rowsMoved; ++i) {
      t.appendBlank();
      t.setStr("cod", "x" + std::to_string(i));
    }
    for (int i = 0; i < 3000; ++i) {  // a tree of several levels around them
      t.appendBlank();
      t.setStr("cod", "w" + std::to_string(i));
    }
  }
  Child w([&](Child& me) {
    Table t = Table::open(file());
    me.send('g');
    for (long i = 0;; ++i) {
      long r = 1 + i % rowsMoved;
      t.go(r);
      bool toY = t.str("cod")[0] == 'x';
      t.setStr("cod", (toY ? "y" : "x") + std::to_string(r - 1));
      t.setNum("n", i % 1000000);
      t.skip(0);
    }
  });
  ASSERT_EQ(w.receive(), 'g');
  Table t = Table::open(file());
  t.setOrder("cod");
  std::mt19937 rng(5);
  long found = 0, wrong = 0;
  for (int i = 0; i < 60000; ++i) {
    std::string key = (rng() % 2 ? "x" : "y") + std::to_string(rng() % rowsMoved);
    if (!t.seek(key, Match::Whole)) continue;
    ++found;
    if (t.str("cod") != key + std::string(12 - key.size(), ' ') || t.recno() != std::stol(key.substr(1)) + 1) ++wrong;
  }
  EXPECT_GT(found, 0);
  EXPECT_EQ(wrong, 0);
}

// A reader forgets only the index pages another process wrote since it last looked, or all
// of them when it is too far behind for the index's list of written pages, or opens the index
// file again when another process built a new one: its walk matches the rows.
TEST_F(Sharing, AReaderCatchesUpWithOneChangeOrWithHundreds) {
  Child w([&](Child& me) {
    Table t = Table::open(file());
    std::mt19937 rng(11);
    for (char c = me.receive(); c != 'q'; c = me.receive()) {
      if (c == 'R') {  // a new index file under the other's feet
        if (!t.lockTable(Retry::once())) throw std::runtime_error("table lock");
        t.reindex();
        t.unlock();
      }
      int changes = c == 'M' ? 400 : 1;
      for (int i = 0; i < changes; ++i) {
        if (t.recordCount() > 0 && rng() % 3 == 0) {
          t.go(1 + static_cast<long>(rng() % t.recordCount()));
        } else {
          t.appendBlank();
        }
        t.setStr("cod", std::to_string(rng() % 100000));
        t.flush();
      }
      me.send('d');
    }
  });
  Table t = Table::open(file());
  t.setOrder("cod");
  for (const char* step : {"M", "1", "1", "M", "1", "R", "1", "M", "R", "M"}) {
    w.send(step[0]);
    ASSERT_EQ(w.receive(), 'd');
    std::vector<std::pair<std::string, long>> want, got;
    for (long r = 1; r <= t.recordCount(); ++r) {
      t.go(r);
      want.emplace_back(t.str("cod"), r);
    }
    std::sort(want.begin(), want.end());
    t.setOrder("cod");
    for (t.goTop(); !t.eof(); t.skip()) got.emplace_back(t.str("cod"), t.recno());
    ASSERT_EQ(got, want) << step;
  }
  w.send('q');
  EXPECT_EQ(w.wait(), 0);
}

TEST_F(Sharing, AWriterKilledMidWayLeavesATableTheNextOpenRepairs) {
  Child w([&](Child& me) {
    Table t = Table::open(file());
    for (long i = 0;; ++i) {
      t.appendBlank();
      t.setStr("cod", std::to_string(i * 7919 % 100003));
      t.setNum("n", i);
      if (i == 300) me.send('g');
    }
  });
  ASSERT_EQ(w.receive(), 'g');
  w.kill();
  Table t = Table::open(file());
  long n = t.recordCount();
  ASSERT_GE(n, 300);  // the 301st row is written at its commit
  std::vector<std::pair<std::string, long>> want;
  for (long r = 1; r <= n; ++r) {
    t.go(r);
    want.emplace_back(t.str("cod"), r);
  }
  std::sort(want.begin(), want.end());
  t.setOrder("cod");
  std::vector<std::pair<std::string, long>> got;
  for (t.goTop(); !t.eof(); t.skip()) got.emplace_back(t.str("cod"), t.recno());
  EXPECT_EQ(got, want);
}

// Under the table lock a row appended and then changed before the rows go out reads back as
// changed, in this open and in the file (the capture's marks were lost so).
TEST_F(Sharing, ARowChangedUnderTheTableLockBeforeItGoesOutReadsAsChanged) {
  test::TempDir d;
  const fs::path file = d.path() / "p.dbf";
  std::vector<Field> fl = {Field::character("k", 4), Field::character("b", 8)};
  std::vector<TagSpec> tg = {{"k", "k", ""}};
  Table::create(file, fl, tg).close();
  Table t = Table::open(file);
  ASSERT_TRUE(t.lockTable(Retry::forever()));
  t.setOrder("k");
  t.appendBlank();
  t.setStr("k", "a");
  t.setStr("b", "1");
  ASSERT_TRUE(t.seek("a", Match::Whole));
  t.setStr("b", "11");
  t.flush();
  ASSERT_TRUE(t.seek("a", Match::Whole));
  EXPECT_EQ(t.str("b"), "11      ");
  t.unlock();
  t.close();
  Table r = Table::open(file);
  r.go(1);
  EXPECT_EQ(r.str("b"), "11      ");
}

// Rows replaced in place under the table lock go out at each flush while the lock stays: a
// reader in another process finds each as its flush left it, and takes the lock only after the
// unlock.
TEST_F(Sharing, RowsReplacedUnderTheTableLockReachTheOthersAtEachFlush) {
  {
    Table t = Table::open(file());
    for (const char* cod : {"r1", "r2"}) {
      t.appendBlank();
      t.setStr("cod", cod);
      t.setNum("n", 1);
    }
  }
  auto seenElsewhere = [&](const char* cod) {
    Child c([&](Child& me) {
      Table r = Table::open(file());
      r.setOrder("cod");
      me.send(r.seek(cod) ? static_cast<char>('0' + r.num("n").toLong()) : '-');
      me.send(r.lockTable(Retry::once()) ? 'l' : 'n');
    });
    std::string got{c.receive(), c.receive()};
    EXPECT_EQ(c.wait(), 0);
    return got;
  };
  Table t = Table::open(file());
  t.setOrder("cod");
  ASSERT_TRUE(t.lockTable(Retry::once()));
  for (const char* cod : {"r1", "r2"}) {
    ASSERT_TRUE(t.seek(cod));
    t.setNum("n", 5);
    t.flush();
    EXPECT_EQ(seenElsewhere(cod), "5n") << cod;
  }
  t.unlock();
  EXPECT_EQ(seenElsewhere("r2"), "5l");
}

// A writer stores its index pages into a mapping of the index file: what it writes is what the
// other processes read at once, and it goes on writing soundly after another process grew the
// file or cut it back (a tag added in place and dropped again).
TEST_F(Sharing, AWriterStoringItsIndexPagesGoesOnAfterAnotherGrewOrCutBackTheFile) {
  auto put = [](Table& t, const std::string& cod, long n) {
    ASSERT_TRUE(t.lockTable(Retry::once()));
    t.appendBlank();
    t.setStr("cod", cod);
    t.setNum("n", n);
    t.unlock();
  };
  struct Case {
    const char* name;
    std::function<void(Table&)> change;  // in another process, under the table lock
  };
  const Case cases[] = {
      {"rows appended", [&](Table& o) { for (int i = 0; i < 300; ++i) { o.appendBlank(); o.setStr("cod", "o" + std::to_string(i)); o.setNum("n", i); } }},
      {"a tag added", [](Table& o) { o.indexOn({"ncod", "STR(n,7)+cod", ""}); }},
      {"a tag added and dropped", [](Table& o) { o.indexOn({"codn", "cod+STR(n,7)", ""}); o.dropTag("codn"); }},
  };
  Table t = Table::open(file());
  t.setOrder("cod");
  long n = 0, mine = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 200; ++i, ++mine) put(t, "w" + std::to_string(mine), ++n);
    Child other([&](Child& me) {
      Table o = Table::open(file());
      o.setOrder("cod");
      // This process's last rows, as the other stored their keys.
      me.send(o.seek("w" + std::to_string(mine - 1)) && o.num("n").toLong() == n ? 's' : '-');
      if (!o.lockTable(Retry::once())) throw std::runtime_error("lock");
      c.change(o);
      o.unlock();
    });
    EXPECT_EQ(other.receive(), 's');
    ASSERT_EQ(other.wait(), 0);
    for (int i = 0; i < 200; ++i, ++mine) put(t, "w" + std::to_string(mine), ++n);
    ASSERT_TRUE(t.seek("w" + std::to_string(mine - 1)));
  }
  t.close();
  OpenOptions ex;
  ex.access = Access::Exclusive;
  Table x = Table::open(file(), ex);
  EXPECT_EQ(x.recordCount(), mine + 300);
  std::vector<std::string> names;
  for (const TagSpec& s : x.tags()) names.push_back(s.name);
  EXPECT_EQ(names.size(), 3u);  // "codn" dropped again
  auto walk = [&](const std::string& tag) {
    std::vector<std::pair<std::string, long>> out;
    x.setOrder(tag);
    for (x.goTop(); !x.eof(); x.skip()) out.emplace_back(x.key(), x.recno());
    return out;
  };
  std::map<std::string, std::vector<std::pair<std::string, long>>> before;
  for (const std::string& tag : names) before[tag] = walk(tag);
  x.reindex();
  for (const std::string& tag : names) {
    EXPECT_EQ(walk(tag), before[tag]) << tag;
    EXPECT_EQ(before[tag].size(), static_cast<size_t>(mine + 300)) << tag;
  }
}

// Over an index larger than the pages a writer keeps stored into (they are let go now and then),
// every key it stored reaches the file: the tag walks as a re-index of the rows builds it.
TEST(IndexMapping, KeysStoredOverALargeIndexAllReachTheFile) {
  TempDir d;
  const fs::path p = d.path() / "lat";
  const std::vector<Field> fields = {Field::character("k", 200), Field::numeric("n", 7)};
  Table::create(p, fields, std::vector<TagSpec>{{"k", "k", ""}}).close();
  std::mt19937 rng(7);
  Table t = Table::open(p);
  t.setOrder("k");
  const int rows = 30000;
  for (int i = 0; i < rows; ++i) {
    ASSERT_TRUE(t.lockTable(Retry::once()));
    std::string k(200, ' ');
    for (char& c : k) c = static_cast<char>('a' + rng() % 26);  // keys that share no bytes
    t.appendBlank();
    t.setStr("k", k);
    t.setNum("n", i);
    t.unlock();
  }
  t.close();
  ASSERT_GT(fs::file_size(d.path() / "lat.cdx"), uint64_t{6} << 20);  // twice the pages kept
  OpenOptions ex;
  ex.access = Access::Exclusive;
  Table x = Table::open(p, ex);
  auto walk = [&] {
    std::vector<std::pair<std::string, long>> out;
    x.setOrder("k");
    for (x.goTop(); !x.eof(); x.skip()) out.emplace_back(x.key(), x.recno());
    return out;
  };
  const auto stored = walk();
  ASSERT_EQ(stored.size(), static_cast<size_t>(rows));
  x.reindex();
  EXPECT_EQ(walk(), stored);
}

// The header is published through a mapping of the file's first page: what a store writes there
// is the file's at once for every other reader, and a write the mapping cannot hold whole (past
// the file's end, across words, unaligned) still reaches the file.
TEST(HeadMapping, WritesThroughTheMappedHeadReachTheFileAndNothingPastItsEnd) {
  TempDir d;
  const fs::path p = d.path() / "cap.dbf";
  std::string image(40, 'a');
  test::writeFile(p, image);
  File f = File::open(p, true, err::kTableMissing);
  ASSERT_TRUE(f.mapHead(true));
  struct Case {
    uint64_t off;
    std::string bytes;
  };
  const Case cases[] = {{16, "12345678"}, {14, "m"}, {36, "wxyz"}, {6, "pq"},  // one store each
                        {38, "klmn"},                                       // unaligned
                        {8, "0123456789ab"},                                // across words
                        {40, "ABCDEFGH"}, {56, "ij"}};                      // past the end
  for (const Case& c : cases) {
    f.writeAt(c.bytes.data(), c.bytes.size(), c.off);
    if (image.size() < c.off) image.resize(c.off, '\0');
    image.replace(c.off, std::min(c.bytes.size(), image.size() - c.off), c.bytes);
    if (image.size() < c.off + c.bytes.size()) image.append(c.bytes.substr(image.size() - c.off));
    SCOPED_TRACE(c.off);
    EXPECT_EQ(test::readFile(p), image);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.head()), 40), image.substr(0, 40));
  }
  File other = File::open(p, true, err::kTableMissing);
  other.writeAt("zz", 2, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.head()), 2), "zz");  // the others' writes, seen at once
}

// A writer killed between the pages of a row it replaces, beside an open that has worked on the
// table already: that open's next section under the lock writes the row again from its journal.
fs::path tearAt;  // the data file whose second page of a row write stops the process
uint64_t tearPage = 0;
void stopBetweenThePages(const char* what, const fs::path& file, uint64_t off, probe::Phase phase) {
  if (phase == probe::Phase::Before && std::string(what) == "write" && file == tearAt && off == tearPage)
    ::kill(::getpid(), SIGKILL);
}

TEST(SharedJournal, ARowTornBesideAnOpenThatWorkedAlreadyIsWrittenAgainAtItsNextSection) {
  TempDir d;
  const fs::path p = d.path() / "rupt.dbf";
  const std::vector<Field> fields = {Field::character("f", 40)};
  Table::create(p, fields, {}).close();
  const std::string head = test::readFile(p);
  const uint64_t headerLen = static_cast<unsigned char>(head[8]) | static_cast<unsigned char>(head[9]) << 8;
  const long across = static_cast<long>((4096 - headerLen) / 41) + 1;  // the row over the first page boundary
  Table t = Table::open(p);
  for (long r = 1; r <= across + 1; ++r) {
    t.appendBlank();
    t.setStr("f", std::string(40, 'a'));
  }
  t.flush();
  const uint64_t at = headerLen + static_cast<uint64_t>(across - 1) * 41;
  ASSERT_NE(at / 4096, (at + 40) / 4096);
  tearAt = p;
  tearPage = (at / 4096 + 1) * 4096;
  {
    Child w([&](Child&) {
      probe::set(stopBetweenThePages);
      Table o = Table::open(p);
      o.go(across);
      o.setStr("f", std::string(40, 'b'));
      o.flush();
    });
    w.wait();
  }
  t.appendBlank();  // a section under the lock
  t.flush();
  t.go(across);
  EXPECT_EQ(t.str("f"), std::string(40, 'b'));
}

}  // namespace
}  // namespace kempa::table
