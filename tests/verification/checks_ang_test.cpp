// The commitment and payments-within-credits checks: the pairs, the exempt codes and the rows
// examined as a table of cases; the lines' type and code across a page break; both closing
// prompts of the all-units checks; a writer killed over a large batch; two workstations
// printing "DIFANG" at once.
#include <sys/wait.h>
#include <unistd.h>

#include "checks_fixture.h"

namespace kempa::verification::test {
namespace {

struct Case {
  std::string type, code;
  std::vector<std::string> v;      // columns 04 to 07
  std::vector<std::string> found;  // label|val01|val02|val03
};

std::vector<std::string> from04(const std::vector<std::string>& v) {
  std::vector<std::string> all = {"0", "0", "0"};
  all.insert(all.end(), v.begin(), v.end());
  return all;
}

const std::vector<std::string> kRising = {"100", "150", "200", "250"};

TEST_F(Checks, CommitmentPairsExemptCodesAndTheRowsExamined) {
  const std::vector<std::string> allFive = {"04/05|100.00|150.00|50.00", "04/06|100.00|200.00|100.00",
                                            "05/06|150.00|200.00|50.00", "04/07|100.00|250.00|150.00",
                                            "05/07|150.00|250.00|100.00"};
  const std::vector<std::string> exempt = {allFive[0], allFive[3], allFive[4]};
  const std::vector<Case> cases = {
      {"01", "5102", kRising, allFive},
      {"02", "510201", {"300", "200", "100", "150"}, {}},  // only col07 above col06
      {"03", "51020101", {"100", "100", "100", "100"}, {}},
      {"10", "510256", kRising, exempt},
      {"10", "510265", kRising, exempt},
      {"14", "5102710101", kRising, exempt},
      {"13", "51027101", kRising, allFive},  // "7101" alone is not the exempt code
      {"09", "6502", {"0", "0.01", "0", "0"}, {"04/05|0.00|0.01|0.01"}},
      {"04", "5102", kRising, {}},
      {"06", "5103", kRising, {}},
      {"15", "5104", kRising, {}},
      {"01", "9102", kRising, {}},
      // Bad codes: a blank sorts below "9", a letter above it; blanks break an exempt code.
      {"01", " 102", kRising, allFive},
      {"01", "A102", kRising, {}},
      {"10", "5102 6", kRising, allFive},
      {"14", "5102710 01", kRising, allFive},
  };
  std::map<std::string, std::vector<std::string>> want;
  size_t findings = 0;
  for (const Case& c : cases) {
    row("1", "0000000001", "21", c.type, c.code, from04(c.v));
    if (!c.found.empty()) want[rtrim(c.code)] = c.found;
    findings += c.found.size();
  }
  row("1", "0000000001", "20", "01", "0102", from04(kRising));  // another form
  prepare();
  // Page breaks of a 10-line page, the final and the second closing prompt, the print dialog.
  term_.press(key::Enter, static_cast<int>((findings - 1) / 10) + 2).press(key::Enter, 3);
  EXPECT_EQ(check("verifangt"), checks::Ended::done);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(byCode(o_.ll2), want);
  // The cent is kept in the table and shown as 0.
  EXPECT_TRUE(term_.showed("09 6502           04/05                0             0             0"));
  EXPECT_TRUE(term_.showed("Se poate lista fisierul DIFANG.PDF"));
  ASSERT_EQ(printer_.jobs().size(), 1u);
  EXPECT_NE(printer_.jobs()[0].text.find("0,01"), std::string::npos);
}

TEST_F(Checks, PaymentsWithinCredits) {
  row("1", "0000000001", "21", "01", "5102", from04({"100", "0", "0", "100"}));
  row("1", "0000000001", "21", "02", "510201", from04({"100", "500", "500", "101"}));
  row("1", "0000000001", "21", "10", "510256", from04({"0", "0", "0", "0.01"}));  // no code exempt
  prepare();
  // The unit, the final prompt, the end message's wait, the print dialog.
  term_.press(key::Enter, 3).press(key::Enter, 3);
  EXPECT_EQ(check("verifang56"), checks::Ended::done);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(rows(o_.ll2), (std::vector<std::string>{"02|510201|0000000001|101.00|100.00|1.00|07/04",
                                                    "10|510256|0000000001|0.01|0.00|0.01|07/04"}));
  for (const char* text : {"VERIFICARE PLATI-CREDITE",
                           "Se verifica relatia PLATI-CREDITE BUGETARE (COL.07-Plati <= col.04-Credite) ",
                           "02 510201         07/04              101           100             1",
                           "SFARSIT VERIFICARE PLATI-CREDITE ", "Se poate lista fisierul DIFANG.PDF"})
    EXPECT_TRUE(term_.showed(rtrim(text))) << text;  // the pictures lose trailing blanks
}

TEST_F(Checks, CommitmentLinesAfterTheFirstPairOmitTheCodeUntilAPageBreak) {
  row("1", "0000000001", "21", "10", "510256", from04(kRising));  // three lines
  row("1", "0000000001", "21", "10", "510257", from04(kRising));  // five
  row("1", "0000000001", "21", "10", "510258", from04(kRising));  // two, then a new page
  prepare();
  term_.press(key::Enter, 3).press(key::Enter, 3);
  EXPECT_EQ(check("verifangt"), checks::Ended::done);
  EXPECT_EQ(term_.pending(), 0u);
  std::string page1, page2;
  for (const std::string& p : term_.history()) {
    if (page1.empty() && p.find("10 510258         04/05") != std::string::npos) page1 = p;
    if (page2.empty() && p.find("10 510258         05/06") != std::string::npos) page2 = p;
  }
  ASSERT_FALSE(page1.empty());
  ASSERT_FALSE(page2.empty());
  EXPECT_NE(page1.find("Tip ind"), std::string::npos);  // the caption under the unit header
  EXPECT_NE(page1.find("                  04/06"), std::string::npos);
  EXPECT_EQ(page1.find("05/06"), page1.rfind("05/06"));  // only the second row's
  EXPECT_NE(page2.find("10 510258         04/07"), std::string::npos);  // no "04/05" on this page
  EXPECT_EQ(page2.find("04/05"), std::string::npos);
}

TEST_F(Checks, CommitmentClosingPromptsOfTheAllUnitsCheck) {
  row("1", "0000000001", "21", "01", "5102", from04(kRising));
  prepare();
  // Esc at the first closing prompt is any key; Esc at the second ends without the listing.
  term_.press(key::Esc).press(key::Esc);
  EXPECT_EQ(check("verifangt"), checks::Ended::escaped);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(rows(o_.ll2).size(), 5u);
  EXPECT_TRUE(printer_.jobs().empty());
  EXPECT_FALSE(term_.showed("SFARSIT VERIFICARE ANGAJAMENTE"));
  EXPECT_EQ(o_.batch.count(), 1);

  // The one-unit check ends with its message and lists.
  term_.press(key::Enter).press(key::Esc).press(key::Enter).press(key::Enter, 3);
  EXPECT_EQ(check("verifang"), checks::Ended::done);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed("SFARSIT VERIFICARE ANGAJAMENTE"));
  EXPECT_EQ(printer_.jobs().size(), 1u);
}

TEST_F(Checks, ABatchWithoutExpenditureRowsListsEmpty) {
  row("1", "0000000001", "20", "01", "0102", from04(kRising));
  prepare();
  term_.press(key::Enter, 2).press(key::Enter, 3);
  EXPECT_EQ(check("verifangt"), checks::Ended::done);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(rows(o_.ll2).empty());
  EXPECT_EQ(printer_.jobs().size(), 1u);
}

TEST_F(Checks, CommitmentCheckKilledWhileWritingLeavesATableTheNextRunRefills) {
  constexpr int kRows = 100000;
  for (int i = 0; i < kRows; ++i)  // every tenth row fails "04/05"
    row("1", "0000000001", "21", "01", std::to_string(5000000 + i), from04({"100", i % 10 ? "100" : "101"}));
  prepare();
  const int findings = kRows / 10;
  term_.press(key::Enter, (findings - 1) / 10 + 2).press(key::Enter, 3);
  const int status = kempa::test::inChild([&] {
    checks::runCheck(run_, o_, *checks::findCheck("verifangt"), [](long n) {
      if (n == 5000) std::_Exit(3);
    });
  });
  EXPECT_EQ(status, 3);
  {
    kempa::table::Table t = kempa::table::Table::open(run_.local("ll2.dbf"), {kempa::table::Access::Exclusive});
    EXPECT_LE(t.count(), 5000);
  }
  EXPECT_EQ(check("verifangt"), checks::Ended::done);
  EXPECT_EQ(term_.pending(), 0u);
  const std::vector<std::string> all = rows(o_.ll2);
  ASSERT_EQ(all.size(), static_cast<size_t>(findings));
  EXPECT_EQ(all.front(), "01|5000000|0000000001|100.00|101.00|1.00|04/05");
  EXPECT_EQ(all.back(), "01|5099990|0000000001|100.00|101.00|1.00|04/05");
}

TEST_F(Checks, TwoWorkstationsPrintTheirOwnDifangAtOnce) {
  kempa::test::TempDir other;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The other workstation: its own working directory, batch and ll2.
    run_.workdir = other.path();
    row("2", "0000000002", "21", "01", "5102", from04({"700", "777"}));
    prepare();
    term_.press(key::Enter, 2).press(key::Enter, 3);
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) std::_Exit(5);
    const checks::Ended e = check("verifangt");
    const bool ok = e == checks::Ended::done && printer_.jobs().size() == 1 &&
                    printer_.jobs()[0].text.find("77,00") != std::string::npos &&
                    printer_.jobs()[0].text.find("55,00") == std::string::npos;
    std::_Exit(ok ? 0 : 1);
  }
  row("1", "0000000001", "21", "01", "5102", from04({"500", "555"}));
  prepare();
  term_.press(key::Enter, 2).press(key::Enter, 3);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(check("verifangt"), checks::Ended::done);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(printer_.jobs().size(), 1u);
  EXPECT_NE(printer_.jobs()[0].text.find("55,00"), std::string::npos);
  EXPECT_EQ(printer_.jobs()[0].text.find("77,00"), std::string::npos);
  EXPECT_EQ(rows(o_.ll2), (std::vector<std::string>{"01|5102|0000000001|500.00|555.00|55.00|04/05"}));
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace kempa::verification::test
