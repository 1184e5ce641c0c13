// Tables, memos and compound indexes written by other tools of the family, read in place: rows
// as python3's dbf package (or Perl's XBase) reads them, every tag walked as an independent
// reader of the index layout reads it, keys found by seek; writes only to copies.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

using test::TempDir;

const fs::path kFixtures = fs::path(KEMPA_SOURCE_DIR) / ".." / "shared" / "fixtures" / "other-tools";
const fs::path kTests = fs::path(KEMPA_SOURCE_DIR) / "tests" / "platform" / "table";

std::string run(const std::string& cmd) { return test::runCommand(cmd); }

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

std::string hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

OpenOptions readOnly() {
  OpenOptions o;
  o.readOnly = true;
  return o;
}

// Every field of every row as the comparison script takes it.
std::string dumpRows(Table& t) {
  std::string out;
  for (long r = 1; r <= t.recordCount(); ++r) {
    t.go(r);
    out += t.deleted() ? "*" : " ";
    for (int f = 0; f < t.fieldCount(); ++f) {
      const Field& fd = t.fields()[f];
      std::string v;
      switch (fd.type) {
        case FieldType::Numeric: case FieldType::Float: case FieldType::Integer:
        case FieldType::Double: case FieldType::Currency: {
          std::string raw = t.str(f);
          bool blank = (fd.type == FieldType::Numeric || fd.type == FieldType::Float) &&
                       raw.find_first_not_of(" .") == std::string::npos;
          try {
            v = blank ? "" : t.num(f).toString();
          } catch (const Error& e) {
            EXPECT_EQ(e.number(), err::kFieldValue);
            v = "\xFF";  // refused, never taken as zero
          }
          break;
        }
        case FieldType::Date: case FieldType::DateTime: v = t.date(f); break;
        case FieldType::Memo: v = t.memo(f); break;
        default: v = t.str(f); break;
      }
      out += "\t";
      out += static_cast<char>(fd.type);
      out += ":" + hex(v);
    }
    out += "\n";
  }
  return out;
}

// The letter of each field as the header stores it (V, Q and W read as C and M here).
std::string headerLetters(const fs::path& dbf) {
  std::string h = test::readFile(dbf);
  std::string out;
  for (size_t p = 32; p + 32 <= h.size() && h[p] != '\r'; p += 32)
    if (h[p + 11] != '0') out += h[p + 11];
  return out;
}

std::vector<fs::path> fixtureTables() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(kFixtures))
    if (e.path().extension() == ".dbf") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(OtherTools, EveryTableReadsAsOtherReadersReadIt) {
  for (const fs::path& file : fixtureTables()) {
    SCOPED_TRACE(file.filename().string());
    Table t = Table::open(file, readOnly());
    std::string dump = dumpRows(t);
    // The dump names the header's own letters, so that the script compares each as its kind.
    std::string letters = headerLetters(file);
    std::string fixed;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
      size_t f = 0;
      for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '\t' && f < letters.size()) line[i + 1] = letters[f++];
      fixed += line + "\n";
    }
    TempDir d;
    test::writeFile(d.path() / "ours.txt", fixed);
    if (file.filename() == "currency01.dbf") continue;  // against its manifest line below
    std::string out = run("/usr/bin/python3 " + q(kTests / "other_tools_rows.py") + " " + q(file) + " " +
                          q(d.path() / "ours.txt") + " 2>&1");
    EXPECT_EQ(out.substr(0, 3), "ok ") << out;
  }
}

// What python3's dbf package reads wrong, refuses or cannot tell, against the values the files'
// own suites give.
TEST(OtherTools, ValuesOtherReadersGetWrongOrRefuse) {
  Table cur = Table::open(kFixtures / "currency01.dbf", readOnly());
  std::vector<std::string> money;
  for (cur.goTop(); !cur.eof(); cur.skip())
    money.push_back(cur.num(0).toString(0) + "/" + cur.num(1).toString(0));
  EXPECT_EQ(money, (std::vector<std::string>{"20/-20", "50/-50", "1/-1"}));
  Table v = Table::open(kFixtures / "t32.dbf", readOnly());
  EXPECT_EQ(v.str("name"), "Bad Meets Evil");  // without its length byte
  Table vf = Table::open(kFixtures / "varfields.dbf", readOnly());
  EXPECT_EQ(vf.str("varchar"), "qwe");
  EXPECT_EQ(vf.str("varbinary"), "\xAB\xCD\xEF");
  EXPECT_EQ(vf.memo("blob").substr(0, 4), "\x89PNG");  // the blob's bytes, not its pointer
  vf.go(3);
  EXPECT_EQ(vf.str("varchar_bi"), "");
  Table w = Table::open(kFixtures / "wide300.dbf", readOnly());
  EXPECT_EQ(w.fields()[w.field("note")].width, 300);
  Table c = Table::open(kFixtures / "client.dbf", readOnly());
  EXPECT_EQ(c.recordCount(), 8);
  EXPECT_TRUE(c.tags().empty());
}

