// Worksheets and DBF files read back by other tools: openpyxl and python's dbf package.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/base/error.h"
#include "platform/sheet/sheet.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::sheet {
namespace {

using table::Field;
using table::Table;

std::string python(const std::string& script) {
  test::TempDir d;
  auto p = d.path() / "check.py";
  test::writeFile(p, script);
  std::string out;
  FILE* f = popen(("/usr/bin/python3 " + p.string() + " 2>&1").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Field> f = {Field::character("cod", 6), Field::character("text", 20),
                            Field::numeric("suma01", 17, 2), Field::numeric("nrval", 2),
                            Field::logical("ok"), Field::date("zi"), Field::memo("nota")};
    t_ = Table::create(dir_.path() / "bnr", f, std::vector<table::TagSpec>{{"k1", "LEFT(cod,2)", ""}});
    struct Row {
      const char *cod, *text, *suma;
      int nrval;
      bool ok;
      const char* zi;
    };
    const Row rows[] = {{"0201", "Salarii \xBA" "i sporuri", "2345678.00", 3, true, "20240131"},
                        {"0101", "Impozit", "-0.5", 1, false, ""},
                        {"0202", "", "4000", 12, true, "20231231"}};
    for (const auto& r : rows) {
      t_.appendBlank();
      t_.setStr("cod", r.cod);
      t_.setStr("text", r.text);
      t_.setNum("suma01", Decimal::parse(r.suma));
      t_.setNum("nrval", r.nrval);
      t_.setLogical("ok", r.ok);
      t_.setDate("zi", r.zi);
    }
    t_.setMemo("nota", "memo text");
    t_.flush();
    t_.setOrder("k1");
  }
  test::TempDir dir_;
  Table t_;
};

TEST_F(SheetTest, WorksheetReadBackWithOpenpyxl) {
  test::writeFile(dir_.path() / "EXPORT.XLSX", "an older file");
  fs::path p = writeWorksheet(t_, dir_.path() / "export.xls");
  EXPECT_EQ(p, dir_.path() / "EXPORT.XLSX");  // ".xls" ends in ".xlsx"; the old file is replaced
  std::string out = python(
      "import openpyxl\n"
      "wb = openpyxl.load_workbook('" + p.string() + "')\n"
      "ws = wb.active\n"
      "print(ws.title)\n"
      "for row in ws.iter_rows():\n"
      "  print([(c.value, c.number_format) if isinstance(c.value, (int, float)) and not isinstance(c.value, bool) else c.value for c in row])\n");
  EXPECT_EQ(out,
            "bnr\n"
            "['cod', 'text', 'suma01', 'nrval', 'ok', 'zi', 'nota']\n"
            "['0101', 'Impozit', (-0.5, '0.00'), (1, '0'), False, None, None]\n"
            "['0201', 'Salarii \xC5\x9Fi sporuri', (2345678, '0.00'), (3, '0'), True, "
            "datetime.datetime(2024, 1, 31, 0, 0), None]\n"
            "['0202', None, (4000, '0.00'), (12, '0'), True, datetime.datetime(2023, 12, 31, 0, 0), "
            "'memo text']\n");
}

TEST_F(SheetTest, WorksheetFollowsTheRestriction) {
  t_.setFilter("suma01 > 0");
  fs::path p = writeWorksheet(t_, dir_.path() / "pos");
  EXPECT_EQ(p.filename(), "pos.xlsx");
  std::string out = python(
      "import openpyxl\n"
      "ws = openpyxl.load_workbook('" + p.string() + "').active\n"
      "print([r[0].value for r in ws.iter_rows()])\n");
  EXPECT_EQ(out, "['cod', '0201', '0202']\n");
}

TEST_F(SheetTest, DbfReadBackWithPythonDbf) {
  test::writeFile(dir_.path() / "out.cdx", "stale index");
  fs::path p = writeDbf(t_, dir_.path() / "out");
  EXPECT_EQ(p, dir_.path() / "out.dbf");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out.cdx"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out.fpt"));
  std::string out = python(
      "import dbf\n"
      "t = dbf.Table('" + p.string() + "', codepage='cp1250')\n"
      "t.open()\n"
      "print(dbf.field_names(t))\n"
      "for r in t:\n"
      "  print(r.cod.strip(), r.suma01, r.nrval, r.ok)\n");
  EXPECT_EQ(out,
            "['cod', 'text', 'suma01', 'nrval', 'ok', 'zi']\n"
            "0101 -0.5 1 False\n"
            "0201 2345678.0 3 True\n"
            "0202 4000.0 12 True\n");
  std::FILE* f = std::fopen(p.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char head[32];
  ASSERT_EQ(std::fread(head, 1, 32, f), 32u);
  std::fclose(f);
  EXPECT_EQ(head[0], 0x03);     // plain table
  EXPECT_EQ(head[28] & 1, 0);   // no structural index
}

TEST_F(SheetTest, NamesOfWorksheets) {
  EXPECT_EQ(worksheetPath(dir_.path() / "a.xls").filename(), "a.xlsx");
  EXPECT_EQ(worksheetPath(dir_.path() / "a").filename(), "a.xlsx");
  EXPECT_EQ(worksheetPath(dir_.path() / "a.").filename(), "a.xlsx");
  EXPECT_EQ(worksheetPath(dir_.path() / "A.XLSX").filename(), "a.xlsx");
  EXPECT_EQ(worksheetPath(dir_.path() / "a.tab").filename(), "a.tab");
}

}  // namespace
}  // namespace kempa::sheet
