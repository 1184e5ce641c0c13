// The fixed consolidations of the central base: the run walker, the four roll-ups of the
// calculations submenu, a second run, another station holding the base, and a killed write.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "centralisation/consolidation.h"
#include "fixture.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"
#include "testkit/testkit.h"

namespace kempa::centralisation::test {
namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
using kempa::test::OtherStation;
using kempa::test::readFile;

// -- The run walker ---------------------------------------------------------------------------

TEST(RunWalker, SumsRunsOfNamedFieldsPassingOverOtherRows) {
  // Values are given in whole units, and the rows in the order in which the walker receives them.
  // The expected strings follow the order in which the runs are emitted.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, long>> rows;  // key (30) and val01
    std::vector<std::string> expected;                // first key + "=" + sum
  };
  // Sector 1 and type 13 are fixed. The default tipunt "3" makes a row that the rule takes;
  // passing "1" makes one that it passes over.
  auto k = [](std::string ord, std::string form, std::string ind, std::string tip = "3") {
    return makeKey(tip, "1", ord, form, "13", ind);
  };
  // Input: tipunt "3"; a run keeps codord, the form and codind characters 3-14.
  RunRule rule{[](const KeyView& v) { return v.tipunt() == "3"; },
               [](const KeyView& v) { return std::string(v.codord()) + std::string(v.codform()) + std::string(v.ind(3)); }};
  // 51012001 and 54012001 agree from their third character on, so with equal codord and form they
  // are one run. In the first case 10 + 5 = 15: the tipunt "1" row between them neither adds its
  // 99 nor breaks the run. The emitted key is that of the run's first row, so 51012001 stands for
  // both.
  const Case cases[] = {
      {"non-input rows inside a run",
       {{k("111", "21", "51012001"), 10}, {k("", "21", "52012001", "1"), 99}, {k("111", "21", "54012001"), 5}},
       {k("111", "21", "51012001") + "=15"}},
      {"an unnamed field changing keeps the run, its first row's value kept",
       {{k("111", "21", "51012001"), 1}, {k("111", "21", "54012001"), 2}, {k("222", "21", "54012001"), 4}},
       {k("111", "21", "51012001") + "=3", k("222", "21", "54012001") + "=4"}},
      {"form boundary: equal code, next form",
       {{k("111", "21", "51012001"), 10}, {k("111", "22", "51012001"), 5}},
       {k("111", "21", "51012001") + "=10", k("111", "22", "51012001") + "=5"}},
      {"nothing taken", {{k("", "21", "51012001", "1"), 7}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    RunWalker w(rule, [&](const Summed& s) { got.push_back(s.first + "=" + std::to_string(static_cast<long>(s.sums[0] / 100))); });
    for (const auto& [key, v] : c.rows) {
      Cents cents{};
      // The walker sums hundredths: a value of 10 goes in as 1000, and the callback above divides
      // by 100 again.
      cents[0] = v * 100;
      w.add(key, cents);
    }
    // A run ends when a taken row with another run key arrives. The last run has no such
    // successor, so without this call its sum would be missing from the results.
    w.finish();
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(RunWalker, EachRowAddsItsOwnValuesAndTheRunCarriesTheLargestNrval) {
  std::vector<Summed> got;
  RunWalker w({[](const KeyView&) { return true; }, [](const KeyView& v) { return std::string(v.k); }},
              [&](const Summed& s) { got.push_back(s); });
  std::string key = makeKey("3", "1", "111", "20", "01", "0702");
  Cents a{}, b{};
  a[0] = 100, a[1] = 999;  // val02 beyond this row's nrval 1
  b[0] = 200, b[1] = 300;
  w.add(key, a, 1);
  w.add(key, b, 2);
  w.finish();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].nrval, 2);
  // The first column is 100 + 200. The second is the 300 of the second row alone; if the 999
  // beyond the first row's nrval were counted, it would be 1299.
  EXPECT_EQ(static_cast<long>(got[0].sums[0]), 300);
  EXPECT_EQ(static_cast<long>(got[0].sums[1]), 300);
}

// -- The roll-ups -----------------------------------------------------------------------------

// Rows in key order: a second run of `ceninst` appends its group rows again after the others.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Builds a total row: the codord is empty and tipunt is "1". V takes the sector first and tipunt
// last, hence the empty string in second place.
V tot(std::string sect, std::string form, std::string type, std::string ind, std::vector<long> vals) {
  return V{std::move(sect), "", std::move(form), std::move(type), std::move(ind), std::move(vals), "1"};
}

// Fixture for the roll-ups. A test writes a small base with makeBase, runs a module with runModule
// and compares base(), the tags and the local working tables with rows worked out by hand.
class Consol : public Centralisation {
 protected:
  void SetUp() override {
    networkMode();
    install();
  }
  void makeBase(const std::vector<V>& rows) {
    std::vector<install::Row> rs;
    for (const V& v : rows) {
      // The table wants tipunt in front, while V holds it last; the order here has to follow the
      // table's columns, not V's.
      install::Row r = {v.tip, v.sect, v.ord, v.form, v.type, v.ind};
      for (long x : v.vals) r.push_back(std::to_string(x) + ".00");
      rs.push_back(r);
    }
    // A test may make the base several times. The index is removed first so that tags added by an
    // earlier run, such as the K2 that calcdetj leaves, do not stay beside the new rows.
    fs::remove(run_.shared("untforin.cdx"));
    make("untforin", rs, run_.dataDir());
  }
  std::vector<std::string> rows(const std::vector<V>& vs) {
    std::vector<std::string> out;
    for (const V& v : vs) out.push_back(row(v));
    return out;
  }
  // Data and index are joined, so one comparison notices a change in either file.
  std::string files() { return readFile(run_.shared("untforin.dbf")) + "#" + readFile(run_.shared("untforin.cdx")); }
  std::vector<std::string> tags() {
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Shared, true});
    for (const auto& tag : t.tags()) out.push_back(tag.name);
    return out;
  }
  // The Enter is queued before the call because the module stops at a message and takes its keys
  // from the script. The parameter type also picks the overload without a probe.
  void runModule(void (*m)(kempa::Run&)) {
    term_.press(key::Enter);
    m(run_);
  }

