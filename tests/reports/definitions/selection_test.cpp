// The selection against an oracle that reads the whole base as the rules of each mode and row
// kind say, on random bases and definitions; and the edge cases as a table of small fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "bench/central_rows.h"
#include "fixture.h"
#include "platform/base/text.h"
#include "reports/definitions/parel.h"
#include "reports/definitions/selection.h"

namespace kempa::definitions::test {
namespace {

using install::Row;

// Compares the real selection with a slow, literal model of it. Random base rows and definitions
// go two ways: into tables, through `load` and `select`, and straight into `Oracle`, which scans
// the whole base for each parameter row. Both sides give rows joined by bars, and these must agree
// in content, order and repetition. A table of small cases then fixes results worked out by hand,
// and two last tests cover long runs, works and groups. The oracle looks fields up by their place
// in a `Row`, so a change in the column order of a table must be made there too.
struct BaseRow {
  std::string tipunt, sect, ord, form, tip, ind;  // padded to their widths
  std::vector<std::string> vals;                  // val01..val15 as text
  // `c` is the column number from 1 to 15, while the vector starts at 0. The text is compared as a
  // number, so `0` and `0.00` are both zero.
  bool zero(int c) const { return Decimal::parse(vals[static_cast<size_t>(c - 1)]).isZero(); }
};

// The sign is written apart because whole division loses it for small amounts: -5 cents gives 0
// and 5, which must print as -0.05.
std::string cents(long long c) {
  char buf[40];
  long long a = c < 0 ? -c : c;
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", c < 0 ? "-" : "", a / 100, a % 100);
  return buf;
}

// The 30 characters of the key are cut as 1 + 1 + 10 + 2 + 2 + 14: unit kind, sector, holder code,
// form, type and indicator. Blanks are kept, since the oracle compares full widths.
BaseRow fromBench(const bench::Row& r) {
  std::string k(r.key, 30);
  BaseRow b{k.substr(0, 1), k.substr(1, 1), k.substr(2, 10), k.substr(12, 2), k.substr(14, 2), k.substr(16, 14), {}};
  for (long long c : r.cents) b.vals.push_back(cents(c));
  return b;
}

// The six key fields come first and the fifteen amounts after them, the order in which the fixture
// fills `untforin`.
Row asRow(const BaseRow& b) {
  Row r = {b.tipunt, b.sect, b.ord, b.form, b.tip, b.ind};
  for (const auto& v : b.vals) r.push_back(v);
  return r;
}

// The definitions a case runs over.
struct Defs {
  // The rows are in the field order of each table and are not filled to width; the oracle pads a
  // field when it compares it.
  std::vector<Row> pasdef, paspar, lucrare, unitsel, nomind;
};

// The Part's table read literally: the whole base in the order of the tag, each row judged by
// the conditions of its mode and kind.
class Oracle {
 public:
  // Keeps references to both arguments, so the base and the definitions must outlive the oracle.
  Oracle(const std::vector<BaseRow>& base, const Defs& d) : base_(base), d_(d) {
    for (size_t i = 0; i < base.size(); ++i) indtit_.push_back(i), titind_.push_back(i);
    // The sorts are stable, so base rows with equal keys stay in the order in which they were
    // loaded and the result does not depend on the library.
    std::stable_sort(indtit_.begin(), indtit_.end(), [&](size_t a, size_t b) { return kIndtit(a) < kIndtit(b); });
    std::stable_sort(titind_.begin(), titind_.end(), [&](size_t a, size_t b) { return kTitind(a) < kTitind(b); });
  }

