// The check of the central base's sector totals: which rows and columns it compares, the
// listing by sector in k10 order, a base held alone elsewhere, a take-over running beside it in
// another process, and a listing killed while it rebuilds k10.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "batches/central_update.h"
#include "install/installer.h"
#include "platform/base/text.h"
#include "platform/report/printer.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"
#include "testkit/testkit.h"
#include "verification/balance.h"
#include "verification/checks.h"
#include "verification_fixture.h"

namespace kempa::verification::test {
namespace {

namespace tb = kempa::table;

// A central-base row: type, sector, holder, form, code and values by column.
install::Row base(const std::string& tipunt, const std::string& sect, const std::string& ord, const std::string& form,
                  const std::string& code, const std::map<int, std::string>& vals) {
  // Key fields come first, then fifteen values in column order. A column missing from vals becomes
  // "0", so {{1, "800"}, {15, "900"}} leaves columns 02 to 14 at zero.
  install::Row r = {tipunt, sect, ord, form, "01", code};
  for (int c = 1; c <= 15; ++c) r.push_back(vals.count(c) ? vals.at(c) : "0");
  return r;
}

// Lays out a central base on disk, lets the check run against it, and reads ll70 back from the
// file, because the check opens and closes its own tables.
class BaseBalance : public Verify {
 protected:
  BaseBalance() { run_.printer = &printer_; }

  // Can run again within a test: the tables are then made anew with ll70 empty. nomopc_ must be
  // filled before the call, since it is written out here.
  void prepare(const std::vector<install::Row>& untforin) {
    make("untforin", untforin);
    make("ll70", {});
    make("nomopc", nomopc_);
    make("erori", cat_.find("erori")->rows);
    for (const install::LayoutDef& l : cat_.layouts())
      kempa::test::writeFile(run_.dataDir() / (l.name + ".lay"), l.text);
  }

  // ll70 in record order: sector|class|form|code|val01|val02|val03|val04|label|form name.
  std::vector<std::string> ll70(const std::string& tag = {}) {
    std::vector<std::string> all;
    tb::Table t = tb::Table::open(run_.local("ll70.dbf"));
    // Without a tag the walk follows record order, which shows how the rows were written; with
    // "k10" it follows the index.
    if (!tag.empty()) t.setOrder(tag);
    for (t.goTop(); !t.eof(); t.skip())
      all.push_back(t.str("codsect") + "|" + rtrim(t.str("codclas")) + "|" + t.str("codform") + "|" +
                    rtrim(t.str("codind")) + "|" + t.num("val01").toString(2) + "|" + t.num("val02").toString(2) + "|" +
                    t.num("val03").toString(2) + "|" + t.num("val04").toString(2) + "|" + rtrim(t.str("col")) + "|" +
                    rtrim(t.str("numeform")));
    return all;
  }

