// Tags against a brute-force sort of the rows after random appends, replaces, deletes, packs,
// zaps and reopenings, with a small node cache so that nodes are written and read back often.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>

#include "platform/base/error.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

using test::TempDir;

struct Row {
  std::string a, b;
  long n;
  bool del;
};

const std::vector<Field>& fields() {
  static const std::vector<Field> f = {Field::character("a", 12), Field::character("b", 20),
                                       Field::numeric("n", 6), Field::memo("m")};
  return f;
}

const std::vector<TagSpec>& tagSpecs() {
  static const std::vector<TagSpec> t = {
      {"ab", "a+b", ""},
      {"ba", "SUBSTR(b,3,5)+LEFT(a,4)+STR(n,6)", ""},
      {"num", "n", ""},
      {"cond", "UPPER(b)", "n > 500"}};
  return t;
}

std::string pad(std::string s, size_t w) {
  s.resize(w, ' ');
  return s;
}

// The key a tag gives a row, as the brute force computes it.
std::string keyOf(int tag, const Row& r) {
  char num[16];
  std::snprintf(num, sizeof num, "%6ld", r.n);
  switch (tag) {
    case 0: return pad(r.a, 12) + pad(r.b, 20);
    case 1: return pad(r.b, 20).substr(2, 5) + pad(r.a, 12).substr(0, 4) + num;
    case 3: {
      std::string u = pad(r.b, 20);
      for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return u;
    }
  }
  return {};
}

// Record numbers in the order the brute force gives the tag.
std::vector<long> expected(int tag, const std::vector<Row>& rows) {
  std::vector<long> recs;
  for (size_t i = 0; i < rows.size(); ++i)
    if (tag != 3 || rows[i].n > 500) recs.push_back(static_cast<long>(i) + 1);
  std::stable_sort(recs.begin(), recs.end(), [&](long x, long y) {
    if (tag == 2) return rows[x - 1].n < rows[y - 1].n;
    return keyOf(tag, rows[x - 1]) < keyOf(tag, rows[y - 1]);
  });
  return recs;
}

std::vector<long> walk(Table& t, const std::string& tag, bool back = false) {
  t.setOrder(tag);
  std::vector<long> got;
  if (back) {
    for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1)) got.push_back(t.recno());
    std::reverse(got.begin(), got.end());
  } else {
    for (t.goTop(); !t.eof(); t.skip()) got.push_back(t.recno());
  }
  return got;
}

void checkAll(Table& t, const std::vector<Row>& rows, std::mt19937& rng, const std::string& when) {
  SCOPED_TRACE(when);
  ASSERT_EQ(t.recordCount(), static_cast<long>(rows.size()));
  const char* names[] = {"ab", "ba", "num", "cond"};
  for (int tag = 0; tag < 4; ++tag) {
    auto want = expected(tag, rows);
    ASSERT_EQ(walk(t, names[tag]), want) << names[tag];
    if (tag == 1) {
      ASSERT_EQ(walk(t, names[tag], true), want) << names[tag] << " backwards";
    }
  }
  // Prefix seeks land on the first key at or after the sought text.
  t.setOrder("ab");
  auto order = expected(0, rows);
  for (int i = 0; i < 30; ++i) {
    std::string s;
    int len = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < len; ++k) s.push_back(static_cast<char>('a' + rng() % 3));
    bool found = t.seek(s, Match::Prefix, Miss::ToNext);
    auto it = std::find_if(order.begin(), order.end(),
                           [&](long r) { return keyOf(0, rows[r - 1]).substr(0, s.size()) >= s; });
    if (it == order.end()) {
      EXPECT_TRUE(t.eof()) << s;
      EXPECT_FALSE(found);
    } else {
      EXPECT_EQ(t.recno(), *it) << s;
      EXPECT_EQ(found, keyOf(0, rows[*it - 1]).compare(0, s.size(), s) == 0) << s;
    }
  }
  // Whole-key seeks of existing keys find their first row.
  for (int i = 0; i < 20 && !rows.empty(); ++i) {
    long r = 1 + static_cast<long>(rng() % rows.size());
    std::string k = keyOf(0, rows[r - 1]);
    ASSERT_TRUE(t.seek(k, Match::Whole));
    EXPECT_EQ(keyOf(0, rows[t.recno() - 1]), k);
    EXPECT_LE(t.recno(), r);
  }
  t.setOrder("num");
  for (int i = 0; i < 10 && !rows.empty(); ++i) {
    long r = 1 + static_cast<long>(rng() % rows.size());
    ASSERT_TRUE(t.seek(Value::number(Decimal(rows[r - 1].n))));
    EXPECT_EQ(rows[t.recno() - 1].n, rows[r - 1].n);
  }
}