  // The nesting decides the order of the output: situations of the work, then parameter rows, then
  // members, then base rows. A situation or a member listed twice therefore gives its rows twice.
  std::vector<std::string> run(const std::string& work, const std::string& group, Zeros zeros) {
    out_.clear();
    std::vector<std::string> members;
    if (group != "**") {
      // A member is the sector and the ten characters of the holder code; a sector total has
      // blanks for the code.
      for (const Row& u : d_.unitsel)
        if (padTo(u[0], 2) == group) members.push_back(padTo(u[3], 1) + padTo(u[4], 10));
      // An empty list means all holders further down, so a group without members must return here
      // or it would select everything.
      if (members.empty()) return out_;
    }
    for (const Row& l : d_.lucrare) {
      if (padTo(l[0], 2) != work) continue;
      std::string sit = padTo(l[2], 4);
      const Row* def = nullptr;
      for (const Row& p : d_.pasdef)
        if (padTo(p[0], 4) == sit) def = &p;
      // A work may name a situation that has no definition: it gives no rows, and the later ones
      // are still taken.
      if (!def) continue;
      std::vector<Row> rows;
      for (const Row& p : d_.paspar)
        if (padTo(p[0], 4) == sit) rows.push_back(p);
      // Parameter rows are taken by form, type, `indsel` and unit, not in the order they were
      // loaded.
      std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return padTo(a[1], 2) + padTo(a[2], 2) + padTo(a[3], 14) + padTo(a[4], 2) <
               padTo(b[1], 2) + padTo(b[2], 2) + padTo(b[3], 14) + padTo(b[4], 2);
      });
      for (const Row& p : rows) {
        std::string form = padTo(p[1], 2), tip = padTo(p[2], 2), indsel = padTo(p[3], 14), untsel = padTo(p[4], 2);
        // An `indsel` without stars matches as a prefix: `51` takes 5101 and 510120 alike, and a
        // blank one takes every indicator of the form and type.
        std::string cut = rtrim(indsel);
        bool starred = indsel.substr(0, 4) == "****";
        // In a starred row only characters 5 to 10 count, without outer blanks: `****20` has the
        // part 20 and takes 510120 but not 510130. A bare `****` has an empty part and takes all.
        std::string part = trim(indsel.substr(4, 6));
        auto star = [&](const BaseRow& b) { return trim(b.ind.substr(4, 6)).rfind(part, 0) == 0; };
        if (members.empty()) {
          for (size_t i : indtit_) {
            const BaseRow& b = base_[i];
            // For all holders the unit of the parameter row decides: 31 takes the holders of
            // sector 1, and 11 the total of sector 1.
            bool take = starred ? b.form == form && b.tip == tip && b.tipunt + b.sect == untsel && star(b)
                                : b.form + b.tip + b.ind.substr(0, cut.size()) == form + tip + cut &&
                                      b.tipunt + b.sect == untsel;
            if (take) emit(*def, p[5], b, zeros);
          }
          continue;
        }
        for (const std::string& m : members) {
          // A member without a holder code stands for the total of its sector, which turns the
          // unit kind sought from 3 to 1.
          bool sector = rtrim(m.substr(1)).empty();
          for (size_t i : titind_) {
            const BaseRow& b = base_[i];
            // In group mode a plain row ignores its own unit, because the member says which rows
            // to take. A starred row still looks at the unit's first character, so with a total
            // unit such as 11 it takes nothing.
            bool take = starred ? untsel[0] == '3' && b.sect + b.ord == m && b.form == form && b.tip == tip && star(b)
                                : b.tipunt + b.sect + b.ord == (sector ? "1" : "3") + m &&
                                      b.form + b.tip + b.ind.substr(0, cut.size()) == form + tip + cut;
            if (take) emit(*def, p[5], b, zeros);
          }
        }
      }
    }
    return out_;
  }

 private:
  // Indicator before unit: the rows for all holders come out by indicator first, with the holders
  // in order inside each one.
  std::string kIndtit(size_t i) const {
    const BaseRow& b = base_[i];
    return b.form + b.tip + b.ind + b.tipunt + b.sect + b.ord;
  }
  // Unit before indicator: the rows of one member stand together and come out by form, type and
  // indicator.
  std::string kTitind(size_t i) const {
    const BaseRow& b = base_[i];
    return b.tipunt + b.sect + b.ord + b.form + b.tip + b.ind;
  }

