// The treasury batch fusion: `centrz` sums the variant's batches into one resulting batch and
// on request empties the central base; `cendet` fuses batches 01 to 68 into `l22` and `l23`.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "centralisation/consolidation.h"
#include "common/registry.h"
#include "fixture.h"
#include "install/installer.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"
#include "testkit/testkit.h"

namespace kempa::centralisation::test {
namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
using kempa::test::OtherStation;
using kempa::test::readFile;

// A treasury row: holder, sector, values and the row's nrval.
struct T {
  std::string sect, ord;
  std::vector<long> vals;
  // How many of the values count: with nrval 1 and values {10, 7} the fusions take the 10 and
  // leave the 7.
  int nrval = 1;
  std::string ind = "0702";
};

// Two batches of variant 10 in a network run, with one row in the base so that emptying it can be
// seen.
class Trez2 : public Centralisation {
 protected:
  void SetUp() override {
    networkMode();
    install();
    // Variant 10 is the only one defined here, which is what makes 99 a missing variant in the
    // refusal tests.
    make("nomdet", {{"10", "20", "10", "02"}}, run_.dataDir());
    make("lot0000", {}, run_.dataDir());
    make("untforin", {{"3", "1", "999", "20", "01", "0702", "1.00"}}, run_.dataDir());
    // Two batches sharing a holder, form, type and indicator.
    batch("lot0110", {{"1", "1234567890", {10, 7}, 1},
                      {"1", "1234567801", {1}, 1},
                      {"2", "4305857", {3}, 1},
                      {"1", "TOTC00", {9}, 1},
                      {"1", "TOTC001", {9}, 1},
                      {"1", "", {9}, 1},
                      {"1", "7777777", {0, 4}, 1}});
    batch("lot0210", {{"1", "1234567890", {5, 2}, 2}});
  }
  // The rows are first created as lot0000 and then renamed together with the index, so the empty
  // lot0000 in the working directory is used up and has to be made again at the end.
  void batch(const std::string& name, const std::vector<T>& rows) {
    std::vector<install::Row> rs;
    for (const T& t : rows) {
      install::Row r = batchRow(V{t.sect, t.ord, "20", "01", t.ind, t.vals});
      // Column 7 is nrval, which batchRow fills with 4; the row's own count replaces it.
      r[7] = std::to_string(t.nrval);
      rs.push_back(r);
    }
    fs::remove(run_.local(name + ".cdx"));
    make("lot0000", rs, run_.workdir);
    fs::rename(run_.local("lot0000.dbf"), run_.local(name + ".dbf"));
    fs::rename(run_.local("lot0000.cdx"), run_.local(name + ".cdx"));
    make("lot0000", {}, run_.workdir);
  }
  // Every row of `file`: key, octv, nrval and the values, in `tag` order (record order if empty).
  std::vector<std::string> rowsOf(const std::string& file, const std::string& tag = "") {
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(run_.local(file + ".dbf"), {tb::Access::Shared, true});
    // With a tag the rows come in key order, which the expected totals rely on; with an empty name
    // they come as they were written.
    t.setOrder(tag);
    for (t.goTop(); !t.eof(); t.skip()) {
      std::string s = t.str("codsect") + "|" + t.str("codord") + "|" + t.num("octv").toString(0) + "|" +
                      t.num("nrval").toString(0);
      for (int i = 1; i <= 3; ++i) s += "|" + t.num(valName(i)).toString(0);
      out.push_back(s);
    }
    return out;
  }
  // Table and index together, so a change to either one shows in the comparison.
  std::string baseFiles() { return readFile(run_.shared("untforin.dbf")) + "#" + readFile(run_.shared("untforin.cdx")); }
  // The centrz dialogue up to the questions: the code, the listing window.
  void centrzUpTo(const std::string& code) { term_.type(code).press(key::Enter).press(key::Enter); }
};

// The code 9910 names the resulting batch: its last two digits choose the variant whose batches
// are summed, here lot0110 and lot0210.
TEST_F(Trez2, CentrzSumsKeyByKeyLeavingOutTotalsAndBlankHolders) {
  centrzUpTo("9910");
  term_.type("n").type("d").press(key::Enter);
  centrz(run_);
  // Holder 1234567890 has {10, 7} with nrval 1 and {5, 2} with nrval 2, so the first value is 10 +
  // 5 = 15 and the second only 2. Holder 7777777 has {0, 4} with nrval 1: its 4 does not count,
  // yet the row stays with zeros.
  EXPECT_EQ(rowsOf("lot9910"), (std::vector<std::string>{"1|1234567801|1|1|1|0|0", "1|1234567890|1|2|15|2|0",
                                                         "1|7777777   |1|1|0|0|0", "2|4305857   |1|1|3|0|0"}))
      << "each row its own nrval, the largest carried; every TOTC00 holder left out";
  EXPECT_TRUE(term_.showed("LOTURI UNIFICATE  2"));
  EXPECT_TRUE(term_.showed("Lotul rezultat LOT9910"));
  EXPECT_EQ(rowsOf("lot0110").front(), "1|1234567890|0|1|10|7|0") << "source marks cleared";
  // l4 holds all source rows, seven and one, including those the sum leaves out.
  EXPECT_EQ(rowsOf("l4").size(), 8u);
  EXPECT_EQ(shortRows(run_.shared("untforin.dbf")).size(), 1u) << "n: the base untouched";
  EXPECT_TRUE(term_.showed("prin optiunea Preluare,actualizare(Iesire,centralizare),alegind lotul rezultat"));
  EXPECT_EQ(term_.pending(), 0u);
}

// The questions come in pairs and are repeated until the second is answered d. Whether the base is
// emptied depends on the first answer of that last pair: d, n, d, d empties it, while d, Esc, n, d
// does not, although its first pair began with d.
TEST_F(Trez2, CentrzAsksBothQuestionsUntilTheSecondIsD) {
  struct Case {
    std::vector<std::string> keys;  // "esc" for Esc
    bool emptied;
  };
  const Case cases[] = {{{"n", "d"}, false}, {{"d", "n", "d", "d"}, true}, {{"esc", "d"}, false},
                        {{"d", "esc", "n", "d"}, false}, {{"d", "d"}, true}};
  for (const Case& c : cases) {
    make("untforin", {{"3", "1", "999", "20", "01", "0702", "1.00"}}, run_.dataDir());
    // The result of the previous case has to go, since centrz refuses a code whose batch exists.
    fs::remove(run_.local("lot9910.dbf"));
    fs::remove(run_.local("lot9910.cdx"));
    centrzUpTo("9910");
    for (const std::string& k : c.keys) k == "esc" ? term_.press(key::Esc) : term_.type(k);
    term_.press(key::Enter);
    centrz(run_);
    EXPECT_EQ(shortRows(run_.shared("untforin.dbf")).empty(), c.emptied) << c.keys.size();
    EXPECT_EQ(term_.pending(), 0u);
  }
}

// Four ways out before any work: Esc, a code with a letter, an undefined variant and a code
// already in use. The absent l4 shows that the gathering had not begun, and the bytes of lot0110
// show that its marks were not touched.
TEST_F(Trez2, CentrzRefusesABadCodeAnExistingBatchAndAMissingVariantWritingNothing) {
  std::string before = readFile(run_.local("lot0110.dbf"));
  term_.press(key::Esc);
  centrz(run_);
  EXPECT_FALSE(fs::exists(run_.local("l4.dbf")));

  term_.type("12a").press(key::Enter).press(key::Enter).press(key::Esc);
  centrz(run_);
  EXPECT_TRUE(term_.showed("Codul lotului rezultant are 4 cifre"));

  term_.type("0199").press(key::Enter).press(key::Enter);
  centrz(run_);
  EXPECT_TRUE(term_.showed("Varianta de lucru lipsa in NOMDET"));
  EXPECT_TRUE(term_.showed("Asigurati corectarea si reluati "));

  term_.type("0210").press(key::Enter).press(key::Enter);
  centrz(run_);
  EXPECT_TRUE(term_.showed("Lotul LOT0210 exista deja"));
  EXPECT_EQ(rowsOf("lot0210").size(), 1u);
  EXPECT_FALSE(fs::exists(run_.local("l4.dbf")));
  EXPECT_EQ(readFile(run_.local("lot0110.dbf")), before);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Trez2, CentrzBesideAnotherStation) {
  {  // A batch held elsewhere: the handler's window, nothing written.
    std::string before = readFile(run_.local("lot0210.dbf"));
    // Even a shared open by another station stops the fusion. The other batch, lot0210, has to
    // keep its bytes as well, so one batch in use holds back the writing to both.
    OtherStation other(run_.local("lot0110.dbf"), OtherStation::Does::openShared);
    ASSERT_TRUE(other.holding());
    term_.type("9910").press(key::Enter).press(key::Enter);  // the error window
    centrz(run_);
    EXPECT_TRUE(term_.showed("EROARE"));
    EXPECT_FALSE(fs::exists(run_.local("lot9910.dbf")));
    EXPECT_EQ(readFile(run_.local("lot0210.dbf")), before);
  }
  {  // The base open elsewhere: its emptying refused, the base byte for byte as it was.
    std::string before = baseFiles();
    OtherStation other(run_.shared("untforin.dbf"), OtherStation::Does::openShared);
    ASSERT_TRUE(other.holding());
    centrzUpTo("9910");
    // Both answers are d, so the emptying is really attempted and meets the other station's open
    // table.
    term_.type("d").type("d").press(key::Enter);  // the error window
    centrz(run_);
    EXPECT_EQ(baseFiles(), before);
    EXPECT_FALSE(term_.showed("Dupa terminarea centralizarii"));
  }
  EXPECT_EQ(term_.pending(), 0u);
}

// Kills the fusions at several probe numbers. After the small ones no result file may exist; at
// 1001 there may be one, but then with all its rows.
TEST_F(Trez2, AKilledFusionLeavesNoPartialResult) {
  for (long at : {1L, 3L, 1001L}) {
    fs::remove(run_.local("lot9910.dbf"));
    ASSERT_TRUE(killedAt(at, [&](const WriteProbe& p) {
      // The keys are queued in the child, so the parent's terminal is unchanged for the next
      // round.
      centrzUpTo("9910");
      centrz(run_, p);
    })) << at;
    if (fs::exists(run_.local("lot9910.dbf"))) {
      EXPECT_GE(at, 1001) << "nothing before the commit";
      EXPECT_EQ(rowsOf("lot9910").size(), 4u) << "the whole or nothing";
    }
  }
  // l23 is not removed between rounds, so 1001 has to come last: a file it left would fail the
  // check on a smaller number.
  for (long at : {1L, 4L, 1001L}) {
    ASSERT_TRUE(killedAt(at, [&](const WriteProbe& p) {
      term_.type("10").press(key::Enter).press(key::Enter);
      cendet(run_, p);
    })) << at;
    if (fs::exists(run_.local("l23.dbf"))) {
      EXPECT_GE(at, 1001) << "nothing before the commit";
      EXPECT_EQ(rowsOf("l23").size(), 7u) << "the whole or nothing";
    }
  }
}

// The last two digits of a detail holder are replaced by the batch number, so 1234567890 from
// lot0110 is listed as 1234567801 and from lot0210 as 1234567802. The holder's total goes under
// the first eight digits: 10 + 1 + 5 = 16. Treasury 01 gets 10 + 1 = 11 and treasury 02 gets 5.
// Detail rows carry octv 1 and totals 0.
TEST_F(Trez2, CendetFusesDetailRowsWithHolderTreasuryAndSectorTotals) {
  term_.type("10").press(key::Enter).press(key::Enter);
  cendet(run_);
  EXPECT_EQ(rowsOf("l23", "cheie2"), (std::vector<std::string>{
                                         "1|          |0|2|16|2|0",  // the sector's total
                                         "1|        01|0|1|11|0|0",  // treasury 01
                                         "1|        02|0|2|5|2|0",   // treasury 02
                                         "1|12345678  |0|2|16|2|0",  // the holder's total
                                         "1|1234567801|1|1|10|0|0",
                                         "1|1234567801|1|1|1|0|0",
                                         "1|1234567802|1|2|5|2|0",
                                     }))
      << "sector 2, TOTC00, blank holders and zero rows left out";
  EXPECT_EQ(rowsOf("l22").size(), 3u);
  EXPECT_TRUE(term_.showed("Fuziune loturi trezorerie si centralizare"));
  EXPECT_TRUE(term_.showed("Centralizare pe total sector"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Trez2, CendetRefusesAMissingVariantAndLeavesOnEsc) {
  // The content is not a table at all, so finding it again proves that neither run replaced l23.
  kempa::test::writeFile(run_.local("l23.dbf"), "old");
  term_.press(key::Esc);
  cendet(run_);
  term_.type("99").press(key::Enter).press(key::Enter);
  cendet(run_);
  EXPECT_TRUE(term_.showed("Varianta lipsa in NOMDET"));
  EXPECT_EQ(readFile(run_.local("l23.dbf")), "old");
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::centralisation::test

namespace kempa::centralisation::test {
namespace {

TEST_F(Trez2, BothFusionsAndTheConsolidationsRunByName) {
  Registry r;
  registerConsolidations(r);
  for (const char* m : {"calcdetj", "cencap", "cencap_s4", "ceninst", "totdet_ch_l", "calcdetv_l", "centrz", "cendet"})
    EXPECT_TRUE(r.has(m)) << m;
  // One queue serves each module in turn, the same keys as when the functions are called directly.
  term_.type("9910").press(key::Enter).press(key::Enter).type("n").type("d").press(key::Enter);
  EXPECT_TRUE(r.start("centrz", run_));
  EXPECT_EQ(rowsOf("lot9910").size(), 4u);
  term_.type("10").press(key::Enter).press(key::Enter);
  EXPECT_TRUE(r.start("cendet", run_));
  // Still seven rows: the new lot9910 also ends in variant 10, but its batch number 99 lies
  // outside 01 to 68, so it is not fused a second time.
  EXPECT_EQ(rowsOf("l23").size(), 7u);
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::centralisation::test
