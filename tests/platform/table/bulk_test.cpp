#include "platform/table/bulk.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <cstring>

#include "platform/base/error.h"
#include "platform/table/append_rows.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

using test::TempDir;


// One row as read back: record number, deletion mark and every value by field name.
struct Row {
  long rec = 0;
  bool del = false;
  std::map<std::string, Value> v;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.rec << (r.del ? "*" : "");
  for (const auto& [k, v] : r.v) {
    *os << " " << k << "=";
    if (v.kind() == Value::Kind::Numeric) *os << v.num().toString();
    else if (v.kind() == Value::Kind::Logical) *os << (v.truth() ? ".T." : ".F.");
    else *os << "'" << v.str().substr(0, 20) << "'";
  }
  *os << "}";
}

std::vector<Row> readAll(Table& t) {
  std::vector<Row> out;
  for (t.goTop(); !t.eof(); t.skip()) {
    Row r;
    r.rec = t.recno();
    r.del = t.deleted();
    for (int i = 0; i < t.fieldCount(); ++i) r.v[t.fields()[i].name] = t.value(i);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<Row> readFile(const fs::path& file) {
  Table t = Table::open(file);
  return readAll(t);
}

// The rows without record numbers, for comparing sets of rows written elsewhere.
std::vector<Row> bare(std::vector<Row> rows) {
  for (auto& r : rows) r.rec = 0;
  return rows;
}

// Every tag of `t` walks its rows in the order of its key, then of record number.
void expectIndexMatchesData(Table& t) {
  for (const TagSpec& tag : t.tags()) {
    Expr key = t.compile(tag.key);
    Expr cond = t.compile(tag.forExpr);
    t.setOrder("");
    std::vector<std::pair<std::string, long>> want;
    for (t.goTop(); !t.eof(); t.skip()) {
      if (!cond.test(&t)) continue;
      std::string k;
      key.evalText(&t, k, true);
      want.emplace_back(k, t.recno());
    }
    std::sort(want.begin(), want.end());
    t.setOrder(tag.name);
    std::vector<std::pair<std::string, long>> got;
    for (t.goTop(); !t.eof(); t.skip()) got.emplace_back(t.key(), t.recno());
    EXPECT_EQ(got, want) << "tag " << tag.name;
  }
  t.setOrder("");
}

// ---- random fixture -----------------------------------------------------------------------

std::vector<Field> sampleFields(bool withMemo) {
  std::vector<Field> f = {Field::character("grup", 2), Field::character("cod", 4),
                          Field::numeric("suma", 12, 2), Field::numeric("nr", 5),
                          Field::date("data"), Field::logical("activ")};
  if (withMemo) f.push_back(Field::memo("nota"));
  return f;
}

// `rows` random rows with few distinct groups and codes, so that keys repeat.
void fillRandom(Table& t, int rows, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  bool memo = t.findField("nota") >= 0;
  for (int i = 0; i < rows; ++i) {
    t.appendBlank();
    t.setStr("grup", std::string(1, static_cast<char>('A' + pick(4))) + (pick(3) ? "" : "x"));
    t.setStr("cod", std::to_string(100 + pick(12)));
    t.setNum("suma", Decimal::fromScaled(static_cast<long long>(rng() % 2000001) - 1000000, 2));
    t.setNum("nr", pick(200) - 100);
    if (pick(5)) t.setDate("data", "2024" + std::string(pick(2) ? "01" : "11") + std::to_string(10 + pick(18)));
    t.setLogical("activ", pick(2) == 0);
    if (memo && pick(3)) t.setMemo("nota", "nota " + std::to_string(i) + std::string(pick(150), 'z'));
    if (pick(7) == 0) t.markDeleted();
  }
  t.flush();
}

class Bulk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Field> f = sampleFields(true);
    std::vector<TagSpec> tags = {{"grcod", "grup+cod", ""}, {"cod", "cod", "activ"}};
    Table t = Table::create(src(), f, tags);
    fillRandom(t, 300, 20240611);
    t.close();
  }
  fs::path src() const { return d_.path() / "sursa"; }
  fs::path out() const { return d_.path() / "rez"; }

  TempDir d_;
};

// Compares values as the model needs them.
int compareValues(const Value& a, const Value& b) {
  if (a.kind() == Value::Kind::Numeric) return a.num() < b.num() ? -1 : (b.num() < a.num() ? 1 : 0);
  if (a.kind() == Value::Kind::Logical) return static_cast<int>(a.truth()) - static_cast<int>(b.truth());
  return a.str() < b.str() ? -1 : (b.str() < a.str() ? 1 : 0);
}

// ---- copies -------------------------------------------------------------------------------

