// The output menu on the demo, after the central base took over the batch of variant 02: bar F
// prepares work "01" for all holders, bar B shows the combined indicator above its holders.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "batches/central_update.h"
#include "common/registry.h"
#include "fixture.h"
#include "install/installer.h"
#include "platform/report/printer.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"
#include "print_fixture.h"
#include "reports/definitions/definitions.h"
#include "reports/output/output.h"
#include "reports/output/sections.h"

namespace kempa::output::test {
namespace {

namespace tb = kempa::table;
using Lines = std::vector<std::string>;

class Demo : public Output {
 protected:
  void SetUp() override {
    for (const auto& e : std::filesystem::directory_iterator(work_)) std::filesystem::remove_all(e.path());
    std::ostringstream log;
    install::installTables(install::systemCatalogue(), work_, run_.dataDir(), true, log);
    {
      tb::Table lot = tb::Table::open(work_ / "lot0102.dbf", {tb::Access::Exclusive});
      tb::replaceWhere(lot, {}, [](tb::Table& t) { t.setNum("octv", 1); });
    }
    run_.terminal = nullptr;
    batches::takeOver(run_, "02", "01");
    run_.terminal = &term_;
    ASSERT_EQ(run_.varer, 0);
    definitions::registerDefinitions(registry_);
    registerOutput(registry_);
    run_.modules = &registry_;
    run_.printer = &printer_;
  }
  // A bar by its hot letter, then the selection of work "01" for all holders, "SELECTARE date ",
  // the end notice, "IESIRE ".
  void bar(const char* hot) {
    term_.type(hot);
    term_.press(key::Down).press(key::Up).press(key::Esc).press(key::Enter);
    term_.press(key::Enter).press(key::Enter).press(key::Right).press(key::Enter);
  }
  // The print step's date, then (with a name panel) Esc at it, then the print dialog.
  void print(bool panel) {
    term_.type("31 12 2024").press(key::Enter);
    if (panel) term_.press(key::Esc);
    term_.press(key::Enter, 3);
  }
  // The lines of situation `sit`.
  Lines of(const std::string& sit) {
    Lines out;
    tb::Table t = tb::Table::open(work_ / "l12", {tb::Access::Shared, true});
    Lines all = lines();
    long i = 0;
    for (t.goTop(); !t.eof(); t.skip(1), ++i)
      if (t.str("sit") == sit) out.push_back(all[static_cast<size_t>(i)]);
    return out;
  }

