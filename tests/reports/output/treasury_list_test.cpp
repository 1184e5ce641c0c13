// The treasury print list over an `l23` made in code: holder titles, indicator lines with the
// holder's or sector's total, treasury lines named by their counties, and what a missing or
// held table leaves for the print step.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"
#include "platform/table/table.h"
#include "reports/output/output.h"
#include "testkit/other_station.h"
#include "testkit/tables.h"

namespace kempa::output::test {
namespace {

namespace tb = kempa::table;
using Lines = std::vector<std::string>;

// One `l23` row: sector, holder code with the treasury number, type, code, nrval, values.
struct Fused {
  // ord is ten characters wide, with the holder's code in the first eight and the treasury number
  // in the last two. A blank number marks the holder's own total, a blank code the sector's.
  std::string sect, ord, tipind, codind, nrval;
  std::vector<std::string> vals;
};

class Treasury : public Output {
 protected:
  // The two registers are made here for all tests; each test then adds its own l23 through
  // fused().
  Treasury() {
    install::addLayoutTables(cat_);
    // Treasury 42 is named by the county with code 01 and treasury 43 by the one with 02, as the
    // cases below expect. The holder 4221306 has two records and so gets two title lines.
    kempa::test::makeTable(run_.dataDir() / "nomopc.dbf", *cat_.find("nomopc"),
                           {{"1", "1", "", "", "T", "1", "Total sector de stat"},
                            {"3", "1", "4221306", "10", "M", "1", "Ministerul finantelor"},
                            {"3", "1", "4221306", "10", "M", "2", "publice"},
                            {"3", "2", "4262152", "01", "J", "1", "Judetul Alba"},
                            {"3", "2", "4389718", "02", "J", "1", "Judetul Arad"}});
    std::vector<install::Row> ind = {
        {"01", "5101", "21", "01", "", "A", "Autoritati publice", "1", "5101"},
        {"01", "7777", "21", "01", "", "T", "Unu", "1", "7777"},
        {"01", "7777", "21", "01", "", "T", "Doi", "2", "7777"},
        {"01", "7777", "21", "01", "", "T", "Trei", "3", "7777"},
        {"51", "5001000010", "21", "00", "", "L", "Lung", "1", "5001000010"},
        {"51", "500100", "21", "00", "", "S", "Scurt", "1", "500100"},
        {"10", "510210", "21", "02", "", "T", "Cheltuieli de personal", "1", "5102000010"},
    };
    kempa::test::makeTable(run_.dataDir() / "nomind.dbf", *cat_.find("nomind"), ind);
  }

  void fused(const std::vector<Fused>& rows) {
    std::vector<install::Row> r;
    for (const Fused& f : rows) {
      // Ten leading fields plus fifteen for values make the 25 that the loop below fills with
      // zeros, so a row may give at most fifteen values.
      install::Row row = {"3", f.sect, f.ord, "21", f.tipind, f.codind, "", f.nrval, "0", ""};
      for (const std::string& v : f.vals) row.push_back(v);
      while (row.size() < 25) row.push_back("0");
      r.push_back(std::move(row));
    }
    kempa::test::makeTable(work_ / "l23.dbf", *cat_.find("l23"), r);
  }