struct StoredTag {
  std::string name, key, forExpr;
  int options = 0, descending = 0, keyLen = 0;
  std::vector<std::pair<std::string, long>> entries;  // key bytes as hex, record
};

std::vector<StoredTag> readIndex(const fs::path& cdx, const std::string& fills) {
  std::string out = run("/usr/bin/python3 " + q(kTests / "cdx_reader.py") + " " + q(cdx) + " " + fills + " 2>&1");
  std::vector<StoredTag> tags;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("tag ", 0) == 0) {
      StoredTag t;
      std::vector<std::string> p;
      std::istringstream parts(line.substr(4));
      for (std::string x; std::getline(parts, x, '|');) p.push_back(x);
      EXPECT_EQ(p.size(), 6u) << line;
      if (p.size() != 6) break;
      t.name = p[0], t.key = p[1], t.forExpr = p[2];
      t.options = std::stoi(p[3]), t.descending = std::stoi(p[4]), t.keyLen = std::stoi(p[5]);
      tags.push_back(t);
      continue;
    }
    size_t sp = line.find(' ');
    EXPECT_FALSE(tags.empty() || sp == std::string::npos) << line;
    if (tags.empty() || sp == std::string::npos) break;
    tags.back().entries.emplace_back(line.substr(0, sp), std::stol(line.substr(sp + 1)));
  }
  return tags;
}

// The trailing byte of each tag's keys: blanks for texts, zeros for the rest, from the fields.
std::string fillsOf(const Table& t) {
  std::string out;
  for (const TagSpec& s : t.tags()) {
    int f = t.findField(s.key);
    bool text = f < 0 || t.fields()[f].type == FieldType::Character;
    out += " " + s.name + (text ? "=20" : "=00");
  }
  return out;
}

// Each tag: the walk is the stored order (backwards for a descending tag), backwards its
// reverse, every key is the stored one, and sampled keys are found by seek.
void checkTags(Table& t, const fs::path& cdx, std::map<std::string, int>* unreadable = nullptr) {
  std::vector<StoredTag> stored = readIndex(cdx, fillsOf(t));
  ASSERT_EQ(stored.size(), t.tags().size());
  std::map<std::string, int> refused;
  for (const Error& e : t.unreadableTags()) refused[e.quoted()] = e.number();
  for (const StoredTag& s : stored) {
    SCOPED_TRACE(s.name);
    std::string name = s.name;
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string quoted = cdx.filename().string() + " " + name;
    if (refused.count(quoted)) {
      if (unreadable) (*unreadable)[name] = refused[quoted];
      t.setOrder(s.name);
      EXPECT_EQ(test::errorOf([&] { t.goTop(); }), refused[quoted]);
      continue;
    }
    std::vector<std::pair<std::string, long>> want = s.entries;
    if (s.descending) std::reverse(want.begin(), want.end());
    t.setOrder(s.name);
    std::vector<std::pair<std::string, long>> walk, back;
    for (t.goTop(); !t.eof(); t.skip()) walk.emplace_back(hex(t.key()), t.recno());
    EXPECT_EQ(walk, want);
    for (t.goBottom(); !t.eof() && !t.bof(); t.skip(-1)) back.emplace_back(hex(t.key()), t.recno());
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, want);
    Expr key = t.compile(s.key);
    for (size_t i = 0; i < want.size(); i += 1 + want.size() / 7) {
      // The first entry of its key in walking order is where a seek of that key lands.
      size_t firstOf = i;
      while (firstOf > 0 && want[firstOf - 1].first == want[i].first) --firstOf;
      t.go(want[i].second);
      Value v = t.eval(key);
      EXPECT_TRUE(t.seek(v, Match::Whole)) << want[i].first;
      EXPECT_EQ(t.recno(), want[firstOf].second);
    }
  }
}

