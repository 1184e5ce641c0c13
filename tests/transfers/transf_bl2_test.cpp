// The treasury batch: the level table over the loaded lines, the lines left out and counted, the
// holders' codes and sectors, and a writer killed anywhere.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <functional>

#include "fixture.h"
#include "install/installer.h"
#include "platform/base/text.h"
#include "platform/table/table.h"
#include "transfers/transfers.h"
#include "transfers/treasury.h"

namespace kempa::transfers::test {
namespace {

namespace tb = kempa::table;

class TreasuryBatch : public Transfers {
 protected:
  void SetUp() override {
    for (const char* n : {"lot0000", "trezorerii"}) {
      tb::Table t = install::createTable(*cat_.find(n), run_.local(std::string(n) + ".dbf"));
    }
    {
      const install::TableDef& def = *cat_.find("nomopc");
      tb::Table t = install::createTable(def, run_.shared("nomopc.dbf"));
      install::appendRows(t, def, {{"3", "1", "4262152", "0001", "SCOALA", "1", "SCOALA"}});
    }
    const install::TableDef& def = *cat_.find("trezorerii");
    tb::Table t = tb::Table::open(run_.local("trezorerii.dbf"), {tb::Access::Exclusive});
    const auto l = [](const char* ord, const char* cc, const char* src, const char* ss, const char* pp,
                      const char* tt, const char* aa, const char* ee, const char* type, const char* v) {
      return install::Row{"B01", "31012024", ord, cc, src, ss, pp, tt, aa, ee, type, v};
    };
    install::appendRows(t, def,
                        {
                            l("4262152", "11", "F", "00", "00", "00", "00", "00", "03", "1.00"),
                            l("4262152", "11", "G", "00", "00", "00", "00", "00", "03", "2.00"),
                            l("  12345", "11", "A", "00", "03", "00", "00", "00", "03", "4.00"),
                            l("12345", "51", "A", "00", "00", "00", "05", "00", "14", "8.00"),
                            l("4262152", "11", "A", "00", "00", "00", "00", "00", "07", "16.00"),
                            l("4262152", "11", "X", "00", "00", "00", "00", "00", "03", "32.00"),
                        });
  }

  // From a fresh setup with an old LOT8811, treasuryBatch in a child killed at step 1..8 of the
  // swap of LOT8811 (or of `trezorerii`, `inRewrite`); `check` after each kill. The kills.
  int killedAtEachStep(bool inRewrite, const std::function<void(int)>& check) {
    int killed = 0;
    for (int point = 1; point <= 8; ++point) {
      SetUp();
      batch("lot8811", {{"20", "01", "OLD", {{1, 9}}}});
      const auto die = [point](int s) {
        if (s == point) ::kill(::getpid(), SIGKILL);
      };
      if (kempa::test::inChild([&] { inRewrite ? treasuryBatch(run_, {}, die) : treasuryBatch(run_, die); }) != -1)
        continue;
      ++killed;
      check(point);
    }
    return killed;
  }

  // LOT8811 as "sector|holder|form|type|code|val01", in record order.
  std::vector<std::string> lot8811() {
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(run_.local("lot8811.dbf"), {tb::Access::Shared, true});
    for (long r = 1; r <= t.recordCount(); ++r) {
      t.go(r);
      out.push_back(trim(t.str("codsect")) + "|" + trim(t.str("codord")) + "|" + t.str("codform") + "|" +
                    t.str("tipind") + "|" + trim(t.str("codind")) + "|" + t.num("val01").toString(2) + "|" +
                    t.num("nrval").toString(0) + t.num("octv").toString(0));
    }
    return out;
  }
};

// F and G sum under "10"; A is "02"; an economic line with only an article gives only that row;
// a functional line without subchapter gives chapter and paragraph rows; chapter 51 is form 21;
// "  12345" loses its blanks and, unregistered, has no sector.
const std::vector<std::string> kBatch = {
    "|12345|20|01|1102|4.00|10",
    "|12345|20|03|11020003|4.00|10",
    "|12345|21|13|51020005|8.00|10",
    "1|4262152|20|01|1110|3.00|10",
};

TEST_F(TreasuryBatch, TheLevelTableGivesItsRowsAndCountsTheLinesLeftOut) {
  term_.press(key::Enter);
  transf_bl2(run_);
  EXPECT_EQ(lot8811(), kBatch);
  EXPECT_TRUE(term_.showed("S-a format lot8811 in vederea compararii cu trezoreria."));
  EXPECT_TRUE(term_.showed("Linii neincluse: 2"));  // type 07 and source "X"
  expectWhole(run_.local("lot8811.dbf"), 0);
  // The letters are codes now; a second run gives the same batch.
  tb::Table t = tb::Table::open(run_.local("trezorerii.dbf"), {tb::Access::Shared, true});
  t.go(1);
  EXPECT_EQ(t.str("sursa"), "11");
  t.go(3);
  EXPECT_EQ(trim(t.str("codord")), "12345");
  t.close();
  EXPECT_EQ(treasuryBatch(run_), 2);
  EXPECT_EQ(lot8811(), kBatch);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(TreasuryBatch, AMissingTemplateIsReportedAndTheBatchKept) {
  ASSERT_EQ(treasuryBatch(run_), 2);
  std::filesystem::remove(run_.local("lot0000.dbf"));
  std::filesystem::remove(run_.local("lot0000.cdx"));
  term_.press(key::Enter);
  EXPECT_EQ(treasuryBatch(run_), -1);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(lot8811(), kBatch);
}

TEST_F(TreasuryBatch, AWriterKilledAnywhereLeavesTheOldBatchOrTheNewWhole) {
  batch("lot8811", {{"20", "01", "OLD", {{1, 9}}}});
  const std::vector<std::string> before = lot8811();
  int fresh = 0;
  const int killed = killedAtEachStep(false, [&](int point) {
    expectWhole(run_.local("lot8811.dbf"), point);
    const std::vector<std::string> now = lot8811();
    EXPECT_TRUE(now == before || now == kBatch) << "point " << point;
    fresh += now == kBatch;
  });
  EXPECT_GT(killed, 0);
  EXPECT_GT(fresh, 0);
}

// Killed while `trezorerii` itself is rewritten (letters to codes, holders trimmed): the lines
// as loaded or as rewritten, whole, and LOT8811 as it was.
TEST_F(TreasuryBatch, AWriterKilledInTheRewriteOfTheLinesLeavesThemWhole) {
  const auto lines = [this] {
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(run_.local("trezorerii.dbf"), {tb::Access::Shared, true});
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(t.str("codord") + "|" + t.str("sursa") + "|" + t.num("val01").toString(2));
    return out;
  };
  batch("lot8811", {{"20", "01", "OLD", {{1, 9}}}});
  const std::vector<std::string> loaded = lines(), batchBefore = lot8811();
  ASSERT_EQ(treasuryBatch(run_), 2);
  const std::vector<std::string> rewritten = lines();
  ASSERT_NE(rewritten, loaded);
  int fresh = 0;
  const int killed = killedAtEachStep(true, [&](int point) {
    expectWhole(run_.local("trezorerii.dbf"), point);
    const std::vector<std::string> now = lines();
    EXPECT_TRUE(now == loaded || now == rewritten) << "point " << point;
    fresh += now == rewritten;
    EXPECT_EQ(lot8811(), batchBefore) << "point " << point;
  });
  EXPECT_GT(killed, 0);
  EXPECT_GT(fresh, 0) << "a kill late in the swap leaves the rewritten lines";
}

}  // namespace
}  // namespace kempa::transfers::test
