// The calculation of derived indicators and the fixed ratios: the units and columns written,
// the column map, the refused correlations and maps, division by zero, the batch twins.
#include <gtest/gtest.h>

#include <filesystem>

#include "centralisation/calculations.h"
#include "centralisation/ratio.h"
#include "fixture.h"
#include "install/installer.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"
#include "testkit/testkit.h"

#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kempa::centralisation::test {
namespace {

namespace tb = kempa::table;
namespace fs = std::filesystem;

// A correlation as stored: form, number, sector, nrsecv, compiled text and its terms
// (k, form, type, code, column).
struct T {
  // The index by which the text of the correlation refers to the term: k = 2 is v[2]. Term 1 is
  // the result, the others are read.
  int k;
  std::string ff, type, code, col = "1";
};
struct C {
  std::string form, log, sector;
  // The last column of the span, not a number of columns. The span begins at the column of the
  // terms: column 1 with nrsecv 4 covers 1 to 4, column 2 with nrsecv 3 covers 2 and 3, and column
  // 2 with nrsecv 1 covers column 2 alone.
  int nrsecv;
  std::string textc;
  std::vector<T> terms;
  // Blocks the correlation in the editor when it is "d". The calculation does not look at it.
  std::string tipbl = "n";
};

// A totals row has type "1" and a blank holder, whereas the holders' rows have type "3".
V tot(std::string sect, std::vector<long> vals, std::string type = "01", std::string ind = "5102") {
  return V{std::move(sect), "", "21", std::move(type), std::move(ind), std::move(vals), "1"};
}

// SetUp leaves variant 65 with a map of four columns, each onto itself. A test then adds its own
// base and correlations, and may replace the map. The tables are built from scratch on each call
// of the helpers, so one test can go through several cases.
class Calc : public Centralisation {
 protected:
  void SetUp() override {
    install();
    make("varcul", {}, run_.workdir);
    std::vector<install::Row> map;
    // The fields are variant, form, column of the form, column of the base and number of columns.
    // Form "00" stands for the forms without rows of their own.
    for (const char* col : {"01", "02", "03", "04"}) map.push_back({"65", "00", col, col, "4"});
    variante(map);
  }
  void variante(const std::vector<install::Row>& rows) {
    // The table and its index are removed first, so the new rows replace the map from SetUp and
    // are not added to it.
    fs::remove(run_.dataDir() / "variante.dbf");
    fs::remove(run_.dataDir() / "variante.cdx");
    make("variante", rows, run_.dataDir());
  }
  void correlations(const std::vector<C>& cs, const std::string& variant = "65") {
    std::vector<install::Row> corel, dfi;
    for (const C& c : cs) {
      // The text must contain "=". The last field of corel is the position, counted from 1, where
      // the right member begins: in "v[1]=v[2]-v[3]" the sign is at index 4, so the field holds 6.
      size_t eq = c.textc.find('=');
      corel.push_back({variant, c.form, c.log, c.tipbl, c.sector, "", std::to_string(c.nrsecv), "0", "1",
                       "TEXT " + c.log, c.textc, std::to_string(eq + 2)});
      // The term number is stored two characters wide and aligned right, so 1 becomes " 1" and
      // sorts before "10".
      for (const T& t : c.terms)
        dfi.push_back({c.form, t.ff, t.type, t.code, t.col, (t.k < 10 ? " " : "") + std::to_string(t.k), c.log});
    }
    make("corel", corel, run_.dataDir());
    const install::TableDef* def = cat_.find("dfixx");
    // The term index is a file of its own for each variant (dfi65 for 65), built from the one
    // definition dfixx.
    tb::Table t = install::createTable(*def, run_.dataDir() / ("dfi" + variant + ".dbf"));
    install::appendRows(t, *def, dfi);
    t.close();
  }
  // Writes the base anew. The overload without arguments, brought in below by the using
  // declaration, reads the rows back, so base(x) sets and base() gets.
  void base(const std::vector<V>& rows) {
    std::vector<install::Row> rs;
    for (const V& v : rows) {
      install::Row r = {v.tip, v.sect, v.ord, v.form, v.type, v.ind};
      for (long x : v.vals) r.push_back(std::to_string(x) + ".00");
      rs.push_back(r);
    }
    fs::remove(run_.dataDir() / "untforin.dbf");
    fs::remove(run_.dataDir() / "untforin.cdx");
    make("untforin", rs, run_.dataDir());
  }
  // Runs `cul` with variant 65, the map accepted, and `bars` (hot letters), each run ending on
  // " Sfirsit calcul".
  void runCul(const std::string& bars, int windows = 0) {
    term_.type("65").press(key::Enter).type("d");
    for (char b : bars) {
      term_.type(std::string(1, b));
      term_.press(key::Enter, windows);
      term_.press(key::Enter);  // " Sfirsit calcul"
    }
    term_.type("I");
    cul(run_);
  }
  using Centralisation::base;
};

// Holders A (sector 1), B (sector 2), C (sector 2, no row of term 3), and the totals.
std::vector<V> calc65() {
  // The totals are the sums of the holders: 5102 in column 1 is 100 + 10 + 5 = 115, and 510201 is
  // 40 + 1 = 41.
  return {
      {"1", "A", "21", "01", "5102", {100, 90, 80, 70}, "3"},
      {"1", "A", "21", "02", "510201", {40, 30, 20, 10}, "3"},
      {"2", "B", "21", "01", "5102", {10, 20, 30, 40}, "3"},
      {"2", "B", "21", "02", "510201", {1, 2, 3, 4}, "3"},
      {"2", "C", "21", "01", "5102", {5, 5, 5, 5}, "3"},
      tot("0", {115, 115, 115, 115}),
      tot("0", {41, 32, 23, 14}, "02", "510201"),
  };
}

// 6802 = 5102 - 510201 over the four columns.
const C kDiff = {"21", "0001", "", 4, "v[1]=v[2]-v[3]",
                 {{1, "21", "01", "6802"}, {2, "21", "01", "5102"}, {3, "21", "02", "510201"}}};

// Holder A gets 100 - 40 = 60 in column 1 and B gets 10 - 1 = 9. C has no 510201 row, so that term
// counts as 0 and C keeps its 5. Bar B must leave the totals alone, and bar A then writes them.
TEST_F(Calc, HoldersGetTheirOwnResultOverTheSpanAndTheTotalsTheirs) {
  base(calc65());
  // A chained correlation: 6602 = 6802 x 2 in column 2 only reads the value just written.
  C chained = {"21", "0030", "", 1, "v[1]=v[2]*2", {{1, "21", "01", "6602", "2"}, {2, "21", "01", "6802", "2"}}};
  // 0030 reads what 0001 has just written, so they must be calculated in this order. For A, 6802
  // in column 2 is 60 and 6602 becomes 120.
  correlations({kDiff, chained});
  runCul("B");
  std::vector<std::string> rows = base();
  auto has = [&](const V& v) { return std::find(rows.begin(), rows.end(), row(v)) != rows.end(); };
  EXPECT_TRUE(has({"1", "A", "21", "01", "6802", {60, 60, 60, 60}, "3"}));
  EXPECT_TRUE(has({"2", "B", "21", "01", "6802", {9, 18, 27, 36}, "3"}));
  EXPECT_TRUE(has({"2", "C", "21", "01", "6802", {5, 5, 5, 5}, "3"}));
  EXPECT_TRUE(has({"1", "A", "21", "01", "6602", {0, 120}, "3"}));
  EXPECT_TRUE(has({"2", "B", "21", "01", "6602", {0, 36}, "3"}));
  EXPECT_FALSE(has(tot("0", {74, 83, 92, 101}, "01", "6802")));  // totals untouched by bar B
  EXPECT_TRUE(term_.showed(" Sfirsit calcul"));

  // The second run on the same base takes bar A, which writes the totals row: 115 - 41 = 74 in
  // column 1, 115 - 32 = 83 in column 2.
  term_.type("65").press(key::Enter).type("d").type("A").press(key::Enter).type("I");
  cul(run_);
  rows = base();
  EXPECT_TRUE(has(tot("0", {74, 83, 92, 101}, "01", "6802")));  // from its own values, not the holders' sum
}

TEST_F(Calc, SectorSpanFromColumnTwoAndBlockedCorrelations) {
  base(calc65());
  C sector2 = kDiff;
  // With a sector given, the holders of other sectors are passed over, so A in sector 1 must not
  // get a 6802 row.
  sector2.sector = "2";
  sector2.tipbl = "d";  // blocked in the editor: calculated all the same
  correlations({sector2});
  runCul("B");
  std::vector<std::string> rows = base();
  auto has = [&](const V& v) { return std::find(rows.begin(), rows.end(), row(v)) != rows.end(); };
  EXPECT_FALSE(has({"1", "A", "21", "01", "6802", {60, 60, 60, 60}, "3"}));
  EXPECT_TRUE(has({"2", "B", "21", "01", "6802", {9, 18, 27, 36}, "3"}));

  // nrsecv 3 from column 2: columns 2 and 3 loaded, evaluated and written.
  base(calc65());
  C from2 = kDiff;
  from2.nrsecv = 3;
  // All three terms start at column 2, the result included. Column 1 of the new row therefore
  // stays 0, and column 4 is past the end of the span.
  for (T& t : from2.terms) t.col = "2";
  correlations({from2});
  runCul("B");
  rows = base();
  EXPECT_TRUE(has({"1", "A", "21", "01", "6802", {0, 60, 60}, "3"}));
}

TEST_F(Calc, PerFormMapAndRefusedCorrelationsWriteNothing) {
  // Form 21 maps its columns 1 and 2 onto the base's 03 and 01.
  variante({{"65", "21", "01", "03", "2"}, {"65", "21", "02", "01", "2"}});
  base(calc65());
  C one = kDiff;
  // The map just written gives form 21 two columns, so the span of 4 in kDiff would be refused
  // here.
  one.nrsecv = 1;
  correlations({one});
  runCul("B");
  std::vector<std::string> rows = base();
  auto has = [&](const V& v) { return std::find(rows.begin(), rows.end(), row(v)) != rows.end(); };
  EXPECT_TRUE(has({"1", "A", "21", "01", "6802", {0, 0, 60}, "3"}));  // column 1 read from val03, written there

  // Erroneous correlations: a term on a form the map lacks, a term column above nrval, nrsecv
  // above nrval, a right member outside the language, v[9] without a term, an open parenthesis,
  // a trailing sign, term 1 of type 20 cut at 12 characters.
  struct Bad {
    std::string textc;
    std::vector<T> terms;
    int nrsecv = 1;
  };
  // Correct terms, shared by the cases whose fault lies in the text or in nrsecv. Each case thus
  // has a single reason to be refused.
  const std::vector<T> ok = {{1, "21", "01", "6802"}, {2, "21", "01", "5102"}, {3, "21", "02", "510201"}};
  const std::vector<Bad> bad = {
      {"v[1]=v[2]-v[3]", {{1, "21", "01", "6802"}, {2, "20", "01", "0702"}, {3, "21", "02", "510201"}}},
      {"v[1]=v[2]-v[3]", {{1, "21", "01", "6802"}, {2, "21", "01", "5102", "3"}, {3, "21", "02", "510201"}}},
      {"v[1]=v[2]-v[3]", ok, 3},
      {"v[1]=v[2]-x", ok},
      {"v[1]=v[2]-v[9]", ok},
      {"v[1]=(v[2]-v[3]", ok},
      {"v[1]=v[2]-", ok},
      {"v[1]=v[2]-v[3]", {{1, "21", "20", "650203012001"}, {2, "21", "01", "5102"}, {3, "21", "02", "510201"}}},
  };
  for (const Bad& b : bad) {
    // The base is set again before each case, so a row written by one case cannot pass for the
    // starting state of the next.
    base(calc65());
    std::vector<std::string> before = base();
    correlations({{"21", "0007", "", b.nrsecv, b.textc, b.terms}});
    // The two Enters after "B" close the message that names the correlation and the end of the
    // calculation. A refused correlation does not stop the bar.
    term_.type("65").press(key::Enter).type("d").type("B").press(key::Enter).press(key::Enter).type("I");
    cul(run_);
    EXPECT_EQ(base(), before) << b.textc;
    EXPECT_TRUE(term_.showed("Revedeti corelatia:0007")) << b.textc;
    EXPECT_EQ(term_.pending(), 0u) << b.textc;
  }
}

TEST_F(Calc, DivisionByZeroLeavesTheUnitAndCountsIt) {
  base(calc65());
  correlations({{"21", "0003", "", 1, "v[1]=v[2]/v[3]",
                 {{1, "21", "01", "6802"}, {2, "21", "01", "5102"}, {3, "21", "02", "510201"}}}});
  // The extra window is the count of holders that could not be calculated.
  runCul("B", 1);
  std::vector<std::string> rows = base();
  auto has = [&](const V& v) { return std::find(rows.begin(), rows.end(), row(v)) != rows.end(); };
  // A: 100/40 = 2.5, B: 10/1 = 10, C has no 510201 row: divided by zero, nothing written.
  EXPECT_TRUE(std::find(rows.begin(), rows.end(), "3|1|A|21|01|6802|2.50") != rows.end());
  EXPECT_TRUE(has({"2", "B", "21", "01", "6802", {10}, "3"}));
  // No row at all may appear for C, not even one with a zero value, since a 0 would look like a
  // calculated result.
  for (const std::string& r : rows) EXPECT_EQ(r.find("3|2|C|21|01|6802"), std::string::npos);
  EXPECT_TRUE(term_.showed("Impartire la zero in corelatia 0003: 1 titulari necalculati"));
}

// Which row of a unit a term loads, and which one the write-back goes to: a whole code takes
// the first row of its key, deleted or not; a code of 12 characters the first live row it
// begins.
TEST_F(Calc, RowsLoadedAsTheUnitsKeyFindsThem) {
  // For A the whole code 5102 finds row 1 with 100, although it is deleted, and not row 2 with 7.
  // The 12-character code passes over the deleted row 3 and takes 3 from row 4, so the result is
  // 100 + 3 = 103.
  base({
      {"1", "A", "21", "01", "5102", {100}},
      {"1", "A", "21", "01", "5102", {7}},
      {"1", "A", "21", "01", "51020112345601", {50}},
      {"1", "A", "21", "01", "51020112345602", {3}},
      {"1", "A", "21", "01", "6802", {5}},
      {"1", "B", "21", "01", "51020112345699", {1}},
      {"1", "B", "21", "01", "5102", {10}},
  });
  {
    // The block closes this exclusive handle before the calculation opens the same table.
    tb::Table t = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Exclusive});
    for (long r : {1, 3, 5}) {
      t.go(r);
      t.markDeleted();
    }
  }
  correlations({{"21", "0004", "", 1, "v[1]=v[2]+v[3]",
                 {{1, "21", "01", "6802"}, {2, "21", "01", "5102"}, {3, "21", "01", "510201123456"}}}});
  runCul("B");
  std::vector<std::string> rows = base();
  ASSERT_EQ(rows.size(), 8u);
  // The result goes into the deleted 6802 row that A already has, and the row stays deleted. B has
  // no such row, so 10 + 1 = 11 is appended as row 8, the only one added.
  EXPECT_EQ(rows[4], "*3|1|A|21|01|6802|103.00");
  EXPECT_EQ(rows[7], "3|1|B|21|01|6802|11.00");
}