TEST_F(Bulk, CopyTakesChosenFieldsAndRowsInTheCurrentOrder) {
  Table t = Table::open(src());
  std::vector<Row> all = readAll(t);
  // Model of the tag order: key then record number.
  std::vector<Row> byTag = all;
  std::stable_sort(byTag.begin(), byTag.end(), [](const Row& a, const Row& b) {
    return a.v.at("grup").str() + a.v.at("cod").str() < b.v.at("grup").str() + b.v.at("cod").str();
  });
  auto want = [&](auto keep) {
    std::vector<Row> w;
    for (const Row& r : byTag) {
      if (!keep(r)) continue;
      Row x;
      x.del = r.del;
      for (const char* f : {"cod", "suma", "nota", "activ"}) x.v[f] = r.v.at(f);
      w.push_back(x);
    }
    return w;
  };
  t.setOrder("grcod");
  CopySpec how;
  how.fields = {"cod", "SUMA", "nota", "activ"};
  how.withTags = true;
  how.where = [](const Table& row) { return row.num("suma").sign() > 0; };
  long n = copyTo(t, out(), how);
  auto positive = want([](const Row& r) { return r.v.at("suma").num().sign() > 0; });
  EXPECT_EQ(n, static_cast<long>(positive.size()));
  EXPECT_EQ(bare(readFile(out())), positive);
  {
    Table r = Table::open(out());
    ASSERT_EQ(r.tags().size(), 1u);  // "grcod" uses a field left out
    EXPECT_EQ(r.tags()[0].name, "COD");
    EXPECT_EQ(r.fields()[1], Field::numeric("suma", 12, 2));
    expectIndexMatchesData(r);
  }
  // An expression condition, with the source's own filter and hidden deleted rows honoured.
  t.setFilter("grup = 'B'");
  t.setHideDeleted(true);
  how.where = "activ";
  n = copyTo(t, out(), how);
  auto chosen = want([](const Row& r) { return r.v.at("grup").str()[0] == 'B' && r.v.at("activ").truth() && !r.del; });
  EXPECT_EQ(n, static_cast<long>(chosen.size()));
  EXPECT_EQ(bare(readFile(out())), chosen);
  EXPECT_TRUE(t.eof());

  how.where = "suma";
  EXPECT_EQ(test::errorOf([&] { copyTo(t, out(), how); }), err::kExprType);
  how.where = {};
  how.fields = {"lipsa"};
  EXPECT_EQ(test::errorOf([&] { copyTo(t, out(), how); }), err::kFieldUnknown);
  EXPECT_EQ(bare(readFile(out())), chosen);  // a refused copy leaves the earlier result
}

TEST_F(Bulk, CopyStructureWithOrWithoutTags) {
  Table t = Table::open(src());
  copyStructure(t, out(), true);
  {
    Table r = Table::open(out());
    EXPECT_EQ(r.fields(), t.fields());
    EXPECT_EQ(r.recordCount(), 0);
    ASSERT_EQ(r.tags().size(), 2u);
    EXPECT_EQ(r.tags()[1].forExpr, "activ");
  }
  copyStructure(t, out(), false);
  Table r = Table::open(out());
  EXPECT_TRUE(r.tags().empty());
  EXPECT_FALSE(fs::exists(d_.path() / "rez.cdx"));
}

// Between tables of one layout every row arrives byte for byte, with its mark and its keys.
TEST_F(Bulk, AppendBetweenTablesOfOneLayoutCarriesEachRowsBytes) {
  const std::vector<Field> f = sampleFields(false);
  Table s = Table::create(d_.path() / "la", f);
  fillRandom(s, 200, 7);
  Table dst = Table::create(out(), f, std::vector<TagSpec>{{"grcod", "grup+cod", "activ"}});
  dst.appendBlank();
  dst.setStr("cod", "x");
  EXPECT_EQ(appendFrom(dst, s), 200);
  dst.setOrder("");
  ASSERT_EQ(dst.recordCount(), 201);
  for (long r = 1; r <= 200; ++r) {
    s.go(r);
    dst.go(r + 1);
    ASSERT_EQ(std::string(dst.record(), static_cast<size_t>(dst.recordLength())),
              std::string(s.record(), static_cast<size_t>(s.recordLength())))
        << r;
  }
  expectIndexMatchesData(dst);
}

// Rows copied as they lie give the files, counts and positions that the row-by-row copy gives:
// hidden deleted rows, a condition, rows of the source not yet written, a
// destination holding rows of its own and one whose tags wait for the end.
TEST_F(Bulk, AppendOfOneLayoutGivesWhatTheRowByRowAppendGives) {
  struct Case {
    const char* name;
    bool hide;           // the source hides its deleted rows
    const char* where;   // condition
    bool unwritten;      // the source holds a replaced row and an appended one not yet written
    bool ownRows;        // the destination holds rows of its own, the last one in hand
    bool tags;           // the destination has tags
  };
  const Case cases[] = {
      {"plain", false, "", false, false, false},
      {"hidden and chosen", true, "nr > 0 .and. grup <> 'B'", false, true, false},
      {"unwritten", false, "", true, true, true},
      {"tags from empty", true, "activ", true, false, true},
      {"none taken", false, "nr > 1000", false, true, true},
  };
  const std::vector<Field> f = sampleFields(false);
  {
    Table s = Table::create(d_.path() / "la", f);
    fillRandom(s, 3000, 11);  // several blocks of rows
  }
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() > 4) b.replace(1, 3, "   ");  // the date of the last change
    return b;
  };
  for (const Case& c : cases) {
    std::string files[2][3];
    long taken[2];
    for (int road = 0; road < 2; ++road) {
      const fs::path sp = d_.path() / ("s" + std::to_string(road) + ".dbf");
      const fs::path dp = d_.path() / ("d" + std::to_string(road) + ".dbf");
      fs::copy_file(d_.path() / "la.dbf", sp, fs::copy_options::overwrite_existing);
      Table s = Table::open(sp, {Access::Exclusive, false, c.hide});
      if (c.unwritten) {
        s.go(7);
        s.setStr("cod", "zz");
        s.appendBlank();
        s.setStr("grup", "Q");
        s.setNum("nr", 5);
        s.go(3);
        s.setNum("nr", 77);
      }
      std::vector<TagSpec> tags;
      if (c.tags) tags = {{"grcod", "grup+cod", "activ"}};
      std::error_code ec;
      fs::remove(d_.path() / ("d" + std::to_string(road) + ".cdx"), ec);
      Table d = Table::create(dp, f, tags);
      if (c.ownRows) {
        d.appendBlank();
        d.setStr("cod", "own");
        d.appendBlank();
        d.setStr("cod", "hand");
        (void)d.recno();
      }
      // A filter that takes every row sends the second road row by row.
      if (road == 1) s.setFilter([](const Table&) { return true; });
      taken[road] = appendFrom(d, s, {}, c.where);
      files[road][2] = std::to_string(s.eof()) + std::to_string(s.bof()) + " " + std::to_string(d.recno()) +
                       std::to_string(d.eof()) + " " + d.str("cod");
      s.close();
      d.close();
      files[road][0] = bytes(dp);
      files[road][1] = bytes(sp) + bytes(d_.path() / ("d" + std::to_string(road) + ".cdx"));
    }
    EXPECT_EQ(taken[0], taken[1]) << c.name;
    for (int k = 0; k < 3; ++k) {
      const std::string& a = files[0][k];
      const std::string& b = files[1][k];
      const size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
      EXPECT_EQ(a.size(), b.size()) << c.name << " " << k;
      EXPECT_EQ(at, a.size()) << c.name << " " << k << ": " << a.substr(at, 40) << " | " << b.substr(at, 40);
    }
  }
}

