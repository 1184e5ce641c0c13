// OB over a large situation killed half-way: every run is old or new and whole, the tag is
// sound, and OB again gives one whole run everywhere.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include "fixture.h"
#include "platform/base/text.h"
#include "platform/table/table.h"
#include "reports/definitions/definitions.h"

namespace kempa::definitions::test {
namespace {

namespace tb = kempa::table;

// Dies the moment the second situation is shown, after the first one's rows were rewritten.
class KilledAt : public screen::ScriptedTerminal {
 public:
  KilledAt(ManualClock& c, std::string text) : ScriptedTerminal(c), text_(std::move(text)) {}

 protected:
  void present(const std::vector<screen::Cell>& cells, int r, int c, bool shown) override {
    ScriptedTerminal::present(cells, r, c, shown);
    if (shows(text_)) raise(SIGKILL);
  }

 private:
  std::string text_;
};

constexpr int kRows = 10000;  // per situation
const std::string kOld = "010103";
const std::string kNew = "050103070203090303";

class Killed : public Definitions {
 protected:
  void SetUp() override {
    std::vector<install::Row> par;
    for (std::string sit : {"0001", "0002"})
      for (int i = 0; i < kRows; ++i) par.push_back({sit, "20", "14", padTo(std::to_string(100000 + i), 14), "31", kOld});
    make("paspar", par);
    make("pasdef", {{"0001", "001", "001", "Unu"}, {"0002", "001", "001", "Doi"}});
    make("lucrare", {{"01", "Lucrarea", "0001"}, {"01", "Lucrarea", "0002"}});
  }
  void scriptOb(screen::ScriptedTerminal& t) {
    t.press(key::ch('O')).press(key::ch('l')).line("01");
    t.line("05").line("07").line("09").press(key::Esc).press(key::ch('d'));
    t.press(key::ch('I'));
  }
  // Walks the tag `par`: every row once, in key order; counts the runs of each kind.
  void check(int& olds, int& news) {
    tb::Table t = tb::Table::open(file("paspar"));
    t.setOrder("par");
    std::string last;
    long n = 0;
    olds = news = 0;
    for (t.goTop(); !t.eof(); t.skip(1), ++n) {
      std::string key = t.str("codsit") + t.str("codform") + t.str("tipind") + t.str("indsel") + t.str("untsel");
      ASSERT_EQ(t.key(), key);
      ASSERT_LT(last, key);
      last = key;
      std::string p = rtrim(t.str("parel"));
      if (p == kOld) ++olds;
      else if (p == kNew) ++news;
      else FAIL() << "run " << p;
    }
    EXPECT_EQ(n, 2 * kRows);
    EXPECT_EQ(t.recordCount(), 2 * kRows);
  }
};

TEST_F(Killed, ObKilledHalfWayLeavesEveryRunWholeAndObAgainFinishesIt) {
  pid_t pid = fork();
  if (pid == 0) {
    KilledAt t(clock_, "Situatia:0002");
    run_.terminal = &t;
    scriptOb(t);
    pasgen(run_);
    _exit(3);  // not killed
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFSIGNALED(st));
  int olds = 0, news = 0;
  check(olds, news);
  EXPECT_EQ(news, kRows);
  EXPECT_EQ(olds, kRows);

  scriptOb(term_);
  pasgen(run_);
  check(olds, news);
  EXPECT_EQ(news, 2 * kRows);
}

}  // namespace
}  // namespace kempa::definitions::test