std::string randomText(std::mt19937& rng, int maxLen) {
  std::string s;
  int len = static_cast<int>(rng() % (maxLen + 1));
  for (int i = 0; i < len; ++i) s.push_back(static_cast<char>("abcAB "[rng() % 6]));
  return s;
}

TEST(Index, MatchesBruteForceUnderRandomChanges) {
  TempDir d;
  std::mt19937 rng(12345);
  OpenOptions o;
  o.access = Access::Exclusive;
  o.indexCacheBytes = 64 * 1024;  // a few dozen nodes
  Table t = Table::create(d.path() / "rnd", fields(), tagSpecs());
  t.close();
  t = Table::open(d.path() / "rnd", o);
  std::vector<Row> rows;
  auto setRow = [&](Row& r) {
    r.a = randomText(rng, 12);
    r.b = randomText(rng, 20);
    r.n = static_cast<long>(rng() % 1000);
    t.setStr("a", r.a);
    t.setStr("b", r.b);
    t.setNum("n", r.n);
  };
  for (int round = 0; round < 12; ++round) {
    int ops = round < 4 ? 3000 : 800;
    for (int i = 0; i < ops; ++i) {
      unsigned op = rng() % 10;
      if (op < 6 || rows.empty()) {
        t.appendBlank();
        Row r{};
        setRow(r);
        if (rng() % 3 == 0) t.setMemo("m", r.a + "/" + r.b);
        rows.push_back(r);
      } else if (op < 8) {
        long rec = 1 + static_cast<long>(rng() % rows.size());
        t.go(rec);
        setRow(rows[rec - 1]);
      } else {
        long rec = 1 + static_cast<long>(rng() % rows.size());
        t.go(rec);
        t.markDeleted();
        rows[rec - 1].del = true;
      }
    }
    checkAll(t, rows, rng, "round " + std::to_string(round));
    if (round % 3 == 1) {
      t.close();
      t = Table::open(d.path() / "rnd", o);
      checkAll(t, rows, rng, "reopened " + std::to_string(round));
    }
    if (round % 4 == 2) {
      t.pack();
      std::erase_if(rows, [](const Row& r) { return r.del; });
      checkAll(t, rows, rng, "packed " + std::to_string(round));
    }
    if (round == 8) {
      t.zap();
      rows.clear();
      checkAll(t, rows, rng, "zapped");
    }
  }
  t.reindex();
  checkAll(t, rows, rng, "reindexed");
}

// A re-index builds the trees past the first beside it, apart (in memory, or in a file of their
// own once past its buffer), and moves their links to where they land: every tag of a table
// big enough for both walks, backwards too, and seeks as the brute force gives it.
TEST(Index, ReindexOfManyRowsPlacesEveryTreeWhole) {
  TempDir d;
  std::mt19937 rng(777);
  Table t = Table::create(d.path() / "big", fields(), tagSpecs());
  std::vector<Row> rows(150000);
  for (Row& r : rows) {
    r.a = randomText(rng, 12);
    r.b = randomText(rng, 20);
    r.n = static_cast<long>(rng() % 1000);
    t.appendBlank();
    t.setStr("a", r.a);
    t.setStr("b", r.b);
    t.setNum("n", r.n);
  }
  t.reindex();
  t.close();
  t = Table::open(d.path() / "big");
  checkAll(t, rows, rng, "reopened");
  ASSERT_EQ(walk(t, "cond", true), expected(3, rows));
}