TEST_F(Calc, MapsAndVariantsRefused) {
  base(calc65());
  correlations({kDiff});
  std::vector<std::string> before = base();
  term_.press(key::Esc).press(key::Enter);  // blank variant
  cul(run_);
  EXPECT_TRUE(term_.showed("   Varianta de lucru lipsa in corelatii"));
  // "N" turns down the map that is shown, and the step ends with the message as it would for a map
  // that is wrong.
  term_.type("65").press(key::Enter).type("N").press(key::Enter);
  cul(run_);
  EXPECT_TRUE(term_.showed("65 Varianta de lucru nedefinita sau coloane eronate"));
  variante({{"65", "00", "01", "16", "4"}});  // a column outside 01..15
  term_.type("65").press(key::Enter).type("d").press(key::Enter);
  cul(run_);
  // Checked once, after all three refusals: a write by any of them would show here.
  EXPECT_EQ(base(), before);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Calc, OnlyACalculationVariantIsTaken) {
  base(calc65());
  // The correlations and the map of variant 02 are complete, so its number is the only thing that
  // can have it refused.
  correlations({kDiff}, "02");
  std::vector<install::Row> map;
  for (const char* col : {"01", "02", "03", "04"}) map.push_back({"02", "00", col, col, "4"});
  variante(map);
  std::vector<std::string> before = base();
  // 50 is the limit itself and is refused, since the variant has to be above it. "d" and "5a" are
  // not numbers.
  for (const char* typed : {"02", "50", "d", "5a"}) {
    SCOPED_TRACE(typed);
    term_.type(typed).press(key::Enter);  // refused at the field
    term_.press(key::Enter);              // its message
    term_.press(key::Esc).press(key::Enter);  // Esc: the blank variant, nothing to calculate
    cul(run_);
    EXPECT_TRUE(term_.showed("Varianta de calcul este un numar peste 50"));
    EXPECT_FALSE(term_.showed("-B.titulari"));
    EXPECT_EQ(base(), before);
    EXPECT_EQ(term_.pending(), 0u);
  }
}

