/*
 * Exercises a table kept on disk, with its memo and index files, through its public calls: rows
 * are written, then read back by record number, tag order, filter and sum. The tests share no
 * state, since each works in its own temporary directory. Some change bytes of a closed file and
 * open it again, to see how contents the table did not write itself are served or refused. Order
 * of calls matters throughout: appendBlank makes the new row current for the set calls, and a seek
 * goes by the tag chosen with setOrder.
 */
#include "platform/table/table.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/error.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

using test::TempDir;

// Ten named columns, then val01 to val15. Tests lean on this: val16 is the first name the loop
// does not make, and the widths fix the key length, so tipunt+codsect+codord+codform+tipind+codind
// is 1+1+10+2+2+14 = 30 characters, blanks included.
std::vector<Field> batchFields() {
  std::vector<Field> f = {Field::character("tipunt", 1), Field::character("codsect", 1),
                          Field::character("codord", 10), Field::character("codform", 2),
                          Field::character("tipind", 2), Field::character("codind", 14),
                          Field::character("codsort", 14), Field::numeric("nrval", 2),
                          Field::numeric("octv", 1), Field::character("octbl", 1)};
  for (int i = 1; i <= 15; ++i) {
    char n[8];
    std::snprintf(n, sizeof n, "val%02d", i);
    f.push_back(Field::numeric(n, 17, 2));
  }
  return f;
}


TEST(Table, EveryFieldTypeRoundTrips) {
  TempDir d;
  std::vector<Field> fields = {Field::character("nume", 20), Field::numeric("suma", 17, 2),
                               Field::numeric("nr", 5), Field::memo("text"),
                               Field::logical("activ"), Field::date("data")};
  {
    Table t = Table::create(d.path() / "Proba", fields);
    EXPECT_EQ(t.version(), 0xF5);
    EXPECT_EQ(t.codePage(), 1250);
    t.appendBlank();
    t.setStr("nume", "Ion \xBA" "i \xFE");  // Windows-1250 letters pass through unchanged
    // One decimal more than the column keeps; it comes back below as -1234567.90.
    t.setNum("suma", Decimal::parse("-1234567.895"));
    t.setNum("nr", 42);
    t.setMemo("text", std::string(5000, 'x') + "capat");
    t.setLogical("activ", true);
    t.setDate("data", "20240131");
    t.appendBlank();
    t.setStr("nume", "al doilea");
    t.close();
  }
  EXPECT_TRUE(fs::exists(d.path() / "proba.dbf"));
  EXPECT_TRUE(fs::exists(d.path() / "proba.fpt"));
  Table t = Table::open(d.path() / "PROBA");
  ASSERT_EQ(t.recordCount(), 2);
  t.go(1);
  // Eight bytes went into a column 20 wide, and text is returned padded to the full width, hence
  // 12 blanks.
  EXPECT_EQ(t.str("nume"), "Ion \xBA" "i \xFE" + std::string(12, ' '));
  EXPECT_EQ(t.num("suma").toString(2), "-1234567.90");
  EXPECT_EQ(t.num("nr"), Decimal(42));
  EXPECT_EQ(t.memo("text"), std::string(5000, 'x') + "capat");
  EXPECT_TRUE(t.logical("activ"));
  EXPECT_EQ(t.date("data"), "20240131");
  t.go(2);
  // Row 2 had only its name set. Untouched columns read as the empty value of their type: 0, no
  // text, false, and eight blanks for a date.
  EXPECT_EQ(t.num("suma"), Decimal(0));
  EXPECT_EQ(t.memo("text"), "");
  EXPECT_FALSE(t.logical("activ"));
  EXPECT_EQ(t.date("data"), "        ");
}