// Edits of one thing of a row at a time (one field, the deletion mark, a memo), each tag reading
// some of them: after every kind of edit each tag walks as a re-index of the rows walks.
TEST(Index, EditsOfOneFieldKeepEveryTagWhole) {
  TempDir d;
  const std::vector<Field> f = {Field::character("a", 6), Field::character("b", 6), Field::numeric("n", 6),
                                Field::memo("m")};
  const std::vector<TagSpec> tags = {
      {"a", "a", ""}, {"bn", "b", "n > 20"}, {"live", "a", ".NOT. DELETED()"}, {"nb", "STR(n,6)+b", ""}};
  Table t = Table::create(d.path() / "one", f, tags);
  for (int i = 1; i <= 40; ++i) {
    t.appendBlank();
    t.setStr("a", "a" + std::to_string(i * 7 % 40));
    t.setStr("b", "b" + std::to_string(i * 11 % 40));
    t.setNum("n", i);
  }
  t.close();
  OpenOptions o;
  o.access = Access::Exclusive;
  t = Table::open(d.path() / "one", o);
  struct Edit {
    const char* what;
    std::function<void(Table&, long)> apply;
  };
  const Edit edits[] = {
      {"a", [](Table& x, long r) { x.setStr("a", "z" + std::to_string(r)); }},
      {"b", [](Table& x, long r) { x.setStr("b", "y" + std::to_string(r)); }},
      {"n across the condition", [](Table& x, long r) { x.setNum("n", 41 - r); }},
      {"deleted", [](Table& x, long) { x.markDeleted(); }},
      {"recalled", [](Table& x, long r) {
         if (r % 2) x.recall();
       }},
      {"memo", [](Table& x, long r) { x.setMemo("m", "memo " + std::to_string(r)); }},
  };
  auto walks = [&] {
    std::vector<std::vector<long>> out;
    for (const TagSpec& s : tags) {
      t.setOrder(s.name);
      out.emplace_back();
      for (t.goTop(); !t.eof(); t.skip()) out.back().push_back(t.recno());
    }
    t.setOrder("");
    return out;
  };
  for (const Edit& e : edits) {
    for (long r = 1; r <= 40; r += 3) {
      t.go(r);
      e.apply(t, r);
    }
    t.flush();
    const auto kept = walks();
    t.reindex();
    EXPECT_EQ(kept, walks()) << e.what;
  }
}

// A key that ends in blanks, taken out of a leaf packed full by a re-index, leaves its follower
// sharing less with the key before: the leaf grows as it loses an entry and must split.
TEST(Index, TakingAKeyOutOfAFullLeafKeepsTheTreeWhole) {
  TempDir d;
  std::vector<Field> f = {Field::character("k", 20)};
  std::vector<TagSpec> tags = {{"k", "k", ""}};
  OpenOptions o;
  o.access = Access::Exclusive;
  Table::create(d.path() / "full", f, tags).close();
  Table t = Table::open(d.path() / "full", o);
  std::vector<std::string> keys;
  for (int i = 0; i < 1500; ++i) {
    char stem[8];
    std::snprintf(stem, sizeof stem, "A%04d", i);
    for (std::string k : {std::string(stem), std::string(stem) + std::string(10, ' ') + "x"}) {
      t.appendBlank();
      t.setStr("k", k);
      keys.push_back(k);
    }
  }
  t.reindex();
  for (long r = 1; r <= static_cast<long>(keys.size()); r += 2) {
    t.go(r);
    keys[r - 1] = "Z" + keys[r - 1];
    t.setStr("k", keys[r - 1]);
  }
  t.close();
  t = Table::open(d.path() / "full", o);
  t.setOrder("k");
  std::vector<std::string> walked;
  for (t.goTop(); !t.eof(); t.skip()) walked.push_back(t.str("k"));
  for (auto& k : keys) k.resize(20, ' ');
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(walked, keys);
}

// A tag added or dropped keeps the other tags' trees as they stand, moved into the new file:
// after edits that split and merged their nodes, each walks as a re-index would give it.
TEST(Index, ANewTagKeepsTheOtherTagsWhole) {
  TempDir d;
  std::mt19937 rng(99);
  OpenOptions o;
  o.access = Access::Exclusive;
  o.indexCacheBytes = 64 * 1024;
  Table::create(d.path() / "keep", fields(), tagSpecs()).close();
  Table t = Table::open(d.path() / "keep", o);
  std::vector<Row> rows;
  for (int i = 0; i < 4000; ++i) {
    const bool edit = !rows.empty() && rng() % 3 == 0;
    if (edit) t.go(1 + static_cast<long>(rng() % rows.size()));
    else t.appendBlank();
    Row r{randomText(rng, 12), randomText(rng, 20), static_cast<long>(rng() % 1000), false};
    t.setStr("a", r.a);
    t.setStr("b", r.b);
    t.setNum("n", r.n);
    if (edit) rows[t.recno() - 1] = r;
    else rows.push_back(r);
  }
  t.indexOn({"extra", "b", ""});
  t.dropTag("ba");
  t.close();
  t = Table::open(d.path() / "keep", o);
  const char* names[] = {"ab", "num", "cond"};
  const int kinds[] = {0, 2, 3};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(walk(t, names[i]), expected(kinds[i], rows)) << names[i];
  std::vector<long> extra = walk(t, "extra");
  t.reindex();
  EXPECT_EQ(walk(t, "extra"), extra);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(walk(t, names[i]), expected(kinds[i], rows)) << names[i];
}