TEST_F(Bulk, TagKeysFedFromTheRowsWrittenGiveTheIndexOfTheRowsReadBack) {
  struct Case {
    const char* name;
    std::vector<TagSpec> tags;
    int before;  // rows of the table's own ahead of the images: nothing can be fed
    int after;   // rows appended one by one behind the images, read from the file
    long block;  // rows given as whole blocks of this many, a single row between them (0: none)
  };
  const std::vector<TagSpec> two = {{"grcod", "grup+cod", ""}, {"cod", "cod", "activ"}};
  const Case cases[] = {
      {"two tags, rows behind", two, 0, 5, 0},
      {"one tag", {{"grcod", "grup+cod", ""}}, 0, 0, 0},
      {"rows ahead", two, 2, 5, 0},
      {"whole blocks between single rows", two, 0, 5, 2999},
      {"one tag, whole blocks", {{"grcod", "grup+cod", ""}}, 0, 0, 4001},
  };
  const std::vector<Field> f = sampleFields(false);
  std::vector<char> model;
  int len = 0;
  {
    Table s = Table::create(d_.path() / "la", f);
    fillRandom(s, 3000, 7);
    len = s.recordLength();
    model.resize(static_cast<size_t>(len) * 3000);
    readRows(s, 1, 3000, model.data());
  }
  const long rows = 300000;  // blocks enough to go round the tags' ring more than once
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() > 4 && p.extension() == ".dbf") b.replace(1, 3, "   ");  // the date of the last change
    return b;
  };
  for (const Case& c : cases) {
    std::string files[2];
    for (int road = 0; road < 2; ++road) {
      const fs::path dp = d_.path() / ("d" + std::to_string(road) + ".dbf");
      std::error_code ec;
      fs::remove(d_.path() / ("d" + std::to_string(road) + ".cdx"), ec);
      Table d = Table::create(dp, f);
      for (int i = 0; i < c.before; ++i) {
        d.appendBlank();
        d.setStr("cod", "own" + std::to_string(i));
      }
      std::optional<TagKeys> keys;
      if (road == 0) keys.emplace(d, c.tags, rows);
      {
        RowImages images(d, keys ? &*keys : nullptr);
        std::vector<char> block;
        for (long r = 0; r < rows; ++r) {
          const char* from = model.data() + static_cast<size_t>(r % 3000) * len;
          if (road == 1 || c.block == 0 || r % (c.block + 1) == c.block) {
            std::memcpy(images.add() + 1, from + 1, static_cast<size_t>(len) - 1);
            continue;
          }
          block.insert(block.end(), from, from + len);
          block[block.size() - static_cast<size_t>(len)] = ' ';
          if (r % (c.block + 1) == c.block - 1 || r == rows - 1) {
            images.add(block);
            EXPECT_TRUE(block.empty()) << c.name;
          }
        }
        images.finish();
      }
      for (int i = 0; i < c.after; ++i) {
        d.appendBlank();
        d.setStr("grup", "B");
        d.setStr("cod", "late");
        d.setLogical("activ", i % 2 == 0);
      }
      if (keys) reindex(d, *keys);
      else d.reindex(c.tags);
      if (road == 0) expectIndexMatchesData(d);
      d.close();
      files[road] = bytes(dp) + bytes(d_.path() / ("d" + std::to_string(road) + ".cdx"));
    }
    EXPECT_EQ(files[0].size(), files[1].size()) << c.name;
    EXPECT_TRUE(files[0] == files[1]) << c.name;
  }
}

TEST_F(Bulk, AppendConvertsByNameAndRefusesBeforeWriting) {
  std::vector<Field> f = {Field::character("cod", 2), Field::numeric("suma", 14, 1),
                          Field::character("alt", 3), Field::memo("nota")};
  std::vector<TagSpec> tags = {{"cod", "cod", ""}};
  Table dst = Table::create(out(), f, tags);
  dst.appendBlank();
  dst.setStr("alt", "xyz");
  Table s = Table::open(src());
  std::vector<Row> all = readAll(s);
  long n = appendFrom(dst, s, {}, "nr > 0");
  std::vector<Row> want;
  for (const Row& r : all) {
    if (r.v.at("nr").num().sign() <= 0) continue;
    Row x;
    x.del = r.del;
    x.v["cod"] = Value::text(r.v.at("cod").str().substr(0, 2));
    x.v["suma"] = Value::number(r.v.at("suma").num().round(1));
    x.v["alt"] = Value::text("   ");
    x.v["nota"] = r.v.at("nota");
    want.push_back(x);
  }
  EXPECT_EQ(n, static_cast<long>(want.size()));
  dst.setOrder("");
  std::vector<Row> got = bare(readAll(dst));
  ASSERT_EQ(got.size(), want.size() + 1);
  got.erase(got.begin());
  EXPECT_EQ(got, want);
  expectIndexMatchesData(dst);

  // A chosen field list, then refusals that leave the table as it was.
  long before = dst.recordCount();
  std::vector<std::string> only = {"cod"};
  EXPECT_EQ(appendFrom(dst, s, only, "grup = 'A'") > 0, true);
  dst.goBottom();
  EXPECT_EQ(dst.num("suma"), Decimal(0));
  before = dst.recordCount();
  std::vector<Field> narrow = {Field::numeric("suma", 4, 0)};
  Table small = Table::create(d_.path() / "mic", narrow);
  EXPECT_EQ(test::errorOf([&] { appendFrom(small, s); }), err::kFieldValue);
  EXPECT_EQ(small.recordCount(), 0);
  std::vector<Field> wrong = {Field::numeric("cod", 4, 0)};
  Table bad = Table::create(d_.path() / "gresit", wrong);
  EXPECT_EQ(test::errorOf([&] { appendFrom(bad, s); }), err::kFieldType);
  EXPECT_EQ(bad.recordCount(), 0);
  EXPECT_EQ(dst.recordCount(), before);
}

