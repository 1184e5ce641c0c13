// The article and alineat synthesis over selections made in code: the drops, the part and
// sector totals and synthesis rows in `l18`, their print lines, and what a refused position or
// a failed open leaves.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"
#include "platform/base/text.h"
#include "platform/table/table.h"
#include "reports/output/output.h"
#include "testkit/tables.h"

namespace kempa::output::test {
namespace {

namespace tb = kempa::table;
using Lines = std::vector<std::string>;

const std::string kMin = "14221306", kThree = "11234567";

class Synthesis : public Output {
 protected:
  // The register is small on purpose: code 10 of type 05 has two records and so prints on two
  // lines, while a code that isn't listed here prints as ***.
  Synthesis() {
    kempa::test::makeTable(work_ / "l15x.dbf", *cat_.find("l15x"), {});
    // nomind: tipind, codind, codform, codsur, codparin, texts, textl, nrrd, codsort.
    kempa::test::makeTable(run_.dataDir() / "nomind.dbf", *cat_.find("nomind"),
                           {{"01", "5102", "21", "02", "", "A", "Autoritati publice", "1", "5102"},
                            {"04", "10", "21", "00", "", "G", "GRUP 10", "1", "0000000010"},
                            {"05", "10", "21", "00", "", "T", "TITLUL 10", "1", "0000000010"},
                            {"05", "10", "21", "00", "", "T", "RANDUL DOI", "2", "0000000010"},
                            {"06", "1001", "21", "00", "", "A", "ARTICOL 1001", "1", "000000001001"},
                            {"13", "51021001", "21", "02", "", "S", "Salarii", "1", "51021001"}});
  }

  Sel row(const std::string& tipind, const std::string& ind, const std::string& suma, const std::string& poz = "01",
          const std::string& sit = "0002", const std::string& tit = kMin) {
    return {sit, tit, "21", tipind, "01", poz, suma, ind};
  }