// A tag added after the others and dropped again (a temporary tag) writes nothing over their
// pages: the file past its directory header is as it was, with the tag and after it, and the
// tag walks as the rows give it; reopened, the file holds the tags it had.
TEST(Index, ATemporaryTagLeavesTheOtherTagsPagesAsTheyWere) {
  TempDir d;
  std::mt19937 rng(5);
  OpenOptions o;
  o.access = Access::Exclusive;
  Table t = Table::create(d.path() / "tmp", fields(), tagSpecs());
  std::vector<Row> rows;
  for (int i = 0; i < 3000; ++i) {
    Row r{randomText(rng, 12), randomText(rng, 20), static_cast<long>(rng() % 1000), false};
    t.appendBlank();
    t.setStr("a", r.a);
    t.setStr("b", r.b);
    t.setNum("n", r.n);
    rows.push_back(r);
  }
  t.close();
  const std::string was = test::readFile(d.path() / "tmp.cdx");
  t = Table::open(d.path() / "tmp", o);
  auto untouched = [&] {
    const std::string now = test::readFile(d.path() / "tmp.cdx");
    return now.size() >= was.size() && now.compare(512, was.size() - 512, was, 512, was.size() - 512) == 0;
  };
  for (int round = 0; round < 2; ++round) {
    t.indexOn({"tmp", "UPPER(b)", "n > 500"});
    EXPECT_TRUE(untouched());
    EXPECT_EQ(walk(t, "tmp"), expected(3, rows));
    t.dropTag("tmp");
    EXPECT_TRUE(untouched());
    EXPECT_EQ(test::readFile(d.path() / "tmp.cdx").size(), was.size());
  }
  t.close();
  t = Table::open(d.path() / "tmp", o);
  EXPECT_FALSE(t.hasTag("tmp"));
  EXPECT_EQ(t.tags().size(), tagSpecs().size());
  EXPECT_EQ(walk(t, "ab"), expected(0, rows));
  EXPECT_EQ(walk(t, "cond"), expected(3, rows));
}

TEST(Index, DeletingEveryRowEmptiesTheTree) {
  TempDir d;
  std::vector<Field> f = {Field::character("k", 30)};
  std::vector<TagSpec> tags = {{"k", "k", ""}};
  OpenOptions o;
  o.access = Access::Exclusive;
  o.indexCacheBytes = 32 * 1024;
  Table::create(d.path() / "e", f, tags).close();
  Table t = Table::open(d.path() / "e", o);
  std::mt19937 rng(7);
  const int n = 5000;
  for (int i = 0; i < n; ++i) {
    t.appendBlank();
    t.setStr("k", std::to_string(rng()));
  }
  // Blank keys move every row to the front, one by one.
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i + 1;
  std::shuffle(order.begin(), order.end(), rng);
  for (int r : order) {
    t.go(r);
    t.setStr("k", "");
  }
  t.close();
  t = Table::open(d.path() / "e", o);
  t.setOrder("k");
  long prev = 0, seen = 0;
  for (t.goTop(); !t.eof(); t.skip()) {
    EXPECT_GT(t.recno(), prev);
    prev = t.recno();
    ++seen;
  }
  EXPECT_EQ(seen, n);
}

// A leaf of the index file decoded from its page, and the page the layout makes of its entries:
// each key sharing all it can with the one before it and its trailing blanks counted.
struct LeafPage {
  std::vector<std::string> keys;
  std::vector<uint32_t> recs;
  std::string packed;
};

uint32_t le(const std::string& f, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n; i-- > 0;) v = v << 8 | static_cast<unsigned char>(f.at(at + i));
  return v;
}

LeafPage leafPage(const std::string& f, size_t at, int keyLen, char fill) {
  const std::string page = f.substr(at, 512);
  const int cnt = static_cast<int>(le(page, 2, 2));
  const int recBits = page[20], dupBits = page[21], nb = page[23];
  LeafPage out;
  out.packed.assign(512, '\0');
  out.packed.replace(0, 12, page, 0, 12);
  out.packed.replace(14, 10, page, 14, 10);
  int pos = 24, end = 512, packedEnd = 512;
  for (int j = 0; j < cnt; ++j, pos += nb) {
    uint64_t v = 0;
    for (int b = nb; b-- > 0;) v = v << 8 | static_cast<unsigned char>(page.at(pos + b));
    const int d = static_cast<int>(v >> recBits & ((1u << dupBits) - 1));
    const int t = static_cast<int>(v >> (recBits + dupBits) & 0xFF) & static_cast<unsigned char>(page[19]);
    end -= keyLen - d - t;
    std::string k = (j ? out.keys.back().substr(0, d) : "") + page.substr(end, keyLen - d - t) + std::string(t, fill);
    out.recs.push_back(static_cast<uint32_t>(v & le(page, 14, 4)));
    int trail = 0, dup = 0;
    while (trail < keyLen && k[keyLen - 1 - trail] == fill) ++trail;
    while (j && dup < keyLen - trail && k[dup] == out.keys.back()[dup]) ++dup;
    packedEnd -= keyLen - dup - trail;
    out.packed.replace(packedEnd, keyLen - dup - trail, k, dup, keyLen - dup - trail);
    const uint64_t e = out.recs.back() | uint64_t(dup) << recBits | uint64_t(trail) << (recBits + dupBits);
    for (int b = 0; b < nb; ++b) out.packed[pos + b] = static_cast<char>(e >> (8 * b));
    out.keys.push_back(std::move(k));
  }
  out.packed[12] = static_cast<char>((packedEnd - pos) & 0xFF);
  out.packed[13] = static_cast<char>((packedEnd - pos) >> 8);
  return out;
}

