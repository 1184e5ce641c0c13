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
#include "testkit/other_station.h"

namespace kempa::batches::test {
namespace {

namespace tb = kempa::table;

using kempa::test::OtherStation;

// The form in which keys() gives a row: type, sector, holder, form, row type and indicator, joined
// with "|".
const std::string kMin01 = "3|1|4221306|21|01|5101";

// A station that has the table open, even shared, is enough to stop the generation. The refusal
// must come before a batch is created, so the model lot0000 stays the only lot file.
TEST_F(Generating, RefusedWhileAnotherStationHasTheVariantsOpen) {
  OtherStation other(run_.dataDir() / "variante", OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.press(key::Enter);  // the error window
  run();
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(run_.varer, 1);
  EXPECT_EQ(files::listFiles(run_.workdir, "lot*.dbf"), std::vector<std::string>{"lot0000.dbf"});
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Generating, APrintIsRefusedWhileAnotherStationHoldsTheBatch) {
  makeBatch("lot0102", {{"3", "1", "4221306", "21", "01", "5101", "5101", "4", "0", "", "10"}});
  OtherStation other(run_.workdir / "lot0102", OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  // The keys go as far as the error window only. The print dialog is not reached, so no keys are
  // queued for it.
  term_.line("0102").type("d").press(key::Enter);
  ulvo(run_);
  EXPECT_TRUE(term_.showed("Lotul lot0102 nu poate fi deschis"));
  EXPECT_TRUE(printer_.jobs().empty());
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Generating, AGenerationRefusedTheBatchAddsNothingAndSaysNoMore) {
  // The batch already holds one row, so the test can tell a refused generation from one that
  // emptied the batch or added to it.
  makeBatch("lot0502", {{"3", "1", "4221306", "21", "01", "5101", "5101", "4", "1", "n", "10"}});
  start("05", v02f21);
  term_.type("n").type("n");
  OtherStation other(run_.workdir / "lot0502", OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  pick({1}).pick({0}).pick({t01});
  term_.press(key::Enter);  // GENERARE
  term_.press(key::Enter);  // the error window
  run();
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(keys("lot0502"), (std::vector<std::string>{kMin01}));
  EXPECT_FALSE(term_.showed("a fost generat"));
  EXPECT_EQ(term_.pending(), 0u);
}

// The generation is run in a child that exits after a given number of appended rows, then run
// again in the parent over what was left. The second run has to add the missing rows without
// repeating those already there.
TEST_F(Generating, AKilledGenerationLeavesABatchThatOpensAndIsCompletedOnce) {
  batches::Generation g;
  g.form = "21";
  g.nrval = 4;
  g.holders = {{"1", "4221306"}, {"2", "4262152"}};
  g.chapters = {{"01", "5101"}};
  g.types = {"01", "02", "03", "10"};
  // The full result is 8 rows, so each of these stops falls before the end: after the first
  // append, and at two later points.
  for (int stopAfter : {1, 3, 6}) {
    SCOPED_TRACE(stopAfter);
    tb::Table model = tb::Table::open(run_.workdir / "lot0000", {tb::Access::Shared, true});
    // Every pass starts from a batch with the structure of lot0000 and no rows, so what an earlier
    // pass completed cannot help the next one.
    tb::copyStructure(model, run_.workdir / "lot0502.dbf", true);
    model.close();
    // The exit code tells the parent how the child ended: 0 at the chosen append, 1 on an
    // exception, 2 when generate returned without reaching that append.
    pid_t pid = fork();
    if (pid == 0) {
      try {
        tb::Table batch = tb::Table::open(run_.workdir / "lot0502", {tb::Access::Exclusive});
        tb::Table nomind = tb::Table::open(run_.dataDir() / "nomind");
        batches::generate(batch, nomind, g, [&](long n) {
          if (n == stopAfter) _exit(0);  // killed: nothing closed, nothing flushed
        });
      } catch (...) {
        // An exception must not leave this block. The child is a copy of the test process and
        // would otherwise go on running tests of its own.
        _exit(1);
      }
      _exit(2);
    }
    int st = 0;
    // The parent has to wait for the child to end, because both open the batch exclusively.
    waitpid(pid, &st, 0);
    ASSERT_EQ(WEXITSTATUS(st), 0);
    tb::Table batch = tb::Table::open(run_.workdir / "lot0502", {tb::Access::Exclusive});
    tb::Table nomind = tb::Table::open(run_.dataDir() / "nomind");
    // The same generation without the callback, so nothing interrupts it this time.
    batches::generate(batch, nomind, g);
    batch.close();
    std::vector<std::string> k = keys("lot0502");
    // The set drops repeated keys, so equal sizes mean that no row was added twice. The count of 8
    // below then shows that none is missing.
    EXPECT_EQ(std::set<std::string>(k.begin(), k.end()).size(), k.size());
    EXPECT_EQ(k.size(), 8u) << testing::PrintToString(k);
  }
}

}  // namespace
}  // namespace kempa::batches::test