  // One base row can give as many output rows as the run has groups, in the order of the groups
  // and not of the columns.
  void emit(const Row& def, const std::string& parel, const BaseRow& b, Zeros zeros) {
    for (const Group& g : readRun(padTo(parel, 120))) {
      // This test must come before `stoi`, which throws on two blanks and would read `5 ` as
      // column 5.
      if (g.col.find_first_not_of("0123456789") != std::string::npos) continue;
      int c = std::stoi(g.col);
      if (c < 1 || c > 15) continue;
      // Zeros are judged group by group, so a base row can lose one amount and still give the
      // others.
      if (zeros == Zeros::skip && b.zero(c)) continue;
      std::string inds;
      for (const Row& n : d_.nomind)
        if (inds.empty() && padTo(n[0], 2) + padTo(n[1], 14) == b.tip + b.ind) inds = rtrim(n[8]);
      // An indicator without an entry in `nomind` is named by a star, its type and its code
      // without blanks: type 10 with 510120 gives `* 10510120`.
      if (inds.empty()) {
        inds = "* " + b.tip;
        for (char ch : b.ind)
          if (ch != ' ') inds += ch;
      }
      std::string suma = Decimal::parse(b.vals[static_cast<size_t>(c - 1)]).toString(2);
      // Line comes before position here, although a group of `parel` holds the position first:
      // 052001 is written as 01|20.
      out_.push_back(rtrim(def[0]) + "|" + rtrim(def[1]) + "|" + rtrim(def[2]) + "|" + rtrim(b.sect + b.ord) + "|" +
                     b.form + "|" + b.tip + "|" + rtrim(b.ind) + "|" + g.line + "|" + g.pos + "|" + suma + "|" + inds);
    }
  }

  const std::vector<BaseRow>& base_;
  const Defs& d_;
  std::vector<size_t> indtit_, titind_;
  std::vector<std::string> out_;
};

class Selection : public Definitions {
 protected:
  // The common tables are made first and then replaced one by one, so a table missing from this
  // list would keep the contents the fixture gave it.
  void load(const std::vector<BaseRow>& base, const Defs& d) {
    makeSelectionTables();
    std::vector<Row> rows;
    for (const auto& b : base) rows.push_back(asRow(b));
    make("untforin", rows);
    make("pasdef", d.pasdef);
    make("paspar", d.paspar);
    make("lucrare", d.lucrare);
    make("unitsel", d.unitsel);
    make("nomind", d.nomind);
  }
  std::vector<std::string> select(const std::string& work, const std::string& group, Zeros zeros,
                                  std::vector<std::string>* notices = nullptr) {
    auto s = openSelection();
    SelectionNotices n;
    // Without a list the callbacks stay unset. The random test runs that way although its
    // situation 0004 has no definition.
    if (notices) {
      n.noParameters = [notices](const std::string& sit) { notices->push_back("Situatie fara parametrii " + sit); };
      n.noGroup = [notices] { notices->push_back("fara grup"); };
    }
    selectare(s->view(), work, group, zeros, n);
    // The selection is let go before `l11` is read back, so the rows are read after its tables
    // have been released.
    s.reset();
    std::vector<std::string> out;
    for (const auto& r : l11()) out.push_back(r);
    return out;
  }
};

// The suma of l11 as the oracle spells it.
std::vector<std::string> normalised(std::vector<std::string> rows) {
  for (auto& r : rows) {
    std::vector<std::string> f;
    size_t at = 0;
    for (size_t bar; (bar = r.find('|', at)) != std::string::npos; at = bar + 1) f.push_back(r.substr(at, bar - at));
    f.push_back(r.substr(at));
    // Field 9, counted from 0, is the amount. It goes through the same parse and two decimals as
    // in the oracle, so only a difference in value can fail the comparison.
    f[9] = Decimal::parse(f[9]).toString(2);
    r.clear();
    for (size_t i = 0; i < f.size(); ++i) r += (i ? "|" : "") + f[i];
  }
  return rows;
}