// A memo that grows must not run over its neighbour, and its row must follow it to the new place.
// Both rows are therefore read after the changes, the last time through a fresh open.
TEST(Table, MemoRewrittenInPlaceOrMoved) {
  TempDir d;
  std::vector<Field> fields = {Field::character("k", 2), Field::memo("m")};
  Table t = Table::create(d.path() / "memo", fields);
  t.appendBlank();
  t.setMemo("m", "scurt");
  t.appendBlank();
  t.setMemo("m", "al doilea");
  t.go(1);
  t.setMemo("m", std::string(300, 'a'));  // longer: moves past the second
  t.go(1);
  EXPECT_EQ(t.memo("m"), std::string(300, 'a'));
  t.go(2);
  EXPECT_EQ(t.memo("m"), "al doilea");
  t.setMemo("m", "x");  // shorter: in place
  t.close();
  Table r = Table::open(d.path() / "memo");
  r.go(2);
  EXPECT_EQ(r.memo("m"), "x");
  r.go(1);
  EXPECT_EQ(r.memo("m"), std::string(300, 'a'));
}

TEST(Table, ErrorsNameTheirPart) {
  TempDir d;
  try {
    Table::open(d.path() / "LOT0102");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kTableMissing);
    // The name is reported as it was looked up, lower-cased and with its extension, not as the
    // caller passed it.
    EXPECT_EQ(e.message(), "Fisier inexistent 'lot0102.dbf'");
  }
  Table t = Table::create(d.path() / "lot0102", batchFields());
  try {
    t.field("val16");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kFieldUnknown);
    EXPECT_EQ(e.quoted(), "val16");
  }
  t.appendBlank();
  EXPECT_EQ(test::errorOf([&] { t.setNum("codind", 1); }), err::kFieldType);
  // nrval is two digits wide, so 123 is refused rather than cut. The call before it fails on the
  // type instead, codind being a character column.
  EXPECT_EQ(test::errorOf([&] { t.setNum("nrval", 123); }), err::kFieldValue);
  EXPECT_EQ(test::errorOf([&] { t.setOrder("k9"); }), err::kTagUnknown);
  EXPECT_EQ(test::errorOf([&] { t.go(5); }), err::kNoRecord);
  std::vector<Field> bad = {Field::character("a", 300)};
  EXPECT_EQ(test::errorOf([&] { Table::create(d.path() / "bad", bad); }), err::kStructure);
  // Column names are compared without regard to case, so these two are duplicates.
  std::vector<Field> dup = {Field::character("a", 3), Field::character("A", 3)};
  EXPECT_EQ(test::errorOf([&] { Table::create(d.path() / "bad", dup); }), err::kStructure);
}

TEST(Table, DamagedOrForeignFilesAreRefused) {
  TempDir d;
  // Three bytes cannot hold a table header, which counts as damage. The 64 bytes written next are
  // long enough to be judged by their first byte, and give a different error.
  test::writeFile(d.path() / "scurt.dbf", "abc");
  EXPECT_EQ(test::errorOf([&] { Table::open(d.path() / "scurt"); }), err::kTableDamaged);
  std::string h(64, '\0');
  h[0] = 0x7B;
  test::writeFile(d.path() / "ciudat.dbf", h);
  EXPECT_EQ(test::errorOf([&] { Table::open(d.path() / "ciudat"); }), err::kTableVariant);
  {
    std::vector<Field> f = {Field::character("a", 3)};
    std::vector<TagSpec> tags = {{"a", "a", ""}};
    Table::create(d.path() / "cuidx", f, tags).close();
  }
  test::writeFile(d.path() / "cuidx.cdx", std::string(2048, '\x7f'));
  EXPECT_EQ(test::errorOf([&] { Table::open(d.path() / "cuidx"); }), err::kIndexDamaged);
  fs::remove(d.path() / "cuidx.cdx");
  {
    // The structural index the header names is gone: read-only work goes on without its tags,
    // and nothing is written until a write or a re-index.
    OpenOptions ro;
    ro.readOnly = true;
    Table t = Table::open(d.path() / "cuidx", ro);
    EXPECT_TRUE(t.tags().empty());
    EXPECT_EQ(test::errorOf([&] { t.setOrder("a"); }), err::kTagUnknown);
  }
  // Checked once the read-only table is out of scope, so neither opening nor closing it may have
  // put an index file back.
  EXPECT_FALSE(fs::exists(d.path() / "cuidx.cdx"));
  OpenOptions o;
  o.access = Access::Exclusive;
  // Leaves the index out of this open so that indexOn can build a new one; the plain open at the
  // end shows that table and index fit together again.
  o.withoutIndex = true;
  Table t = Table::open(d.path() / "cuidx", o);
  t.indexOn({"a", "a", ""});
  t.close();
  EXPECT_NO_THROW(Table::open(d.path() / "cuidx"));
}

