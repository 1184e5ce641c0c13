#include "common/erori.h"

#include <gtest/gtest.h>

#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa {
namespace {

namespace key = screen::key;

class Erori : public test::RunFixture {
 protected:
  Erori() : term_(clock_) {
    run_.terminal = &term_;
    std::vector<table::Field> f = {table::Field::character("coder", 5), table::Field::character("text", 56)};
    std::vector<table::TagSpec> tags = {{"coder", "coder", ""}};
    auto t = table::Table::create(work_ / "erori.dbf", f, tags);
    t.appendBlank();
    t.setStr("coder", "120");
    t.setStr("text", "Fisierul 'x' este folosit");
    t.close();
  }
  long rows() { return table::Table::open(work_ / "erori.dbf").recordCount(); }
  screen::ScriptedTerminal term_;
};

TEST_F(Erori, ShowsTheStoredTextAndAppendsAnUnknownNumberOnce) {
  term_.press(key::Enter);
  erori(run_, Error(120, "Table 'LOT0102.DBF' in use"), "use lot0102 exclusive", "intunt");
  EXPECT_EQ(run_.varer, 1);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_TRUE(term_.showed("Eroare : 120 in programul \" intunt \" pe linia:"));
  EXPECT_TRUE(term_.showed("      use lot0102 exclusive"));
  EXPECT_TRUE(term_.showed("Mesaj eroare :  Fisierul 'LOT0102.DBF' este folosit"));
  EXPECT_TRUE(term_.showed("Se iese din program. Rezolvati eroarea. Tastati <ENTER> ......."));

  // 12 is not 120: a new number, appended with the first 56 characters of the message.
  std::string longMsg = "Eroare noua 'abc' " + std::string(60, 'z');
  term_.press(key::Enter);
  erori(run_, Error(12, longMsg), "op", "m");
  EXPECT_EQ(rows(), 2);
  EXPECT_TRUE(term_.showed("Mesaj eroare : " + longMsg.substr(0, 56)));
  EXPECT_FALSE(term_.showed(longMsg.substr(0, 57)));
  // The second time the stored row serves, and nothing more is appended.
  term_.press(key::Enter);
  erori(run_, Error(12, "Alt mesaj 'def'"), "op", "m");
  EXPECT_EQ(rows(), 2);
  EXPECT_TRUE(term_.showed("Mesaj eroare :  Eroare noua 'def'"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Erori, WithoutTheMessageTableTheRunTimeMessageIsShownAndNothingWritten) {
  std::filesystem::remove(work_ / "erori.dbf");
  std::filesystem::remove(work_ / "erori.cdx");
  term_.press(key::Enter);
  erori(run_, Error(55, "Ceva 'x' a esuat"), "op", "m");
  EXPECT_TRUE(term_.showed("Mesaj eroare : Ceva 'x' a esuat"));
  EXPECT_FALSE(std::filesystem::exists(work_ / "erori.dbf"));
}

// The pattern of every module: clear varer, install the handler, open, and return at once when
// an open failed.
void sampleModule(kempa::Run& run, int* stepsRun) {
  run.varer = 0;
  HandlerScope h(run, erori, "sample");
  Step step(run);
  table::Table t;
  step.open("nomsurse", "use nomsurse", [&] { t = table::Table::open(run.shared("nomsurse")); });
  if (run.varer) return;
  ++*stepsRun;
}

TEST_F(Erori, AModuleWhoseOpenFailsReturnsWithoutRunningAStep) {
  int steps = 0;
  term_.press(key::Enter);
  sampleModule(run_, &steps);
  EXPECT_EQ(steps, 0);
  EXPECT_TRUE(term_.showed("\" sample \""));
  EXPECT_FALSE(run_.onerror);  // the installation ended with the module
}

}  // namespace
}  // namespace kempa
