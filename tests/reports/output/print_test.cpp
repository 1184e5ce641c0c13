// The print members over one print list: the rows, codes, sums and memos each writes, the
// order, the page layouts each stretch prints under; the members' own rules; no data; failures.
#include <gtest/gtest.h>

#include <functional>

#include "common/registry.h"
#include "platform/base/text.h"
#include "platform/table/table.h"
#include "print_fixture.h"
#include "reports/output/output.h"

namespace kempa::output::test {
namespace {

namespace tb = kempa::table;
using Lines = std::vector<std::string>;

std::string padded(const std::string& s) { return padTo(s, 54); }
// A title text of one line as its memo holds it: the line break, the stored text less its last
// character.
std::string title(const std::string& s) { return "\n" + padded(s).substr(0, 53); }

const char* kAnt201 = "ANT201\n31 12 2024\n0001 101 201";
const char* kAnt202 = "ANT202\n31 12 2024\n0002 102 202";

struct MemberCase {
  const char* module;
  std::function<void(Print&)> keys;
  Lines rows, textt, text1;
  Lines pages;  // the page headers in the job, in order; empty: no job
};

class Members : public Print, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(Members, WalkTheListIntoReportRows) {
  const MemberCase& c = GetParam();
  printLines(mixedLines());
  Registry reg;
  registerOutput(reg);
  run_.modules = &reg;
  c.keys(*this);
  ASSERT_TRUE(startModule(run_, c.module));
  EXPECT_EQ(run_.varer, 0);
  EXPECT_EQ(rows(), c.rows);
  EXPECT_EQ(memos("textt"), c.textt);
  EXPECT_EQ(memos("text1"), c.text1);
  if (c.pages.empty()) {
    EXPECT_TRUE(printer_.jobs().empty());
    return;
  }
  ASSERT_EQ(printer_.jobs().size(), 1u);
  const std::string& job = printer_.jobs()[0].text;
  size_t at = 0;
  for (const std::string& p : c.pages) {
    size_t found = job.find(p, at);
    EXPECT_NE(found, std::string::npos) << p << "\n" << job;
    at = found == std::string::npos ? at : found;
  }
}

const std::string kD1Sums15 = "01=260000.00,08=8.00,09=9.00,15=15.00";
const std::string kD1Sums20 = kD1Sums15 + ",16=16.00,20=20.00";

INSTANTIATE_TEST_SUITE_P(
    Print, Members,
    ::testing::Values(
        // Every line a row; a header per situation; suma21 and above stay zero; each situation
        // under its own page layout, pages numbered on.
        MemberCase{"edtsit",
                   [](Print& p) {
                     p.date();
                     p.noList();
                     p.dialog();
                   },
                   {"0001|101|201|||A1|Titlu A1|", "0001|101|201|||D1|Date D1|" + kD1Sums20,
                    "0001|101|201|||D2|Date D2|01=2.00", "0001|101|201|||T2|Titlu T2|",
                    "0002|102|202|||D3|Date D3|01=3.00", "0002|102|202|||T4|Titlu T4|",
                    "0002|102|202|||D4|Date D4|01=4.00"},
                   {kAnt201, "", "", "", kAnt202, "", ""},
                   Lines(7),
                   {"CAP101 pagina   1", "0001 A1", "0001 D1                    260.000,00", "CAP102 pagina   2",
                    "0002 D4"}},
        // Blocks of title and data lines: the "1" line passed over, the title without data
        // dropped, a block opening with a data line has no title; `ant` blank.
        MemberCase{"edtint",
                   [](Print& p) {
                     p.date();
                     p.dialog();
                   },
                   {"0001|101||A1||D1|Date D1|" + kD1Sums15, "0002|102||D3||D3|Date D3|01=3.00",
                    "0002|102||T4||D4|Date D4|01=4.00"},
                   {title("Titlu A1"), "", title("Titlu T4")},
                   Lines(3),
                   {"CAP101 pagina   1", "0001 D1", "CAP102 pagina   2", "0002 D3", "0002 D4"}},
        MemberCase{"edtobt",
                   [](Print& p) {
                     p.date();
                     p.noList();
                     p.dialog();
                   },
                   {"0001|101|201|A1||D1|Date D1|" + kD1Sums15, "0002|102|202|D3||D3|Date D3|01=3.00",
                    "0002|102|202|T4||D4|Date D4|01=4.00"},
                   {title("Titlu A1"), "", title("Titlu T4")},
                   Lines(3),
                   {"CAP101 pagina   1", "CAP102 pagina   2"}},
        // Read by situation, holder, kind and code: the blank kinds come first and are passed
        // over; "0" titles, "1" data; the header per block in text1 with the block's code.
        MemberCase{"edtsit_tit",
                   [](Print& p) {
                     p.date();
                     p.noList();
                     p.dialog();
                   },
                   {"0001|101|201||1111|D2|Date D2|01=2.00"},
                   {title("Date D1")},
                   {std::string(kAnt201) + " D1"},
                   {"CAP101 pagina   1", "0001 D2"}}));

TEST_F(Print, EdtsitTitBuildsItsOrderOnTheReportRows) {
  printLines(mixedLines());
  date();
  noList();
  dialog();
  edtsit_tit(run_);
  tb::Table l12 = tb::Table::open(work_ / "l12", {tb::Access::Shared, true});
  EXPECT_TRUE(l12.hasTag("cod"));
  tb::Table l50 = tb::Table::open(work_ / "l50", {tb::Access::Shared, true});
  ASSERT_TRUE(l50.hasTag("codfisc"));
  EXPECT_TRUE(l50.hasTag("k1"));
}

// edtsit_tit on the lines of a holder whose name takes three register lines: the first two of
// kind " ", the third "0", then the output lines "1".
TEST_F(Print, EdtsitTitTakesTheLastNameLineAsTitle) {
  printLines({
      {"110", "Ministerul", " ", "0001", "101", "201", "1110", {}},
      {"", "de test", " ", "0001", "101", "201", "1110", {}},
      {"", "al fixturii", "0", "0001", "101", "201", "1110", {}},
      {"0000010100", "Ministerul", "1", "0001", "101", "201", "1110", {{1, "10"}, {9, "9"}}},
      {"0000010200", "Ministerul", "1", "0001", "101", "201", "1110", {{1, "20"}}},
  });
  date();
  noList();
  dialog();
  edtsit_tit(run_);
  EXPECT_EQ(rows(), (Lines{"0001|101|201||1110|0000010100|Ministerul|01=10.00,09=9.00",
                           "0001|101|201||1110|0000010200|Ministerul|01=20.00"}));
  EXPECT_EQ(memos("textt"), (Lines{title("al fixturii"), ""}));
  // The block's code is its first line's: the title line's, blank.
  EXPECT_EQ(memos("text1"), (Lines{std::string(kAnt201), ""}));
  EXPECT_EQ(file("titt.txt"), "\n" + padded("al fixturii"));
}

// edtmac: no date; each situation from its first "0" line, a later blank kind kept; the page
// layout to "lis3" as the printer receives it; "d" previews, nothing printed.
TEST_F(Print, EdtmacWritesLis3AndPreviewsOnRequest) {
  printLines(mixedLines());
  std::filesystem::path pdf = work_ / "lis3.pdf";
  kempa::test::writeFile(pdf, "old");
  term_.type("d");
  term_.press(key::Esc);  // the preview
  edtmac(run_);
  EXPECT_EQ(rows(), (Lines{"0001|101|201|||D1|Date D1|" + kD1Sums15, "0001|101|201|||D2|Date D2|01=2.00",
                           "0001|101|201|||T2|Titlu T2|", "0002|102|202|||D3|Date D3|01=3.00",
                           "0002|102|202|||T4|Titlu T4|", "0002|102|202|||D4|Date D4|01=4.00"}));
  EXPECT_EQ(memos("textt")[0], "ANT201\n\n0001 101 201");
  EXPECT_FALSE(std::filesystem::exists(pdf));
  ASSERT_TRUE(exists("lis3"));
  std::string lis3 = file("lis3");
  EXPECT_NE(lis3.find("CAP101 pagina   1"), std::string::npos);
  EXPECT_NE(lis3.find("\f"), std::string::npos);
  EXPECT_NE(lis3.find("CAP102 pagina   2"), std::string::npos);
  EXPECT_TRUE(term_.showed("Doriti afisare pe ecran d,n:"));
  EXPECT_TRUE(term_.showed("0001 D1                    260.000,00"));
  EXPECT_TRUE(printer_.jobs().empty());
}

// ---- No data

TEST_F(Print, EdtobtWithOnlyTitlesWritesTheListAndShowsItsNotice) {
  printLines({{"A", "Titlu", " ", "0001", "101", "201", "", {{1, "5"}}},
              {"B", "Titlu 2", " ", "0001", "101", "201", "", {}}});
  date();
  term_.type("lista").press(key::Enter).type("d");
  term_.press(key::Enter);  // the notice of the list, then the no-data notice
  term_.press(key::Enter);
  edtobt(run_);
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(exists("lista.txt"));
  EXPECT_TRUE(term_.showed("NU SUNT DATE PENTRU LUCRAREA SELECTATA;"));
  EXPECT_TRUE(term_.showed("REVEDETI CENTRALIZAREA SAU ALEGETI CORECT LUCRAREA!!!, tastati ENTER"));
  EXPECT_TRUE(printer_.jobs().empty());
}

TEST_F(Print, EmptyListShowsTheNoticeWithoutPrinting) {
  for (auto module : {edtmac, edtint}) {
    printLines({});
    if (module == edtint) date();
    term_.press(key::Enter);
    module(run_);
    EXPECT_EQ(run_.varer, 0);
    EXPECT_TRUE(term_.showed("REVEDETI CENTRALIZAREA SAU ALEGETI CORECT LUCRAREA!!!, tastati Enter"));
    EXPECT_TRUE(printer_.jobs().empty());
    EXPECT_FALSE(exists("lis3"));
  }
}

// Lines but no row: edtint still prints its page layout, over the empty table.
TEST_F(Print, EdtintPrintsOverNoRowsWhenTheListHasLines) {
  printLines({{"A", "Titlu", " ", "0001", "101", "", "", {}}});
  date();
  dialog();
  edtint(run_);
  ASSERT_EQ(printer_.jobs().size(), 1u);
  EXPECT_NE(printer_.jobs()[0].text.find("CAP101 pagina"), std::string::npos);
}

// ---- Failures: the window, `l50` empty of the previous run's rows, nothing printed

class Failures : public Print {
 protected:
  void SetUp() override {
    printLines(mixedLines());
    date();
    noList();
    dialog();
    edtsit(run_);
    ASSERT_EQ(rows().size(), 7u);
    printer_.clear();
  }
};

TEST_F(Failures, MissingPageLayout) {
  std::filesystem::remove(run_.dataDir() / "cap102.lay");
  date();
  term_.press(key::Enter);  // the error window
  edtsit(run_);
  EXPECT_EQ(run_.varer, 1);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_TRUE(term_.showed("CAP102"));
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(printer_.jobs().empty());
}

TEST_F(Failures, MissingHeaderLayout) {
  std::filesystem::remove(run_.dataDir() / "ant202.lay");
  date();
  term_.press(key::Enter);
  edtsit(run_);
  EXPECT_EQ(run_.varer, 1);
  EXPECT_TRUE(term_.showed("ANT202"));
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(printer_.jobs().empty());
}

TEST_F(Failures, MissingL14x) {
  std::filesystem::remove(work_ / "l14x.dbf");
  date();
  term_.press(key::Enter);
  edtsit(run_);
  EXPECT_EQ(run_.varer, 1);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(printer_.jobs().empty());
}

TEST_F(Failures, RefusedJobGoesToTheHandler) {
  printer_.refuse();
  date();
  noList();
  dialog();
  term_.press(key::Enter);
  edtsit(run_);
  EXPECT_EQ(run_.varer, 1);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_TRUE(printer_.jobs().empty());
}

}  // namespace
}  // namespace kempa::output::test
