// The communications' print members over print lines made in code: blocks into report rows with
// their memos, the annex, the order of the print and its one page layout, the text list, the
// special editions' order of sectors and what a stop in its rewrite leaves.
#include <gtest/gtest.h>

#include <unistd.h>

#include "common/registry.h"
#include "platform/base/text.h"
#include "platform/table/table.h"
#include "print_fixture.h"
#include "reports/output/output.h"
#include "reports/output/print.h"

namespace kempa::output::test {
namespace {

namespace tb = kempa::table;
using Lines = std::vector<std::string>;

class Comds : public Print {
 protected:
  Comds() {
    registerOutput(reg_);
    run_.modules = &reg_;
  }
  // The date, the annex and "d".
  void annex(const std::string& a = "12") {
    date();
    term_.type(a).press(key::Enter).type("d");
  }
  void start(const std::string& module) { ASSERT_TRUE(startModule(run_, module)); }
  // The codes of the report rows in record order.
  Lines codes() {
    Lines out;
    for (const std::string& r : rows()) {
      size_t at = 0;
      for (int i = 0; i < 4; ++i) at = r.find('|', at) + 1;
      out.push_back(r.substr(0, at - 1));
    }
    return out;
  }
  std::string job() { return printer_.jobs().empty() ? "" : printer_.jobs()[0].text; }
  Registry reg_;
};

PL title(const std::string& cod, const std::string& text, const std::string& sit = "0001") {
  return {cod, text, " ", sit, sit == "0001" ? "101" : "102", sit == "0001" ? "201" : "202", "", {}};
}
PL data(const std::string& cod, const std::string& sit = "0001", std::map<int, std::string> sums = {{1, "1"}}) {
  return {cod, "Date " + cod, "0", sit, sit == "0001" ? "101" : "102", sit == "0001" ? "201" : "202", "", sums};
}

TEST_F(Comds, ABlockOfThreeTitlesAndFiveLines) {
  printLines({title("T1", "Titlu unu"), title("", "Titlu doi"), title("", "Titlu trei"), data("D1", "0001", {{1, "1"}, {15, "15"}, {16, "16"}}),
              data("D2"), data("D3"), data("D4"), data("D5")});
  annex();
  term_.type("comun").press(key::Enter).type("d").press(key::Enter);
  dialog();
  start("edtcomds");
  EXPECT_EQ(run_.varer, 0);
  EXPECT_EQ(rows(), (Lines{"0001|101|201|T1||D1|Date D1|01=1.00,15=15.00", "0001|101|201|T1||D2|Date D2|01=1.00",
                           "0001|101|201|T1||D3|Date D3|01=1.00", "0001|101|201|T1||D4|Date D4|01=1.00",
                           "0001|101|201|T1||D5|Date D5|01=1.00"}));
  std::string titles = "\n" + padTo("Titlu unu", 54) + "\n" + padTo("Titlu doi", 54) + "\n" + padTo("Titlu trei", 54);
  EXPECT_EQ(memos("textt"), (Lines{titles.substr(0, titles.size() - 1), "", "", "", ""}));
  EXPECT_EQ(memos("text1"), (Lines{"ANT201\n31 12 2024\n0001 101 201 " + padTo("T1", 15) + "12", "", "", "", ""}));
  EXPECT_TRUE(term_.showed("Editare Comunicari"));
  EXPECT_TRUE(term_.showed("Anexa nr.:"));
  std::string list = file("comun.txt");
  EXPECT_NE(list.find("suma09"), std::string::npos);
  EXPECT_EQ(list.find("suma10"), std::string::npos);
  EXPECT_NE(job().find("CAP101 pagina   1"), std::string::npos);
  tb::Table l50 = tb::Table::open(work_ / "l50", {tb::Access::Shared, true});
  EXPECT_TRUE(l50.hasTag("codtit"));
}

// Two situations: one run of the last block's page layout, rows by block code, then situation;
// two blocks of one code and situation in writing order.
TEST_F(Comds, PrintsInBlockCodeOrderUnderTheLastBlocksLayout) {
  printLines({title("T2", "Doi"), data("A"), title("T1", "Unu"), data("B"), title("T1", "Unu bis"), data("C"),
              title("T1", "Unu", "0002"), data("D", "0002")});
  annex();
  noList();
  dialog();
  start("edtcomds");
  std::string j = job();
  ASSERT_FALSE(j.empty());
  EXPECT_EQ(j.find("CAP101"), std::string::npos) << j;
  size_t b = j.find("0001 B"), c = j.find("0001 C"), d = j.find("0002 D"), a = j.find("0001 A");
  ASSERT_NE(a, std::string::npos) << j;
  EXPECT_TRUE(b < c && c < d && d < a) << j;
  EXPECT_FALSE(exists("tirox.dbf"));
}

TEST_F(Comds, NAtTheAnnexAsksItAgainAndTheLastIsPrinted) {
  printLines({title("T1", "Unu"), data("A")});
  date();
  term_.type("11").press(key::Enter).type("n");
  term_.type("7").press(key::Enter).press(key::Esc);  // Esc goes on as "d"
  noList();
  dialog();
  start("edtcomds");
  EXPECT_EQ(memos("text1")[0], "ANT201\n31 12 2024\n0001 101 201 " + padTo("T1", 15) + "7");
}

TEST_F(Comds, SpecialEditionPutsSectorsOneAndFourLast) {
  printLines({title("6A", "a"), data("a"), title("1B", "b"), data("b"), title("5C", "c"), data("c"),
              title("4D", "d"), data("d"), title("1A", "e"), data("e")});
  annex("01");
  noList();
  dialog();
  start("edtcomds_tit_pensii");
  EXPECT_EQ(codes(), (Lines{"0001|101|201|5C", "0001|101|201|6A", "0001|101|201|1B", "0001|101|201|1A",
                            "0001|101|201|4D"}));
  // the memos go with their rows
  EXPECT_EQ(memos("textt")[0], "\n" + padTo("c", 53));
  std::string j = job();
  EXPECT_LT(j.find("0001 c"), j.find("0001 a"));
  EXPECT_LT(j.find("0001 e"), j.find("0001 d"));
}

// A stop before or at any step of the rewrite: `l50` opens with all its rows, in one order or
// the other.
TEST_F(Comds, AStoppedRearrangementLeavesOneWholeOrder) {
  printLines({title("6A", "a"), data("a"), title("1B", "b"), data("b"), title("5C", "c"), data("c"),
              title("4D", "d"), data("d"), title("1A", "e"), data("e")});
  annex();
  noList();
  dialog();
  start("edtcomds");
  const Lines before = codes();
  const Lines after = {"0001|101|201|5C", "0001|101|201|6A", "0001|101|201|1B", "0001|101|201|1A", "0001|101|201|4D"};
  std::filesystem::path l50 = work_ / "l50.dbf";
  for (int stop = -1; stop < 8; ++stop) {
    std::filesystem::path keep = work_ / "keep";
    std::filesystem::create_directories(keep);
    for (const char* f : {"l50.dbf", "l50.cdx", "l50.fpt"}) std::filesystem::copy_file(work_ / f, keep / f, std::filesystem::copy_options::overwrite_existing);
    kempa::test::inChild([&] { aranjareL50(l50, [stop](int step) { if (step == stop) _exit(0); }); });
    Lines now = codes();
    EXPECT_TRUE(now == before || now == after) << stop;
    if (stop == -1) {
      EXPECT_EQ(now, before);
    }
    EXPECT_EQ(memos("textt").size(), 5u) << stop;
    for (const char* f : {"l50.dbf", "l50.cdx", "l50.fpt"}) std::filesystem::copy_file(keep / f, work_ / f, std::filesystem::copy_options::overwrite_existing);
  }
}

TEST_F(Comds, AnEmptyListGivesTheListThenTheNotice) {
  printLines({});
  annex();
  term_.type("gol").press(key::Enter).type("d").press(key::Enter);
  term_.press(key::Enter);
  start("edtcomds");
  EXPECT_TRUE(exists("gol.txt"));
  EXPECT_TRUE(term_.showed("REVEDETI CENTRALIZAREA SAU ALEGETI CORECT LUCRAREA!!!, tastati Enter"));
  EXPECT_TRUE(printer_.jobs().empty());
  EXPECT_EQ(term_.pending(), 0u);
}

// Typed names that are a batch or a system table are refused and asked again.
TEST_F(Comds, ReservedNamesAreRefused) {
  printLines({title("T1", "Unu"), data("A")});
  annex();
  term_.type("LOT0102.DBF").press(key::Enter).press(key::Enter);
  term_.type("UNTFORIN.DB").press(key::Enter).press(key::Enter);
  term_.type("bun").press(key::Enter).type("d").press(key::Enter);
  dialog();
  start("edtcomds");
  EXPECT_TRUE(exists("bun.txt"));
  EXPECT_FALSE(exists("lot0102.dbf"));
  EXPECT_FALSE(exists("untforin.db"));
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::output::test