TEST(Table, UniqueAndDescendingTagsOfOtherToolsAreServedAndKept) {
  TempDir d;
  std::vector<Field> f = {Field::character("a", 3)};
  std::vector<TagSpec> tags = {{"a", "a", ""}, {"d", "a", ""}};
  Table::create(d.path() / "u", f, tags).close();
  // The flags are patched while the table is closed and empty, so no stored key contradicts them.
  // The offsets depend on the layout that create gives these two tags, with headers at 1024 and
  // 2560; a change in that layout would make the patches land elsewhere.
  std::string cdx = test::readFile(d.path() / "u.cdx");
  cdx[1024 + 14] = static_cast<char>(cdx[1024 + 14] | 0x01);  // the first tag's header: unique
  cdx[2560 + 502] = 1;                                         // the second's: descending
  test::writeFile(d.path() / "u.cdx", cdx);
  Table t = Table::open(d.path() / "u", {Access::Exclusive});
  for (const char* v : {"b", "a", "b", "c"}) {
    t.appendBlank();
    t.setStr("a", v);
  }
  // Record numbers are joined without a separator, which is unambiguous only below ten rows.
  auto walk = [&](const char* tag) {
    std::string out;
    t.setOrder(tag);
    for (t.goTop(); !t.eof(); t.skip()) out += std::to_string(t.recno());
    return out;
  };
  EXPECT_EQ(walk("a"), "214");    // one row per key, the first holding it
  EXPECT_EQ(walk("d"), "4312");   // the highest key first, equal keys backwards
  t.go(1);
  // Row 1 stood for "b" in the unique tag; row 3, left out until now as a duplicate, has to take
  // its place. The keys become a, b, c, z, which are rows 2, 3, 4, 1.
  t.setStr("a", "z");             // row 3 now holds "b"
  EXPECT_EQ(walk("a"), "2341");
  t.setOrder("d");
  EXPECT_TRUE(t.seek("b"));
  EXPECT_EQ(t.recno(), 3);
  EXPECT_FALSE(t.seek("bb", Match::Prefix, Miss::ToNext));
  EXPECT_EQ(t.recno(), 3);        // the next key down the walk
  // A rebuild must give the same walks as the row-by-row upkeep did, and must not lose the unique
  // and descending flags.
  t.reindex();
  EXPECT_EQ(walk("a"), "2341");
  EXPECT_EQ(walk("d"), "1432");
}

TEST(Table, SkipFlagsFollowTheXbaseRules) {
  TempDir d;
  std::vector<Field> f = {Field::numeric("n", 3)};
  Table t = Table::create(d.path() / "s", f);
  // With no rows both flags are set at once, so a loop that tests eof ends before it starts.
  t.goTop();
  EXPECT_TRUE(t.eof());
  EXPECT_TRUE(t.bof());
  for (int i = 1; i <= 3; ++i) {
    t.appendBlank();
    t.setNum("n", i);
  }
  t.goTop();
  EXPECT_EQ(t.recno(), 1);
  // Stepping back from the first row sets bof but leaves the cursor on row 1.
  t.skip(-1);
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.recno(), 1);
  // From row 1 this reaches 4, one past the last of three rows; skip(-1) from there returns to row
  // 3.
  t.skip(3);
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.recno(), 4);
  EXPECT_EQ(t.num("n"), Decimal(0));  // the row past the end reads blank
  t.skip(-1);
  EXPECT_FALSE(t.eof());
  EXPECT_EQ(t.recno(), 3);
  t.goBottom();
  EXPECT_EQ(t.recno(), 3);
}