Defs randomDefs(std::mt19937_64& rng, long holders) {
  // The lists mix blank, short, full and starred patterns, with the part after the stars also set
  // off by blanks, so both kinds of matching are drawn.
  static const char* const kIndsel[] = {"", "51", "5101", "510102", "6502", "07", "0701", "****",
                                        "****02", "****0201", "****  01", "20", "65"};
  static const char* const kUnits[] = {"11", "12", "15", "10", "31", "32", "33", "37"};
  static const char* const kTypes[] = {"01", "02", "03", "06", "07", "09", "10", "13", "14"};
  static const char* const kBadCols[] = {"  ", "00", "16", "5 "};
  Defs d;
  for (int s = 1; s <= 6; ++s) {
    std::string sit = "000" + std::to_string(s);
    d.lucrare.push_back({"01", "Lucrare de proba", sit});
    if (s == 4) continue;  // a situation without its pasdef row
    d.pasdef.push_back({sit, "00" + std::to_string(s), "10" + std::to_string(s), "Situatia " + sit});
    for (int r = 0; r < 6; ++r) {
      std::string parel;
      int groups = 1 + static_cast<int>(rng() % 4);
      for (int g = 0; g < groups; ++g) {
        char buf[8];
        // About one group in six gets a column that must be passed over. Its position and line are
        // still valid, so only the column can be the reason.
        if (rng() % 6 == 0) std::snprintf(buf, sizeof buf, "%s%02d%02d", kBadCols[rng() % 4], g + 1, 1 + r);
        else std::snprintf(buf, sizeof buf, "%02d%02d%02d", static_cast<int>(1 + rng() % 15), g + 1, 1 + r);
        parel += buf;
      }
      d.paspar.push_back({sit, rng() % 3 == 0 ? "20" : "21", kTypes[rng() % 9], kIndsel[rng() % 13],
                          kUnits[rng() % 8], parel});
    }
  }
  // Members 3, 7 and 11 are sector totals without a holder code; the other nine are single
  // holders.
  for (int m = 0; m < 12; ++m) {
    long h = static_cast<long>(rng() % static_cast<unsigned long>(holders));
    if (m % 4 == 3) d.unitsel.push_back({"07", "Grup de proba", "1", std::to_string(rng() % 10), "", ""});
    else d.unitsel.push_back({"07", "Grup de proba", "3", std::to_string(1 + h % 7), std::to_string(1000000 + h), "10"});
  }
  // Index 2 is a single holder, so the repeated member is not a sector total.
  d.unitsel.push_back(d.unitsel[2]);  // a member twice
  // Only two indicators get a name, which leaves the others to the spelling with the star.
  d.nomind.push_back({"01", "5101", "21", "01", "", "AUTORITATI", "AUTORITATI", "1", "S5101"});
  d.nomind.push_back({"02", "510102", "21", "01", "5101", "EXECUTIVE", "EXECUTIVE", "1", "S510102"});
  return d;
}

TEST_F(Selection, MatchesTheOracleOnRandomBasesInEveryModeAndKind) {
  // The fixed seed gives the same bases at each run, so a reported difference can be found again.
  std::mt19937_64 rng(28);
  for (int round = 0; round < 3; ++round) {
    const long holders = 25;
    std::vector<BaseRow> base;
    for (long i = 0; i < 3000; ++i) base.push_back(fromBench(bench::makeCentralRow(i, holders, rng)));
    Defs d = randomDefs(rng, holders);
    load(base, d);
    Oracle o(base, d);
    for (const char* group : {"**", "07"}) {
      for (Zeros z : {Zeros::skip, Zeros::write}) {
        std::vector<std::string> want = o.run("01", group, z);
        // Guards against a hollow success: two empty results would agree without testing anything.
        EXPECT_FALSE(want.empty());
        std::vector<std::string> got = normalised(select("01", group, z));
        // Looks for the first row that differs, since printing two whole results would bury it.
        size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
        EXPECT_EQ(got.size(), want.size()) << "round " << round << " group " << group;
        if (at < got.size() || at < want.size())
          ADD_FAILURE() << "first difference at " << at << ": " << (at < got.size() ? got[at] : "-") << " / "
                        << (at < want.size() ? want[at] : "-") << " (round " << round << ", group " << group << ")";
      }
    }
  }
}

}  // namespace
}  // namespace kempa::definitions::test

