// Layouts run over small tables, compared with the text they must print.
#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/report/layout.h"
#include "platform/report/report.h"
#include "platform/table/table.h"
#include "report_fixture.h"
#include "testkit/testkit.h"

namespace kempa::report {
namespace {

using table::Table;
using table::Value;

class ReportTest : public test::ReportTables {};

TEST_F(ReportTest, BandsGroupsAmountsAndUnsetValues) {
  Layout l = parseLayout(R"(KEMPA LAYOUT 1
# a listing by situation
width 60
page 0
var wln
var anexa
group = sit
band title lines 1
text 0 0 = LISTA
field 0 10 18 = wln
field 0 30 4 = anexa
band pageheader lines 1
text 0 0 = Cod            Text                         Suma
band groupheader 1 lines 1
text 0 0 = Situatia
field 0 9 4 = sit
band detail lines 1
field 0 0 14 = codi
field 0 15 20 = texti
field 0 36 17 amount = suma01
band groupfooter 1 lines 1
text 0 0 = -- sfarsit
field 0 11 4 = sit
band summary lines 1
text 0 0 = TOTAL RANDURI
band pagefooter lines 1
text 0 0 = pagina
page 0 7 3 left
)", "lst");
  Table& t = rows();
  Report r(l, t);
  Document d = r.run(RunValues().set("wln", "01 03 2024"));
  EXPECT_EQ(d.rows, 4);
  EXPECT_EQ(d.plainText(),
            "LISTA     01 03 2024\n"
            "Cod            Text                         Suma\n"
            "Situatia 0001\n"
            "01             Venituri                  1.234.567,89\n"
            "0101           Impozit                      -1.000,50\n"
            "-- sfarsit 0001\n"
            "Situatia 0002\n"
            "02             Cheltuieli                        0,00\n"
            "0201           Salarii                     250.000,00\n"
            "-- sfarsit 0002\n"
            "TOTAL RANDURI\n"
            "pagina 1\n");
  // Unpaged: no form feed anywhere.
  EXPECT_EQ(d.printerText(), d.plainText());
}

TEST_F(ReportTest, PagesBreakWithHeaderFooterAndFormFeeds) {
  Layout l = parseLayout(R"(KEMPA LAYOUT 1
width 30
page 5
band pageheader lines 1
text 0 0 = CAP
band detail lines 1
field 0 0 4 = codi
band pagefooter lines 1
text 0 0 = pag.
page 0 5 2
)", "pg");
  Table& t = rows();
  Document d = Report(l, t).run();
  ASSERT_EQ(d.pages.size(), 2u);
  EXPECT_EQ(d.printerText(),
            "CAP\n01\n0101\n02\npag.  1\n"
            "\f"
            "CAP\n0201\n\n\npag.  2\n");
  EXPECT_EQ(d.plainText(), "CAP\n01\n0101\n02\npag.  1\nCAP\n0201\n\n\npag.  2\n");
}

TEST_F(ReportTest, ABandIsKeptTogetherUnlessTallerThanAPage) {
  Layout l = parseLayout(R"(KEMPA LAYOUT 1
width 30
page 4
band detail lines 3
field 0 0 4 = codi
text 1 0 = -
text 2 0 = .
)", "tall");
  Table& t = rows();
  // A 3-line band on 4-line pages: one per page, the rest of the page blank.
  Document d = Report(l, t).run();
  ASSERT_EQ(d.pages.size(), 4u);
  EXPECT_EQ(d.pages[0], (std::vector<std::string>{"01", "-", ".", ""}));
  EXPECT_EQ(d.pages[3], (std::vector<std::string>{"0201", "-", ".", ""}));

  l.pageLength = 2;  // now taller than a page: split across pages
  Document s = Report(l, t).run();
  ASSERT_EQ(s.pages.size(), 6u);
  EXPECT_EQ(s.pages[0], (std::vector<std::string>{"01", "-"}));
  EXPECT_EQ(s.pages[1], (std::vector<std::string>{".", "0101"}));
}

TEST_F(ReportTest, MemoStretchesAndPushesTheLinesBelow) {
  Layout l = parseLayout(R"(KEMPA LAYOUT 1
width 40
page 0
band detail lines 2
field 0 0 4 = codi
field 0 5 12 stretch = textt
field 0 20 10 = texti
text 1 0 = ----
)", "memo");
  Table& t = rows();
  t.setOrder("");
  Document d = Report(l, t).run(RunValues(), Scope::all());
  EXPECT_EQ(d.plainText(),
            "01                  Venituri\n"
            "     Primul rand\n"
            "     al titlului\n"
            "     lung\n"
            "----\n"
            "0101                Impozit\n"
            "----\n"
            "02                  Cheltuieli\n"
            "----\n"
            "0201 Salarii        Salarii\n"
            "----\n");
}

TEST_F(ReportTest, RelatedTableAndPrintWhen) {
  Layout l = parseLayout(R"(KEMPA LAYOUT 1
width 60
page 0
related nomopc tag cheie1 key = codsect+codord
band detail lines 1
field 0 0 10 = codord
field 0 11 20 = nomopc->texts
field 0 32 17 amount when(suma01 > 0) = suma01
field 0 50 6 when(nomopc->codsect = "2") = "local"
field 0 56 4 decimals(0) = nomopc->nrang * 2 + suma02
)", "verif");
  Table& t = rows();
  Table& n = holders();
  n.setOrder("");
  Document d = Report(l, t, {{"nomopc", &n}}).run();
  EXPECT_EQ(d.plainText(),
            "4305       Primaria A                1.234.567,89 local   14\n"
            "4306       Ministerul B" + std::string(35, ' ') + "24\n"
            "9999" + std::string(55, ' ') + "0\n"
            "4305       Primaria A                  250.000,00 local   14\n");
  EXPECT_EQ(n.order(), "");  // the related table's order is given back

  // A key that comes out empty relates no row at all.
  Layout trimmed = parseLayout("KEMPA LAYOUT 1\nrelated nomopc tag cheie1 key = TRIM(codt)\nband detail lines 1\n"
                               "field 0 0 12 = nomopc->texts\n", "t");
  EXPECT_EQ(Report(trimmed, t, {{"nomopc", &n}}).run().plainText(), "\n\n\n\n");
}

TEST_F(ReportTest, RunOverTheRowsOfOneKey) {
  Layout l = parseLayout("KEMPA LAYOUT 1\nwidth 20\nband detail lines 1\nfield 0 0 6 = codi\n", "k");
  Table& t = rows();
  t.setOrder("sitcod");
  Report r(l, t);
  EXPECT_EQ(r.run({}, Scope::whileKey("0002")).plainText(), "02\n0201\n");
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(r.run({}, Scope::whileKey("0009")).plainText(), "");
  EXPECT_EQ(r.run({}, Scope::whileKey("0001")).rows, 2);
  EXPECT_EQ(t.str("sit"), "0002");  // after the run: the next row
}

TEST_F(ReportTest, EmptyTablePrintsTheFrame) {
  Layout l = parseLayout(R"(KEMPA LAYOUT 1
width 20
group = sit
band pageheader lines 1
text 0 0 = CAP
band groupheader 1 lines 1
text 0 0 = grup
band detail lines 1
field 0 0 6 = codi
band summary lines 1
text 0 0 = gata
)", "e");
  Table& t = rows();
  t.zap();
  Document d = Report(l, t).run();
  EXPECT_EQ(d.rows, 0);
  EXPECT_EQ(d.plainText(), "CAP\ngata\n");
}

TEST_F(ReportTest, NumbersThatDoNotFitAndOtherFormats) {
  Item it;
  it.kind = ItemKind::Field;
  it.width = 8;
  it.amount = true;
  EXPECT_EQ(formatValue(Value::number(Decimal::parse("1234.5")), it, 2), (std::vector<std::string>{"1.234,50"}));
  EXPECT_EQ(formatValue(Value::number(Decimal::parse("12345.5")), it, 2), (std::vector<std::string>{"********"}));
  it.amount = false;
  EXPECT_EQ(formatValue(Value::number(Decimal::parse("12345.5")), it, 2), (std::vector<std::string>{"12345.50"}));
  EXPECT_EQ(formatValue(Value::number(3), it, 0), (std::vector<std::string>{"       3"}));
  EXPECT_EQ(formatValue(Value::date("20240315"), it, 0), (std::vector<std::string>{"15.03.20"}));
  it.width = 10;
  EXPECT_EQ(formatValue(Value::date("20240315"), it, 0), (std::vector<std::string>{"15.03.2024"}));
  EXPECT_EQ(formatValue(Value::text("abc"), it, 0), (std::vector<std::string>{"abc       "}));
  it.align = Align::Right;
  EXPECT_EQ(formatValue(Value::text("abc   "), it, 0), (std::vector<std::string>{"       abc"}));
  it.align = Align::Center;
  EXPECT_EQ(formatValue(Value::text("ab"), it, 0), (std::vector<std::string>{"    ab    "}));
  it.align = Align::Auto;
  it.stretch = true;
  it.width = 5;
  EXPECT_EQ(formatValue(Value::text("abcdefgh ij"), it, 0),
            (std::vector<std::string>{"abcde", "fgh  ", "ij   "}));
  EXPECT_EQ(formatValue(Value::text(""), it, 0), (std::vector<std::string>{"     "}));
}

int failure(auto&& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const Error& e) {
    if (message) *message = e.message();
    return e.number();
  }
  return 0;
}

TEST_F(ReportTest, BadLayoutsAreFailuresNamingLayoutAndLine) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"", "fisier gol"},
      {"width 80\n", "lipseste antetul"},
      {"KEMPA LAYOUT 1\nwidth 0\n", "linia 2"},
      {"KEMPA LAYOUT 1\nwidth abc\n", "valoare gresita pentru latime"},
      {"KEMPA LAYOUT 1\ntext 0 0 = x\n", "inaintea oricarei benzi"},
      {"KEMPA LAYOUT 1\nband middle lines 1\n", "tip de banda necunoscut"},
      {"KEMPA LAYOUT 1\nband detail\n", "lines N"},
      {"KEMPA LAYOUT 1\nband detail lines 1\nband detail lines 1\n", "banda repetata"},
      {"KEMPA LAYOUT 1\nband detail lines 1\nfield 1 0 4 = codi\n", "in afara benzii"},
      {"KEMPA LAYOUT 1\nwidth 10\nband detail lines 1\nfield 0 8 4 = codi\n", "latimea machetei"},
      {"KEMPA LAYOUT 1\nband detail lines 1\nfield 0 0 4 bold = codi\n", "optiune necunoscuta"},
      {"KEMPA LAYOUT 1\nband detail lines 1\nfield 0 0 4 when(x = codi\n", "neinchise"},
      {"KEMPA LAYOUT 1\nband detail lines 1\nfield 0 0 4\n", "expresie lipsa"},
      {"KEMPA LAYOUT 1\nband groupheader 1 lines 1\n", "fara grup"},
      {"KEMPA LAYOUT 1\nfrobnicate\n", "instructiune necunoscuta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string msg;
    EXPECT_EQ(failure([&] { parseLayout(c.text, "cap101"); }, &msg), err::kLayoutMalformed);
    EXPECT_NE(msg.find("'cap101 linia"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
  }
}

TEST_F(ReportTest, ExpressionsOutsideTheLanguageAreRefusedWithTheirLine) {
  Table& t = rows();
  struct Case {
    const char* item;
    const char* says;
  };
  const Case cases[] = {
      {"field 0 0 4 = codx", "codx"},                   // no such field
      {"field 0 0 4 = RUN(\"rm\")", "RUN"},             // no such function
      {"field 0 0 4 = codi +", "Expresie gresita"},
      {"field 0 0 4 when(suma01) = codi", "logica"},
      {"field 0 0 4 = nomopc->texts", "nedeclarata"},    // related table not declared
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Layout l = parseLayout(std::string("KEMPA LAYOUT 1\nband detail lines 1\n") + c.item + "\n", "ant007");
    std::string msg;
    int n = failure([&] { Report r(l, t); }, &msg);
    EXPECT_EQ(n, err::kLayoutMalformed) << msg;
    EXPECT_NE(msg.find("'ant007 linia 3'"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
  }
  Layout rel = parseLayout("KEMPA LAYOUT 1\nrelated nomopc key = codord\nband detail lines 1\n"
                           "field 0 0 4 = nomopc->nosuch\n", "ant008");
  std::string msg;
  EXPECT_EQ(failure([&] { Report r(rel, t); }, &msg), err::kRelatedMissing) << msg;
  EXPECT_EQ(failure([&] { Report r(rel, t, {{"nomopc", &holders()}}); }, &msg), err::kLayoutMalformed);
  EXPECT_NE(msg.find("nomopc->nosuch"), std::string::npos) << msg;
}

TEST_F(ReportTest, FilesOfLayoutsFoundWithoutCase) {
  test::TempDir d;
  test::writeFile(d.path() / "CAP101.LAY", "KEMPA LAYOUT 1\nwidth 20\nband detail lines 1\ntext 0 0 = x\n");
  test::writeFile(d.path() / "ant001.lay", "KEMPA LAYOUT 1\n");
  test::writeFile(d.path() / "cap102.lay", "not a layout\n");
  test::writeFile(d.path() / "cap103.txt", "");
  EXPECT_EQ(listLayouts(d.path(), "CAP"), (std::vector<std::string>{"CAP101", "cap102"}));
  EXPECT_EQ(listLayouts(d.path(), "ant"), (std::vector<std::string>{"ant001"}));
  EXPECT_EQ(loadLayout(d.path(), "cap101").width, 20);
  EXPECT_EQ(failure([&] { loadLayout(d.path(), "cap102"); }), err::kLayoutMalformed);
  std::string msg;
  EXPECT_EQ(failure([&] { loadLayout(d.path(), "CAP999"); }, &msg), err::kLayoutMissing);
  EXPECT_EQ(msg, "Macheta inexistenta 'CAP999'");

  Layout s = skeleton("ANT002", 70);
  saveLayout(d.path(), s);
  EXPECT_TRUE(std::filesystem::exists(d.path() / "ant002.lay"));
  Layout back = loadLayout(d.path(), "ant002");
  EXPECT_EQ(formatLayout(back), formatLayout(s));
}

TEST_F(ReportTest, TextFormRoundTrips) {
  const std::string text = R"(KEMPA LAYOUT 1
width 132
page 66
var wln
var anexa
related nomopc tag cheie1 key = codsect+codord
group = sit
group = codt+sit

band title lines 2
text 0 10 = SITUATIA  "A"
field 1 0 18 = wln

band pageheader lines 1
page 0 120 4

band groupheader 1 lines 1
field 0 0 4 = sit

band groupheader 2 lines 1
field 0 0 14 stretch when(codt <> "") = textt

band detail lines 1
field 0 0 14 left = codi
field 0 70 17 amount when(suma01<>0 .AND. sit = "1") = suma01
field 0 88 17 amount(0) right = suma02
field 0 106 5 decimals(1) center = suma03

band groupfooter 2 lines 1

band groupfooter 1 lines 1

band pagefooter lines 1

band summary lines 0
)";
  Layout l = parseLayout(text, "x");
  EXPECT_EQ(formatLayout(l), text);
  ASSERT_NE(l.band(BandKind::Detail), nullptr);
  const Item& amount = l.band(BandKind::Detail)->items[1];
  EXPECT_TRUE(amount.amount);
  EXPECT_EQ(amount.when, "suma01<>0 .AND. sit = \"1\"");
  EXPECT_EQ(l.band(BandKind::Title)->items[0].text, "SITUATIA  \"A\"");
}

}  // namespace
}  // namespace kempa::report