TEST(OtherTools, EveryTagWalksInStoredOrderAndFindsItsKeys) {
  std::map<std::string, int> unreadable;
  for (const fs::path& file : fixtureTables()) {
    fs::path cdx = file;
    cdx.replace_extension(".cdx");
    if (!fs::exists(cdx)) continue;
    SCOPED_TRACE(file.filename().string());
    Table t = Table::open(file, readOnly());
    checkTags(t, cdx, &unreadable);
  }
  // The tags whose keys name fields by the long names only their database container holds.
  EXPECT_EQ(unreadable, (std::map<std::string, int>{{"datesubmit", err::kTagUnreadable},
                                                    {"department", err::kTagUnreadable},
                                                    {"expensecat", err::kTagUnreadable},
                                                    {"exprepid", err::kTagUnreadable},
                                                    {"primarykey", err::kTagUnreadable}}));
}

TEST(OtherTools, RefusedTagIsNamedOnceAndTheOthersServe) {
  Table t = Table::open(kFixtures / "db" / "employees.dbf", readOnly());
  std::vector<Error> refused = t.unreadableTags();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].message(), "Eticheta 'employees.cdx department' nu poate fi citita");
  t.setOrder("lastname");
  t.goTop();
  EXPECT_EQ(t.str("lastname").substr(0, 8), "Buchanan");
  TempDir d;
  for (const char* ext : {".dbf", ".cdx", ".fpt"})
    fs::copy_file(kFixtures / "db" / (std::string("employees") + ext), d.path() / (std::string("employees") + ext));
  for (const char* ext : {".dbf", ".cdx", ".fpt"}) fs::permissions(d.path() / (std::string("employees") + ext), fs::perms::owner_write, fs::perm_options::add);
  Table w = Table::open(d.path() / "employees", {Access::Exclusive});
  std::string before = test::readFile(d.path() / "employees.dbf");
  w.go(1);
  // A write would leave the refused tag behind its rows: refused, nothing written.
  EXPECT_EQ(test::errorOf([&] { w.setStr("title", "x"); }), err::kTagUnreadable);
  EXPECT_EQ(test::errorOf([&] { w.appendBlank(); }), err::kTagUnreadable);
  w.close();
  EXPECT_EQ(test::readFile(d.path() / "employees.dbf"), before);
}

// Header cases other readers open: the tables of this family that this engine used to refuse.
TEST(OtherTools, HeaderCasesOpen) {
  struct Case {
    const char* file;
    long rows;
  } cases[] = {{"client.dbf", 8}, {"wideflt.dbf", 1}, {"wide300.dbf", 5}, {"t30.dbf", 34}, {"t31.dbf", 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Table t = Table::open(kFixtures / c.file, readOnly());
    EXPECT_EQ(t.recordCount(), c.rows);
  }
}

// A header naming a structural index that is not there: read without it, nothing written by the
// reading; the first write of an exclusive open makes the index anew (without tags, which only
// the lost file knew), so that the header and the directory agree again.
TEST(OtherTools, AnAbsentStructuralIndexIsMadeAnewByTheFirstWrite) {
  TempDir d;
  fs::copy_file(kFixtures / "t31.dbf", d.path() / "t31.dbf");
  fs::permissions(d.path() / "t31.dbf", fs::perms::owner_write, fs::perm_options::add);
  {
    Table t = Table::open(d.path() / "t31", readOnly());
    EXPECT_TRUE(t.tags().empty());
  }
  EXPECT_FALSE(fs::exists(d.path() / "t31.cdx"));
  {
    Table t = Table::open(d.path() / "t31", {Access::Exclusive});
    EXPECT_FALSE(fs::exists(d.path() / "t31.cdx"));
    t.go(2);
    t.setNum("unitsinsto", 5);
    EXPECT_TRUE(fs::exists(d.path() / "t31.cdx"));
    t.indexOn({"prod", "productid", ""});
  }
  Table t = Table::open(d.path() / "t31", readOnly());
  t.setOrder("prod");
  EXPECT_TRUE(t.seek(Value::number(Decimal(2))));
  EXPECT_EQ(t.num("unitsinsto"), Decimal(5));
  checkTags(t, d.path() / "t31.cdx");
}

// Numeric text of blanks (with or without a point) is zero; other text that is not a number is
// an error naming the field and the row, never a zero.
TEST(OtherTools, BlankNumericTextIsZeroAndBadTextNamesFieldAndRow) {
  TempDir d;
  std::vector<Field> f = {Field::numeric("suma", 8, 2)};
  {
    Table t = Table::create(d.path() / "n", f);
    for (int i = 0; i < 4; ++i) t.appendBlank();
  }
  std::string img = test::readFile(d.path() / "n.dbf");
  size_t at = img.size() - 1 - 4 * 9;
  for (const char* text : {"        ", "     .  ", "   0.  x", "  12.50 "}) {
    img.replace(at + 1, 8, text);
    at += 9;
  }
  test::writeFile(d.path() / "n.dbf", img);
  Table t = Table::open(d.path() / "n", readOnly());
  t.go(1);
  EXPECT_EQ(t.num("suma").toString(2), "0.00");
  t.go(2);
  EXPECT_EQ(t.num("suma").toString(2), "0.00");
  t.go(3);
  try {
    t.num("suma");
    ADD_FAILURE() << "read as a number";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kFieldValue);
    EXPECT_EQ(e.quoted(), "suma rand 3");
  }
  t.go(4);
  EXPECT_EQ(t.num("suma").toString(2), "12.50");
  std::vector<int> sums = {0};
  try {
    t.sum(sums);
    ADD_FAILURE() << "summed";
  } catch (const Error& e) {
    EXPECT_EQ(e.quoted(), "suma rand 3");
  }
}

