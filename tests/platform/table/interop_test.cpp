// Files written here read by python3's dbf package, and files it writes read here.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

using test::TempDir;

std::string run(const std::string& cmd) { return test::runCommand(cmd); }

std::string python(const TempDir& d, const std::string& script) {
  test::writeFile(d.path() / "check.py", script);
  return run("cd '" + d.path().string() + "' && /usr/bin/python3 check.py 2>&1");
}

TEST(Interop, PythonDbfReadsOurTables) {
  TempDir d;
  std::vector<Field> f = {Field::character("nume", 20), Field::numeric("suma", 17, 2),
                          Field::numeric("nr", 3), Field::memo("text"), Field::logical("ok"),
                          Field::date("data")};
  std::vector<TagSpec> tags = {{"nume", "UPPER(nume)", ""}};
  {
    Table t = Table::create(d.path() / "ours", f, tags);
    t.appendBlank();
    t.setStr("nume", "Bra\xBAov");
    t.setNum("suma", Decimal::parse("1234567.89"));
    t.setNum("nr", -5);
    t.setMemo("text", std::string(700, 'm') + "\xFE");
    t.setLogical("ok", true);
    t.setDate("data", "20231231");
    t.appendBlank();
    t.setStr("nume", "sters");
    t.markDeleted();
    t.appendBlank();
  }
  std::string out = python(d, R"(
import dbf
t = dbf.Table('ours.dbf')
t.open()
print(t.codepage.name, len(t), t.field_names)
for r in t:
    print(repr(r.nume.rstrip()), repr(r.suma), r.nr, len(r.text or ''), (r.text or '')[-1:], r.ok, r.data, dbf.is_deleted(r))
t.close()
)");
  EXPECT_EQ(out,
            "cp1250 3 ['nume', 'suma', 'nr', 'text', 'ok', 'data']\n"
            "'Braşov' 1234567.89 -5 701 ţ True 2023-12-31 False\n"
            "'sters' None None 0  None None True\n"  // blank fields read as None there
            "'' None None 0  None None False\n");
}

TEST(Interop, OurEngineReadsPythonDbfTables) {
  TempDir d;
  std::string out = python(d, R"(
import dbf, datetime
for kind, name in (('fp', 'fox'), ('db3', 'db3'), ('vfp', 'vfp')):
    layout = 'cod C(6); suma N(12,2); txt M; ok L; data D' if kind != 'vfp' else 'cod C(6); suma N(12,2); txt M; ok L; data D; n I; b B'
    t = dbf.Table(name + '.dbf', layout, dbf_type=kind, codepage='cp1250')
    t.open(dbf.READ_WRITE)
    row = ('ab\u015f', 12.5, 'memo ' * 100, True, datetime.date(2024, 2, 29))
    if kind == 'vfp':
        row = row + (-7, 2.25)
    t.append(row)
    t.append()
    dbf.delete(t[1])
    t.close()
print('ok')
)");
  ASSERT_EQ(out, "ok\n");
  for (const char* name : {"fox", "db3", "vfp"}) {
    SCOPED_TRACE(name);
    Table t = Table::open(d.path() / name);
    ASSERT_EQ(t.recordCount(), 2);
    t.go(1);
    EXPECT_EQ(t.str("cod"), "ab\xBA   ");
    EXPECT_EQ(t.num("suma").toString(2), "12.50");
    EXPECT_EQ(t.memo("txt").substr(0, 10), "memo memo ");
    EXPECT_EQ(t.memo("txt").size(), 500u);
    EXPECT_TRUE(t.logical("ok"));
    EXPECT_EQ(t.date("data"), "20240229");
    EXPECT_FALSE(t.deleted());
    if (std::string(name) == "vfp") {
      EXPECT_EQ(t.num("n"), Decimal(-7));
      EXPECT_EQ(t.num("b").toString(2), "2.25");
    }
    t.go(2);
    EXPECT_TRUE(t.deleted());
    EXPECT_EQ(t.memo("txt"), "");
  }
}

// Perl's XBase module (Debian's libdbd-xbase-perl) walks our compound index tag by tag.
TEST(Interop, PerlXbaseReadsOurIndex) {
  if (run("perl -MXBase::Index -e 1 2>&1") != "") GTEST_SKIP() << "libdbd-xbase-perl is not installed";
  TempDir d;
  std::vector<Field> f = {Field::character("cod", 14), Field::numeric("n", 6)};
  std::vector<TagSpec> tags = {{"cod", "cod", ""}, {"k1", "SUBSTR(cod,3,2)+LEFT(cod,2)+STR(n,6)", ""},
                               {"mari", "UPPER(cod)", "n > 500"}};
  Table t = Table::create(d.path() / "lot0102", f, tags);
  for (long i = 0; i < 20000; ++i) {
    t.appendBlank();
    t.setStr("cod", std::to_string((i * 7919) % 20011));
    t.setNum("n", i % 1000);
  }
  t.go(5);
  t.markDeleted();
  t.setStr("cod", "");
  t.flush();
  test::writeFile(d.path() / "walk.pl", R"(
use XBase::Index;
my $i = new XBase::Index 'lot0102.cdx', type => 'C' or die XBase::Index->errstr;
print join(',', @{$i->{tags}}), "\n";
for my $tag (@{$i->{tags}}) {
  my $x = new XBase::Index 'lot0102.cdx', tag => $tag, type => 'C' or die XBase::Index->errstr;
  $x->prepare_select;
  while (my ($key, $rec) = $x->fetch) { print "$tag $rec\n"; }
}
)");
  std::string out = run("cd '" + d.path().string() + "' && perl walk.pl 2>&1");
  std::string want = "COD,K1,MARI\n";
  for (const char* tag : {"COD", "K1", "MARI"}) {
    t.setOrder(tag);
    for (t.goTop(); !t.eof(); t.skip()) want += std::string(tag) + " " + std::to_string(t.recno()) + "\n";
  }
  EXPECT_EQ(out.substr(0, 200), want.substr(0, 200));
  EXPECT_TRUE(out == want) << "the walks differ";
}

}  // namespace
}  // namespace kempa::table