namespace kempa::definitions::test {
namespace {

// A small base: holders H1..H4 of sectors 1 and 2, the sector-1 and sector-0 totals.
std::vector<Row> edgeBase() {
  auto r = [](const char* tu, const char* s, const char* ord, const char* ti, const char* ind, const char* v1,
              const char* v2) {
    // Form 21 and zeros in columns 3 to 15 are common to all the rows; a case varies only the
    // unit, type, indicator and first two amounts.
    Row x = {tu, s, ord, "21", ti, ind, v1, v2};
    for (int i = 3; i <= 15; ++i) x.push_back("0");
    return x;
  };
  // Holder 4375267 has nothing but zeros, so it appears only when zeros are written. The two type
  // 10 rows of 4335122 differ in the last two digits, so `****20` must separate them.
  return {
      r("3", "1", "4221306", "01", "5001", "10", "0"),     r("3", "1", "4221306", "01", "5101", "20", "5"),
      r("3", "1", "4335122", "10", "510120", "30", "0"),   r("3", "1", "4335122", "10", "510130", "40", "0"),
      r("1", "1", "", "01", "5001", "100", "0"),           r("3", "1", "4375267", "01", "5001", "0", "0"),
      r("3", "2", "4262152", "10", "650120", "50", "0"),   r("1", "0", "", "01", "5001", "7", "0"),
  };
}

// The columns wrap while the positions go on: group 16 is 011601 and group 20 is 052001, which
// makes 120 characters in all.
std::string twenty() {
  std::string p;
  for (int g = 0; g < 20; ++g) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d%02d01", g % 15 + 1, g + 1);
    p += b;
  }
  return p;
}

struct EdgeCase {
  const char* name;
  std::vector<Row> paspar;
  std::vector<std::string> sits;  // of work 01, in order
  std::vector<Row> unitsel;       // group 05
  const char* group;
  Zeros zeros;
  std::vector<std::string> want;  // l11 rows; "!" + text for a notice
};

TEST_F(Selection, EdgeCases) {
  const std::string A = "0001|001|002|";
  const std::vector<EdgeCase> cases = {
      {"blank indsel takes every indicator of the type", {{"0001", "21", "01", "", "31", "010101"}}, {"0001"}, {},
       "**", Zeros::skip,
       {A + "14221306|21|01|5001|01|01|10.00|S5001", A + "14221306|21|01|5101|01|01|20.00|* 015101"}},
      {"\"50\" of type 01 after a starred row; starred type 10 \"****20\"",
       {{"0001", "21", "10", "****20", "31", "010101"}, {"0002", "21", "01", "50", "31", "010101"}},
       {"0001", "0002"}, {}, "**", Zeros::skip,
       {A + "14335122|21|10|510120|01|01|30.00|* 10510120", "0002|001|002|14221306|21|01|5001|01|01|10.00|S5001"}},
      {"sel skips zeros", {{"0001", "21", "01", "5001", "31", "010101020201"}}, {"0001"}, {}, "**", Zeros::skip,
       {A + "14221306|21|01|5001|01|01|10.00|S5001"}},
      {"sel_bnr writes one row per group, zeros included", {{"0001", "21", "01", "5001", "31", "010101020201"}},
       {"0001"}, {}, "**", Zeros::write,
       {A + "14221306|21|01|5001|01|01|10.00|S5001", A + "14221306|21|01|5001|01|02|0.00|S5001",
        A + "14375267|21|01|5001|01|01|0.00|S5001", A + "14375267|21|01|5001|01|02|0.00|S5001"}},
      {"a sector-total member takes the totals whatever untsel", {{"0001", "21", "01", "5001", "31", "010101"}},
       {"0001"}, {{"05", "g", "1", "1", "", ""}}, "05", Zeros::skip, {A + "1|21|01|5001|01|01|100.00|S5001"}},
      {"pseudo-sector rows in group mode: once per row",
       {{"0001", "21", "01", "5001", "10", "010101"}, {"0001", "21", "01", "5001", "11", "010101"}}, {"0001"},
       {{"05", "g", "3", "1", "4221306", "10"}}, "05", Zeros::skip,
       {A + "14221306|21|01|5001|01|01|10.00|S5001", A + "14221306|21|01|5001|01|01|10.00|S5001"}},
      {"a member twice", {{"0001", "21", "01", "5001", "31", "010101"}}, {"0001"},
       {{"05", "g", "3", "1", "4221306", "10"}, {"05", "g", "3", "1", "4221306", "10"}}, "05", Zeros::skip,
       {A + "14221306|21|01|5001|01|01|10.00|S5001", A + "14221306|21|01|5001|01|01|10.00|S5001"}},
      {"a situation without parameters, then the rest", {{"0001", "21", "01", "5101", "31", "010101"}},
       {"0009", "0001"}, {}, "**", Zeros::skip,
       {"!Situatie fara parametrii 0009", A + "14221306|21|01|5101|01|01|20.00|* 015101"}},
      {"a starred row of a total unit takes nothing in group mode",
       {{"0001", "21", "10", "****20", "11", "010101"}, {"0001", "21", "10", "****20", "31", "010101"}}, {"0001"},
       {{"05", "g", "1", "1", "", ""}, {"05", "g", "3", "1", "4335122", "11"}}, "05", Zeros::skip,
       {A + "14335122|21|10|510120|01|01|30.00|* 10510120"}},
      {"columns that are not 01 to 15 are passed over",
       {{"0001", "21", "01", "5001", "31", "000101160102010103" "5 0104"}}, {"0001"}, {}, "**",
       Zeros::skip, {A + "14221306|21|01|5001|03|01|10.00|S5001"}},
      {"a work naming a three-character situation", {{"0001", "21", "01", "5001", "31", "010101"}}, {"001"}, {},
       "**", Zeros::skip, {"!Situatie fara parametrii 001"}},
      {"a group without members", {{"0001", "21", "01", "5001", "31", "010101"}}, {"0001"}, {}, "05",
       Zeros::skip, {"!fara grup"}},
  };
  // Each case fills the tables anew, so neither parameters nor members pass from one case to the
  // next.
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    makeSelectionTables();
    make("untforin", edgeBase());
    // Only 5001 has a name, so a case that selects 5101 must show `* 015101`.
    make("nomind", {{"01", "5001", "21", "00", "", "CHELTUIELI", "CHELTUIELI", "1", "S5001"}});
    make("pasdef", {{"0001", "001", "002", "Unu"}, {"0002", "001", "002", "Doi"}});
    make("paspar", c.paspar);
    std::vector<Row> work;
    for (const auto& s : c.sits) work.push_back({"01", "Lucrare", s});
    make("lucrare", work);
    make("unitsel", c.unitsel);
    std::vector<std::string> notices;
    std::vector<std::string> got;
    for (const auto& r : select("01", c.group, c.zeros, &notices)) got.push_back(r);
    std::vector<std::string> all;
    // Notices are put before the rows whenever they were raised, so their order relative to the
    // rows is not checked.
    for (const auto& n : notices) all.push_back("!" + n);
    all.insert(all.end(), got.begin(), got.end());
    EXPECT_EQ(all, c.want);
  }
}