  // The base of the fixture: a holder's form-21 article rows, form-21 chapter, group and title
  // rows of several sources, and sector-5 holders of group "12".
  std::vector<V> consol() {
    // The 111 rows feed calcdetj and the 444 rows feed cencap; ceninst reads the whole set.
    // Changing a value or adding a row here shifts the expected sums and row counts of several
    // tests.
    return {
        {"1", "111", "21", "13", "51012001", {10}},
        {"1", "111", "21", "13", "54012001", {5}},
        {"1", "111", "21", "13", "51017001", {3}},   // title 70: not in the list
        {"1", "111", "21", "13", "50022001", {100}}, // chapter 50: no input
        {"1", "111", "22", "13", "54012001", {1}},   // next form, equal code
        {"4", "444", "21", "01", "5101", {10}},
        {"4", "444", "21", "01", "5103", {5}},
        {"4", "444", "21", "01", "5102", {50}},
        {"4", "444", "21", "09", "510301", {2}},
        {"4", "444", "21", "10", "510420", {8}},
        {"4", "444", "21", "10", "510520", {1}},
        {"5", "1234567", "20", "01", "0702", {3, 0, 0, 0, 0, 0, 0, 9}},
        {"5", "1299999", "20", "01", "0702", {4}},
    };
  }
};

TEST_F(Consol, CalcdetjSumsTitleDetailsIntoChapter50ForHolderSectorAndAllSectors) {
  makeBase(consol());
  runModule(calcdetj);
  std::vector<std::string> expected = rows(consol());
  // Form 21 gives 10 + 5 = 15, without the 3 of title 70 and the 100 of chapter 50; form 22 keeps
  // its own 1. The same two sums are repeated for sector 1 and for sector "0", which stands for
  // all sectors, and the rows are appended in that order.
  for (const V& v : std::vector<V>{{"1", "111", "21", "13", "50012001", {15}},
                                  {"1", "111", "22", "13", "50012001", {1}},
                                  tot("1", "21", "13", "50012001", {15}),
                                  tot("1", "22", "13", "50012001", {1}),
                                  tot("0", "21", "13", "50012001", {15}),
                                  tot("0", "22", "13", "50012001", {1})})
    expected.push_back(row(v));
  EXPECT_EQ(base(), expected);
  EXPECT_TRUE(term_.showed("S-a terminat Calculul "));
  EXPECT_EQ(tags(), (std::vector<std::string>{"TITIND", "INDTIT", "K1", "K2"})) << "k2 stays";
  EXPECT_EQ(shortRows(run_.local("uficalc.dbf")).size(), 2u);
  // The base now holds the results of the first run. Equal contents show that they are replaced,
  // not doubled, and that they are not taken as input for the totals.
  runModule(calcdetj);
  EXPECT_EQ(base(), expected) << "a second run";
}