// ---- sort, totals, selections ----------------------------------------------------------------

TEST_F(Bulk, SortIsStableOnSeveralKeys) {
  Table t = Table::open(src());
  std::vector<Row> all = readAll(t);
  struct Case {
    std::vector<SortKey> keys;
  };
  std::vector<Case> cases = {
      {{{"grup", false}, {"suma", true}}},
      {{{"activ", false}, {"data", true}, {"nr", false}}},
      {{{"nr", true}}},
      {{{"cod", false}}},
  };
  for (const Case& c : cases) {
    std::vector<Row> want = all;
    std::stable_sort(want.begin(), want.end(), [&](const Row& a, const Row& b) {
      for (const SortKey& k : c.keys) {
        int r = compareValues(a.v.at(k.field), b.v.at(k.field));
        if (r != 0) return k.descending ? r > 0 : r < 0;
      }
      return false;
    });
    long n = sortTo(t, out(), c.keys);
    EXPECT_EQ(n, static_cast<long>(all.size()));
    EXPECT_EQ(bare(readFile(out())), bare(want)) << c.keys[0].field;
  }
  std::vector<SortKey> memoKey = {{"nota", false}};
  EXPECT_EQ(test::errorOf([&] { sortTo(t, out(), memoKey); }), err::kFieldType);
}

TEST_F(Bulk, TotalsPerKeyKeepTheFirstRowOfEachKey) {
  Table t = Table::open(src());
  t.setOrder("cod");  // rows of a key are not next to each other in this order
  std::vector<Row> taken = readAll(t);
  std::map<std::string, Row> want;
  for (const Row& r : taken) {
    if (r.v.at("activ").truth()) continue;
    std::string key = r.v.at("grup").str() + r.v.at("cod").str();
    auto [it, fresh] = want.try_emplace(key, r);
    if (fresh) {
      it->second.del = false;
      continue;
    }
    for (const char* f : {"suma", "nr"})
      it->second.v[f] = Value::number(it->second.v[f].num() + r.v.at(f).num());
  }
  long n = totalTo(t, out(), "grup+cod", {}, ".NOT. activ");
  std::vector<Row> rows;
  for (auto& [k, r] : want) rows.push_back(r);
  EXPECT_EQ(n, static_cast<long>(rows.size()));
  EXPECT_EQ(bare(readFile(out())), bare(rows));

  // Only the fields named are summed; a sum too wide for its field fails and writes nothing.
  std::vector<std::string> sums = {"nr"};
  totalTo(t, out(), "grup", sums);
  for (const Row& r : readFile(out())) EXPECT_TRUE(r.v.at("suma").num().abs() <= Decimal(10000));
  std::vector<Field> f = {Field::character("k", 1), Field::numeric("v", 3)};
  Table narrow = Table::create(d_.path() / "ingust", f);
  for (int i = 0; i < 3; ++i) {
    narrow.appendBlank();
    narrow.setStr("k", "a");
    narrow.setNum("v", 400);
  }
  fs::remove(d_.path() / "tot.dbf");
  EXPECT_EQ(test::errorOf([&] { totalTo(narrow, d_.path() / "tot", "k"); }), err::kFieldValue);
  EXPECT_FALSE(fs::exists(d_.path() / "tot.dbf"));
  EXPECT_TRUE(std::none_of(fs::directory_iterator(d_.path()), fs::directory_iterator(),
                           [](const auto& e) { return e.path().filename().string()[0] == '~'; }));
}

