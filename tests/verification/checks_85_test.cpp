// The title-85 check: which rows it examines and what it finds, as a table of cases; a row of
// ten findings across a page break in both twins; Esc at a prompt among a row's tests.
#include "checks_fixture.h"

namespace kempa::verification::test {
namespace {

struct Case {
  std::string form, type, code;
  std::map<int, std::string> v;
  std::vector<std::string> found;  // label|val01|val02|val03
};

TEST_F(Checks, Title85FindingsAndTheRowsExamined) {
  const std::vector<Case> cases = {
      {"21", "10", "510285", {{5, "-20"}, {6, "-20"}, {7, "-20"}, {1, "-5"}, {8, "9"}}, {}},
      // The pair findings and the sign tests of columns 05 and 06 both.
      {"21", "10", "520285", {{5, "100"}, {6, "100"}},
       {"05/07|100.00|0.00|100.00", "06/07|100.00|0.00|100.00", "05>0|100.00|0.00|0.00", "06>0|100.00|0.00|0.00"}},
      {"21", "10", "530285", {{2, "7"}, {4, "9.50"}}, {"02>0|7.00|0.00|0.00", "04>0|9.50|0.00|0.00"}},
      {"21", "10", "540285", {{9, "3"}}, {"09<>0|3.00|0.00|0.00"}},
      {"21", "10", "550285", {{9, "-0.01"}}, {"09<>0|-0.01|0.00|0.00"}},
      {"21", "14", "5502850101", {{8, "40"}}, {}},  // column 08 is not tested
      // Column 07 only in its pairs, never by its sign.
      {"21", "10", "560285", {{7, "5"}}, {"05/07|0.00|5.00|-5.00", "06/07|0.00|5.00|-5.00"}},
      {"21", "13", "57028501", {{1, "5"}}, {}},
      {"20", "10", "070285", {{1, "5"}}, {}},
      {"21", "14", "5001850101", {{1, "5"}}, {"01>0|5.00|0.00|0.00"}},
      {"21", "10", "5102", {{1, "5"}}, {}},  // no title at all
      // Bad codes: the title is characters 5-6 alone.
      {"21", "10", " 10285", {{1, "5"}}, {"01>0|5.00|0.00|0.00"}},
      {"21", "10", "5102 5", {{1, "5"}}, {}},
      {"21", "10", "51028A", {{1, "5"}}, {}},
      {"21", "10", "A10285", {{3, "1"}}, {"03>0|1.00|0.00|0.00"}},
  };
  std::map<std::string, std::vector<std::string>> want;
  size_t findings = 0;
  for (const Case& c : cases) {
    row("1", "0000000001", c.form, c.type, c.code, cols(c.v));
    if (!c.found.empty()) want[rtrim(c.code)] = c.found;
    findings += c.found.size();
  }
  prepare();
  // Page breaks of a 14-line page, the final prompt, the print dialog.
  term_.press(key::Enter, static_cast<int>((findings - 1) / 14) + 1).press(key::Enter, 3);
  EXPECT_EQ(check("verif85"), checks::Ended::done);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(byCode(o_.ll2), want);
  EXPECT_TRUE(term_.showed("VERIFICARE TILUL 85"));
  EXPECT_TRUE(term_.showed("10 520285         05/07              100             0           100"));
  EXPECT_TRUE(term_.showed("10 520285         05>0               100"));
  ASSERT_EQ(printer_.jobs().size(), 1u);
  EXPECT_NE(printer_.jobs()[0].text.find("-0,01"), std::string::npos);
}

// Ten findings: every pair differs, col09 is not zero and columns 01 to 06 are positive.
const std::map<int, std::string> kTen = {{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "30"},
                                         {6, "20"}, {7, "10"}, {9, "9"}};
const std::vector<std::string> kTenLabels = {"05/06", "05/07", "06/07", "09<>0", "01>0",
                                             "02>0", "03>0", "04>0", "05>0", "06>0"};

// The first picture at a wait, from `from` on, whose body starts with `line`.
int pageStarting(const std::vector<std::string>& pictures, size_t from, const std::string& line) {
  for (size_t i = from; i < pictures.size(); ++i) {
    size_t at = 0;
    for (int r = 0; r < 5 && at != std::string::npos; ++r) at = pictures[i].find('\n', at) + 1;
    if (pictures[i].compare(at, line.size(), line) == 0) return static_cast<int>(i);
  }
  return -1;
}

TEST_F(Checks, Title85TenFindingsAcrossAPageBreakShownAndWrittenOnce) {
  // The first row fills ten of the page's fourteen lines; the second breaks after "09<>0".
  row("1", "0000000001", "21", "10", "510285", cols(kTen));
  row("1", "0000000001", "21", "14", "5102850101", cols(kTen));
  prepare();
  struct Twin {
    const char* name;
    int choice;                    // keys of the unit choice
    std::vector<std::string> bare; // lines of the second row on page 1 without type and code
    std::vector<std::string> full; // and those with them, besides "05/06"
    std::vector<std::string> first;  // lines of the first row, as shown
  };
  const std::string bare(18, ' ');
  for (const Twin& t : {Twin{"verif85", 0, {"05/07", "06/07"}, {"09<>0"}, {"10 510285         02>0", bare + "05/07"}},
                        Twin{"verif85t", 1, {"05/07", "06/07", "09<>0"}, {},
                             {"10 510285         01>0", bare + "02>0", bare + "09<>0"}}}) {
    SCOPED_TRACE(t.name);
    const size_t from = term_.history().size();
    term_.press(key::Enter, t.choice).press(key::Enter, 2).press(key::Enter, 3);
    EXPECT_EQ(check(t.name), checks::Ended::done);
    EXPECT_EQ(term_.pending(), 0u);
    auto table = byCode(o_.ll2);
    std::vector<std::string> written;
    for (const std::string& l : table["5102850101"]) written.push_back(l.substr(0, l.find('|')));
    EXPECT_EQ(written, kTenLabels);
    EXPECT_EQ(table["510285"].size(), 10u);
    // Page 2 begins with the second row's first column test, with its type and code.
    const auto& pics = term_.history();
    const int second = pageStarting(pics, from, "14 5102850101     01>0");
    ASSERT_GE(second, 1);
    const std::string& first = pics[static_cast<size_t>(second - 1)];
    EXPECT_NE(first.find("14 5102850101     05/06"), std::string::npos);
    for (const std::string& l : t.bare) EXPECT_NE(first.find(bare + padTo(l, 8) + " "), std::string::npos) << l;
    for (const std::string& l : t.full) EXPECT_NE(first.find("14 5102850101     " + l), std::string::npos) << l;
    for (const std::string& l : t.first) EXPECT_NE(first.find(l), std::string::npos) << l;
    EXPECT_EQ(first.find("01>0           "), first.rfind("01>0           "));  // the first row's, once
    for (const char* l : {"05/06", "05/07", "06/07", "09<>0"})
      EXPECT_EQ(pics[static_cast<size_t>(second)].find(l), std::string::npos) << l;
  }
  EXPECT_EQ(printer_.jobs().size(), 2u);
}

TEST_F(Checks, Title85EscAmongARowsColumnTestsKeepsWhatWasWrittenAndPrintsNothing) {
  row("1", "0000000001", "21", "10", "510285", cols(kTen));
  row("1", "0000000001", "21", "14", "5102850101", cols(kTen));
  row("2", "0000000002", "21", "10", "510285", cols(kTen));
  prepare();
  term_.press(key::Esc);
  EXPECT_EQ(check("verif85"), checks::Ended::escaped);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(rows(o_.ll2).size(), 14u);
  EXPECT_EQ(rows(o_.ll2).back(), "14|5102850101|0000000001|9.00|0.00|0.00|09<>0");
  EXPECT_TRUE(printer_.jobs().empty());
  EXPECT_EQ(o_.batch.count(), 3);
}

}  // namespace
}  // namespace kempa::verification::test