TEST(Table, DeletedRowsVisibleUntilPackUnlessHidden) {
  TempDir d;
  std::vector<Field> f = {Field::character("c", 2)};
  std::vector<TagSpec> tags = {{"c", "c", ""}};
  Table t = Table::create(d.path() / "del", f, tags);
  for (const char* v : {"bb", "aa", "cc", "dd"}) {
    t.appendBlank();
    t.setStr("c", v);
  }
  // Rows 2 and 3 stay marked, while the mark on 4 is taken back. So four rows count as long as
  // marked ones are shown, and two ("bb" and "dd") once they are hidden.
  t.go(2);
  t.markDeleted();
  t.go(4);
  t.markDeleted();
  t.recall();
  t.go(3);
  t.markDeleted();
  EXPECT_EQ(t.count(), 4);
  t.setOrder("c");
  EXPECT_TRUE(t.seek("aa"));
  EXPECT_TRUE(t.deleted());
  t.setHideDeleted(true);
  EXPECT_EQ(t.count(), 2);
  // A short text matches by prefix, so "b" finds "bb". "aa" is still in the file but hidden, so
  // its seek misses and ends at eof.
  EXPECT_TRUE(t.seek("b"));
  EXPECT_FALSE(t.seek("aa"));
  EXPECT_TRUE(t.eof());
  t.pack();
  EXPECT_EQ(t.recordCount(), 2);
  t.setOrder("c");
  t.goTop();
  EXPECT_EQ(t.str("c"), "bb");
  t.skip();
  EXPECT_EQ(t.str("c"), "dd");
  // Zap removes the rows but keeps the tag and the active order: the seek for "zz" runs without
  // another setOrder.
  t.zap();
  EXPECT_EQ(t.recordCount(), 0);
  EXPECT_TRUE(t.hasTag("c"));
  t.appendBlank();
  t.setStr("c", "zz");
  EXPECT_TRUE(t.seek("zz"));
}

// A work table emptied at each round, its rows appended and emptied again before any seek
// sorted their keys: each round's tags hold that round's rows only, reopened too.
TEST(Table, EmptiedBeforeItsKeysWereSortedKeepsOnlyTheNextRows) {
  TempDir d;
  std::vector<Field> f = {Field::character("c", 2)};
  std::vector<TagSpec> tags = {{"c", "c", ""}};
  Table t = Table::create(d.path() / "work", f, tags);
  OpenOptions alone;
  alone.access = Access::Exclusive;
  const std::vector<std::vector<std::string>> rounds = {{"aa", "bb"}, {"cc"}, {"dd", "aa", "ee"}};
  for (const auto& round : rounds) {
    // Nothing is sought between rounds, so keys of the previous round may still be waiting to be
    // sorted here. They must go with their rows, or "bb" and "cc" would turn up in the walk below.
    t.zap();
    for (const std::string& v : round) {
      t.appendBlank();
      t.setStr("c", v);
    }
  }
  // The first pass walks the live table, the second the same table closed and opened again, so a
  // stale key that reached the file would show too.
  for (int reopened = 0; reopened < 2; ++reopened) {
    t.setOrder("c");
    std::vector<std::string> walked;
    for (t.goTop(); !t.eof(); t.skip()) walked.push_back(t.str("c"));
    EXPECT_EQ(walked, (std::vector<std::string>{"aa", "dd", "ee"})) << reopened;
    EXPECT_FALSE(t.seek("cc"));
    EXPECT_FALSE(t.seek("bb"));
    t.close();
    t = Table::open(d.path() / "work", alone);
  }
}

TEST(Table, TagsCopiedFromATemplateKeepFileOrder) {
  TempDir d;
  // k1 and k2 swap the first two pairs of a code: in k1, codind "12345678901234" gives "34", "12",
  // then tipind, then "5678901234".
  std::vector<TagSpec> tags = {
      {"titind", "tipunt+codsect+codord+codform+tipind+codind", ""},
      {"indtit", "codform+tipind+codind+tipunt+codsect+codord", ""},
      {"k1", "tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+SUBSTR(codind,1,2)+tipind+SUBSTR(codind,5,10)", ""},
      {"k2", "tipunt+codsect+codord+codform+SUBSTR(codsort,3,2)+SUBSTR(codsort,1,2)+SUBSTR(codsort,5,10)", ""}};
  Table tpl = Table::create(d.path() / "lot0000", batchFields(), tags);
  Table b = Table::createFrom(d.path() / "lot0102", tpl, true);
  auto got = b.tags();
  ASSERT_EQ(got.size(), 4u);
  // Tags come in the order they were created; by name INDTIT would be first. Names are returned in
  // upper case, key expressions as they were given.
  EXPECT_EQ(got[0].name, "TITIND");
  EXPECT_EQ(got[1].key, tags[1].key);
  EXPECT_EQ(got[3].name, "K2");
  Table plain = Table::createFrom(d.path() / "l1", tpl, false);
  EXPECT_TRUE(plain.tags().empty());
  EXPECT_EQ(plain.fields(), tpl.fields());
  // Dropping the third tag moves K2 from place 3 to place 2, so a position in tags() does not
  // outlast a drop.
  b.dropTag("k1");
  EXPECT_EQ(b.tags().size(), 3u);
  EXPECT_EQ(b.tags()[2].name, "K2");
}