// The ratio is 100 - v2 / v1 * 100: for 200 and 150 it gives 100 - 75 = 25.00. A zero v1 gives 0
// and no division. The case 800 and 1 shows the single rounding: 99.875 becomes 99.88, while
// rounding 0.125 to 0.13 first would give 99.87.
TEST(Ratio, ExactRatioRoundedOnce) {
  struct Case {
    long v1, v2;
    const char* want;
  };
  for (const Case& c : std::vector<Case>{{200, 150, "25.00"}, {0, 5, "0.00"}, {3, 1, "66.67"},
                                         {800, 1, "99.88"}, {-200, 150, "175.00"}})
    EXPECT_EQ(ratio(Decimal(c.v1), Decimal(c.v2)).toString(2), c.want) << c.v1 << "," << c.v2;
}

TEST_F(Calc, FixedRatiosRewriteOnlyTheirRows) {
  // The code is matched by its beginning: 7900201 and 79002 both belong to 79002, while 7900301
  // does not and keeps its 9. Form 12 has a zero in column 1, so its 7 becomes 0, and base()
  // leaves trailing zeros out of the text.
  base({{"3", "A", "79", "01", "7900201", {200, 150, 9}},
        {"1", "", "79", "01", "79002", {3, 1}, "1"},
        {"3", "A", "79", "01", "7900301", {200, 150, 9}},
        {"3", "A", "12", "01", "12006", {0, 5, 7}}});
  f79_calcul(run_);
  f12_calcul(run_);
  EXPECT_EQ(base(), (std::vector<std::string>{"3|3|A|79|01|7900201|200.00|150.00|25.00",
                                              "1|1||79|01|79002|3.00|1.00|66.67",
                                              "3|3|A|79|01|7900301|200.00|150.00|9.00",
                                              "3|3|A|12|01|12006|0.00|5.00"}));
}

