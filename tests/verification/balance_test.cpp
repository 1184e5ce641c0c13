// The balance checks over small batches and a small central base: the split and the signed
// difference, the form names, the headers and their prompts, the period choice, the one-holder
// names from the unit choice, the listing in k10 order (to the printer or into a file), and the
// central base's sector totals.
#include <functional>
#include <map>

#include "common/registry.h"
#include "platform/base/text.h"
#include "platform/report/printer.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"
#include "verification/balance.h"
#include "verification/checks.h"
#include "verification_fixture.h"

namespace kempa::verification::test {
namespace {

namespace tb = kempa::table;
using checks::Ended;

// Values by column: {{1, "100"}, {5, "120"}} gives val01 100 and val05 120, the rest 0.
std::vector<std::string> at(const std::map<int, std::string>& v) {
  std::vector<std::string> all(15, "0");
  for (const auto& [c, x] : v) all[static_cast<size_t>(c - 1)] = x;
  return all;
}

// The rows of ll70 / ll71 in the order given: class|form|code|val01|val02|val03|val04|label|form name.
std::vector<std::string> diffRows(tb::Table& t) {
  std::vector<std::string> all;
  const bool v4 = t.findField("val04") >= 0;
  for (t.goTop(); !t.eof(); t.skip())
    all.push_back(rtrim(t.str("codclas")) + "|" + t.str("codform") + "|" + rtrim(t.str("codind")) + "|" +
                  t.num("val01").toString(2) + "|" + t.num("val02").toString(2) + "|" + t.num("val03").toString(2) +
                  "|" + (v4 ? t.num("val04").toString(2) : "-") + "|" + rtrim(t.str("col")) + "|" +
                  rtrim(t.str("numeform")));
  return all;
}

class Balance : public Verify {
 protected:
  Balance() { run_.printer = &printer_; }

  void prepare() {
    for (const char* t : {"ll2", "ll3", "ll70", "ll71"}) make(t, {});
    open();
    for (const install::LayoutDef& l : cat_.layouts())
      kempa::test::writeFile(run_.dataDir() / (l.name + ".lay"), l.text);
    units();
  }

  Ended check(const std::string& name) {
    const checks::Check* c = checks::findCheck(name);
    EXPECT_NE(c, nullptr) << name;
    return checks::runCheck(run_, o_, *c);
  }

  // The nth printed job's lines that hold a label, in print order.
  std::vector<std::string> printedLabels(size_t job) {
    std::vector<std::string> out;
    const std::string& text = printer_.jobs().at(job).text;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
      const std::string l = text.substr(from, nl - from);
      for (const char* lab : {"01/05", "02/06", "01/15", "03/15", "04/15", "09/15"})
        if (l.find(lab) != std::string::npos) out.push_back(rtrim(l.substr(44, 20)));
    }
    return out;
  }

  std::string file(const std::string& name) { return kempa::test::readFile(run_.local(name)); }

