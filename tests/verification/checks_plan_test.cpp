// The plan checks: the comparisons each row gets in the quarter and the year form, in their
// orders, with the one line that leaves out the type and code; what the screen shows; nothing
// written anywhere.
#include "checks_fixture.h"

namespace kempa::verification::test {
namespace {

// Realised columns 01 to 04 and the plan columns 10, 11, 12 and 14.
std::vector<std::string> plan(const std::vector<std::string>& realised, const std::vector<std::string>& p) {
  return cols({{1, realised[0]}, {2, realised[1]}, {3, realised[2]}, {4, realised[3]},
               {10, p[0]}, {11, p[1]}, {12, p[2]}, {14, p[3]}});
}

// The lines of the pictures at the waits that show `code`'s lines, label by label in screen
// order, each as shown ("10 5102 ..." or blanks), from the first picture that has them.
std::vector<std::string> linesOf(const std::vector<std::string>& pictures, size_t from, const std::string& mark) {
  for (size_t i = from; i < pictures.size(); ++i) {
    if (pictures[i].find(mark) == std::string::npos) continue;
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < pictures[i].size()) {
      const size_t end = pictures[i].find('\n', at);
      const std::string l = pictures[i].substr(at, end - at);
      if (l.size() > 26 && l[20] == '/' && l[18] == '0') lines.push_back(rtrim(l));
      at = end == std::string::npos ? pictures[i].size() : end + 1;
    }
    return lines;
  }
  return {};
}

TEST_F(Checks, PlanComparisonsAndTheirOrdersInBothForms) {
  // A chapter of form 21 failing all four pairs, a form-20 chapter failing both, a form-20 row
  // of type 04 and a form-21 row of type 02, and a form-21 chapter within its plan.
  row("1", "0000000001", "20", "01", "0201", plan({"50", "90", "0", "0"}, {"0", "80", "70", "0"}));
  row("1", "0000000001", "20", "04", "0202", plan({"5", "5", "0", "0"}, {"0", "0", "0", "0"}));
  row("1", "0000000001", "21", "01", "5102", plan({"1", "2", "3", "4"}, {"10", "11", "12", "14"}));
  row("1", "0000000001", "21", "02", "510201", plan({"1", "2", "3", "4"}, {"0", "0", "0", "0"}));
  row("1", "0000000001", "21", "01", "6502", plan({"1", "2", "3", "4"}, {"1", "3", "4", "2"}));
  prepare();
  const std::string q1 = "01 0201           01/11               50            80           -30";
  struct Form {
    const char* name;
    std::vector<std::string> want;
  };
  const std::string bare(18, ' ');
  const std::vector<Form> forms = {
      {"verifplt",
       {q1, bare + "02/12               90            70            20",
        "01 5102           01/10                1            10            -9",
        "01 5102           02/14                2            14           -12",
        "01 5102           03/11                3            11            -8",
        bare + "04/12                4            12            -8"}},
      {"verifplt_an",
       {q1, bare + "02/12               90            70            20",
        "04 0202           01/11                5             0             5",
        "01 5102           03/11                3            11            -8",
        bare + "04/12                4            12            -8",
        "01 5102           01/10                1            10            -9",
        "01 5102           02/14                2            14           -12",
        "02 510201         03/11                3             0             3"}},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    const size_t from = term_.history().size();
    // The final prompt, the end message's wait, the last prompt where Esc also ends.
    term_.press(key::Enter).press(key::Enter).press(key::Esc);
    EXPECT_EQ(check(f.name), checks::Ended::done);
    EXPECT_EQ(term_.pending(), 0u);
    EXPECT_EQ(linesOf(term_.history(), from, "Titular: 0000000001"), f.want);
  }
  EXPECT_TRUE(term_.showed("SFARSIT VERIFICARE PLAN"));
  EXPECT_TRUE(term_.showed("Titular: 0000000001 1001 SCOALA 1"));
  EXPECT_TRUE(printer_.jobs().empty());
}

TEST_F(Checks, PlanOneUnitPagesOfThirteenAndNothingWritten) {
  // Seven form-21 chapters failing two pairs each: 14 lines, a page of 13 and one more.
  for (int i = 1; i <= 7; ++i)
    row("1", "0000000001", "21", "01", std::to_string(5100 + i), plan({"1", "2", "0", "0"}, {"0", "0", "0", "0"}));
  row("2", "0000000002", "21", "01", "5201", plan({"1", "2", "0", "0"}, {"0", "0", "0", "0"}));
  prepare();
  make("ll2", {{"01", "5101", "0000000009", "1.00", "2.00", "-1.00", "07/13"}});
  make("ll3", {{"01", "5101", "0000000009", "3.00", "2.00", "1.00", "06/14"}});
  const auto bytes = [this] {
    std::string all;
    for (const char* f : {"lot0102.dbf", "ll2.dbf", "ll3.dbf"}) all += kempa::test::readFile(run_.local(f));
    return all;
  };
  const std::string before = bytes();
  // The unit, one page break, the final prompt, the end message's wait.
  term_.press(key::Enter).press(key::Enter, 2).press(key::Enter);
  EXPECT_EQ(check("verifpl"), checks::Ended::done);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed("VERIFICARE PLAN"));
  EXPECT_TRUE(term_.showed("Tip ind"));
  // The second page begins with the last row's second line, type and code shown again.
  bool newPage = false;
  for (const std::string& p : term_.history())
    if (p.find("01 5107           02/14") != std::string::npos && p.find("01/10") == std::string::npos) newPage = true;
  EXPECT_TRUE(newPage);
  EXPECT_FALSE(term_.showed("5201"));
  EXPECT_EQ(bytes(), before);
  EXPECT_TRUE(printer_.jobs().empty());
}

}  // namespace
}  // namespace kempa::verification::test