TEST_F(Calc, RatioTooWideNamesTheRowAndWritesNothing) {
  make("erori", {}, run_.dataDir());
  // The ratio of B would be 100 and fits. Its row must stay unchanged all the same, because one
  // value that is too wide stops the writing of the others.
  base({{"3", "A", "79", "01", "79002", {1, 200, 9}}, {"3", "B", "79", "01", "79002", {1, 0}}});
  // 1 - 10^13 ... a ratio of -(10^15) does not fit N(17,2).
  tb::Table t = tb::Table::open(run_.shared("untforin.dbf"));
  t.go(1);
  // base() takes whole numbers, so the 0.01 that makes the ratio so large has to be set in the
  // table itself.
  t.setNum("val01", Decimal::parse("0.01"));
  t.setNum("val02", Decimal::parse("99999999999.00"));
  t.close();
  std::vector<std::string> before = base();
  term_.press(key::Enter, 3);
  f79_calcul(run_);
  EXPECT_EQ(base(), before);
  EXPECT_TRUE(term_.showed("val03"));
}

TEST_F(Calc, TwinsAskTheBatchAndAppendCaptureReadyRows) {
  std::vector<install::Row> map;
  for (const char* col : {"01", "02", "03", "04"}) map.push_back({"91", "00", col, col, "4"});
  variante(map);
  correlations({kDiff}, "91");
  // D already has a 6802 row, filled with 1, and no 510201. Its result 7 - 0 = 7 has to replace
  // the old values in place, while B gets a new row.
  makeBatch("lot0291", {{"2", "B", "21", "01", "5102", {10, 20, 30, 40}},
                        {"2", "B", "21", "02", "510201", {1, 2, 3, 4}},
                        {"2", "D", "21", "01", "5102", {7}},
                        {"2", "D", "21", "01", "6802", {1, 1, 1, 1}}});
  // Esc on the untouched code: nothing.
  term_.press(key::Esc);
  cul_lot(run_);
  // "12a": the letter is not taken, "12" is refused; "n" asks again; a batch that is not there.
  term_.type("12a").press(key::Enter).press(key::Enter);
  // Home goes back to the start of the field, so the new code is typed over what the refused entry
  // left there.
  term_.press(key::Home).type("0391").press(key::Enter).type("n");
  term_.press(key::Home).type("0391").press(key::Enter).type("d");
  term_.press(key::Enter);  // "Varianta : 91 inexistenta"
  term_.press(key::Enter);  // "lot0391 nu exista"
  cul_lot(run_);
  EXPECT_TRUE(term_.showed("Codul lotului are 4 cifre!"));
  EXPECT_TRUE(term_.showed("Varianta : 91 inexistenta"));
  EXPECT_TRUE(term_.showed("lot0391 nu exista"));
  EXPECT_EQ(term_.pending(), 0u);

  term_.type("0291").press(key::Enter).press(key::Esc);  // Esc keeps the blank answer: on
  term_.press(key::Enter);                              // the variant missing from nomdet
  term_.press(key::Enter).type("d").type("B").press(key::Enter).type("I");
  cul_lot(run_);
  EXPECT_EQ(term_.pending(), 0u);
  // Opened after the run has ended, and read by record number, so the appended row comes last.
  tb::Table t = tb::Table::open(run_.local("lot0291.dbf"), {tb::Access::Shared, true});
  std::vector<std::string> rows;
  for (long r = 1; r <= t.recordCount(); ++r) {
    t.go(r);
    rows.push_back(t.str("codord") + t.str("codind") + "|" + t.num("nrval").toString(0) + "|" +
                   t.num("octv").toString(0) + "|" + t.str("octbl") + "|" + t.num("val01").toString(2) + "|" +
                   t.num("val04").toString(2) + "|" + t.num("val05").toString(2));
  }
  // The row added for B is marked as not yet captured, with octv 0, and holds 10 - 1 = 9 and 40 -
  // 4 = 36. In the row of D the old 1 in column 4 has become 0.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "B         5102          |4|1|n|10.00|40.00|0.00",
                      "B         510201        |4|1|n|1.00|4.00|0.00",
                      "D         5102          |4|1|n|7.00|0.00|0.00",
                      "D         6802          |4|1|n|7.00|0.00|0.00",  // kept its octv
                      "B         6802          |2|0|n|9.00|36.00|0.00",
                  }));
}