TEST(Table, SeekByPrefixWalkAndFilter) {
  TempDir d;
  std::vector<TagSpec> tags = {{"titind", "tipunt+codsect+codord+codform+tipind+codind", ""}};
  Table t = Table::create(d.path() / "untforin", batchFields(), tags);
  // val01 is set to the record number, so the filters below pick rows by number. In tag order the
  // rows run 2, 4, 5, 3, 1.
  const char* units[] = {"4444", "1111", "3333", "1111", "2222"};
  for (int i = 0; i < 5; ++i) {
    t.appendBlank();
    t.setStr("tipunt", "3");
    t.setStr("codsect", "1");
    t.setStr("codord", units[i]);
    t.setStr("codform", "21");
    t.setNum("val01", i + 1);
  }
  t.setOrder("titind");
  EXPECT_TRUE(t.seek("311111"));
  EXPECT_EQ(t.recno(), 2);  // equal keys keep record order
  int walked = 0;
  // A range walk: start at the first match and go on while the key keeps the prefix. eof is tested
  // as well, since a range may be the last in the tag. This one visits rows 2 and 4 and stops at
  // 5.
  while (!t.eof() && t.keyStartsWith("311111")) {
    ++walked;
    t.skip();
  }
  EXPECT_EQ(walked, 2);
  // Keys are 30 characters long, so five characters are no whole match, although as a prefix they
  // would find row 2.
  EXPECT_FALSE(t.seek("31111", Match::Whole));
  EXPECT_TRUE(t.eof());
  // "3115" sorts after "311111" and before "312222", so the miss leaves the cursor on the latter,
  // row 5.
  EXPECT_FALSE(t.seek("3115", Match::Prefix, Miss::ToNext));
  EXPECT_EQ(t.str("codord").substr(0, 4), "2222");
  t.setFilter("val01 > 2");
  EXPECT_EQ(t.count(), 3);
  EXPECT_TRUE(t.seek("31"));
  EXPECT_EQ(t.recno(), 4);  // the first row of the order that the filter lets through
  t.setFilter([](const Table& r) { return r.num("val01") == Decimal(4); });
  t.goTop();
  EXPECT_EQ(t.recno(), 4);
  t.skip();
  EXPECT_TRUE(t.eof());
}

