// The print of a batch's forms: the trimming of the copy, the two layouts through the printer
// sink, and the refused codes and batches.
#include <gtest/gtest.h>

#include "batches/batches.h"
#include "batches/lulvo.h"
#include "fixture.h"
#include "platform/report/layout.h"

namespace kempa::batches::test {
namespace {

class Print : public Batches {
 protected:
  void SetUp() override {
    // The layouts are written from the catalogue into the data directory as .lay files, so a test
    // can replace one there to see how the print reacts.
    for (const auto& lay : cat_.layouts())
      if (lay.name.rfind("capulvo", 0) == 0) kempa::test::writeFile(run_.dataDir() / (lay.name + ".lay"), lay.text);
    make("nomopc", {{"3", "1", "4221306", "10", "MINISTERUL FINANTELOR", "1", "MINISTERUL FINANTELOR "},
                    {"3", "1", "4221306", "10", "MINISTERUL FINANTELOR", "2", "PUBLICE"},
                    {"3", "2", "4262152", "01", "JUDETUL ALBA", "1", "JUDETUL ALBA"}});
    // Each row starts with the same fixed fields, including 15 for the number of columns. The
    // values given may be fewer than 15; the columns left out read as 0.00 in the copy.
    auto row = [](const char* sect, const char* ord, const char* form, const char* type, const char* code,
                  std::vector<std::string> vals) {
      install::Row r = {"3", sect, ord, form, type, code, code, "15", "1", "n"};
      for (auto& v : vals) r.push_back(v);
      return r;
    };
    const char* m = "4221306";
    // The values are placed around the limits of the trimming rules. Form 03 has its only amount
    // in column 10 and 01001 has its only one in column 3, the first columns their forms do not
    // print, so both rows must go. 01085 has 100 in column 1 and must stay.
    makeBatch("lot0102", {
        row("1", m, "21", "01", "5101", {"0", "0", "0", "0", "0", "0", "0", "0", "500"}),
        row("1", m, "21", "02", "510101", {"1234567.89", "2000", "3", "4", "5", "6", "7", "8", "9", "99"}),
        row("1", m, "03", "25", "03001", {"0", "0", "0", "0", "0", "0", "0", "0", "0", "500"}),
        row("1", m, "01", "25", "01001", {"0", "0", "700"}),
        row("1", m, "01", "25", "01085", {"100", "0", "700", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "15"}),
        row("1", m, "07", "25", "07001", {"11", "22", "33"}),
        row("1", m, "20", "01", "0702", {}),
        row("1", m, "56", "25", "56001", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}),
        row("2", "4262152", "21", "01", "5102", {"10", "20", "30", "40"}),
    });
  }

  // "COD LOT SURSA     :" with `code`, "d", then the print dialog for capulvo1, the question
  // answered with `yearEnd` and, on "d", the dialog again.
  void script(const std::string& code, char yearEnd) {
    term_.line(code).type("d");
    term_.press(key::Enter, 3);
    term_.type(std::string(1, yearEnd));
    if (yearEnd == 'd') term_.press(key::Enter, 3);
  }