TEST_F(Calc, TermIndexHeldElsewhereRefusesAndRowLockIsWaitedFor) {
  // Changes the mode after SetUp has run, so the installation and the tables that SetUp made are
  // set up again below.
  networkMode();
  install();
  make("varcul", {}, run_.workdir);
  std::vector<install::Row> map;
  for (const char* col : {"01", "02", "03", "04"}) map.push_back({"65", "00", col, col, "4"});
  variante(map);
  base(calc65());
  correlations({kDiff});
  std::vector<std::string> before = base();
  {
    kempa::test::OtherStation other(run_.shared("dfi65.dbf"), kempa::test::OtherStation::Does::openShared);
    ASSERT_TRUE(other.holding());
    // The script ends with the Enter for the error: the run is refused before the bars appear.
    term_.type("65").press(key::Enter).type("d").press(key::Enter);
    cul(run_);
    EXPECT_EQ(base(), before);
    EXPECT_TRUE(term_.showed("dfi65")) << term_.screenText();
    EXPECT_EQ(term_.pending(), 0u);
  }
  // Another station holds a row of the base: the write waits for it, then writes.
  auto other = std::make_unique<kempa::test::OtherStation>(run_.shared("untforin.dbf"),
                                                           kempa::test::OtherStation::Does::lockFirstRow);
  ASSERT_TRUE(other->holding());
  // cul blocks this thread while it waits for the row, so the release has to come from another
  // one. The thread is joined before the results are read, and `other` lives until after that.
  std::thread releaser([&] { other->release(); });
  runCul("B");
  releaser.join();
  std::vector<std::string> rows = base();
  EXPECT_NE(std::find(rows.begin(), rows.end(), row({"1", "A", "21", "01", "6802", {60, 60, 60, 60}, "3"})), rows.end());
}