TEST_F(Bulk, DistinctGroupAndSemiJoinMatchBruteForce) {
  Table t = Table::open(src());
  std::vector<Row> all = readAll(t);
  // distinct (grup, activ), ascending
  std::vector<std::string> keys = {"grup", "activ"};
  long n = distinctTo(t, out(), keys, "nr >= 0");
  std::set<std::pair<std::string, bool>> distinct;
  for (const Row& r : all)
    if (r.v.at("nr").num().sign() >= 0) distinct.insert({r.v.at("grup").str(), r.v.at("activ").truth()});
  std::vector<Row> want;
  for (auto& [g, a] : distinct) {
    Row x;
    x.v["grup"] = Value::text(g);
    x.v["activ"] = Value::logical(a);
    want.push_back(x);
  }
  EXPECT_EQ(n, static_cast<long>(want.size()));
  EXPECT_EQ(bare(readFile(out())), want);

  // group by cod with sums of suma and nr
  std::vector<std::string> gk = {"cod"}, gs = {"suma", "nr"};
  n = groupTo(t, out(), gk, gs);
  std::map<std::string, std::pair<Decimal, Decimal>> groups;
  for (const Row& r : all) {
    auto& g = groups[r.v.at("cod").str()];
    g.first += r.v.at("suma").num();
    g.second += r.v.at("nr").num();
  }
  want.clear();
  for (auto& [c, s] : groups) {
    Row x;
    x.v["cod"] = Value::text(c);
    x.v["suma"] = Value::number(s.first);
    x.v["nr"] = Value::number(s.second);
    want.push_back(x);
  }
  EXPECT_EQ(n, static_cast<long>(want.size()));
  {
    Table r = Table::open(out());
    EXPECT_EQ(r.fields()[0].name, "cod");
    EXPECT_EQ(r.fields()[2], Field::numeric("nr", 5));
  }
  EXPECT_EQ(bare(readFile(out())), want);
  std::vector<std::string> clash = {"cod"};
  std::vector<std::string> clashSums = {"suma", "suma"};
  EXPECT_EQ(test::errorOf([&] { groupTo(t, out(), clash, clashSums); }), err::kStructure);

  // semi-join: rows of the source whose cod occurs among the codes of a second table, whose
  // field is wider (trailing blanks do not count)
  std::vector<Field> bf = {Field::character("codb", 8)};
  std::set<std::string> codes;
  {
    Table b = Table::create(d_.path() / "b", bf);
    std::mt19937 rng(7);
    for (int i = 0; i < 5; ++i) {
      std::string c = std::to_string(100 + rng() % 16);
      codes.insert(c);
      b.appendBlank();
      b.setStr("codb", c);
    }
  }
  Table b = Table::open(d_.path() / "b");
  t.setOrder("grcod");
  std::vector<Row> ordered = readAll(t);
  CopySpec how;
  how.fields = {"grup", "cod"};
  n = semiJoinTo(t, "cod", b, "codb", out(), how);
  want.clear();
  for (const Row& r : ordered) {
    std::string cod = r.v.at("cod").str();
    if (!codes.count(cod.substr(0, cod.find(' ')))) continue;
    Row x;
    x.del = r.del;
    x.v["grup"] = r.v.at("grup");
    x.v["cod"] = r.v.at("cod");
    want.push_back(x);
  }
  EXPECT_EQ(n, static_cast<long>(want.size()));
  EXPECT_EQ(bare(readFile(out())), want);
  EXPECT_EQ(test::errorOf([&] { semiJoinTo(t, "nr", b, "codb", out(), how); }), err::kExprType);
}

// ---- changes in place --------------------------------------------------------------------------

TEST_F(Bulk, ReplaceVisitsEveryMatchingRowOnceWhateverTheOrder) {
  OpenOptions o;
  o.access = Access::Exclusive;
  Table t = Table::open(src(), o);
  std::vector<Row> all = readAll(t);
  t.setOrder("grcod");  // the edit moves rows within this order
  long n = replaceWhere(t, "grup = 'A'", [](Table& row) {
    row.setStr("grup", "Z" + row.str("grup").substr(1));
    row.setNum("nr", row.num("nr") + 1);
  });
  std::vector<Row> want = all;
  long edited = 0;
  for (Row& r : want) {
    if (r.v["grup"].str()[0] != 'A') continue;
    r.v["grup"] = Value::text("Z" + r.v["grup"].str().substr(1));
    r.v["nr"] = Value::number(r.v["nr"].num() + 1);
    ++edited;
  }
  EXPECT_EQ(n, edited);
  EXPECT_EQ(t.order(), "GRCOD");
  t.setOrder("");
  EXPECT_EQ(readAll(t), want);
  expectIndexMatchesData(t);

  // Assignments read the row as it was: the two amounts are exchanged.
  std::vector<Assignment> swap = {{"suma", "nr"}, {"nr", "suma"}};
  std::vector<Field> f = {Field::numeric("suma", 12, 2), Field::numeric("nr", 12, 2)};
  Table s = Table::create(d_.path() / "schimb", f);
  for (int i = 0; i < 4; ++i) {
    s.appendBlank();
    s.setNum("suma", i);
    s.setNum("nr", 10 * i);
  }
  EXPECT_EQ(replaceWhere(s, "suma >= 2", swap), 2);
  s.go(3);
  EXPECT_EQ(s.num("suma"), Decimal(20));
  EXPECT_EQ(s.num("nr"), Decimal(2));
  s.go(1);
  EXPECT_EQ(s.num("suma"), Decimal(0));
  std::vector<Assignment> bad = {{"suma", "'text'"}};
  EXPECT_EQ(test::errorOf([&] { replaceWhere(s, {}, bad); }), err::kFieldType);
}

// Assignments of constants over a whole table give the files the bytes that row-by-row edits
// give, whether the rows are patched in blocks or edited one by one (a tag reads the field).
TEST_F(Bulk, ConstantsOverTheWholeTableGiveTheBytesOfRowByRowEdits) {
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct Case {
    const char* what;
    std::vector<Assignment> set;
    bool hide;
  };
  const std::vector<Case> cases = {
      {"a number, rows already holding it kept", {{"nr", "7"}}, false},
      {"several fields, deleted rows hidden", {{"nr", "-3"}, {"suma", "12.345"}}, true},
      {"a text that a tag reads", {{"grup", "'Q'"}, {"nr", "1"}}, false},
  };
  {
    // More rows than one block, some holding the value already.
    Table t = Table::open(src(), {Access::Exclusive});
    fillRandom(t, 5000, 7);
    replaceWhere(t, "nr > 50", [](Table& row) { row.setNum("nr", 7); });
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Assignment>& set = c.set;
    long counts[2];
    for (int road = 0; road < 2; ++road) {
      const fs::path dir = d_.path() / (std::string("road") + std::to_string(road));
      fs::create_directories(dir);
      for (const char* e : {".dbf", ".cdx", ".fpt"})
        fs::copy_file(src().string() + e, dir / (std::string("t") + e), fs::copy_options::overwrite_existing);
      OpenOptions o;
      o.access = Access::Exclusive;
      o.hideDeleted = c.hide;
      Table t = Table::open(dir / "t.dbf", o);
      t.setOrder("grcod");
      if (road == 0) {
        counts[0] = replaceWhere(t, {}, set);
      } else {
        std::vector<Expr> exprs;
        for (const Assignment& a : set) exprs.push_back(t.compile(a.expr));
        counts[1] = replaceWhere(t, {}, [&](Table& row) {
          for (size_t i = 0; i < set.size(); ++i) row.setValue(set[i].field, row.eval(exprs[i]));
        });
      }
      EXPECT_TRUE(t.eof());
      EXPECT_EQ(t.order(), "GRCOD");
      t.close();
    }
    EXPECT_EQ(counts[0], counts[1]);
    for (const char* e : {".dbf", ".cdx", ".fpt"})
      EXPECT_EQ(bytes(d_.path() / "road0" / (std::string("t") + e)), bytes(d_.path() / "road1" / (std::string("t") + e)))
          << e;
  }
}