TEST_F(Consol, CencapSumsTheListedSourcesIntoSource00AndCencapS4OnlyThreeOfThem) {
  makeBase(consol());
  runModule(cencap);
  std::vector<std::string> expected = rows(consol());
  // Type 01 gives 10 + 5 = 15 from 5101 and 5103, leaving out the 50 of 5102. Type 10 gives 8 + 1
  // = 9, and type 09 has a single source with 2. The source digits become 00 and the rest of the
  // code is kept, so 510420 and 510520 meet in 510020.
  for (const V& v : std::vector<V>{{"4", "444", "21", "01", "5100", {15}},
                                  {"4", "444", "21", "09", "510001", {2}},
                                  {"4", "444", "21", "10", "510020", {9}}})
    expected.push_back(row(v));
  EXPECT_EQ(base(), expected);
  EXPECT_TRUE(term_.showed("S-a calculat capitol consolidat cu toate sursele"));
  EXPECT_EQ(tags(), (std::vector<std::string>{"TITIND", "INDTIT", "K1"})) << "k3 deleted";
  EXPECT_EQ(shortRows(run_.local("l3.dbf")).size(), 3u);
  runModule(cencap);
  EXPECT_EQ(base(), expected) << "a second run";
  runModule(cencap_s4);  // sources 03-05 only
  // Without source 01, only the 5 of 5103 is left in 5100. The other two rows come from sources
  // 03, 04 and 05 and keep their sums, so the three rows are replaced at the end of the base and
  // none is added.
  expected[expected.size() - 3] = row({"4", "444", "21", "01", "5100", {5}});
  expected[expected.size() - 1] = row({"4", "444", "21", "10", "510020", {9}});
  EXPECT_EQ(base(), expected);
  EXPECT_TRUE(term_.showed("S-a calculat capitol consolidat pentru sector 4 si 5 cu sursele proprii(03 sau 04 sau 05)"));
}

TEST_F(Consol, CeninstWritesGroupAndSectorRowsOfTheFirstSevenColumnsAndRepeatsThem) {
  std::vector<V> start = consol();
  start.push_back({"1", "AB", "20", "01", "0702", {77}, "1"});  // two characters, any tipunt: purged
  makeBase(start);
  runModule(ceninst);
  std::vector<std::string> after = rows(consol());
  std::vector<std::string> got = base();
  // The 13 starting rows give 12 groups because 1234567 and 1299999 share the group "12" and the
  // same indicator. They give 12 sector rows for the same reason, as the other rows differ in
  // sector, form, type or indicator.
  ASSERT_EQ(got.size(), 13u + 12u + 12u) << "no AB row; 12 group and 12 sector rows";
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 13), after);
  // 3 + 4 = 7. The 9 in the eighth column of 1234567 must not show in the group row, since only
  // seven columns are summed.
  EXPECT_NE(std::find(got.begin(), got.end(), row({"5", "12", "20", "01", "0702", {7}})), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), row({"5", "", "20", "01", "0702", {7}})), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), row({"1", "11", "22", "13", "54012001", {1}})), got.end())
      << "the next form's equal code is its own group row";
  EXPECT_TRUE(term_.showed("SFARSIT PRELUCRARE"));
  EXPECT_TRUE(term_.showed("Sfarsit centralizare OPC  "));
  EXPECT_EQ(tags(), (std::vector<std::string>{"TITIND", "INDTIT", "K1"}));
  runModule(ceninst);
  EXPECT_EQ(sorted(base()), sorted(got)) << "a second run: the earlier sector sums are no input";
}