TEST(Table, SumsAreExactOverTheRowsCounted) {
  TempDir d;
  std::vector<Field> f = {Field::character("c", 2), Field::numeric("a", 17, 2), Field::numeric("b", 6),
                          Field::numeric("x", 20, 4)};
  std::vector<TagSpec> tags = {{"pos", "c", "a > 0"}};
  Table t = Table::create(d.path() / "sume", f, tags);
  // Expected values, added up beside the table: every row, rows not marked deleted, rows with a
  // above zero, and unmarked "ab" rows.
  Decimal all[3], kept[3], pos, filtered;
  for (int i = 0; i < 8000; ++i) {  // past the widening of a sum's digit counters
    t.appendBlank();
    Decimal a = Decimal::fromScaled((i * 7919 % 200001) - 100000, 2);
    Decimal b(i % 1000 - 500);
    // The factors -1, 0 and 1 make large terms cancel: 2667 negative and 2666 positive ones leave
    // a single -123456789012.3456, so a digit lost on the way would show.
    Decimal x = Decimal::parse("123456789012.3456") * Decimal(i % 3 - 1);
    t.setStr("c", i % 2 ? "ab" : "cd");
    t.setNum("a", a);
    t.setNum("b", b);
    t.setNum("x", x);
    all[0] += a;
    all[1] += b;
    all[2] += x;
    bool del = i % 11 == 0;
    if (del) t.markDeleted();
    if (!del) kept[0] += a, kept[1] += b, kept[2] += x;
    if (a > Decimal(0)) pos += a;
    if (i % 2 && !del) filtered += a;
  }
  std::vector<int> fields = {t.field("a"), t.field("b"), t.field("x")};
  // Taken before the flush and with marked rows shown, so those count too; the sum after the flush
  // leaves them out.
  auto s = t.sum(fields);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(s[k], all[k]) << k;
  t.flush();
  t.setHideDeleted(true);
  s = t.sum(fields);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(s[k], kept[k]) << k;
  t.setHideDeleted(false);
  // This tag holds only rows with a > 0, so a sum along it takes just those, marked ones included.
  t.setOrder("pos");
  EXPECT_EQ(t.sum(fields)[0], pos);
  t.setOrder("");
  t.setHideDeleted(true);
  t.setFilter("c = 'ab'");
  // Row 5 is i = 4, a "cd" row that the filter rejects; the sum must leave the cursor even there.
  t.go(5);
  EXPECT_EQ(t.sum(fields)[0], filtered);
  EXPECT_EQ(t.recno(), 5);  // nothing moved
}

// Numeric text as other tools may leave it in the file: read exactly, or refused with a typed
// error, by a row's reading and by the one-pass sum alike.
TEST(Table, NumericTextOfOtherToolsIsReadExactlyOrRefused) {
  TempDir d;
  std::vector<Field> f = {Field::numeric("a", 17, 2), Field::numeric("b", 17, 2)};
  {
    Table t = Table::create(d.path() / "texte", f);
    for (int i = 1; i <= 3; ++i) {
      t.appendBlank();
      t.setNum("a", Decimal::fromScaled(i * 100 + 1, 2));
      t.setNum("b", Decimal::fromScaled(-i, 2));
    }
    t.close();
  }
  struct Case {
    const char* text;  // field "a" of row 2
    const char* value;  // nullptr: refused
  };
  // Texts are 17 characters, the width of the column, because the write below copies exactly 17
  // bytes.
  const Case cases[] = {{"99999999999999.99", "99999999999999.99"},
                        {"-9999999999999.99", "-9999999999999.99"},
                        {"            -0.01", "-0.01"},
                        {"            -  .1", nullptr},
                        {"                 ", "0"},
                        {"        12 34.00 ", nullptr},
                        {"       12-34.00  ", nullptr},
                        {"*****************", nullptr}};
  fs::path file = d.path() / "texte.dbf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    {
      std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
      unsigned char h[12];
      io.read(reinterpret_cast<char*>(h), 12);
      long headerLen = h[8] | (h[9] << 8), recLen = h[10] | (h[11] << 8);
      // Passes the header, row 1 and the deletion flag that starts row 2, which leads to the first
      // byte of "a". A file stream also needs a seek between reading and writing.
      io.seekp(headerLen + recLen + 1);
      io.write(c.text, 17);
    }
    Table t = Table::open(file);
    t.go(2);
    std::vector<int> both = {t.field("a"), t.field("b")};
    if (!c.value) {
      EXPECT_EQ(test::errorOf([&] { t.num("a"); }), err::kFieldValue);
      // One unreadable value refuses the whole call, even though "b" is good in all three rows.
      EXPECT_EQ(test::errorOf([&] { t.sum(both); }), err::kFieldValue);
      continue;
    }
    Decimal v = Decimal::parse(c.value);
    EXPECT_EQ(t.num("a"), v);
    auto s = t.sum(both);
    // Rows 1 and 3 hold 1.01 + 3.01 = 4.02. With 99999999999999.99 in row 2 the total is
    // 100000000000004.01, 18 characters, so a sum may outgrow the width of its column.
    EXPECT_EQ(s[0], v + Decimal::parse("4.02"));
    EXPECT_EQ(s[1], Decimal::parse("-0.06"));
  }
}

}  // namespace
}  // namespace kempa::table