  // The expected prints are read from the source tree, not from the test's own data directory.
  std::string golden(const std::string& name) {
    return kempa::test::readFile(std::filesystem::path(KEMPA_SOURCE_DIR) / "tests/batches/golden" / name);
  }
};

// removeUpTo is the last of the leading columns that must all be zero for a row to be dropped, and
// zeroFrom is the first column that is cleared. A 0 switches that step off: form 33 looks at all
// 15 columns and has none left to clear, and form 07 is not trimmed at all.
TEST(Trimming, RulesOfTheFormGroups) {
  struct Case {
    const char* form;
    int remove, zero;
  } cases[] = {{"01", 2, 3}, {"45", 2, 3}, {"50", 2, 3}, {"31", 2, 3}, {"04", 3, 4}, {"25", 4, 5},
               {"21", 9, 9}, {"65", 9, 9}, {"03", 9, 10}, {"26", 9, 10}, {"28", 10, 11}, {"56", 12, 13},
               {"27", 13, 14}, {"33", 15, 0}, {"07", 0, 0}, {"51", 0, 0}};
  for (const auto& c : cases) {
    TrimRule r = trimRule(c.form);
    EXPECT_EQ(r.removeUpTo, c.remove) << c.form;
    EXPECT_EQ(r.zeroFrom, c.zero) << c.form;
  }
}

TEST_F(Print, TrimmedFormsGoToThePrinterAndTheBatchStaysAsItWas) {
  // The table and its index are both kept, since a change of either would mean that the trimming
  // had worked on the batch instead of on the copy.
  std::string before = kempa::test::readFile(run_.workdir / "lot0102.dbf");
  std::string beforeIndex = kempa::test::readFile(run_.workdir / "lot0102.cdx");
  script("0102", 'd');
  ulvo(run_);
  EXPECT_EQ(term_.pending(), 0u);
  ASSERT_EQ(printer_.jobs().size(), 2u);
  EXPECT_EQ(printer_.jobs()[0].title, "capulvo1");
  // With this variable set, both files are rewritten from the current run before they are read
  // back, so the two comparisons below then pass whatever was printed. The new files have to be
  // read through before they are kept.
  if (getenv("KEMPA_WRITE_GOLDEN")) {
    kempa::test::writeFile(std::filesystem::path(KEMPA_SOURCE_DIR) / "tests/batches/golden/capulvo1.txt", printer_.jobs()[0].text);
    kempa::test::writeFile(std::filesystem::path(KEMPA_SOURCE_DIR) / "tests/batches/golden/capulvo.txt", printer_.jobs()[1].text);
  }
  EXPECT_EQ(printer_.jobs()[0].text, golden("capulvo1.txt"));
  EXPECT_EQ(printer_.jobs()[1].text, golden("capulvo.txt"));
  EXPECT_EQ(kempa::test::readFile(run_.workdir / "lot0102.dbf"), before);
  EXPECT_EQ(kempa::test::readFile(run_.workdir / "lot0102.cdx"), beforeIndex);
  EXPECT_TRUE(term_.showed("Editare date din Lot0102"));
  // The copy: zero rows gone, the columns a form does not print at 0, form 07 untouched.
  std::vector<std::string> copy = rows(run_.workdir / "lulvo.dbf");
  // Nine rows went in and six are left. The copy is in the order of its key, not in the order the
  // rows were added, so 01085 comes first.
  ASSERT_EQ(copy.size(), 6u);
  // For form 01 the columns from 3 on are cleared: 100, 0, 700 becomes 100.00, 0.00, 0.00.
  EXPECT_NE(copy[0].find("|01|25|01085|01085|15|1|n|100.00|0.00|0.00|"), std::string::npos);
  EXPECT_NE(copy[1].find("|07|25|07001|07001|15|1|n|11.00|22.00|33.00|"), std::string::npos);
  EXPECT_EQ(copy[2].substr(copy[2].find("|n|")), "|n|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00");
}

TEST_F(Print, NoPrintsTheCurrentFormsAlone) {
  script("0102", 'n');
  ulvo(run_);
  // One job only: on "n" the second layout is not run, and script() queues no dialog for it.
  ASSERT_EQ(printer_.jobs().size(), 1u);
  EXPECT_TRUE(term_.showed("Doriti listarea form.56 si celor de sf.an?(d/n)"));
}

TEST_F(Print, AMissingBatchIsNamed) {
  // The script stops at the message. There is neither a dialog nor a question about the second
  // print when the batch is not there.
  term_.line("0502").type("d").press(key::Enter);
  ulvo(run_);
  EXPECT_TRUE(term_.showed("lot0502 nu exista"));
  EXPECT_TRUE(term_.showed("    Tastati ENTER"));
  EXPECT_TRUE(printer_.jobs().empty());
}

TEST_F(Print, AFirstUnitMissingFromTheRegisterPrintsBlanks) {
  // The register now lacks 4221306, the holder with which the batch begins. Its rows are still
  // printed, but the heading has nothing to take the name from.
  make("nomopc", {{"3", "2", "4262152", "01", "JUDETUL ALBA", "1", "JUDETUL ALBA"}});
  script("0102", 'n');
  ulvo(run_);
  ASSERT_EQ(printer_.jobs().size(), 1u);
  std::string first = printer_.jobs()[0].text.substr(0, printer_.jobs()[0].text.find('\n', 0));
  // Skips the first line and its line end. The second line is where the class code and the name of
  // the unit would stand.
  std::string second = printer_.jobs()[0].text.substr(first.size() + 1);
  second = second.substr(0, second.find('\n'));
  EXPECT_EQ(second, "");  // neither the class code nor the name
  EXPECT_EQ(printer_.jobs()[0].text.find("MINISTERUL"), std::string::npos);
}

TEST_F(Print, CodesOfOtherThanFourDigitsAreRefused) {
  for (const char* code : {"12a4", "123"}) {
    SCOPED_TRACE(code);
    term_.line(code).press(key::Enter);   // the message
    term_.press(key::Esc);                // Esc ends the step
    ulvo(run_);
    EXPECT_TRUE(term_.showed("Codul lotului are 4 cifre: numarul si varianta"));
    EXPECT_EQ(term_.pending(), 0u);
  }
  // "n" at "CORECT?(d/n)" asks the code again.
  term_.line("0102").type("n").press(key::Esc);
  ulvo(run_);
  EXPECT_TRUE(printer_.jobs().empty());
}

TEST_F(Print, ALayoutThatCannotRunPrintsNothing) {
  // Replaces the layout that SetUp wrote with one whose only field refers to "nimic".
  kempa::test::writeFile(run_.dataDir() / "capulvo1.lay", "KEMPA LAYOUT 1\nband detail lines 1\nfield 0 0 5 = nimic\n");
  term_.line("0102").type("d").press(key::Enter);  // the message
  // The question about the second print still comes after the first layout has failed, so it needs
  // an answer of its own.
  term_.type("n");
  ulvo(run_);
  EXPECT_TRUE(printer_.jobs().empty());
  EXPECT_TRUE(term_.showed("Macheta nu poate fi listata: capulvo1"));
}

}  // namespace
}  // namespace kempa::batches::test
