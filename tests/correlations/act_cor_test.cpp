// The save of a correlation: the three tables kept in step, blocks and positions, the special
// layouts, and what is refused.
#include <gtest/gtest.h>

#include "correlations/blocks.h"
#include "correlations/pending.h"
#include "platform/base/text.h"
#include "fixture.h"
#include "platform/screen/window.h"

namespace kempa::correlations::test {
namespace {

namespace tb = kempa::table;

TEST(Blocks, NumbersPositionsAndTheTwoWritingsOfABlock) {
  struct Case {
    int n, block, position;
  };
  for (Case c : {Case{1, 1, 1}, Case{254, 1, 254}, Case{255, 2, 1}, Case{300, 2, 46}, Case{508, 2, 254},
                 Case{509, 3, 1}, Case{9999, 40, 93}}) {
    Block b = blockOf(c.n);
    EXPECT_EQ(b.number, c.block) << c.n;
    EXPECT_EQ(b.position, c.position) << c.n;
  }
  EXPECT_EQ(nrzText(5), "5 ");
  EXPECT_EQ(nrzKey(5), " 5");
  EXPECT_EQ(nrzText(12), "12");
  EXPECT_EQ(nrzKey(12), "12");
  EXPECT_EQ(nrzValue("5 "), 5);
  EXPECT_EQ(nrzValue(" 5"), 5);
  EXPECT_EQ(logText(7), "0007");
  EXPECT_EQ(logValue("0007"), 7);
  EXPECT_EQ(logValue("0000"), 0);
  EXPECT_EQ(logValue("12a4"), 0);
}

class Save : public Store {};

TEST_F(Save, AStoredBlockFiveIsSoughtRightAligned) {
  makePending("0102", {{"31000000001", "21", "5", marksAt({3})}, {"31000000001", "21", "12", marksAt({4})}});
  EXPECT_EQ(bits("var0102", "31000000001", "21", 5), marksAt({3}));
  EXPECT_EQ(bits("var0102", "31000000001", "21", 12), marksAt({4}));
}

TEST_F(Save, AnAddWritesTheRowTheTermsAndMarksEveryUnitOfTheVariantsTables) {
  makePending("0102", {{"31000000001", "21", "1", marksAt({2})}, {"31000000002", "20", "1", marksAt({5})}});
  makePending("0202", {{"31000000003", "21", "1", ""}});
  makePending("0103", {{"31000000001", "21", "1", ""}});
  const std::string other = bytes("var0103");
  Correlation c = compiled("02", "21", "0007", "01/5001=01/5101+01/5201");
  c.dif = 25;
  SaveResult r = save(Operation::add, c);
  ASSERT_EQ(r.status, SaveResult::Status::saved);
  EXPECT_EQ(r.marked, (std::vector<std::string>{"var0102", "var0202"}));
  EXPECT_EQ(rows("corel"), (std::vector<std::string>{"02|21|0007|n|||1|25|1|01/5001=01/5101+01/5201|v[1]=v[2]+v[3]|6"}));
  EXPECT_EQ(rows("dfi02"), (std::vector<std::string>{"21|21|01|5001|1| 1|0007", "21|21|01|5101|1| 2|0007",
                                                    "21|21|01|5201|1| 3|0007"}));
  EXPECT_EQ(bits("var0102", "31000000001", "21", 1), marksAt({2, 7}));
  // A unit with rows of another form only gets a row of this form with a single mark.
  EXPECT_EQ(bits("var0102", "31000000002", "21", 1), marksAt({7}));
  EXPECT_EQ(bits("var0102", "31000000002", "20", 1), marksAt({5}));
  EXPECT_EQ(rows("var0102").back(), "31000000002|21|1|" + rtrim(marksAt({7})));
  EXPECT_EQ(bits("var0202", "31000000003", "21", 1), marksAt({7}));
  EXPECT_EQ(bytes("var0103"), other);
}

TEST_F(Save, AnAddWhoseKeyExistsLeavesTheThreeFilesAsTheyWere) {
  makePending("0102", {{"31000000001", "21", "1", ""}});
  ASSERT_EQ(save(Operation::add, compiled("02", "21", "0007", "01/5001=01/5101")).status, SaveResult::Status::saved);
  const std::string corel = bytes("corel"), dfi = bytes("dfi02"), pending = bytes("var0102");
  EXPECT_EQ(save(Operation::add, compiled("02", "21", "0007", "01/5201=01/5101")).status,
            SaveResult::Status::duplicate);
  EXPECT_EQ(bytes("corel"), corel);
  EXPECT_EQ(bytes("dfi02"), dfi);
  EXPECT_EQ(bytes("var0102"), pending);
}

TEST_F(Save, AModifyRewritesEveryTermRowWithTheNewOrder) {
  ASSERT_EQ(save(Operation::add, compiled("02", "21", "0007", "01/5001=01/5101+01/5201")).status,
            SaveResult::Status::saved);
  ASSERT_EQ(save(Operation::add, compiled("02", "21", "0008", "01/5001=01/5101")).status, SaveResult::Status::saved);
  Correlation c = compiled("02", "21", "0007", "01/5201=01/5001", 1, "d");
  ASSERT_EQ(save(Operation::modify, c).status, SaveResult::Status::saved);
  EXPECT_EQ(rows("dfi02"), (std::vector<std::string>{"21|21|01|5001|1| 1|0008", "21|21|01|5101|1| 2|0008",
                                                    "21|21|01|5201|1| 1|0007", "21|21|01|5001|1| 2|0007"}));
  EXPECT_EQ(rows("corel")[0], "02|21|0007|d|||1|0|1|01/5201=01/5001|v[1]=v[2]|6");
}

TEST_F(Save, DeletingCorrelation300BlanksPosition46OfBlock2Only) {
  makePending("0102", {{"31000000001", "21", "2", marksAt({45, 46, 47})},
                       {"31000000001", "21", "1", marksAt({46})},
                       {"31000000002", "21", "2", marksAt({46})},
                       {"31000000002", "20", "2", marksAt({46})}});
  make("corel", {{"02", "21", "0300", "n", "", "", "1", "0", "1", "01/5001=01/5101", "v[1]=v[2]", "6"}});
  make("dfixx", {{"21", "21", "01", "5001", "1", " 1", "0300"}, {"21", "21", "01", "5101", "1", " 2", "0300"},
                 {"21", "21", "01", "5001", "1", " 1", "0301"}},
       "dfi02");
  Correlation c;
  c.codvar = "02";
  c.codform = "21";
  c.log = "0300";
  ASSERT_EQ(save(Operation::remove, c).status, SaveResult::Status::saved);
  EXPECT_TRUE(rows("corel").empty());
  EXPECT_EQ(rows("dfi02"), (std::vector<std::string>{"21|21|01|5001|1| 1|0301"}));
  EXPECT_EQ(bits("var0102", "31000000001", "21", 2), marksAt({45, 47}));
  EXPECT_EQ(bits("var0102", "31000000001", "21", 1), marksAt({46}));
  EXPECT_EQ(bits("var0102", "31000000002", "21", 2), std::string(254, ' '));
  EXPECT_EQ(bits("var0102", "31000000002", "20", 2), marksAt({46}));
  EXPECT_EQ(rows("var0102").size(), 4u);  // a delete appends nothing
}

TEST_F(Save, ACalculationVariantWritesTheTermIndexAndNoMark) {
  makePending("0151", {{"31000000001", "21", "1", ""}});
  const std::string before = bytes("var0151");
  ASSERT_EQ(save(Operation::add, compiled("51", "21", "0001", "01/5001=01/5101+01/5201")).status,
            SaveResult::Status::saved);
  EXPECT_EQ(rows("dfi51").size(), 3u);
  EXPECT_EQ(bytes("var0151"), before);
}

TEST_F(Save, TheTermIndexIsMadeFromItsTemplateWithTheTwoTags) {
  ASSERT_EQ(save(Operation::add, compiled("02", "21", "0001", "20/51010120010101=51/5101")).status,
            SaveResult::Status::saved);
  tb::Table dfi = tb::Table::open(run_.shared("dfi02"), {tb::Access::Shared, true});
  ASSERT_EQ(dfi.tags().size(), 2u);
  EXPECT_EQ(dfi.tags()[0].name, "FLOG");
  EXPECT_EQ(dfi.tags()[1].name, "FIND");
  dfi.close();
  // A type-20 code is held by its first 12 characters, a part as written.
  EXPECT_EQ(rows("dfi02"), (std::vector<std::string>{"21|21|20|510101200101|1| 1|0001", "21|21|51|5101|1| 2|0001"}));
}

TEST_F(Save, PendingTablesAreListedAgainAtEachSave) {
  makePending("0102", {{"31000000001", "21", "1", ""}});
  ASSERT_EQ(save(Operation::add, compiled("02", "21", "0001", "01/5001=01/5101")).status, SaveResult::Status::saved);
  makePending("0302", {{"31000000009", "21", "1", ""}});  // a batch first captured since
  ASSERT_EQ(save(Operation::add, compiled("02", "21", "0002", "01/5001=01/5201")).status, SaveResult::Status::saved);
  EXPECT_EQ(bits("var0302", "31000000009", "21", 1), marksAt({2}));
  EXPECT_EQ(bits("var0102", "31000000001", "21", 1), marksAt({1, 2}));
  // The editor's list holds the batches' tables only.
  make("varx", {}, "VAR12ab");
  make("varx", {}, "var999");
  tb::Table vard = tb::Table::open(file("vard"), {tb::Access::Exclusive});
  EXPECT_EQ(listPendingTables(run_, vard), 2);
  vard.close();
  EXPECT_EQ(rows("vard"), (std::vector<std::string>{"var0102|dbf", "var0302|dbf"}));
}

TEST_F(Save, Variants45And46KeepTheirMarksInTheirOwnLayouts) {
  make("var0145", {{"ACT1", "21", "1", "", "x"}, {"ACT2", "20", "1", "", "y"}});
  makePending("0245", {{"31000000001", "21", "1", ""}});  // variant 45 marks var0145 alone
  const std::string unmarked = bytes("var0245");
  Correlation c45 = compiled("45", "21", "0003", "01/5001=01/5101");
  ASSERT_EQ(save(Operation::add, c45).status, SaveResult::Status::saved);
  EXPECT_EQ(rows("var0145"), (std::vector<std::string>{"ACT1|21|1|  1|x", "ACT2|20|1||y", "ACT2|21|1|  1|y"}));
  EXPECT_EQ(bytes("var0245"), unmarked);

  make("var46x", {{"D1", "P1", "31000000001", "40", "123", "20", "1", ""}}, "var0146");
  makePending("0246", {{"31000000001", "21", "1", ""}});  // made from varx: no `doctitz`
  const std::string wrong = bytes("var0246");
  term_.press(key::Enter);  // the closing notice
  SaveResult r = save(Operation::add, compiled("46", "21", "0002", "01/5001=01/5101"));
  ASSERT_EQ(r.status, SaveResult::Status::saved);
  EXPECT_EQ(r.passedOver, (std::vector<std::string>{"var0246"}));
  EXPECT_EQ(rows("var0146"), (std::vector<std::string>{"D1|P1|31000000001|40|123|20|1|", "D1|P1|31000000001|40|123|21|1| 1"}));
  EXPECT_EQ(bytes("var0246"), wrong);
  EXPECT_TRUE(term_.showed("Corelatia nu a fost marcata in:"));
  EXPECT_TRUE(term_.showed("var0246 (fara eticheta doctitz)"));
  EXPECT_TRUE(term_.showed("Reintroduceti loturile in validare (bara N)"));
}

TEST_F(Save, ValuesThatAreNoCorrelationAreRefusedWithNothingWritten) {
  makePending("0102", {{"31000000001", "21", "1", ""}});
  const std::string corel = bytes("corel"), pending = bytes("var0102");
  Correlation good = compiled("02", "21", "0001", "01/5001=01/5101");
  std::vector<Correlation> bad(6, good);
  bad[0].log = "1";
  bad[1].codvar = "00";
  bad[2].codform = "2a";
  bad[3].textc = "v[1]=v[3]";  // a term the list has not
  bad[4].nrsecv = 16;
  bad[5].textc = "v[1]=v[2]+";
  for (const Correlation& c : bad) {
    term_.press(key::Enter);
    EXPECT_EQ(save(Operation::add, c).status, SaveResult::Status::refused) << c.textc;
  }
  EXPECT_TRUE(term_.showed("Corelatia nu se salveaza:"));
  EXPECT_EQ(bytes("corel"), corel);
  EXPECT_EQ(bytes("var0102"), pending);
  EXPECT_FALSE(std::filesystem::exists(run_.shared("dfi02")));
}

}  // namespace
}  // namespace kempa::correlations::test