// A copy of a table with 4-byte integer keys whose first tag is made unique: writes keep every
// tag equal to what a re-index builds (one entry per key, of the first row holding it).
TEST(OtherTools, WritesKeepUniqueAndIntegerTagsAsAReindexBuildsThem) {
  TempDir d;
  for (const char* ext : {".dbf", ".cdx", ".fpt"}) {
    fs::copy_file(kFixtures / "idx7" / (std::string("calls") + ext), d.path() / (std::string("calls") + ext));
    fs::permissions(d.path() / (std::string("calls") + ext), fs::perms::owner_write, fs::perm_options::add);
  }
  std::string cdx = test::readFile(d.path() / "calls.cdx");
  // The first tag in the file (CALL_ID, header at 1536): unique; the second (CONTACT_ID): descending.
  cdx[1536 + 14] = static_cast<char>(cdx[1536 + 14] | 0x01);
  cdx[4608 + 502] = 1;
  test::writeFile(d.path() / "calls.cdx", cdx);
  auto walks = [](Table& t) {
    std::string out;
    for (const TagSpec& s : t.tags()) {
      t.setOrder(s.name);
      out += s.name + ":";
      for (t.goTop(); !t.eof(); t.skip()) out += " " + std::to_string(t.recno()) + "=" + hex(t.key());
      out += "\n";
    }
    return out;
  };
  {
    Table t = Table::open(d.path() / "calls", {Access::Exclusive});
    t.go(3);
    t.setNum("call_id", 1);       // a key row 1 holds: not entered
    t.go(1);
    t.setNum("call_id", 40);      // row 3 takes key 1 over
    t.setNum("contact_id", 7);
    t.appendBlank();
    t.setNum("call_id", 2);       // row 2 holds it
    t.setNum("contact_id", -3);
    t.go(2);
    t.markDeleted();
    t.flush();
    std::string kept = walks(t);
    t.reindex();
    EXPECT_EQ(walks(t), kept);
    t.setOrder("call_id");
    EXPECT_TRUE(t.seek(Value::number(Decimal(1))));
    EXPECT_EQ(t.recno(), 3);
    t.setOrder("contact_id");
    t.goTop();
    EXPECT_EQ(t.num("contact_id"), Decimal(7));  // descending: the highest first
  }
  // Another reader sees the file the writes left.
  Table t = Table::open(d.path() / "calls", readOnly());
  checkTags(t, d.path() / "calls.cdx");
}