  Registry registry_;
  report::SinkPrinter printer_;
};

TEST_F(Demo, BarFPreparesWorkOneAndBarBShowsTheCombinedIndicator) {
  bar("F");
  print(true);
  term_.press(key::End).press(key::Enter);
  edt(run_);
  EXPECT_EQ(of("0001"),
            (Lines{"1|TOTAL SECTOR DE STAT| ||", "0702|IMPOZITE SI TAXE PE PROPRIETATE|0||01=150000.00,02=162000.00",
                   "1102|SUME DEFALCATE DIN TAXA PE VALOAREA ADAUGATA|0||01=2400000.00,02=2400000.00",
                   "2|TOTAL SECTOR LOCAL (JUDETE)| ||", "0702|IMPOZITE SI TAXE PE PROPRIETATE|0||01=150000.00,02=162000.00",
                   "1102|SUME DEFALCATE DIN TAXA PE VALOAREA ADAUGATA|0||01=2400000.00,02=2400000.00",
                   "3|TOTAL SECTOARELE 1 SI 2| ||", "0702|IMPOZITE SI TAXE PE PROPRIETATE|0||01=300000.00,02=324000.00",
                   "1102|SUME DEFALCATE DIN TAXA PE VALOAREA ADAUGATA|0||01=4800000.00,02=4800000.00"}));
  EXPECT_EQ(of("0002"),
            (Lines{"110|MINISTERUL FINANTELOR PUBLICE| |4221306|", "5101|AUTORITATI PUBLICE SI ACTIUNI EXTERNE|0||01=3500000.00",
                   "5102|AUTORITATI PUBLICE SI ACTIUNI EXTERNE|0||01=1250000.00",
                   "        01|CHELTUIELI CURENTE|0||01=1250000.00", "        10|TITLUL I CHELTUIELI DE PERSONAL|0||01=900000.00",
                   "        20|TITLUL II BUNURI SI SERVICII|0||01=350000.00",
                   "6510|INVATAMINT - VENITURI PROPRII|0||01=50000.00"}));

  bar("B");
  print(false);
  term_.press(key::End).press(key::Enter);
  edt(run_);
  Lines b = of("0002");
  auto at = std::find(b.begin(), b.end(), "5102    01|CHELTUIELI CURENTE| ||");
  ASSERT_NE(at, b.end());
  ASSERT_NE(at + 1, b.end());
  EXPECT_EQ(*(at + 1), "10|MINISTERUL FINANTELOR PUBLICE|0|4221306|01=1250000.00");
}

// Bar F prints work "01": the names that would leave the directory or overwrite the batch are
// refused, "demo01" is written; every print line is a report row, each situation's first with
// the demo header and the date; the print dialog follows. Bar A writes "lis3".
TEST_F(Demo, BarFPrintsWorkOneWithItsTextListAndBarAWritesLis3) {
  bar("F");
  term_.type("31 12 2024").press(key::Enter);
  for (const char* refused : {"../evil", "lot0102.dbf"}) term_.type(refused).press(key::Enter).press(key::Enter);
  term_.type("demo01").press(key::Enter).type("d").press(key::Enter);
  term_.press(key::Enter, 3);
  term_.press(key::End).press(key::Enter);
  edt(run_);
  EXPECT_TRUE(term_.showed("Numele fisierului nu poate contine directoare!"));
  EXPECT_TRUE(term_.showed("Numele este al unei tabele a sistemului: lot0102"));
  EXPECT_TRUE(term_.showed("S-a creat fisierul txt, tastati Enter !!!"));
  Lines l12 = lines();
  {
    tb::Table l50 = tb::Table::open(work_ / "l50", {tb::Access::Shared, true});
    ASSERT_EQ(static_cast<size_t>(l50.recordCount()), l12.size());
    std::string sit;
    for (l50.goTop(); !l50.eof(); l50.skip(1)) {
      if (l50.str("sit") == sit) continue;
      sit = l50.str("sit");
      std::string textt = l50.memo("textt");
      EXPECT_NE(textt.find("DIRECTIA GENERALA A FINANTELOR PUBLICE"), std::string::npos) << sit;
      EXPECT_NE(textt.find("31 12 2024"), std::string::npos) << sit;
    }
  }
  std::string list = kempa::test::readFile(work_ / "demo01.txt");
  EXPECT_EQ(list.rfind("cod            text", 0), 0u);
  EXPECT_NE(list.find("suma08"), std::string::npos);
  EXPECT_EQ(list.find("suma09"), std::string::npos);
  EXPECT_EQ(static_cast<size_t>(std::count(list.begin(), list.end(), '\n')), l12.size() + 1);
  ASSERT_EQ(printer_.jobs().size(), 1u);

  // Bar A's chain alone: leaving the menu deletes "lis3" as every bar does.
  printer_.clear();
  term_.press(key::Down).press(key::Up).press(key::Esc).press(key::Enter);
  term_.press(key::Enter).press(key::Enter).press(key::Right).press(key::Enter);
  term_.type("n");
  edtsel(run_, edtBars()[0]);
  std::string lis3 = kempa::test::readFile(work_ / "lis3");
  EXPECT_NE(lis3.find("Cod indicator  Denumire indicator"), std::string::npos);
  EXPECT_NE(lis3.find("150.000,00"), std::string::npos) << lis3;
  EXPECT_TRUE(printer_.jobs().empty());
}

// The exports on the demo: G1 after bar F's print, the month "/x" refused, "07"; G2 refuses
// "bnr" and writes "bnr01" in millions.
TEST_F(Demo, BarsG1AndG2WriteTheAnnex30AndTheBankFiles) {
  const auto select = [this](int times) {
    for (int i = 0; i < times; ++i) term_.type("G");
    term_.press(key::Enter);
    term_.press(key::Down).press(key::Up).press(key::Esc).press(key::Enter);
    term_.press(key::Enter).press(key::Enter).press(key::Right).press(key::Enter);
  };
  select(2);
  print(true);
  term_.type("/x").press(key::Enter).press(key::Enter);
  term_.type("07").press(key::Enter);
  select(1);  // the highlight stays on G1: the next "G" is G2
  term_.type("31 12 2024").press(key::Enter);
  term_.type("bnr").press(key::Enter).press(key::Enter);
  term_.type("bnr01").press(key::Enter).type("d").press(key::Enter);
  term_.press(key::Enter, 3);
  term_.press(key::End).press(key::Enter);
  edt(run_);
  EXPECT_TRUE(term_.showed("Luna trebuie sa fie intre 01 si 12"));
  Lines g1 = sheetRows(work_ / "stat40-luna07.xlsx");
  ASSERT_GT(g1.size(), 1u);
  EXPECT_EQ(g1[0], "sector|densect|grupsect|tit|dentit|codfisc|ind|denind|form|perioada|tot90_360|categorie|suma01|suma02");
  EXPECT_EQ(g1[1].rfind("1|1.BUGET DE STAT|7.B.S.+AUTONOME|110| MINISTERUL FINANTELOR PUBLICE|4221306|", 0), 0u) << g1[1];
  EXPECT_TRUE(term_.showed("Numele este al unei tabele a sistemului: bnr"));
  Lines g2 = sheetRows(work_ / "bnr01.xlsx");
  ASSERT_GT(g2.size(), 1u);
  EXPECT_EQ(g2[0], "cod|text|suma01|suma02|suma03|nrc");
  EXPECT_NE(std::find(g2.begin(), g2.end(), "1102|E DEFALCATE DIN TAXA PE VALOAREA ADAUGATA|2.4|2.4|0|SUM"), g2.end());
}

// Bar P's chain up to its print (the savers after it are their own steps): work "01", the annex
// "12", the list "comun"; then bar Y's order of sectors and bar M's holder codes.
TEST_F(Demo, BarPPrintsTheCommunicationsOfWorkOne) {
  auto chain = [&](const char* prompt, size_t steps) {
    for (EdtBar b : edtBars())
      if (b.prompt == prompt) {
        b.chain.resize(steps);
        edtsel(run_, b);
        return;
      }
    FAIL() << prompt;
  };
  auto select = [&] {
    term_.press(key::Down).press(key::Up).press(key::Esc).press(key::Enter);
    term_.press(key::Enter).press(key::Enter).press(key::Right).press(key::Enter);
  };
  select();
  term_.type("31 12 2024").press(key::Enter).type("12").press(key::Enter).type("d");
  term_.type("comun").press(key::Enter).type("d").press(key::Enter);
  term_.press(key::Enter, 3);
  chain("-P. -Comunicari", 3);
  EXPECT_EQ(term_.pending(), 0u);
  Lines l12 = of("0002");
  ASSERT_FALSE(l12.empty());
  EXPECT_EQ(l12[0], "110|MINISTERUL FINANTELOR PUBLICE| |110|");
  EXPECT_EQ(l12[1], "5101|AUTORITATI PUBLICE SI ACTIUNI EXTERNE|0|110|01=3500000.00");
  {
    tb::Table l50 = tb::Table::open(work_ / "l50", {tb::Access::Shared, true});
    ASSERT_GT(l50.recordCount(), 0);
    l50.goTop();
    EXPECT_EQ(l50.memo("textt").rfind("\n", 0), 0u);
    EXPECT_NE(l50.memo("text1").find("Anexa nr."), std::string::npos);
    EXPECT_NE(l50.memo("text1").find("12"), std::string::npos);
  }
  std::string list = kempa::test::readFile(work_ / "comun.txt");
  EXPECT_NE(list.find("suma09"), std::string::npos);
  ASSERT_EQ(printer_.jobs().size(), 1u);

  select();
  term_.type("31 12 2024").press(key::Enter).type("01").press(key::Enter).type("d").press(key::Esc);
  term_.press(key::Enter, 3);
  chain("-Y. -Editari speciale  ", 3);
  {
    tb::Table l50 = tb::Table::open(work_ / "l50", {tb::Access::Shared, true});
    bool one = false;
    for (l50.goTop(); !l50.eof(); l50.skip(1)) {
      char c = l50.str("codt")[0];
      if (c == '1') one = true;
      EXPECT_FALSE(one && (c == '2' || c == '3')) << l50.str("codt");
    }
    EXPECT_TRUE(one);
  }

  select();
  term_.type("31 12 2024").press(key::Enter).press(key::Esc);
  term_.press(key::Enter, 3);
  chain("-M.        -titulari", 3);
  EXPECT_EQ(of("0002")[0], "14221306|MINISTERUL FINANTELOR PUBLICE| |110|");
  {
    tb::Table l50 = tb::Table::open(work_ / "l50", {tb::Access::Shared, true});
    std::string block;
    int blocks = 0;
    for (l50.goTop(); !l50.eof(); l50.skip(1)) {
      if (l50.str("codt") + l50.str("sit") == block) continue;
      block = l50.str("codt") + l50.str("sit");
      ++blocks;
      EXPECT_EQ(l50.memo("textt").rfind("\n", 0), 0u) << block;
      EXPECT_EQ(l50.memo("text1"), "") << block;
    }
    EXPECT_GT(blocks, 1);
  }
  EXPECT_EQ(printer_.jobs().size(), 3u);  // P, Y, M
  EXPECT_EQ(term_.pending(), 0u);
}

// Bar W: the holder of class "10" in 0002 under its chapters' headings; the print dialog.
TEST_F(Demo, BarWPrintsTheSubstantiation) {
  bar("W");
  print(true);
  term_.press(key::End).press(key::Enter);
  edt(run_);
  Lines l12 = of("0002");
  ASSERT_FALSE(l12.empty());
  EXPECT_EQ(l12[0], "10|MINISTERUL FINANTELOR PUBLICE| |4221306|");
  auto at = std::find(l12.begin(), l12.end(), "6510|INVATAMINT - VENITURI PROPRII|0||");
  ASSERT_NE(at, l12.end());
  ASSERT_NE(at + 1, l12.end());
  EXPECT_EQ(*(at + 1), "6510|INVATAMINT - VENITURI PROPRII|0||01=50000.00");
  EXPECT_EQ(printer_.jobs().size(), 1u);
  EXPECT_EQ(term_.pending(), 0u);
}

// Bar Z1 with work "41": the two situations of the county of class "01" in one print file, a
// form feed between them, and no print.
TEST_F(Demo, BarZ1WritesOneFileOfBothSituations) {
  term_.type("Z").press(key::Enter);  // "Z" is shared: it moves to Z1
  term_.press(key::Down, 7).press(key::Esc).press(key::Enter);
  term_.press(key::Enter).press(key::Enter).press(key::Right).press(key::Enter);
  term_.type("31 12 2024").press(key::Enter).type("12").press(key::Enter).type("d").press(key::Esc);
  term_.press(key::End).press(key::Enter);
  edt(run_);
  std::string f = kempa::test::readFile(work_ / "a_01_40_1");
  EXPECT_NE(f.find("JUDETUL ALBA"), std::string::npos);
  size_t ff = f.find("\f", f.find("Situatia: 4001"));
  ASSERT_NE(ff, std::string::npos) << f;
  EXPECT_NE(f.find("Situatia: 4002", ff), std::string::npos);
  EXPECT_NE(f.find("32.000,00"), std::string::npos);
  EXPECT_TRUE(printer_.jobs().empty());
  EXPECT_EQ(term_.pending(), 0u);
}

// Another workstation's selection while a section work visits the base: the handler's window and
// an empty `l11`; after "Iesire" it selects from the full base.
TEST_F(Demo, AnotherStationSelectsOnlyAfterTheSectionVisit) {
  const std::filesystem::path other = root_.path() / "statie2";
  std::filesystem::create_directories(other);
  for (const auto& e : std::filesystem::directory_iterator(work_)) {
    const std::string n = e.path().filename().string();
    if (n.size() > 4 && n[0] == 'l' && n.find("x.") == 3) std::filesystem::copy_file(e.path(), other / n);
  }
  // 0: the window and no row, or (selecting) rows; 1 otherwise.
  auto otherSel = [&](bool selecting) {
    return kempa::test::inChild([&] {
      kempa::Run r = run_;
      ManualClock clock;
      screen::ScriptedTerminal term(clock);
      r.workdir = other;
      r.retea = "d";
      r.cale = run_.dataDir().string() + "/";
      r.terminal = &term;
      if (selecting)
        term.press(key::Down).press(key::Up).press(key::Esc).press(key::Enter).press(key::Enter, 2).press(key::Right).press(key::Enter);
      else
        term.press(key::Enter);  // the handler's window
      definitions::sel(r);
      const auto l11 = other / "l11.dbf";
      const size_t n = std::filesystem::exists(l11) ? kempa::test::tableRows(l11).size() : 0;
      ::_exit(selecting ? (n > 0 ? 0 : 1) : (term.showed("EROARE") && n == 0 ? 0 : 1));
    });
  };
  int during = -2;
  registry_.add("cul", [&](kempa::Run&) {
    if (during == -2) during = otherSel(false);
  });
  term_.type("A").press(key::Enter).press(key::Enter).press(key::Enter, 2).press(key::Enter, 2);
  for (int i = 0; i < 6; ++i) term_.type("n").press(key::Enter);
  term_.type("I");
  creufisect_local(run_);
  EXPECT_EQ(during, 0);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(otherSel(true), 0);
}

}  // namespace
}  // namespace kempa::output::test