namespace kempa::correlations::test {
namespace {

// The compiler's ends as the editor sees them, over the nomenclator table.
TEST_F(Save, CompileEndsOnTheScreenAndTheQuestion) {
  tb::Table nomind = tb::Table::open(run_.shared("nomind.dbf"), {tb::Access::Shared, true});
  NomLookup nom = nomindLookup(nomind);
  screen::Window w(term_, screen::Rect{1, 0, 20, 80});
  Source src;
  src.variant = "02";
  src.form = "21";
  struct Case {
    std::string text;
    const char* keys;
    CompileEnd end;
    const char* shown;
  };
  const Case cases[] = {
      {"01/5001=01/5101", "", CompileEnd::compiled, "Compilare corecta"},
      {"01/5001=", "d", CompileEnd::compileAgain, "**ERORI COMPILARE** lipsa membru drept"},
      {"01/5001=", "x\x1b", CompileEnd::compileAgain, "Reluati(d,n):"},  // only d or n; Esc keeps d
      {"01/5001=", "n", CompileEnd::givenUp, "**ERORI COMPILARE** lipsa membru drept"},
      {"01/0701=01/5001", "n", CompileEnd::formMismatch, "formularul din nomind 21# formularul 20"},
  };
  for (const Case& c : cases) {
    src.lines[0] = c.text;
    for (const char* k = c.keys; *k; ++k) term_.press(*k == '\x1b' ? key::Esc : key::ch(*k));
    Compilation out;
    EXPECT_EQ(comp_cor(run_, w, 10, 2, src, nom, out), c.end) << c.text << " " << c.keys;
    EXPECT_TRUE(term_.showed(c.shown) || term_.shows(c.shown)) << c.shown;
  }
  // "n" clears the two lines.
  EXPECT_FALSE(term_.shows("lipsa membru drept"));
}

}  // namespace
}  // namespace kempa::correlations::test