  // Every line carries the fixed situation and layouts.
  bool allFixed() {
    // An empty l12 passes this check, so it is meant to stand beside a comparison of the lines
    // themselves.
    tb::Table t = tb::Table::open(work_ / "l12", {tb::Access::Shared, true});
    for (t.goTop(); !t.eof(); t.skip(1))
      if (t.str("sit") != "0123" || t.str("cap") != "123" || t.str("ant") != "000") return false;
    return true;
  }
};

// The holder's name comes out in capitals although the register has small letters; the county
// names stay as they are. The fiscal code stands on the first line only.
const char* kTitle = "10|MINISTERUL FINANTELOR| |4221306|";
const char* kTitle2 = "|PUBLICE| ||";

TEST_F(Treasury, LinesOfTheList) {
  struct Case {
    const char* what;
    std::vector<Fused> rows;
    Lines lines;
  };
  // In the first case treasury 43 is given before 42, but the total of 300.00 prints first and
  // then 42 and 43 in order. In the second, the sector's block comes before the holder's although
  // its rows are given later. In the type 51 case 500100 prints whole, while 5001000010 keeps only
  // characters 9-14, here 10, after four blanks.
  const Case cases[] = {
      {"two treasuries for one indicator",
       {{"1", "4221306   ", "01", "5101", "1", {"300"}},
        {"1", "4221306 43", "01", "5101", "1", {"200"}},
        {"1", "4221306 42", "01", "5101", "1", {"100"}}},
       {kTitle, kTitle2, "5101|Autoritati publice|0||01=300.00", "42|Judetul Alba|0||01=100.00",
        "43|Judetul Arad|0||01=200.00"}},
      {"a sector's totals block, then a holder",
       {{"1", "4221306   ", "01", "5101", "1", {"5"}},
        {"1", "", "01", "5101", "1", {"7"}},
        {"1", "        42", "01", "5101", "1", {"7"}}},
       {"|TOTAL SECTOR DE STAT| ||", "5101|Autoritati publice|0||01=7.00", "42|Judetul Alba|0||01=7.00", kTitle,
        kTitle2, "5101|Autoritati publice|0||01=5.00"}},
      {"three nomind records: the code on the first, the amounts on the third",
       {{"1", "4221306   ", "01", "7777", "1", {"1"}}},
       {kTitle, kTitle2, "7777|Unu|0||", "|Doi|0||", "|Trei|0||01=1.00"}},
      {"type 10 by characters 5-6; type 51: a short code trimmed, a long one by its characters 9-14",
       {{"1", "4221306   ", "51", "5001000010", "1", {"1"}},
        {"1", "4221306   ", "51", "500100", "1", {"2"}},
        {"1", "4221306   ", "10", "510210", "1", {"3"}}},
       {kTitle, kTitle2, "    10|Cheltuieli de personal|0||01=3.00", "500100|Scurt|0||01=2.00",
        "    10|Lung|0||01=1.00"}},
      {"a treasury without a county, an indicator and a holder the tables lack",
       {{"1", "4221306   ", "01", "9999", "1", {"4"}},
        {"1", "4221306 55", "01", "9999", "1", {"4"}},
        {"1", "7654321   ", "01", "5101", "1", {"6"}}},
       {kTitle, kTitle2, "9999||0||01=4.00", "55||0||01=4.00", "|| |7654321|", "5101|Autoritati publice|0||01=6.00"}},
      {"nrval 3: three amounts, the fourth value left out",
       {{"1", "4221306   ", "01", "5101", "3", {"1", "2", "3", "4"}}},
       {kTitle, kTitle2, "5101|Autoritati publice|0||01=1.00,02=2.00,03=3.00"}},
  };
  for (const Case& c : cases) {
    fused(c.rows);
    vectrz(run_);
    // Unknown indicators, holders and counties print with an empty name and don't count as an
    // error.
    EXPECT_EQ(run_.varer, 0) << c.what;
    EXPECT_EQ(lines(), c.lines) << c.what;
    EXPECT_TRUE(allFixed()) << c.what;
  }
  EXPECT_TRUE(term_.showed("Constituire vector editare pentru editare pe trezorerii"));
  EXPECT_TRUE(term_.showed("Lucreaza cu sit=0123,cap=123,ant=000"));
}

// A missing `l23`, or a register held by another workstation alone: the handler's window and an
// empty `l12`, never the last model's lines.
TEST_F(Treasury, AFailedOpenLeavesAnEmptyL12) {
  for (int how = 0; how < 2; ++how) {
    // Makes l23 anew in each pass, which also brings back the one that the first pass removed.
    fused({{"1", "4221306   ", "01", "5101", "1", {"1"}}});
    vectrz(run_);
    ASSERT_FALSE(lines().empty());
    // Declared outside the if so that the hold lasts through the run below; it ends with the pass,
    // which leaves the register free for the print step.
    std::unique_ptr<kempa::test::OtherStation> other;
    if (how == 0) std::filesystem::remove(work_ / "l23.dbf");
    else other = std::make_unique<kempa::test::OtherStation>(run_.shared("nomopc.dbf"),
                                                           kempa::test::OtherStation::Does::openExclusive);
    term_.press(key::Enter);  // the handler's window
    vectrz(run_);
    // The single Enter was used, so exactly one window asked for a key, in both kinds of failure.
    EXPECT_EQ(term_.pending(), 0u) << how;
    EXPECT_EQ(run_.varer, 1) << how;
    // The good run above had filled l12, so a failed open must clear it and not just stop.
    EXPECT_TRUE(lines().empty()) << how;
  }
  EXPECT_TRUE(term_.showed("EROARE"));
  // The print step that follows has nothing to print.
  for (const char* n : {"l50", "l14x"}) kempa::test::makeTable(work_ / (std::string(n) + ".dbf"), *cat_.find(n), {});
  // The date, Esc at the list, and one Enter for the notice. l12 is still empty from the last
  // pass, so no print dialog opens.
  term_.type("31 12 2024").press(key::Enter).press(key::Esc).press(key::Enter);
  edtobt(run_);
  EXPECT_TRUE(term_.showed("NU SUNT DATE PENTRU LUCRAREA SELECTATA;"));
}

}  // namespace
}  // namespace kempa::output::test