// The base's runs summed in memory, without its scratch tag, are those of the walk along the
// tag built on it: equal keys in record order, runs that the tag splits where a named character
// lies outside its key, deleted rows, two passes, and a key that only the built tag serves.
TEST_F(Consol, TheBaseSummedWithoutItsTagGivesTheRowsOfTheWalkAlongIt) {
  std::vector<V> rows;
  // 1110000 and 1120000 share their first two characters, so a key with SUBSTR(codord,1,2) does
  // not separate them and their rows can interleave; the empty codord adds rows without a holder.
  const char* ords[] = {"1110000", "1120000", "1110001", ""};
  // The two twelve-character codes differ only in their last character. The first key below stops
  // at character 10 of codind, so it sees them as equal while the run rule tells them apart.
  const char* inds[] = {"51012001", "54012001", "510120010001", "510120010002", "5102", "54012001"};
  unsigned x = 7;
  // A fixed seed and unsigned wrap-around give the same rows on each run, so a failure can be
  // repeated. The division drops the low bits, which vary least in such a generator.
  auto pick = [&x](unsigned n) { return (x = x * 1103515245u + 12345u) / 65536u % n; };
  // Braced initialisers are evaluated from left to right, so the draws go to the same fields with
  // any compiler. The two values differ from row to row, which makes a row put in the wrong run
  // show in the sums.
  for (int i = 0; i < 240; ++i)
    rows.push_back({std::to_string(1 + pick(2)), ords[pick(4)], pick(2) ? "21" : "20", pick(4) ? "13" : "09",
                    inds[pick(6)], {i + 1, 1000 - i}, pick(9) ? "3" : "1"});
  makeBase(rows);
  {
    // The inner block closes this exclusive open before BaseWork takes the base. Records 5, 22, 39
    // and so on are marked, 14 of the 240, and both ways of summing must pass over them alike.
    tb::Table t = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Exclusive});
    for (long r = 5; r <= t.recordCount(); r += 17) {
      t.go(r);
      t.markDeleted();
    }
  }
  // In each pass the first function chooses the rows, the second names the run and the third makes
  // the result key from the run's first key. The substring of 13 is sector, codord and form,
  // without tipunt. These two passes share no row, since one takes type 13 and the other type 09.
  std::vector<BasePass> passes = {
      {{[](const KeyView& k) { return k.tipunt() == "3" && k.tipind() == "13"; },
        [](const KeyView& k) { return std::string(k.k.substr(1, 13)) + std::string(k.ind(3)); }},
       [](const KeyView& f) { return std::string(f.k); }},
      {{[](const KeyView& k) { return k.tipind() == "09"; }, [](const KeyView& k) { return std::string(k.codord()); }},
       [](const KeyView& f) { return std::string(f.k); }}};
  // And a pass whose rows are input of the others too.
  const BasePass overlapping = {
      {[](const KeyView& k) { return k.codform() == "21"; }, [](const KeyView& k) { return std::string(k.codsect()); }},
      [](const KeyView& f) { return "x" + std::string(f.k); }};
  // Sums the base once, either in memory or along the built tag, and returns the results as text.
  // It sees passes by reference, so a pass pushed by the loop below is included. The base is
  // released before returning because the next call has to take it again.
  auto summed = [&](bool inMemory, const std::string& key) {
    Step step(run_);
    BaseWork base(run_, step);
    std::vector<std::string> out;
    EXPECT_TRUE(base.take() && (inMemory ? base.scratch("k2", key) : base.order("k2", key)));
    for (const ResultRow& r : base.sumRuns(passes))
      out.push_back(r.key + "=" + std::to_string(static_cast<long>(r.v[0])) + "/" +
                    std::to_string(static_cast<long>(r.v[1])));
    base.release();
    return out;
  };
  for (const char* key :
       {"tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+tipind+SUBSTR(codind,5,6)+SUBSTR(codind,1,2)",
        "tipunt+codsect+SUBSTR(codord,1,2)+codform+tipind+SUBSTR(codind,5,10)+SUBSTR(codind,1,4)",
        "codform+SUBSTR(codord,1,2)+codord"}) {
    for (int overlap : {0, 1}) {
      if (overlap) passes.push_back(overlapping);
      std::vector<std::string> along = summed(false, key);
      // Guards against a comparison of two empty or nearly empty lists, which would pass without
      // proving anything.
      EXPECT_GT(along.size(), 20u) << key;
      EXPECT_EQ(summed(true, key), along) << key << " " << overlap;
      // Restores the two separate passes before the next key is tried.
      if (overlap) passes.pop_back();
    }
  }
}

TEST_F(Consol, EachRollUpIsRefusedWhileAnotherStationHasTheBaseOpen) {
  makeBase(consol());
  using Plain = void (*)(kempa::Run&);
  const Plain modules[] = {calcdetj, cencap, cencap_s4, ceninst};
  for (Plain m : modules) {
    // Read again for each module, before the other station opens the base, so the comparison
    // covers this module's call alone.
    std::string before = files();
    OtherStation other(run_.shared("untforin.dbf"), OtherStation::Does::openShared);
    ASSERT_TRUE(other.holding());
    term_.press(key::Enter);  // the error window
    m(run_);
    EXPECT_TRUE(term_.showed("EROARE"));
    EXPECT_EQ(run_.varer, 1);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(term_.pending(), 0u);
  }
  // The refusal has to come before any calculation, so not even the local working tables may
  // exist.
  for (const char* work : {"uficalc", "ufitot", "ufitot0", "l3", "ufisect"})
    EXPECT_FALSE(fs::exists(run_.local(std::string(work) + ".dbf"))) << work << ": nothing written";
}