// The offsets of a tree's leaves, left to right.
std::vector<size_t> leavesOf(const std::string& f, size_t root, int keyLen) {
  size_t at = root;
  while (!(le(f, at, 2) & 2)) at = __builtin_bswap32(le(f, at + 12 + keyLen + 4, 4));
  std::vector<size_t> out{at};
  for (uint32_t r; (r = le(f, at + 8, 4)) != 0xFFFFFFFFu && out.size() < f.size() / 512;) out.push_back(at = r);
  return out;
}

// Leaves filled row by row, split, emptied in part and given their keys back, written again and
// again through a small node cache: every page of every tag is the layout's packing of its
// entries, byte for byte, as another tool reading or writing the file packs them.
TEST(Index, EveryLeafWrittenIsItsEntriesPacked) {
  TempDir d;
  const std::vector<Field> f = {Field::character("k", 16), Field::character("j", 6)};
  const std::vector<TagSpec> tags = {{"k", "k", ""}, {"jk", "j+k", ""}, {"kj", "LEFT(k,3)+j", "LEFT(k,1) = 'A'"}};
  OpenOptions o;
  o.access = Access::Exclusive;
  o.indexCacheBytes = 64 * 1024;
  Table::create(d.path() / "packed", f, tags).close();
  std::mt19937 rng(2024);
  auto key = [&](int width) {
    std::string s;
    for (int n = static_cast<int>(rng() % (width + 1)); n-- > 0;) s.push_back("AAB  C"[rng() % 6]);
    return s;
  };
  struct Phase {
    const char* what;
    std::function<void(Table&)> apply;
  };
  const Phase phases[] = {
      {"appended in key order", [&](Table& t) {
         for (int i = 0; i < 4000; ++i) {
           t.appendBlank();
           char k[16];
           std::snprintf(k, sizeof k, "A%06d", i * 3);
           t.setStr("k", i % 5 ? std::string(k) : std::string(k, 5));
           t.setStr("j", i % 7 ? "J" : "");
         }
       }},
      {"changed at random", [&](Table& t) {
         for (int i = 0; i < 3000; ++i) {
           t.go(1 + static_cast<long>(rng() % t.recordCount()));
           t.setStr(rng() % 3 ? "k" : "j", key(rng() % 3 ? 16 : 6));
         }
       }},
      {"packed full, then keys taken out", [&](Table& t) {
         t.reindex();
         for (long r = 1; r <= t.recordCount(); r += 1 + static_cast<long>(rng() % 4)) {
           t.go(r);
           t.setStr("k", r % 2 ? "" : "B" + key(15));
         }
       }},
  };
  for (const Phase& p : phases) {
    SCOPED_TRACE(p.what);
    Table t = Table::open(d.path() / "packed", o);
    p.apply(t);
    t.close();
    const std::string file = test::readFile(d.path() / "packed.cdx");
    const LeafPage dir = leafPage(file, le(file, 0, 4), static_cast<int>(le(file, 12, 2)), ' ');
    ASSERT_EQ(dir.recs.size(), tags.size());
    for (uint32_t header : dir.recs) {
      const int keyLen = static_cast<int>(le(file, header + 12, 2));
      std::string last;
      for (size_t at : leavesOf(file, le(file, header, 4), keyLen)) {
        const LeafPage leaf = leafPage(file, at, keyLen, ' ');
        ASSERT_EQ(leaf.packed, file.substr(at, 512)) << "leaf at " << at << " of the tag at " << header;
        for (const std::string& k : leaf.keys) {
          ASSERT_LE(last, k) << "leaf at " << at;
          last = k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kempa::table