TEST_F(Bulk, DeleteOverAConditionThenPack) {
  std::vector<Row> all = readFile(src());
  {
    Table shared = Table::open(src());
    EXPECT_EQ(test::errorOf([&] { deleteAndPack(shared, "nr < 0"); }), err::kExclusiveNeeded);
  }
  EXPECT_EQ(readFile(src()), all);  // refused before anything was marked
  OpenOptions o;
  o.access = Access::Exclusive;
  Table t = Table::open(src(), o);
  long n = deleteAndPack(t, "nr < 0 .AND. activ");
  std::vector<Row> want;
  long matched = 0;
  for (const Row& r : all) {
    bool hit = r.v.at("nr").num().sign() < 0 && r.v.at("activ").truth();
    matched += hit;
    if (!hit && !r.del) want.push_back(r);
  }
  EXPECT_EQ(n, matched);
  EXPECT_EQ(bare(readAll(t)), bare(want));
  expectIndexMatchesData(t);
  t.close();
  EXPECT_EQ(bare(readFile(src())), bare(want));
}

TEST_F(Bulk, SharedTableIsLockedWholeOrLeftAlone) {
  std::vector<Row> all = readFile(src());
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  if (pid == 0) {
    char c = 0;
    Table t = Table::open(src());
    bool locked = t.lockTable();
    if (write(ready[1], locked ? "1" : "0", 1) != 1) _exit(1);
    if (read(done[0], &c, 1) != 1) _exit(1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  {
    Table t = Table::open(src());
    EXPECT_EQ(test::errorOf([&] { deleteWhere(t, "nr < 0", Retry::times(2)); }), err::kTableLocked);
    std::vector<Assignment> a = {{"nr", "nr + 1"}};
    EXPECT_EQ(test::errorOf([&] { replaceWhere(t, {}, a); }), err::kTableLocked);
    Table other = Table::open(src());
    EXPECT_EQ(test::errorOf([&] { appendFrom(t, other); }), err::kTableLocked);
  }
  EXPECT_EQ(readFile(src()), all);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  Table t = Table::open(src());
  long negative = std::count_if(all.begin(), all.end(), [](const Row& r) { return r.v.at("nr").num().sign() < 0; });
  EXPECT_EQ(deleteWhere(t, "nr < 0"), negative);
  EXPECT_FALSE(t.tableLocked());
  Table other = Table::open(src());
  EXPECT_EQ(appendFrom(t, other, {}, "grup = 'C'"), static_cast<long>(std::count_if(
      all.begin(), all.end(), [](const Row& r) { return r.v.at("grup").str()[0] == 'C'; })));
  EXPECT_FALSE(t.tableLocked());
  expectIndexMatchesData(t);
  t.close();

  std::vector<Row> after = readFile(src());
  for (const Row& r : after) {
    if (r.rec > 300) continue;
    EXPECT_EQ(r.del, r.v.at("nr").num().sign() < 0 || all[r.rec - 1].del);
  }
}

// ---- structure ---------------------------------------------------------------------------------

TEST_F(Bulk, StructureChangeKeepsTheDataExactly) {
  std::vector<Row> before = readFile(src());
  // reorder, widen, remove "grup", add "nou", memo to text, text to memo
  std::vector<Field> f = {Field::numeric("suma", 15, 3), Field::character("cod", 6),
                          Field::character("nota", 200), Field::numeric("nr", 7, 1),
                          Field::character("nou", 3), Field::date("data"), Field::logical("activ")};
  StructureChange c = changeStructure(src(), f);
  EXPECT_EQ(c.rows, static_cast<long>(before.size()));
  EXPECT_EQ(c.droppedTags, std::vector<std::string>{"GRCOD"});
  Table t = Table::open(src());
  EXPECT_EQ(t.fields(), f);
  EXPECT_EQ(t.version(), 0x03);
  EXPECT_FALSE(fs::exists(d_.path() / "sursa.fpt"));
  std::vector<Row> after = readAll(t);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    const Row& a = after[i];
    const Row& b = before[i];
    EXPECT_EQ(a.del, b.del);
    EXPECT_EQ(a.v.at("suma").num(), b.v.at("suma").num());
    EXPECT_EQ(a.v.at("nr").num(), b.v.at("nr").num());
    EXPECT_EQ(a.v.at("cod").str(), b.v.at("cod").str() + "  ");
    std::string note = b.v.at("nota").str();
    EXPECT_EQ(a.v.at("nota").str(), note + std::string(200 - note.size(), ' '));
    EXPECT_EQ(a.v.at("nou").str(), "   ");
    EXPECT_EQ(a.v.at("data"), b.v.at("data"));
    EXPECT_EQ(a.v.at("activ"), b.v.at("activ"));
  }
  ASSERT_EQ(t.tags().size(), 1u);
  expectIndexMatchesData(t);
  t.close();

  // Back to a memo and narrower: every refusal comes before anything is replaced.
  std::vector<Field> back = {Field::character("cod", 3), Field::numeric("suma", 15, 3),
                             Field::memo("nota")};
  std::vector<Row> now = readFile(src());
  std::vector<Field> tooNarrow = {Field::numeric("suma", 6, 2)};
  std::vector<Field> fewerDecimals = {Field::numeric("suma", 15, 1)};
  std::vector<Field> otherKind = {Field::numeric("cod", 6)};
  struct Bad {
    std::span<const Field> fields;
    int error;
  };
  for (const Bad& b : std::vector<Bad>{{tooNarrow, err::kFieldValue},
                                       {fewerDecimals, err::kFieldValue},
                                       {otherKind, err::kFieldType}}) {
    EXPECT_EQ(test::errorOf([&] { changeStructure(src(), b.fields); }), b.error);
    EXPECT_EQ(readFile(src()), now);
  }
  std::vector<Field> shortText = {Field::character("nota", 10)};
  try {
    changeStructure(src(), shortText);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kFieldValue);
    EXPECT_EQ(e.message(), "Valoare prea mare pentru campul 'nota'");
  }
  changeStructure(src(), back);
  std::vector<Row> memo = readFile(src());
  for (size_t i = 0; i < memo.size(); ++i) {
    EXPECT_EQ(memo[i].v.at("nota").str() + std::string(200 - memo[i].v.at("nota").str().size(), ' '),
              now[i].v.at("nota").str());
    EXPECT_EQ(memo[i].v.at("cod").str(), now[i].v.at("cod").str().substr(0, 3));
  }
  fs::remove(d_.path() / "lipsa.dbf");
  EXPECT_EQ(test::errorOf([&] { changeStructure(d_.path() / "lipsa", back); }), err::kTableMissing);
}

