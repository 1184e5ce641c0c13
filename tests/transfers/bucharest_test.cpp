// The chain of bar H: unit "42" of sector "2" from the all-sector totals of the chain's own
// centralisation, LOT8811 left alone when nothing was centralised, and the shared base put back
// as it was, also after a kill, and refused while another workstation has it open.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "common/registry.h"
#include "fixture.h"
#include "platform/base/text.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"
#include "transfers/transfers.h"
#include "transfers/treasury.h"
#include "reports/output/visit.h"

namespace kempa::transfers::test {
namespace {

namespace tb = kempa::table;
using kempa::test::OtherStation;

V unit(std::string sect, std::string ord, std::string form, std::string type, std::string code, long v) {
  return {std::move(form), std::move(type), std::move(code), {{1, v}}, "3", std::move(sect), std::move(ord)};
}
V total(std::string type, std::string code, long v) {
  return {"21", std::move(type), std::move(code), {{1, v}}, "1", "0", ""};
}

class BarH : public Transfers {
 protected:
  void SetUp() override {
    base({unit("1", "111", "20", "01", "1102", 5), total("01", "1102", 5)});
    batch("lot8811", {unit("2", "6000001", "20", "01", "5101", 3), unit("1", "6000002", "20", "01", "5101", 4),
                      unit("2", "42", "21", "01", "5101", 99), unit("2", "4200007", "20", "01", "1102", 98)});
    modules_.add("centr_s", [this](kempa::Run&) {
      if (centralise_) base({unit("2", "6000001", "20", "01", "5101", 3), total("01", "5101", 7),
                             total("25", "010221", 8), total("50", "5001", 9)});
      if (dieAfter_) ::kill(::getpid(), SIGKILL);
    });
    modules_.add("bucur", bucur);
    modules_.add("formlots", Registry::ModuleWithArgs(formlotsModule));
    run_.modules = &modules_;
    before_ = baseRows();
  }

  std::vector<std::string> baseRows() {
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Shared, true});
    for (long r = 1; r <= t.recordCount(); ++r) {
      t.go(r);
      out.push_back(t.str("tipunt") + t.str("codsect") + trim(t.str("codord")) + "|" + t.str("tipind") + "|" +
                    trim(t.str("codind")) + "|" + t.num("val01").toString(2));
    }
    return out;
  }
  std::vector<std::string> lot8811() {
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(run_.local("lot8811.dbf"), {tb::Access::Shared, true});
    for (long r = 1; r <= t.recordCount(); ++r) {
      t.go(r);
      out.push_back(t.str("codsect") + "|" + trim(t.str("codord")) + "|" + t.str("codform") + "|" + t.str("tipind") +
                    "|" + trim(t.str("codind")) + "|" + t.num("val01").toString(2));
    }
    return out;
  }
  void chain() {
    term_.type("01").press(key::Enter).press(key::Enter).press(key::Enter);  // bucur's dialog
    term_.press(key::Enter).press(key::Enter);                              // its notice, formlots'
    bucharestChain(run_);
  }
  // The mark of an unfinished visit of the base.
  bool saved() { return tb::Hold::markOf(run_.shared("untforin.dbf")).has_value(); }

  Registry modules_;
  bool centralise_ = true, dieAfter_ = false;
  std::vector<std::string> before_;
};

// Sorted: the sector-1 unit, unit 42's rows (type 25 left out, the earlier 42 and "4200007"
// gone), the Bucharest unit.
const std::vector<std::string> kAfter = {"1|6000002|20|01|5101|4.00", "2|42|21|01|5101|7.00",
                                         "2|42|21|50|5001|9.00", "2|6000001|20|01|5101|3.00"};

TEST_F(BarH, UnitFortyTwoTakesTheChainsTotalsAndTheBaseComesBack) {
  for (int pass = 1; pass <= 2; ++pass) {  // a second run replaces unit 42 again
    chain();
    EXPECT_TRUE(term_.showed("S-au unificat sectorele (prin Lotsect)")) << pass;
    std::vector<std::string> got = lot8811();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, kAfter) << pass;
    EXPECT_EQ(baseRows(), before_) << pass;
    EXPECT_FALSE(saved()) << pass;
    EXPECT_FALSE(std::filesystem::exists(run_.local("lot0106.dbf"))) << pass;
    expectWhole(run_.shared("untforin.dbf"), pass);
    EXPECT_EQ(term_.pending(), 0u) << pass;
  }
}

TEST_F(BarH, LeavingWithoutCentralisingLeavesLot8811) {
  centralise_ = false;
  const std::vector<std::string> was = lot8811();
  chain();
  EXPECT_TRUE(term_.showed("Nu s-a centralizat varianta 06 - lot8811 neschimbat"));
  EXPECT_EQ(lot8811(), was);
  EXPECT_EQ(baseRows(), before_);
  EXPECT_FALSE(std::filesystem::exists(run_.local("lot0106.dbf")));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(BarH, AKillBeforeTheBaseIsBackIsMendedFirstByTheNextStart) {
  dieAfter_ = true;
  ASSERT_EQ(kempa::test::inChild([&] { chain(); }), -1);
  EXPECT_TRUE(saved());
  // The chain's base stays closed to everyone until the recovery.
  EXPECT_EQ(kempa::test::errorOf([&] { baseRows(); }), tb::err::kHeld);
  EXPECT_TRUE(output::Visit::recover(run_));  // as proced, bar H and the main menu do first
  EXPECT_EQ(baseRows(), before_);
  EXPECT_FALSE(saved());
  expectWhole(run_.shared("untforin.dbf"), 0);
}

TEST_F(BarH, RefusedWhileAnotherWorkstationHasTheBaseOpen) {
  const std::vector<std::string> was = lot8811();
  OtherStation other(run_.shared("untforin.dbf"), OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.press(key::Enter);  // the handler's window
  bucharestChain(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(term_.showed("numar lot:"));
  EXPECT_EQ(lot8811(), was);
  EXPECT_FALSE(saved());
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::transfers::test