  report::SinkPrinter printer_;
};

constexpr const char* kTitle = "  VERIFICARE SOLDURI BILANT,PLATI RESTANTE,ACIVE/DATORII-sold an. precedent";

TEST_F(BaseBalance, SectorTotalsByTheirColumnsListedBySector) {
  // The fourth field is the class that ll70 shows beside the sector, such as "A1" for sector 1.
  // Sector 4 has no entry, so its row gets "**".
  nomopc_ = {{"1", "0", "", "00", "TOTAL GENERAL", "1", ""},
             {"1", "1", "", "A1", "SECTOR STAT", "1", ""},
             {"1", "5", "", "00", "MUNICIPII", "1", ""}};
  // Form 01 compares column 01 with 15, form 26 column 03, form 27 column 09 and form 28 column
  // 04. The 50 in column 01 of forms 26 to 28 is a decoy: on form 26 the result must be 5 - 2 = 3,
  // not 50 - 2 = 48. Equal pairs, such as 3 and 3 on form 28, give no row.
  prepare({
      base("1", "0", "", "01", "0101", {{1, "1000"}, {15, "900"}}),
      base("1", "0", "", "02", "0201", {{1, "5"}}),   // form 02: never
      base("1", "0", "", "29", "2901", {{1, "5"}}),   // form 29: never
      base("1", "1", "", "01", "0101", {{1, "800"}, {15, "900"}}),
      base("1", "1", "", "26", "2601", {{1, "50"}, {3, "5"}, {15, "2"}}),
      base("1", "1", "", "27", "2701", {{1, "50"}, {9, "4"}}),
      base("1", "1", "", "28", "2801", {{1, "50"}, {4, "3"}, {15, "3"}}),
      base("1", "2", "", "01", "0101", {{1, "7"}, {15, "7"}}),
      base("1", "2", "", "51", "5101", {{1, "5"}}),   // forms 51, 52: never
      base("1", "2", "", "52", "5201", {{1, "5"}}),
      base("1", "4", "", "40", "4001", {{1, "0.01"}}),  // not in the register
      base("1", "5", "", "17", "1701", {{1, "6"}}),
      base("1", "7", "", "01", "0101", {{1, "5"}}),   // sector 7: never
      base("3", "1", "0000000001", "01", "0101", {{1, "5"}}),  // a holder row: never
  });
  term_.press(key::Esc).press(key::Enter, 3);  // the pause takes Esc too; the print dialog
  balance::veribil_tr1sin(run_);
  // No key left over means that the run asked for exactly the pause and the dialog, with no
  // further prompt.
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(term_.showed(kTitle));
  // Written in the base's order; "**" sorts within its sector, between sectors 2 and 5.
  const std::vector<std::string> rows = {
      "0|00|01|0101|1000.00|900.00|0.00|100.00|01/15|Bilant",
      "1|A1|01|0101|800.00|900.00|-100.00|0.00|01/15|Bilant",
      "1|A1|26|2601|5.00|2.00|0.00|3.00|03/15|Anexa 35a-partea I",
      "1|A1|27|2701|4.00|0.00|0.00|4.00|09/15|Anexa 35a-partea II",
      "4|**|40|4001|0.01|0.00|0.00|0.01|01/15|Pl.res.-total",
      "5|00|17|1701|6.00|0.00|0.00|6.00|01/15|Sit.act/dat B.L.",
  };
  EXPECT_EQ(ll70(), rows);
  // Both walks agree because the base rows were given in sector order. The sector has to lead the
  // key: "*" sorts before "0" in ASCII, so a key led by the class would put sector 4 first.
  EXPECT_EQ(ll70("k10"), rows);
  ASSERT_EQ(printer_.jobs().size(), 1u);
  const std::string& text = printer_.jobs()[0].text;
  EXPECT_LT(text.find("TOTAL GENERAL"), text.find("SECTOR STAT"));
  EXPECT_LT(text.find("SECTOR STAT"), text.find("4001"));
  EXPECT_LT(text.find("4001"), text.find("MUNICIPII"));

  // Nothing differs: the listing runs over an empty table.
  prepare({base("1", "0", "", "01", "0101", {{1, "9"}, {15, "9"}})});
  // An empty table still brings the pause and the print dialog, hence the same number of keys and
  // a second job.
  term_.press(key::Enter).press(key::Enter, 3);
  balance::veribil_tr1sin(run_);
  EXPECT_TRUE(ll70().empty());
  EXPECT_EQ(printer_.jobs().size(), 2u);
}

TEST_F(BaseBalance, BaseHeldAloneElsewhereIsToldAndLeavesTheListAsItWas) {
  // This first run leaves one row and one printed job, so the counts at the end can show that the
  // refused run changed neither.
  prepare({base("1", "0", "", "01", "0101", {{1, "2"}})});
  term_.press(key::Enter).press(key::Enter, 3);
  balance::veribil_tr1sin(run_);
  ASSERT_EQ(ll70().size(), 1u);
  {
    // The other process keeps the base to itself until this block ends, so the check has to be
    // called inside it.
    kempa::test::OtherStation other(run_.shared("untforin.dbf"), kempa::test::OtherStation::Does::openExclusive);
    ASSERT_TRUE(other.holding());
    term_.press(key::Enter);
    balance::veribil_tr1sin(run_);
  }
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed("veribil_tr1sin")) << seen();
  EXPECT_EQ(run_.varer, 1);
  EXPECT_EQ(ll70().size(), 1u);
  EXPECT_EQ(printer_.jobs().size(), 1u);
  // The check closed what it opened: ll70 can be taken alone again.
  EXPECT_NO_THROW(tb::Table::open(run_.local("ll70.dbf"), {tb::Access::Exclusive}));
}

// A byte through a pipe, waited for at most 20 seconds.
void send(int fd) {
  const char c = 'x';
  if (::write(fd, &c, 1) != 1) throw std::runtime_error("pipe: write");
}
bool receive(int fd) {
  pollfd p{fd, POLLIN, 0};
  char c = 0;
  // Returns false on a timeout, where poll gives 0, and also on end of file, where read gives 0.
  return ::poll(&p, 1, 20000) == 1 && ::read(fd, &c, 1) == 1;
}

TEST_F(BaseBalance, ATakeOverElsewhereNeitherWaitsNorIsWrittenInto) {
  nomopc_.push_back({"1", "1", "", "A1", "SECTOR STAT", "1", ""});
  // In these rows column 01 equals column 15, so a difference in the listing can come only from
  // the take-over.
  prepare({base("3", "1", "0000000001", "01", "0101", {{1, "100"}, {15, "100"}}),
           base("1", "0", "", "01", "0101", {{1, "100"}, {15, "100"}}),
           base("1", "1", "", "01", "0101", {{1, "100"}, {15, "100"}}),
           base("1", "3", "", "01", "0101", {{1, "100"}, {15, "100"}})});
  {
    // The take-over's template and the variant of the batch; the base stays as made above.
    install::Catalogue c;
    c.add(*cat_.find("lx"));
    c.add(*cat_.find("untjurx"));
    install::TableDef v = *cat_.find("variante");
    v.demo.clear();
    v.rows = {{"02", "01", "01", "01", "1"}};
    c.add(v);
    std::ostringstream log;
    install::installTables(c, work_, work_, false, log);
    // This row has the same holder, form and code as the base's first row, but brings 600 for
    // column 01 where the base has 100.
    tb::Table lot = install::createTable(*cat_.find("lot0000"), run_.local("lot0102.dbf"));
    lot.appendBlank();
    for (const auto& [f, v] : std::vector<std::pair<const char*, const char*>>{
             {"tipunt", "3"}, {"codsect", "1"}, {"codord", "0000000001"}, {"codform", "01"}, {"tipind", "01"},
             {"codind", "0101"}, {"octbl", "n"}})
      lot.setStr(f, v);
    lot.setNum("nrval", Decimal(1));
    lot.setNum("octv", Decimal(1));
    lot.setNum("val01", Decimal(600));
    lot.close();
  }
  // The child reports through "up" that it has reached its first total row; the parent lets it go
  // on through "down".
  int up[2], down[2];
  ASSERT_EQ(::pipe(up), 0);
  ASSERT_EQ(::pipe(down), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The other workstation takes the batch over and stops after its first total row.
    batches::actdat(run_, "02", "01", {});
    // The child blocks inside the callback, so the take-over stays half done while the parent runs
    // its check. Exit code 2 means that the go-ahead did not come.
    batches::actcen(run_, [&](batches::TakeOverPoint p, long n) {
      if (p == batches::TakeOverPoint::totalRow && n == 1) {
        send(up[1]);
        if (!receive(down[0])) std::_Exit(2);
      }
    });
    // _Exit skips destructors and the test framework's teardown, which belong to the parent. The
    // child's varer is a copy, so its outcome reaches the parent only as the exit status.
    std::_Exit(run_.varer == 0 ? 0 : 1);
  }
  // The parent holds its own copy of up[1], so a child that dies early causes no end of file here;
  // the wait then ends by its time limit.
  ASSERT_TRUE(receive(up[0]));
  const std::string before = kempa::test::readFile(run_.shared("untforin.dbf"));
  term_.press(key::Enter).press(key::Enter, 3);
  balance::veribil_tr1sin(run_);
  EXPECT_EQ(kempa::test::readFile(run_.shared("untforin.dbf")), before);
  // Sent only after the check has returned, which proves that it did not wait for the take-over.
  send(down[1]);
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(run_.varer, 0);
  EXPECT_EQ(term_.pending(), 0u);
  // It saw the one total row written so far.
  const std::vector<std::string> rows = ll70();
  ASSERT_EQ(rows.size(), 1u);
  // 600 - 100 = 500. The searched text leaves out the sector, so it does not matter which total
  // was written first.
  EXPECT_NE(rows[0].find("|600.00|100.00|0.00|500.00|01/15|"), std::string::npos) << rows[0];
  // The take-over ended: every total has the difference.
  term_.press(key::Enter).press(key::Enter, 3);
  balance::veribil_tr1sin(run_);
  EXPECT_EQ(ll70().size(), 3u);
}

TEST_F(BaseBalance, KilledWhileRebuildingK10TheTableOpensAndTheNextListingRebuildsIt) {
  constexpr int kRows = 100000;
  std::vector<install::Row> rows;
  rows.reserve(kRows);
  // Class, code and label together repeat every 1000 rows: i = 7 and i = 1007 both give 1000, C2
  // and 01/05. That makes 1000 combinations of 100 rows, which tests the order among equal keys.
  for (int i = 0; i < kRows; ++i) {
    char num[16];
    // Zero padding makes text order equal to writing order, which the comparison of names below
    // relies on.
    std::snprintf(num, sizeof num, "%08d", i);
    rows.push_back({"", "", "01", std::to_string(1000 + (i / 10) % 100), "01", "0000000001",
                    "C" + std::to_string(i % 5), num, "1.00", "0.00", "1.00", "0.00", i % 2 ? "01/05" : "02/06",
                    "Bilant"});
  }
  prepare({});
  // Replaces the empty ll70 that prepare has just made.
  make("ll70", rows);
  const std::filesystem::path file = run_.local("ll70.dbf");
  int up[2];
  ASSERT_EQ(::pipe(up), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    tb::Table t = tb::Table::open(file, {tb::Access::Exclusive});
    send(up[1]);
    t.indexOn({balance::kK10, balance::kK10Key, ""});
    std::_Exit(0);
  }
  // The byte is sent just before indexOn, so the kill may land before, during or after the
  // rebuild; the expectations below hold in each case.
  ASSERT_TRUE(receive(up[0]));
  ::kill(pid, SIGKILL);
  int status = -1;
  // Waiting for the child's end comes before the exclusive open, which would otherwise collide
  // with the child's own hold on the table.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);

  tb::Table t = tb::Table::open(file, {tb::Access::Exclusive});
  EXPECT_EQ(t.count(), kRows);
  checks::listdif(run_, t, "DIFSOLD1_lu", checks::Listing::file, balance::kK10, balance::kK10Key);
  EXPECT_NE(kempa::test::readFile(run_.local("difsold1_lu")).find("00099999"), std::string::npos);
  // In k10 order, and rows of equal keys in the order written.
  t.setOrder(balance::kK10);
  std::string lastKey, lastName;
  long seen = 0;
  for (t.goTop(); !t.eof(); t.skip(), ++seen) {
    const std::string k = t.key(), name = t.str("numeo");
    ASSERT_LE(lastKey, k);
    if (k == lastKey) {
      ASSERT_LT(lastName, name) << k;
    }
    lastKey = k;
    lastName = name;
  }
  // Keys never fall and names rise strictly within a key, so no row can be met twice; the full
  // count then means that the index holds every row once.
  EXPECT_EQ(seen, kRows);
}

}  // namespace
}  // namespace kempa::verification::test