TEST_F(Bulk, ReplacementKeepsTheNamesFoundInAnyCase) {
  for (const char* ext : {".dbf", ".cdx", ".fpt"})
    fs::rename(d_.path() / (std::string("sursa") + ext), d_.path() / (std::string("SURSA") + ext));
  std::vector<Row> before = readFile(d_.path() / "Sursa");
  std::vector<Field> f = sampleFields(true);
  f[1].width = 6;
  changeStructure(d_.path() / "sursa", f);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(d_.path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"SURSA.dbf", "SURSA.cdx", "SURSA.fpt"}));
  EXPECT_EQ(readFile(d_.path() / "sursa").size(), before.size());

  // A result over a file that is not a table replaces it; over a table that opens, the same.
  test::writeFile(d_.path() / "rez.dbf", "nu e tabela");
  test::writeFile(d_.path() / "rez.cdx", "nici index");
  Table t = Table::open(d_.path() / "sursa");
  CopySpec how;
  how.fields = {"cod"};
  EXPECT_EQ(copyTo(t, out(), how), static_cast<long>(before.size()));
  EXPECT_FALSE(fs::exists(d_.path() / "rez.cdx"));
  how.withTags = true;
  EXPECT_EQ(copyTo(t, out(), how), static_cast<long>(before.size()));
  Table r = Table::open(out());
  EXPECT_EQ(r.tags().size(), 0u);  // "cod" has a condition on a field left out
  EXPECT_EQ(r.fields().size(), 1u);
}

// ---- replacing a table's files -------------------------------------------------------------------

// What an interrupted replacement may leave: the old rows or the new ones, indexed by their data.
struct Expect {
  std::vector<Row> oldRows, newRows;
  std::vector<std::string> oldTags;  // the old rows come back with these, when `exactOld`
  bool exactOld = true;
};

std::vector<std::string> tagNames(const Table& t) {
  std::vector<std::string> out;
  for (const TagSpec& s : t.tags()) out.push_back(s.name);
  return out;
}

void expectWhole(const fs::path& file, const Expect& e, int step) {
  Table t = Table::open(file);
  std::vector<Row> rows = bare(readAll(t));
  EXPECT_TRUE(rows == bare(e.oldRows) || rows == bare(e.newRows)) << "after step " << step;
  if (e.exactOld && rows == bare(e.oldRows)) {
    EXPECT_EQ(tagNames(t), e.oldTags) << "after step " << step;
  }
  expectIndexMatchesData(t);
}

// Runs the replacement of `src` by `build` in a child process killed after `step` of its commit.
// Returns whether the commit had that many steps.
bool commitKilledAfter(const fs::path& src, int step,
                       const std::function<Replacement(const fs::path&)>& build) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = 3;
    try {
      Replacement r = build(src);
      r.commit([&](int s) {
        if (s == step) _exit(0);
      });
      code = 2;  // finished before the step
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 3);
  return WEXITSTATUS(status) == 0;
}

struct ReplaceCase {
  const char* name;
  std::vector<Field> fields;
  std::vector<TagSpec> tags;
  bool exactOld = true;
};