  report::SinkPrinter printer_;
};

constexpr int kDialog = 3;  // Enter through the print dialog

TEST_F(Balance, QuarterSplitsBySignNamesFormsAndListsInK10Order) {
  row("1", "0000000001", "01", "01", "0101", at({{1, "100"}, {2, "200"}, {5, "120"}, {6, "150"}}));
  row("1", "0000000001", "01", "01", "0102", at({{1, "7"}, {2, "9"}, {5, "6"}, {6, "10"}}));
  row("1", "0000000001", "02", "01", "0201", at({{1, "5"}}));
  row("1", "0000000001", "05", "01", "0501", at({{1, "5"}}));  // not a quarterly form
  row("2", "0000000002", "40", "01", "4001", at({{2, "0.01"}}));
  prepare();
  // The form change, the holder change, the final prompt, the dialog.
  term_.press(key::Enter, 3).press(key::Enter, kDialog);
  EXPECT_EQ(check("veribilt_trim"), Ended::done);
  EXPECT_EQ(term_.pending(), 0u);
  // ll70 in k10 order: within a class and form, every "01/05" before every "02/06".
  EXPECT_EQ(diffRows(o_.ll70), (std::vector<std::string>{
                                   "1001|01|0101|100.00|120.00|-20.00|0.00|01/05|Bilant",
                                   "1001|01|0102|7.00|6.00|0.00|1.00|01/05|Bilant",
                                   "1001|01|0101|200.00|150.00|0.00|50.00|02/06|Bilant",
                                   "1001|01|0102|9.00|10.00|-1.00|0.00|02/06|Bilant",
                                   "1001|02|0201|5.00|0.00|0.00|5.00|01/05|Cont Rezultat Patrimonial",
                                   "2002|40|4001|0.01|0.00|0.00|0.01|02/06|Pl.res.-total",
                               }));
  EXPECT_TRUE(term_.showed("TITULAR: 0000000001 1001 SCOALA 1"));
  EXPECT_TRUE(term_.showed("FF 01"));
  EXPECT_TRUE(term_.showed("sold trim.crt"));
  // Under "descresteri", then under "cresteri"; the row's second line leaves the code out.
  EXPECT_TRUE(term_.showed("01         01/05            100              120            -20\n"
                           "           02/06            200              150                            50\n"
                           "02         01/05              7                6                             1"));
  EXPECT_TRUE(term_.showed("01         02/06              0                0                             0"));
  ASSERT_EQ(printer_.jobs().size(), 1u);
  EXPECT_EQ(printedLabels(0), (std::vector<std::string>{"0101           01/05", "0102           01/05",
                                                        "0101           02/06", "0102           02/06",
                                                        "0201           01/05", "4001           02/06"}));
  EXPECT_NE(printer_.jobs()[0].text.find("SCOALA 1"), std::string::npos);
  EXPECT_NE(printer_.jobs()[0].text.find("0,01"), std::string::npos);
  EXPECT_EQ(o_.batch.count(), 5);

  // The opening-balance check writes form 02 under its own name.
  o_.batch.setOrder("titind");
  o_.batch.goTop();
  term_.press(key::Down).press(key::Enter).type("d");  // "AN"
  term_.press(key::Enter, 3).press(key::Enter, kDialog);
  EXPECT_EQ(check("veribilt_tr1"), Ended::done);
  EXPECT_EQ(term_.pending(), 0u) << seen();
  ASSERT_EQ(diffRows(o_.ll70).size(), 4u);
  EXPECT_EQ(diffRows(o_.ll70)[2], "1001|02|0201|5.00|0.00|0.00|5.00|01/15|Cont. rezultat patrim.");
}

TEST_F(Balance, PeriodChoiceDecidesFormsAndColumns) {
  const std::string u = "0000000001";
  row("1", u, "01", "01", "0101", at({{1, "10"}, {15, "4"}}));
  row("1", u, "02", "01", "0201", at({{1, "7"}}));
  row("1", u, "25", "01", "2501", at({{1, "1"}}));
  row("1", u, "26", "01", "2601", at({{1, "50"}, {3, "5"}, {15, "2"}}));
  row("1", u, "27", "01", "2701", at({{1, "50"}, {9, "4"}}));
  row("1", u, "28", "01", "2801", at({{1, "50"}, {4, "3"}, {15, "3"}}));
  row("1", u, "53", "01", "5301", at({{1, "2"}}));
  lot_.push_back({"1", "1", "", "01", "01", "0101", "", "15", "0", "", "9"});  // a total row
  prepare();
  using Keys = std::function<void(screen::ScriptedTerminal&)>;
  struct Case {
    const char* what;
    Keys choice;
    std::vector<std::string> rows;  // form and label of each ll70 row
  };
  const std::vector<std::string> trim = {"01 01/15", "53 01/15"};
  const std::vector<std::string> an = {"01 01/15", "02 01/15", "25 01/15", "26 03/15", "27 09/15", "53 01/15"};
  const std::vector<Case> cases = {
      {"TRIM", [](auto& t) { t.press(key::Enter).type("d"); }, trim},
      {"AN", [](auto& t) { t.press(key::Down).press(key::Enter).type("D"); }, an},
      // "n" shows the buttons again on "TRIM"; other keys are refused at the question.
      {"n, then TRIM", [](auto& t) { t.press(key::Down).press(key::Enter).type("n").press(key::Enter).type("xyd"); },
       trim},
      {"N, then AN", [](auto& t) { t.press(key::Enter).type("N").press(key::Down).press(key::Enter).type("d"); }, an},
      // Esc leaves the buttons with the choice made; Esc at the question before any answer goes on.
      {"Esc, Esc", [](auto& t) { t.press(key::Esc).press(key::Esc); }, trim},
      // After an "n", Esc at the question keeps it: the buttons once more.
      {"n, Esc, d",
       [](auto& t) {
         t.press(key::Enter).type("n").press(key::Esc).press(key::Esc);
         t.press(key::Down).press(key::Enter).type("d");
       },
       an},
  };
  for (const Case& c : cases) {
    c.choice(term_);
    term_.press(key::Enter, static_cast<int>(c.rows.size())).press(key::Enter, kDialog);
    EXPECT_EQ(check("veribilt_tr1"), Ended::done) << c.what;
    EXPECT_EQ(term_.pending(), 0u) << c.what << seen();
    std::vector<std::string> got;
    for (o_.ll70.goTop(); !o_.ll70.eof(); o_.ll70.skip())
      got.push_back(o_.ll70.str("codform") + " " + rtrim(o_.ll70.str("col")));
    EXPECT_EQ(got, c.rows) << c.what;
  }
  // Column 03 against 15 on form 26; the total row never.
  o_.ll70.setOrder("");
  o_.ll70.go(4);
  EXPECT_EQ(o_.ll70.num("val01"), Decimal(5));
  EXPECT_EQ(o_.ll70.num("val04"), Decimal(3));
  EXPECT_TRUE(term_.showed("Titular; 0000000001 1001 SCOALA 1"));
  EXPECT_TRUE(term_.showed("ALEGERE TIP BUGET - TRIM./AN -"));
  EXPECT_TRUE(term_.showed("Dupa alegere tastati ESC"));
}

TEST_F(Balance, OneHolderNamesFromTheEntryAndIesireEndsTheChain) {
  nomopc_[0] = {"3", "1", "0000000001", "2105", "PRIMARIA X", "1", ""};
  row("1", "0000000001", "01", "01", "0101", at({{1, "3"}}));
  prepare();
  term_.press(key::Enter).press(key::Enter).press(key::Enter, kDialog);  // the first entry, the final prompt
  EXPECT_EQ(check("veribil_trim"), Ended::done);
  ASSERT_EQ(diffRows(o_.ll70).size(), 1u);
  o_.ll70.goTop();
  EXPECT_EQ(o_.ll70.str("codclas"), "21  ");
  const std::string name = rtrim(o_.ll70.str("numeo"));
  EXPECT_EQ(name, padTo("05 PRIMARIA X", 33) + " 0000000001");
  EXPECT_TRUE(term_.showed("Titular:2105 PRIMARIA X"));

  // "IESIRE": ll70 emptied, nothing printed, the rest of the chain does not run.
  Registry reg;
  registerVerification(reg);
  run_.modules = &reg;
  {
    HoldOpen hold(run_, o_);
    term_.press(key::Down, 2).press(key::Enter);
    for (const char* m : {"veribil_tr1", "veriflunar_a"}) {
      EXPECT_TRUE(startModule(run_, m));
      if (run_.stopChain) break;
    }
  }
  EXPECT_TRUE(run_.stopChain);
  EXPECT_TRUE(diffRows(o_.ll70).empty());
  EXPECT_EQ(printer_.jobs().size(), 1u);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_FALSE(term_.showed("VERIFICARE REALIZARI-CHELT.LUNARE-DDS TRIMx"));
  EXPECT_EQ(o_.batch.count(), 1);
}

TEST_F(Balance, MonthlySignsFilesNoticesAndPrompts) {
  const std::string u1 = "0000000001", u2 = "0000000002";
  row("1", u1, "01", "01", "0101", at({{1, "90"}, {2, "120"}, {5, "100"}, {6, "100"}, {7, "90"}, {9, "90"}}));
  row("1", u1, "31", "01", "3101", at({{1, "5"}}));
  row("1", u1, "40", "01", "4001", at({{1, "80"}, {5, "70"}, {7, "100"}, {9, "100"}}));
  row("1", u1, "53", "01", "5301", at({{1, "5"}}));
  row("1", u1, "54", "01", "5401", at({{1, "5"}}));
  row("2", u2, "41", "01", "4101", at({{1, "5"}}));
  prepare();
  const std::vector<std::string> files = {"difsold1_lu", "difsoldbiltr", "difsoldbilan"};
  auto written = [&] {
    std::vector<bool> w;
    for (const std::string& f : files) w.push_back(std::filesystem::exists(run_.local(f)));
    return w;
  };

  // Esc at the first prompt (the form change): no file, no notice; the next check empties ll70.
  term_.press(key::Esc);
  EXPECT_EQ(check("veribil_lunat"), Ended::escaped);
  EXPECT_EQ(diffRows(o_.ll70).size(), 2u);
  EXPECT_EQ(written(), (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(term_.showed("Se poate lista fisierul"));

  // The chain: two prompts in a row for a new holder with a new form.
  // veribil_lunat: form 40, holder 2, form 41, the final prompt; the two others: holder 2,
  // form 41, the final prompt. Each notice then waits its 3 seconds.
  for (const auto& [m, prompts] : std::vector<std::pair<const char*, int>>{
           {"veribil_lunat", 4}, {"veribil_trprect", 3}, {"veribil_anprect", 3}}) {
    term_.press(key::Enter, prompts);
    EXPECT_EQ(check(m), Ended::done) << m;
  }
  EXPECT_EQ(term_.pending(), 0u) << seen();
  EXPECT_EQ(written(), (std::vector<bool>{true, true, true}));
  // ll70 holds the check against the previous quarter, signed in val03; ll71 the last one.
  EXPECT_EQ(diffRows(o_.ll70), (std::vector<std::string>{"1001|40|4001|80.00|100.00|-20.00|0.00|01/07|Pl.res.-total",
                                                         "2002|41|4101|5.00|0.00|5.00|0.00|01/07|Pl.res.-Bug.stat"}));
  EXPECT_EQ(diffRows(o_.ll71), (std::vector<std::string>{"1001|40|4001|80.00|100.00|-20.00|-|01/09|Pl.res.-total",
                                                         "2002|41|4101|5.00|0.00|5.00|-|01/09|Pl.res.-Bug.stat"}));
  const std::string month = file("difsold1_lu");
  EXPECT_NE(month.find("-10,00"), std::string::npos);  // 90 against 100
  EXPECT_NE(month.find("20,00"), std::string::npos);   // 120 against 100
  EXPECT_NE(month.find("SCOALA 1"), std::string::npos);
  EXPECT_EQ(month.find("3101"), std::string::npos);
  EXPECT_EQ(month.find("5301"), std::string::npos);
  EXPECT_EQ(month.find("5401"), std::string::npos);
  EXPECT_NE(file("difsoldbiltr").find("-20,00"), std::string::npos);
  EXPECT_NE(file("difsoldbilan").find("-20,00"), std::string::npos);
  for (const char* n : {"Se poate lista fisierul DIFSOLD1_lu.PDF", "Se poate lista fisierul DIFSOLDBILTR.PDF",
                        "Se poate lista fisierul DIFSOLDBILAN.PDF", "FF 41", "  FF : 41", "Titular: 0000000002",
                        "sold init/fin.luna crt", "sold init/fin.luna prec.", "sold init. an prec.",
                        "sold final.an prec."})
    EXPECT_TRUE(term_.showed(n)) << n;
  EXPECT_TRUE(term_.showed("01         01/05                     90                      100            -10\n"
                           "01         02/06                    120                      100                            20"));

  // A rerun that walks nothing overwrites the three files with empty listings.
  for (const char* m : {"veribil_luna", "veribil_trprec", "veribil_anprec"}) {
    term_.press(key::Esc).press(key::Enter);  // Esc at the unit choice, the final prompt
    EXPECT_EQ(check(m), Ended::done) << m;
  }
  EXPECT_EQ(term_.pending(), 0u);
  for (const std::string& f : files) {
    EXPECT_EQ(file(f).find("01/0"), std::string::npos) << f;
    EXPECT_NE(file(f).find("DIFERENTE"), std::string::npos) << f;
  }
  EXPECT_TRUE(term_.showed("Se poate lista fisierul DIFSOLDBILan.PDF"));
  EXPECT_TRUE(term_.showed("sold ini. trim prec."));
  EXPECT_TRUE(term_.showed("VERIFICARE SOLDURI INITIALE BILANT,PLAT RESTANTE LUNA CURENTA -sold FINAL AN precedent"));
}

}  // namespace
}  // namespace kempa::verification::test