  // `l18` in its tag `sitt`: sit|tit|tipind|ind|linie|jv|the non-zero amounts.
  Lines synthesis() {
    Lines out;
    tb::Table t = tb::Table::open(work_ / "l18", {tb::Access::Shared, true});
    // The tag puts the synthesis rows of a situation and holder before its detail rows, so type 06
    // comes ahead of 01|5102. The expected lists rely on that order.
    t.setOrder("sitt");
    for (t.goTop(); !t.eof(); t.skip(1)) {
      std::string sums;
      for (int i = 1; i <= 9; ++i) {
        kempa::Decimal d = t.num("suma0" + std::to_string(i));
        // Zero amounts are left out, so a total of nothing ends in an empty last field.
        if (!d.isZero()) sums += (sums.empty() ? "" : ",") + ("0" + std::to_string(i)) + "=" + d.toString(2);
      }
      out.push_back(t.str("sit") + "|" + rtrim(t.str("tit")) + "|" + t.str("tipind") + "|" + rtrim(t.str("ind")) +
                    "|" + t.str("linie") + "|" + t.str("jv") + "|" + sums);
    }
    return out;
  }
};

TEST_F(Synthesis, PartAndSectorSumsByEconomicCode) {
  // Both type 13 codes have 1001 in characters 5-8, so 40 and 60 meet in one type 06 row of 100.00
  // although their chapters differ. The type 10 and type 09 rows share the code 10 but stay apart,
  // as 30.00 in type 05 and 20.00 in type 04.
  selection({row("01", "5102", "100"), row("13", "51021001", "40"), row("13", "54101001", "60"),
             row("10", "510210", "30"), row("09", "510210", "20")});
  vecart(run_);
  EXPECT_EQ(run_.varer, 0);
  const Lines block = {"|01|0000|01|09|01=100.00", "|04|000010|01|09|01=20.00", "|05|000010|01|09|01=30.00",
                       "|06|00001001|01|09|01=100.00"};
  Lines expected;
  // With one situation and one holder the sector block (0000) equals the part block (0002). Detail
  // rows exist only under 0002.
  for (const char* sit : {"0000", "0002"})
    for (const std::string& b : block) expected.push_back(std::string(sit) + "|" + kMin + b);
  for (const char* d : {"|01|5102|01|01|01=100.00", "|09|510210|01|01|01=20.00", "|10|510210|01|01|01=30.00",
                        "|13|51021001|01|01|01=40.00", "|13|54101001|01|01|01=60.00"})
    expected.push_back("0002|" + kMin + d);
  EXPECT_EQ(synthesis(), expected);
  // The amount of a synthesis row goes on the last line of its name, so TITLUL 10 has none and
  // RANDUL DOI has 30.00.
  const Lines texts = {"0000|CHELTUIEI TOTAL| ||01=100.00", "        10|GRUP 10|0||01=20.00",
                       "        10|TITLUL 10|0||", "|RANDUL DOI|0||01=30.00", "        1001|ARTICOL 1001|0||01=100.00"};
  Lines lines12 = texts;
  // The same texts print twice, once for the sector and once for the part, before the details.
  lines12.insert(lines12.end(), texts.begin(), texts.end());
  // A detail code below the chapter prints without its chapter: 51021001 and 54101001 both show
  // 1001, and only the first has a name in the register.
  for (const char* d : {"5102|Autoritati publice|0||01=100.00", "        10|***|0||01=20.00", "        10|***|0||01=30.00",
                        "        1001|Salarii|0||01=40.00", "        1001|***|0||01=60.00"})
    lines12.push_back(d);
  EXPECT_EQ(lines(), lines12);
  // The texts must match the screen exactly, including the blank that opens the fourth caption.
  for (const char* caption : {"Constituire vectori pentru editare pe articole", "Constituire vectori",
                              "Capitolele 50xx,98xx,99xx si articolele 89,90,91,92,93 se elimina",
                              "automat din prelucrare", " Centralizare la nivel de sector si parti", "Introduce texte"})
    EXPECT_TRUE(term_.showed(caption)) << caption;
}

TEST_F(Synthesis, ChaptersAndArticlesDroppedOrLeftWithoutName) {
  struct Case {
    const char* what;
    std::vector<Sel> rows;
    Lines l18;
    Lines l12;
  };
  // In the first case 50 and 70 stay out of the total of 100.00, and the type 13 row goes because
  // characters 5-6 of 51028900 are 89, though its chapter 51 is kept. In the last case a detail's
  // jv is its highest filled position, 03 for amounts at 01 and 03, while a synthesis row has 09.
  // The sector rows are also split by holder code, so 7.00 and 1.00 are not added together.
  const Case cases[] = {
      {"chapters 50, 98 and article 89 are in no line",
       {row("01", "5102", "100"), row("01", "5001", "50"), row("01", "9801", "70"), row("13", "51028900", "5")},
       {"0000|14221306|01|0000|01|09|01=100.00", "0002|14221306|01|0000|01|09|01=100.00",
        "0002|14221306|01|5102|01|01|01=100.00"},
       {"0000|CHELTUIEI TOTAL| ||01=100.00", "0000|CHELTUIEI TOTAL| ||01=100.00", "5102|Autoritati publice|0||01=100.00"}},
      {"a part without chapter rows: a zero total on line 00",
       {row("13", "51021001", "40")},
       {"0000|14221306|01|0000|00|09|", "0000|14221306|06|00001001|01|09|01=40.00", "0002|14221306|01|0000|00|09|",
        "0002|14221306|06|00001001|01|09|01=40.00", "0002|14221306|13|51021001|01|01|01=40.00"},
       {"0000|CHELTUIEI TOTAL| ||", "        1001|ARTICOL 1001|0||01=40.00", "0000|CHELTUIEI TOTAL| ||",
        "        1001|ARTICOL 1001|0||01=40.00", "        1001|Salarii|0||01=40.00"}},
      {"a chapter the register lacks: its code and ***, not the total's label",
       {row("01", "6801", "9")},
       {"0000|14221306|01|0000|01|09|01=9.00", "0002|14221306|01|0000|01|09|01=9.00",
        "0002|14221306|01|6801|01|01|01=9.00"},
       {"0000|CHELTUIEI TOTAL| ||01=9.00", "0000|CHELTUIEI TOTAL| ||01=9.00", "6801|***|0||01=9.00"}},
      {"jv 03: the detail to 03; two holder codes, two blocks without a name between",
       {row("01", "5102", "1", "01"), row("01", "5102", "3", "03"), row("01", "5102", "7", "01", "0002", kThree)},
       {"0000|11234567|01|0000|01|09|01=7.00", "0000|14221306|01|0000|01|09|01=1.00,03=3.00",
        "0002|11234567|01|0000|01|09|01=7.00", "0002|11234567|01|5102|01|01|01=7.00",
        "0002|14221306|01|0000|01|09|01=1.00,03=3.00", "0002|14221306|01|5102|01|03|01=1.00,03=3.00"},
       {"0000|CHELTUIEI TOTAL| ||01=7.00", "0000|CHELTUIEI TOTAL| ||01=1.00,03=3.00", "0000|CHELTUIEI TOTAL| ||01=7.00",
        "5102|Autoritati publice|0||01=7.00", "0000|CHELTUIEI TOTAL| ||01=1.00,03=3.00",
        "5102|Autoritati publice|0||01=1.00,03=3.00"}},
  };
  for (const Case& c : cases) {
    // All cases share one run_, and the exact comparison below means that each run must replace
    // the rows of the one before in both l18 and l12.
    selection(c.rows);
    vecart(run_);
    EXPECT_EQ(synthesis(), c.l18) << c.what;
    EXPECT_EQ(lines(), c.l12) << c.what;
  }
}

TEST_F(Synthesis, ManyKeysGrowTheSlotsAndSumExactly) {
  std::vector<Sel> rows;
  // The two chapters share the same 600 endings, 100000 to 100599, so 1200 detail keys fold in
  // pairs into 600 synthesis keys, each with 0.10 + 0.20 = 0.30.
  for (const char* chapter : {"5102", "6502"})
    for (int i = 0; i < 600; ++i)
      rows.push_back(row("14", chapter + std::to_string(100000 + i), chapter[0] == '5' ? "0.10" : "0.20"));
  selection(rows);
  vecart(run_);
  int part = 0, sector = 0;
  for (const std::string& l : synthesis()) {
    // Type 07 is the synthesis of the type 14 rows; the totals and the details are passed over.
    if (l.find("|07|") == std::string::npos) continue;
    EXPECT_NE(l.find("|01=0.30"), std::string::npos) << l;
    (l.rfind("0000|", 0) == 0 ? sector : part) += 1;
  }
  // More than 600 would mean that a key was split while the slots grew, fewer that one was lost.
  EXPECT_EQ(part, 600);
  EXPECT_EQ(sector, 600);
}

// A refused position or a failed open: `l12` empty, so that the print step shows its notice.
TEST_F(Synthesis, FailuresLeaveAnEmptyL12) {
  for (int how = 0; how < 2; ++how) {
    selection({row("01", "5102", "100")});
    // A good run comes first in each pass, so an empty l12 afterwards can only come from the
    // failing run.
    vecart(run_);
    ASSERT_FALSE(lines().empty());
    if (how == 0) {
      // The refused row stands beside a valid one of 100, and not even that one may reach l12: a
      // refusal drops the whole print.
      selection({row("01", "5102", "100"), row("01", "5102", "5", "10")});
    } else {
      // This loop doesn't put the register back, so the failed open has to be the last pass.
      std::filesystem::rename(run_.dataDir() / "nomind.dbf", run_.dataDir() / "nomind.old");
    }
    // One Enter for the window that tells of the failure, queued before the run that opens it.
    term_.press(key::Enter);
    vecart(run_);
    EXPECT_EQ(term_.pending(), 0u) << how;
    EXPECT_TRUE(lines().empty()) << how;
  }
  // The message names the situation and the position of the refused row.
  EXPECT_TRUE(term_.showed("Pozitie peste 09 in selectie: 0002 10"));
  EXPECT_TRUE(term_.showed("EROARE"));
  // Read after the loop, so this is the state that the failed open left.
  EXPECT_EQ(run_.varer, 1);
}

}  // namespace
}  // namespace kempa::output::test