TEST_F(Bulk, InterruptedReplacementLeavesATableThatOpensWhole) {
  std::vector<ReplaceCase> cases = {
      // same layout, tags and memo: old rows or new rows, every step
      {"same", sampleFields(true), {{"grcod", "grup+cod", ""}, {"cod", "cod", "activ"}}},
      // a new tag over a new field: the data file goes first
      {"newtag",
       {Field::character("grup", 2), Field::character("cod", 4), Field::character("alt", 5),
        Field::logical("activ"), Field::memo("nota")},
       {{"alt", "alt+cod", ""}}},
      // no index any more, the old tags still compile: the data file goes first
      {"notags",
       {Field::character("grup", 2), Field::character("cod", 4), Field::logical("activ"),
        Field::memo("nota")},
       {}},
      // no index, no memo, and old tags that do not compile: the old rows may lose their tags
      {"bare", {Field::character("cod", 4), Field::numeric("suma", 12, 2)}, {}, false},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(d_.path());
    fs::create_directories(d_.path());
    SetUp();
    Expect e;
    e.oldRows = readFile(src());
    e.oldTags = tagNames(Table::open(src()));
    e.exactOld = c.exactOld;
    auto build = [&](const fs::path& file) {
      Replacement r = Replacement::begin(file, c.fields, c.tags);
      Table& old = *r.old();
      Table& n = r.table();
      for (old.goTop(); !old.eof(); old.skip()) {
        if (old.findField("nr") >= 0 && old.num("nr").sign() < 0) continue;
        n.appendBlank();
        n.setFrom(old);
        if (n.findField("alt") >= 0) n.setStr("alt", old.str("grup") + "-");
        if (n.findField("nota") >= 0) n.setMemo("nota", "nou " + old.memo("nota"));
      }
      return r;
    };
    // The rows the new set holds, made once into another table.
    {
      fs::path model = d_.path() / "model";
      fs::copy_file(src().string() + ".dbf", model.string() + ".dbf");
      fs::copy_file(src().string() + ".cdx", model.string() + ".cdx");
      fs::copy_file(src().string() + ".fpt", model.string() + ".fpt");
      build(model).commit();
      e.newRows = readFile(model);
      ASSERT_NE(bare(e.newRows), bare(e.oldRows));
    }
    int step = 1;
    for (; commitKilledAfter(src(), step, build); ++step) {
      expectWhole(src(), e, step);
      // A later replacement starts afresh over whatever was left.
      Replacement again = build(src());
      again.abandon();
      expectWhole(src(), e, step);
      // Bring the old table back for the next step.
      fs::remove_all(d_.path());
      fs::create_directories(d_.path());
      SetUp();
    }
    EXPECT_GE(step, 3);
    expectWhole(src(), e, step);
    EXPECT_EQ(bare(readFile(src())), bare(e.newRows));
    EXPECT_TRUE(std::none_of(fs::directory_iterator(d_.path()), fs::directory_iterator(),
                             [](const auto& x) { return x.path().filename().string()[0] == '~'; }));
  }
}

// Rows started on their way to disk before the commit (rows written after that too): the set is
// put in place whole at every step, abandoned or moved like any other.
TEST_F(Bulk, ReplacementFlushedAheadCommitsWholeAtEveryStep) {
  Expect e;
  e.oldRows = readFile(src());
  e.oldTags = tagNames(Table::open(src()));
  auto build = [&](const fs::path& file) {
    const std::vector<TagSpec> tags = {{"cod", "cod", ""}};
    Replacement r = Replacement::begin(file, sampleFields(true), tags);
    Table& old = *r.old();
    for (old.goTop(); !old.eof(); old.skip()) {
      r.table().appendBlank();
      r.table().setFrom(old);
    }
    r.startSync();
    r.table().appendBlank();
    r.table().setStr("cod", "zz");
    return r;
  };
  {
    Replacement moved = build(src());
    Replacement r = std::move(moved);
  }
  EXPECT_EQ(readFile(src()), e.oldRows);
  {
    fs::path model = d_.path() / "model";
    for (const char* ext : {".dbf", ".cdx", ".fpt"}) fs::copy_file(src().string() + ext, model.string() + ext);
    build(model).commit();
    e.newRows = readFile(model);
    ASSERT_EQ(e.newRows.size(), e.oldRows.size() + 1);
  }
  int step = 1;
  for (; commitKilledAfter(src(), step, build); ++step) {
    expectWhole(src(), e, step);
    fs::remove_all(d_.path());
    fs::create_directories(d_.path());
    SetUp();
  }
  EXPECT_GE(step, 2);
  EXPECT_EQ(bare(readFile(src())), bare(e.newRows));
}

TEST_F(Bulk, ReplacementFailingInProcessKeepsTheOldTable) {
  std::vector<Row> old = readFile(src());
  std::vector<TagSpec> tags = {{"cod", "cod", ""}};
  for (int step = 1; step <= 4; ++step) {
    {
      Replacement r = Replacement::begin(src(), sampleFields(true), tags);
      r.table().appendBlank();
      r.table().setStr("cod", "x");
      r.table().setMemo("nota", "n");
      EXPECT_THROW(r.commit([&](int s) {
        if (s == step) throw std::runtime_error("intrerupt");
      }), std::runtime_error);
    }
    Table t = Table::open(src());
    std::vector<Row> rows = readAll(t);
    EXPECT_TRUE(bare(rows) == bare(old) || rows.size() == 1) << step;
    expectIndexMatchesData(t);
    if (rows.size() == 1) break;
  }
  // A set that neither the old nor the new rows can be indexed by on the way is refused.
  std::vector<Field> other = {Field::character("alt", 5)};
  std::vector<TagSpec> otherTags = {{"alt", "alt", ""}};
  std::vector<Row> now = readFile(src());
  {
    Replacement r = Replacement::begin(src(), other, otherTags);
    EXPECT_EQ(test::errorOf([&] { r.commit(); }), err::kStructure);
  }
  EXPECT_EQ(readFile(src()), now);
  // The target is held exclusively while a replacement lives, and refused while open elsewhere.
  Replacement r = Replacement::begin(src(), sampleFields(false));
  EXPECT_NE(r.old(), nullptr);
  EXPECT_EQ(test::errorOf([&] { Table::open(src()); }), err::kOpenRefused);
  r.abandon();
  Table open = Table::open(src());
  EXPECT_EQ(test::errorOf([&] { Replacement::begin(src(), sampleFields(false)); }), err::kOpenRefused);
  EXPECT_EQ(test::errorOf([&] { sortTo(open, src(), {}); }), err::kOpenRefused);
  open.close();
  EXPECT_FALSE(fs::exists(d_.path() / "~sursa.dbf"));
}

}  // namespace
}  // namespace kempa::table
