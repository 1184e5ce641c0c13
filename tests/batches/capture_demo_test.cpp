// The capture over the demo: a general user opens lot0102, types a holder's figures, and the
// pending table holds the marks of the correlations saved on the demo nomenclator.
#include <gtest/gtest.h>

#include <sstream>

#include "capture_fixture.h"
#include "correlations/act_cor.h"
#include "correlations/comp_cor.h"
#include "install/installer.h"

namespace kempa::batches::test {
namespace {

namespace tb = kempa::table;
namespace co = kempa::correlations;

class Demo : public Capturing {
 protected:
  void SetUp() override {
    std::ostringstream log;
    install::installTables(install::systemCatalogue(), run_.workdir, run_.workdir, true, log);
  }
  // Compiles `text` against the demo nomenclator and saves it as the editor does.
  void save(const std::string& form, const std::string& log, const std::string& text, const std::string& tipbl) {
    tb::Table nomind = tb::Table::open(run_.shared("nomind"), {tb::Access::Shared, true});
    co::Source src;
    src.lines[0] = text;
    src.variant = "02";
    src.form = form;
    co::Compilation r = co::compile(src, co::nomindLookup(nomind));
    ASSERT_TRUE(r.ok()) << text;
    co::Correlation c;
    c.codvar = "02";
    c.codform = form;
    c.log = log;
    c.tipbl = tipbl;
    c.lines = src.lines;
    c.nrlin = r.nrlin;
    c.textc = r.textc;
    c.pozstg = r.pozstg;
    c.terms = r.terms;
    nomind.close();
    tb::Table corel = tb::Table::open(run_.shared("corel"), {tb::Access::Exclusive});
    EXPECT_EQ(co::act_cor(run_, co::Operation::add, c, corel).status, co::SaveResult::Status::saved);
  }
};

TEST_F(Demo, AGeneralUserCapturesAHolderAndItsCorrelationsArePending) {
  save("20", "0001", "01/0702>=02/070201", "n");
  save("21", "0002", "01/5102>=02/510201", "d");
  save("21", "0003", "01/6502=02/650203+02/650204", "n");
  // Holder 1/4221306, form 20: 0702 gets 151000, then form 21's first row (5101) is left.
  chooseBatch().bar(0);
  term_.press(key::Enter).type("151000").press(key::Enter).press(key::Esc);
  term_.press(key::Down, 2).press(key::Enter);  // past 070201 and 1102: the pause after form 20
  term_.press(key::Esc);
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  const std::string unit = "314221306   ";
  EXPECT_EQ(marks(unit, "20"), "1");
  EXPECT_EQ(field(unit, "20", "01", "0702", "val01"), "151000.00");
  EXPECT_EQ(octv(unit, "20", "01", "0702"), "1");
}

}  // namespace
}  // namespace kempa::batches::test
