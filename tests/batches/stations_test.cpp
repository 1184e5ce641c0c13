// The generation and the print beside another workstation, and a generation killed among its
// appends.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "batches/batches.h"
#include "batches/gelot.h"
#include "genlot1_fixture.h"
#include "platform/files/files.h"
#include "platform/table/bulk.h"

namespace kempa::batches::test {
namespace {

namespace tb = kempa::table;

// Another process that keeps `file` open shared until the object dies.
class OpenElsewhere {
 public:
  explicit OpenElsewhere(const std::filesystem::path& file) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      char ok = 'n';
      try {
        tb::Table t = tb::Table::open(file);
        ok = 'y';
        if (write(up[1], &ok, 1) != 1) _exit(2);
        char c;
        if (read(down[0], &c, 1) < 0) _exit(3);
      } catch (...) {
        if (write(up[1], &ok, 1) != 1) _exit(2);
      }
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    down_ = down[1];
    char c = 'n';
    if (read(up[0], &c, 1) != 1) c = 'n';
    close(up[0]);
    open_ = c == 'y';
  }
  ~OpenElsewhere() {
    close(down_);
    int st;
    waitpid(pid_, &st, 0);
  }
  bool open() const { return open_; }

 private:
  pid_t pid_ = -1;
  int down_ = -1;  // closed to let the child go
  bool open_ = false;
};

TEST_F(Generating, RefusedWhileAnotherStationHasTheVariantsOpen) {
  OpenElsewhere other(run_.dataDir() / "variante");
  ASSERT_TRUE(other.open());
  term_.press(key::Enter);  // the error window
  run();
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(run_.varer, 1);
  EXPECT_EQ(files::listFiles(run_.workdir, "lot*.dbf"), std::vector<std::string>{"lot0000.dbf"});
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Generating, APrintIsRefusedWhileAnotherStationHoldsTheBatch) {
  makeBatch("lot0102", {{"3", "1", "4221306", "21", "01", "5101", "5101", "4", "0", "", "10"}});
  OpenElsewhere other(run_.workdir / "lot0102");
  ASSERT_TRUE(other.open());
  term_.line("0102").type("d").press(key::Enter);
  ulvo(run_);
  EXPECT_TRUE(term_.showed("Lotul lot0102 nu poate fi deschis"));
  EXPECT_TRUE(printer_.jobs().empty());
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Generating, AKilledGenerationLeavesABatchThatOpensAndIsCompletedOnce) {
  batches::Generation g;
  g.form = "21";
  g.nrval = 4;
  g.holders = {{"1", "4221306"}, {"2", "4262152"}};
  g.chapters = {{"01", "5101"}};
  g.types = {"01", "02", "03", "10"};
  for (int stopAfter : {1, 3, 6}) {
    SCOPED_TRACE(stopAfter);
    tb::Table model = tb::Table::open(run_.workdir / "lot0000", {tb::Access::Shared, true});
    tb::copyStructure(model, run_.workdir / "lot0502.dbf", true);
    model.close();
    pid_t pid = fork();
    if (pid == 0) {
      try {
        tb::Table batch = tb::Table::open(run_.workdir / "lot0502", {tb::Access::Exclusive});
        tb::Table nomind = tb::Table::open(run_.dataDir() / "nomind");
        batches::generate(batch, nomind, g, [&](long n) {
          if (n == stopAfter) _exit(0);  // killed: nothing closed, nothing flushed
        });
      } catch (...) {
        _exit(1);
      }
      _exit(2);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_EQ(WEXITSTATUS(st), 0);
    tb::Table batch = tb::Table::open(run_.workdir / "lot0502", {tb::Access::Exclusive});
    tb::Table nomind = tb::Table::open(run_.dataDir() / "nomind");
    batches::generate(batch, nomind, g);
    batch.close();
    std::vector<std::string> k = keys("lot0502");
    EXPECT_EQ(std::set<std::string>(k.begin(), k.end()).size(), k.size());
    EXPECT_EQ(k.size(), 8u) << testing::PrintToString(k);
  }
}

}  // namespace
}  // namespace kempa::batches::test
