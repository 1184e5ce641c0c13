// A writer killed in the middle of a long append leaves a table that opens, with its index
// rebuilt from the rows that reached the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

TEST(Crash, KilledWriterLeavesATableThatOpens) {
  test::TempDir d;
  std::vector<Field> f = {Field::character("k", 16), Field::numeric("n", 9), Field::memo("m")};
  std::vector<TagSpec> tags = {{"k", "k", ""}, {"n", "STR(n,9)", ""}};
  Table::create(d.path() / "crash", f, tags).close();
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(pipefd[0]);
    try {
      OpenOptions o;
      o.access = Access::Exclusive;
      o.indexCacheBytes = 256 * 1024;
      Table t = Table::open(d.path() / "crash", o);
      std::mt19937 rng(1);
      for (long i = 1;; ++i) {
        t.appendBlank();
        t.setStr("k", std::to_string(rng()));
        t.setNum("n", i);
        if (i % 7 == 0) t.setMemo("m", "rand " + std::to_string(i));
        if (i == 20000) {
          t.flush();
          char c = 'x';
          if (::write(pipefd[1], &c, 1) != 1) ::_exit(3);
        }
      }
    } catch (...) {
      ::_exit(2);
    }
  }
  ::close(pipefd[1]);
  char c;
  ASSERT_EQ(::read(pipefd[0], &c, 1), 1);
  ::close(pipefd[0]);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  Table t = Table::open(d.path() / "crash");
  long n = t.recordCount();
  ASSERT_GE(n, 20000);
  // Every row is there once, numbered in order, and both tags agree with the data.
  std::vector<std::string> keys;
  for (long r = 1; r <= n; ++r) {
    t.go(r);
    ASSERT_EQ(t.num("n"), Decimal(r));
    keys.push_back(t.str("k"));
    if (r % 7 == 0) {
      ASSERT_EQ(t.memo("m"), "rand " + std::to_string(r));
    }
  }
  t.setOrder("n");
  long expect = 1;
  for (t.goTop(); !t.eof(); t.skip()) ASSERT_EQ(t.recno(), expect++);
  ASSERT_EQ(expect, n + 1);
  t.setOrder("k");
  std::vector<std::string> walked;
  for (t.goTop(); !t.eof(); t.skip()) walked.push_back(t.str("k"));
  std::sort(keys.begin(), keys.end());
  ASSERT_EQ(walked, keys);
  // And it takes new rows.
  t.appendBlank();
  t.setStr("k", "0");
  t.setNum("n", n + 1);
  t.close();
  Table again = Table::open(d.path() / "crash");
  again.setOrder("k");
  again.goTop();
  EXPECT_EQ(again.num("n"), Decimal(n + 1));
}

}  // namespace
}  // namespace kempa::table