TEST_F(Calc, BaseHeldElsewhereLeavesTheRatiosByteForByte) {
  networkMode();
  install();
  base({{"3", "A", "79", "01", "79002", {200, 150}}});
  std::string before = kempa::test::readFile(run_.shared("untforin.dbf"));
  {
    // Unlike the calculation above, which waits for a locked row, the ratios give up with a
    // message when another station holds one. The block ends the other station, so the next call
    // can write.
    kempa::test::OtherStation other(run_.shared("untforin.dbf"), kempa::test::OtherStation::Does::lockFirstRow);
    term_.press(key::Enter, 3);
    f79_calcul(run_);
  }
  EXPECT_EQ(kempa::test::readFile(run_.shared("untforin.dbf")), before);
  EXPECT_TRUE(term_.showed("blocat"));
  f79_calcul(run_);
  EXPECT_EQ(base(), (std::vector<std::string>{"3|3|A|79|01|79002|200.00|150.00|25.00"}));
}

TEST_F(Calc, KilledMidRunLeavesABaseThatASecondRunCompletes) {
  base(calc65());
  correlations({kDiff});
  pid_t pid = fork();
  if (pid == 0) {
    // The child works on its own copy of the scripted terminal, so these keys do not reach the
    // parent, where runCul queues its own.
    term_.type("65").press(key::Enter).type("d").type("B");
    cul(run_, [](long n) {
      // SIGKILL cannot be caught, so no destructor runs and nothing is closed. _exit(3) is reached
      // only if the second call never came, and WIFSIGNALED would then be false.
      if (n == 2) kill(getpid(), SIGKILL);
    });
    _exit(3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  runCul("B");
  std::vector<std::string> rows = base();
  // A count of exactly 1 covers both sides: the rows missing after the kill are added, and those
  // already written are not added again.
  for (const V& v : std::vector<V>{{"1", "A", "21", "01", "6802", {60, 60, 60, 60}, "3"},
                                   {"2", "B", "21", "01", "6802", {9, 18, 27, 36}, "3"},
                                   {"2", "C", "21", "01", "6802", {5, 5, 5, 5}, "3"}})
    EXPECT_EQ(std::count(rows.begin(), rows.end(), row(v)), 1) << row(v);
}

}  // namespace
}  // namespace kempa::centralisation::test
