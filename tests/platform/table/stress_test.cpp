// Several processes on one table at once: each appends its own rows (under the table lock, or as
// a plain shared append) and seeks the rows it committed, closing and opening the table again
// now and then, so that opens keep coming while the others write. Afterwards every committed row
// is there once with its values and every tag equals a re-index.
//
// Kept short for the suite; KEMPA_STRESS_ROUNDS, KEMPA_STRESS_ROWS and KEMPA_STRESS_PROCESSES make
// the longer run of scripts/test-stress.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/table/child.h"
#include "platform/table/harness.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

namespace fs = std::filesystem;

int setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

std::string keyOf(int process, int row) { return "w" + std::to_string(process) + "-" + std::to_string(row); }

// One writer: `rows` rows, the table opened again every few of them; exits non-zero on the
// first row it committed and cannot find with its values.
void writer(const fs::path& file, int process, int rows) {
  std::mt19937 rng(static_cast<unsigned>(process * 7919 + ::getpid()));
  ::usleep(static_cast<useconds_t>(process * 2000));  // the later ones open while others write
  auto t = std::make_unique<Table>(Table::open(file));
  for (int i = 0; i < rows; ++i) {
    if (rng() % 40 == 0) {
      t->close();
      t = std::make_unique<Table>(Table::open(file));
    }
    const bool wholeTable = i % 2 == 0;
    if (wholeTable && !t->lockTable(Retry::forever())) ::_exit(4);
    t->appendBlank();
    t->setStr("k", keyOf(process, i));
    t->setNum("n", Decimal(process * 1000000L + i));
    t->flush();
    if (wholeTable) t->unlock();
    const int back = static_cast<int>(rng() % static_cast<unsigned>(i + 1));
    t->setOrder("k");
    if (!t->seek(keyOf(process, back), Match::Whole) || t->num("n") != Decimal(process * 1000000L + back))
      ::_exit(5);
    t->setOrder("");
  }
  t->close();
}

TEST(Stress, ProcessesAppendingAndOpeningTogetherLoseNoRow) {
  const int rounds = setting("KEMPA_STRESS_ROUNDS", 4);
  const int rows = setting("KEMPA_STRESS_ROWS", 400);
  const int processes = setting("KEMPA_STRESS_PROCESSES", 4);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    test::TempDir d;
    const fs::path file = d.path() / "s.dbf";
    std::vector<Field> f = {Field::character("k", 12), Field::numeric("n", 9), Field::memo("m")};
    std::vector<TagSpec> tags = {{"k", "k", ""}, {"n", "STR(n,9)", ""}};
    Table::create(file, f, tags).close();
    std::vector<std::unique_ptr<Child>> children;
    for (int p = 0; p < processes; ++p)
      children.push_back(std::make_unique<Child>([&, p](Child&) { writer(file, p, rows); }));
    for (auto& c : children) EXPECT_EQ(c->wait(), 0);
    OpenOptions o;
    o.access = Access::Exclusive;
    Table t = Table::open(file, o);
    std::map<std::string, int> seen;
    for (long r = 1; r <= t.recordCount(); ++r) {
      t.go(r);
      std::string k = t.str("k");
      k = k.substr(0, k.find_last_not_of(' ') + 1);
      ++seen[k + "=" + t.num("n").toString()];
    }
    t.close();
    EXPECT_EQ(static_cast<long>(seen.size()), static_cast<long>(processes) * rows);
    for (int p = 0; p < processes; ++p)
      for (int i = 0; i < rows; ++i) {
        const std::string row = keyOf(p, i) + "=" + std::to_string(p * 1000000L + i);
        EXPECT_EQ(seen[row], 1) << row;
        if (seen[row] != 1) break;
      }
    const std::string look = harness::look(file);
    EXPECT_EQ(look.find("tag"), std::string::npos) << look.substr(look.find("tag") == std::string::npos ? 0 : look.find("tag"), 200);
  }
}

}  // namespace
}  // namespace kempa::table
