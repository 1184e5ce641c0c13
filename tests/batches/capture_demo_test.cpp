// The capture over the demo: a general user opens lot0102, types a holder's figures, and the
// pending table holds the marks of the demo correlations that use the rows opened.
#include <gtest/gtest.h>

#include <sstream>

#include "capture_fixture.h"
#include "correlations/corel.h"
#include "install/installer.h"

namespace kempa::batches::test {
namespace {

class Demo : public Capturing {
 protected:
  void SetUp() override {
    std::ostringstream log;
    install::installTables(install::systemCatalogue(), run_.workdir, run_.workdir, true, log);
    correlations::installDemoCorrelations(run_.workdir, run_.workdir);
  }
};

TEST_F(Demo, AGeneralUserCapturesAHolderAndTheDemoCorrelationsArePending) {
  // Holder 1/4221306: 0702 gets 151000; past form 20; in form 21, 5101 passed, 5102 opened.
  chooseBatch().bar(0);
  term_.press(key::Enter).type("151000").press(key::Enter).press(key::Esc);
  term_.press(key::Down, 2).press(key::Enter);  // past 070201 and 1102: the pause after form 20
  term_.press(key::Down).press(key::Enter).press(key::Esc);
  term_.press(key::Esc);
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  const std::string unit = "314221306   ";
  EXPECT_EQ(marks(unit, "20"), "1");  // 01/0702>=02/070201
  EXPECT_EQ(marks(unit, "21"), "2");  // 5102's correlation 3 is blocked in the editor
  EXPECT_EQ(marks(unit, "80"), "1");  // the group of form 21's chapters
  EXPECT_EQ(field(unit, "20", "01", "0702", "val01"), "151000.00");
  EXPECT_EQ(octv(unit, "20", "01", "0702"), "1");
  EXPECT_EQ(octv(unit, "21", "01", "5102"), "1");
  EXPECT_EQ(octv(unit, "21", "01", "5101"), "0");
}

}  // namespace
}  // namespace kempa::batches::test

#include "batches/central_update.h"
#include "common/registry.h"
#include "platform/base/text.h"

namespace kempa::batches::test {
namespace {

TEST_F(Demo, TheStatementsOfficesCentralizareTakesTheCapturedRowOver) {
  Registry modules;
  modules.add("actdat", Registry::ModuleWithArgs([](kempa::Run& run, const Registry::Args& a) {
                actdat(run, a.at(0), a.at(1));
              }));
  modules.add("actcen", [](kempa::Run& run) { actcen(run); });
  run_.modules = &modules;
  run_.parol = Role::statements_office;
  chooseBatch().bar(0);
  term_.press(key::Enter).type("151000").press(key::Enter).press(key::Esc).press(key::Esc);
  term_.type("s").type("s").type("c").type("s");
  run();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed("Sfirsit actualizare"));
  EXPECT_EQ(octv("314221306   ", "20", "01", "0702"), "0");
  table::Table base = table::Table::open(run_.workdir / "untforin");
  base.setOrder("titind");
  ASSERT_TRUE(base.seek("314221306   20010702", table::Match::Prefix));
  EXPECT_EQ(trim(base.str("val01")), "151000.00");
}

}  // namespace
}  // namespace kempa::batches::test