TEST_F(Consol, AKilledWriteLeavesABaseThatOpensAndASecondRunGivesTheWhole) {
  using Probed = void (*)(kempa::Run&, const WriteProbe&);
  using Plain = void (*)(kempa::Run&);
  // Each module has two overloads under one name, and the types of these two members select them:
  // one with the write probe for the killed run, one without for the plain runs.
  struct Case {
    Probed probed;
    Plain plain;
    long at;
  };
  const Case cases[] = {{calcdetj, calcdetj, 5},  {calcdetj, calcdetj, 1001}, {cencap, cencap, 14},
                        {cencap_s4, cencap_s4, 3}, {ceninst, ceninst, 15},     {ceninst, ceninst, 1002}};
  for (const Case& c : cases) {
    // The base is made twice: first for an undisturbed run that gives the reference rows, then
    // afresh for the run to be killed, which must not start from finished results.
    makeBase(consol());
    runModule(c.plain);
    std::vector<std::string> whole = base();
    makeBase(consol());
    // The assertion makes sure that the run was really killed at that point; a run that finished
    // would make the repeat below prove nothing.
    ASSERT_TRUE(killedAt(c.at, [&](const WriteProbe& p) {
      term_.press(key::Enter);
      c.probed(run_, p);
    })) << c.at;
    // An exclusive open that does not throw shows that the table is still usable after the kill,
    // before the plain run repairs its contents.
    EXPECT_NO_THROW(tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Exclusive}).close());
    runModule(c.plain);
    EXPECT_EQ(sorted(base()), sorted(whole)) << c.at;
  }
}

}  // namespace
}  // namespace kempa::centralisation::test

namespace kempa::centralisation::test {
namespace {

TEST_F(Consol, TheTwoCalculationsBehindBarEFillOnlyWorkingTables) {
  // The first two rows feed totdet_ch_l and the last two calcdetv_l.
  makeBase({{"1", "111", "21", "13", "51012001", {10}},
            {"1", "111", "21", "14", "5401200101", {5}},
            {"1", "111", "21", "01", "5001", {99}},  // chapter 50 of type 01: dropped
            {"1", "111", "20", "01", "0702", {3}},
            {"1", "111", "20", "01", "0703", {4}}});
  std::string before = readFile(run_.shared("untforin.dbf"));
  runModule(totdet_ch_l);
  EXPECT_TRUE(term_.showed("Asteptati! Se calculeaza detalierea !!!"));
  EXPECT_TRUE(term_.showed("S-a terminat calculul! Tastati ENTER"));
  EXPECT_EQ(shortRows(run_.local("ufim.dbf")).size(), 2u);
  // The chapter and title digits give way to 5000 and the rest stays: 51012001 becomes 50002001
  // and 5401200101 becomes 5000200101. The types 13 and 14 keep them in separate rows.
  EXPECT_EQ(shortRows(run_.local("ufitit.dbf")),
            (std::vector<std::string>{"3|1|111|21|13|50002001|10.00", "3|1|111|21|14|5000200101|5.00"}));
  EXPECT_EQ(shortRows(run_.local("ufitotl.dbf")).size(), 2u);
  runModule(calcdetv_l);
  EXPECT_TRUE(term_.showed("Asteptati! Se calculeaza total venituri !!!"));
  // 3 + 4 = 7 is written under 0799 for the holder, while the sector total below has an empty
  // codord and keeps the 0702 of the first row.
  EXPECT_EQ(shortRows(run_.local("ufititv.dbf")),
            (std::vector<std::string>{"3|1|111|20|01|0799|7.00"}));
  EXPECT_EQ(shortRows(run_.local("ufitotlv.dbf")), (std::vector<std::string>{"1|1||20|01|0702|7.00"}));
  // Only the data file is compared here, so this check says nothing about changes to the index.
  EXPECT_EQ(readFile(run_.shared("untforin.dbf")), before) << "nothing written into the base";
}

}  // namespace
}  // namespace kempa::centralisation::test