TEST_F(Selection, TwentyGroupsAreWrittenInFull) {
  makeSelectionTables();
  make("untforin", edgeBase());
  make("pasdef", {{"0001", "001", "002", "Unu"}});
  make("paspar", {{"0001", "21", "01", "5101", "31", twenty()}});
  make("lucrare", {{"01", "Lucrare", "0001"}});
  // Zeros must be written here: only columns 01 and 02 of this holder hold amounts, so skipping
  // zeros would leave groups 1, 2, 16 and 17, four rows instead of twenty.
  std::vector<std::string> rows = select("01", "**", Zeros::write);
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows[0], "0001|001|002|14221306|21|01|5101|01|01|20.00|* 015101");
  EXPECT_EQ(rows[19], "0001|001|002|14221306|21|01|5101|01|20|0.00|* 015101");
}

TEST_F(Selection, WorksOver200SituationsAndGroupsOver100MembersAreSelectedInFull) {
  makeSelectionTables();
  make("untforin", edgeBase());
  std::vector<Row> defs, pars, work, members;
  for (int s = 1; s <= 250; ++s) {
    char sit[8];
    std::snprintf(sit, sizeof sit, "%04d", s);
    defs.push_back({sit, "001", "002", "S"});
    pars.push_back({sit, "21", "01", "5001", "31", "010101"});
    work.push_back({"01", "Lucrare", sit});
  }
  // The same holder stands 150 times in the group, and the repeats are not merged, so the expected
  // count is a plain product.
  for (int m = 0; m < 150; ++m) members.push_back({"05", "g", "3", "1", "4221306", "10"});
  make("pasdef", defs);
  make("paspar", pars);
  make("lucrare", work);
  make("unitsel", members);
  // In each situation only holder 4221306 has an amount for 5001; the zero of 4375267 is skipped,
  // which leaves one row per situation.
  EXPECT_EQ(select("01", "**", Zeros::skip).size(), 250u);
  // One row for each pair of situation and member: 250 by 150 is 37,500, so a limit on either list
  // would show in the count.
  EXPECT_EQ(select("01", "05", Zeros::skip).size(), 250u * 150u);
}

}  // namespace
}  // namespace kempa::definitions::test