// Keys and conditions other tools write: DELETED(), RECNO() and fields qualified by the alias,
// served and kept as rows change, as a re-index builds them; the same in filters.
TEST(OtherTools, DeletedRecnoAndAliasInTagsAndFilters) {
  TempDir d;
  std::vector<Field> f = {Field::character("cod", 4), Field::numeric("nr", 3)};
  {
    Table t = Table::create(d.path() / "x", f);
    for (int i = 0; i < 6; ++i) {
      t.appendBlank();
      t.setStr("cod", std::string(1, static_cast<char>('f' - i)));
      t.setNum("nr", i);
    }
    t.indexOn({"vii", "x.cod", ".NOT.DELETED()"});
    t.indexOn({"ordine", "RECNO()", ""});
    t.indexOn({"mari", "x->cod+STR(nr,3)", "nr >= 3 .AND. !DELE()"});
  }
  Table t = Table::open(d.path() / "x", {Access::Exclusive});
  auto walks = [&] {
    std::string out;
    for (const char* tag : {"vii", "ordine", "mari"}) {
      t.setOrder(tag);
      for (t.goTop(); !t.eof(); t.skip()) out += std::to_string(t.recno());
      out += "|";
    }
    return out;
  };
  EXPECT_EQ(walks(), "654321|123456|654|");
  t.go(5);
  t.markDeleted();
  t.go(2);
  t.markDeleted();
  t.recall();
  t.go(1);
  t.markDeleted();
  t.flush();
  EXPECT_EQ(walks(), "6432|123456|64|");
  t.setOrder("ordine");
  EXPECT_TRUE(t.seek(Value::number(Decimal(4))));
  EXPECT_EQ(t.recno(), 4);
  t.reindex();
  EXPECT_EQ(walks(), "6432|123456|64|");
  t.setOrder("");
  t.setFilter("x.nr > 1 .AND. .NOT. DELETED() .AND. RECNO() < 6");
  std::string seen;
  for (t.goTop(); !t.eof(); t.skip()) seen += std::to_string(t.recno());
  EXPECT_EQ(seen, "34");
}

uint64_t fnv(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The files this engine writes keep their bytes (the figures are those of the engine before it
// read other tools' variants), and the independent reader walks their tags as the engine does.
TEST(OtherTools, OurOwnFilesKeepTheirBytes) {
  TempDir d;
  std::vector<Field> f = {Field::character("cod", 6), Field::numeric("suma", 17, 2), Field::numeric("nr", 3),
                          Field::memo("txt"), Field::logical("ok"), Field::date("data")};
  std::vector<TagSpec> tags = {{"cod", "cod", ""}, {"k2", "SUBSTR(cod,3,2)+STR(nr,3)", "nr > 2"},
                               {"suma", "suma", ""}, {"data", "data", ""}, {"ok", "ok", ""}};
  {
    Table t = Table::create(d.path() / "ours", f, tags);
    for (int i = 0; i < 700; ++i) {
      t.appendBlank();
      t.setStr("cod", std::to_string((i * 7919) % 1000));
      t.setNum("suma", Decimal::parse(std::to_string((i * 37) % 500 - 250) + ".25"));
      t.setNum("nr", i % 10);
      if (i % 50 == 0) t.setMemo("txt", std::string(100 + i, static_cast<char>('a' + i % 26)));
      t.setLogical("ok", i % 3 == 0);
      t.setDate("data", "2024" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "15");
    }
    t.go(10);
    t.markDeleted();
    t.setStr("cod", "zz");
    t.go(20);
    t.setNum("suma", Decimal(7));
  }
  {
    Table t = Table::open(d.path() / "ours", {Access::Exclusive});
    t.reindex();
    t.pack();
    t.go(5);
    t.setStr("cod", "aa");
  }
  std::string dbf = test::readFile(d.path() / "ours.dbf");
  for (int i = 1; i <= 3; ++i) dbf[i] = 0;  // the date of the last write
  EXPECT_EQ(fnv(dbf), 0x73fc4e90a20ec467u);
  EXPECT_EQ(fnv(test::readFile(d.path() / "ours.cdx")), 0x6eb71f9393e2acafu);
  EXPECT_EQ(fnv(test::readFile(d.path() / "ours.fpt")), 0x6bb0f2bb084e8472u);
  Table t = Table::open(d.path() / "ours", readOnly());
  checkTags(t, d.path() / "ours.cdx");
}

}  // namespace
}  // namespace kempa::table
