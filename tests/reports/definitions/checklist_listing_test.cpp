// The check lists' listing, byte for byte against golden files, and its amount format.
#include <fstream>

#include "checklist_fixture.h"
#include "reports/definitions/lista.h"
#include "reports/definitions/liste_gather.h"


namespace kempa::definitions::test {

namespace {

namespace tb = kempa::table;

// The path starts from the source directory fixed at build time, so the tests find the golden
// files from any current directory.
std::filesystem::path golden(const std::string& name) {
  return std::filesystem::path(KEMPA_SOURCE_DIR) / "tests/reports/definitions/golden" / name;
}

// Lists rows made here instead of gathered ones, so a difference from a golden file points to
// lista() and not to the gathering.
class Listing : public CheckListFixture {
 protected:
  // Fills colbr with `columns` and temp with `rows` rows (cod, codfisc, name, val01, val02),
  // lists them and returns the file.
  std::string list(const std::vector<ColumnEntry>& columns, int rows, const std::string& v1 = "1234567.89") {
    tb::Table colbr = open("colbr"), temp = open("temp");
    // Both tables are emptied first, because a test may call list() twice and must not see the
    // rows of the first call.
    colbr.zap();
    temp.zap();
    // Without columns colbr keeps no record at all, which is the state that lists the heading
    // alone.
    if (!columns.empty()) fillColbr(colbr, columns);
    for (int i = 1; i <= rows; ++i) {
      temp.appendBlank();
      // The code ends in the row number, so row 44 is 510144 and a test can find it around a page
      // break.
      temp.setStr("cod", "5101" + std::to_string(i));
      temp.setStr("denumire", "Randul " + std::to_string(i));
      temp.setNum("val01", Decimal::parse(v1));
      temp.setNum("val02", Decimal::parse("-1234.5"));
    }
    temp.flush();
    std::filesystem::path file = run_.workdir / "titind.";
    lista(colbr, temp, file);
    return kempa::test::readFile(file);
  }

  void expectGolden(const std::string& got, const std::string& name) {
    // With the variable set the golden file is rewritten from the current output before the
    // comparison, so such a run records the listing and does not test it.
    if (std::getenv("KEMPA_WRITE_GOLDEN")) kempa::test::writeFile(golden(name), got);
    EXPECT_EQ(got, kempa::test::readFile(golden(name))) << name;
  }
};

const std::vector<ColumnEntry> k0307 = {{"03", "Coloana 03 veni"}, {"07", "Coloana 07 veni"}};

TEST_F(Listing, NoColumnHoldsTheHeadingAlone) {
  std::string got = list({}, 0);
  expectGolden(got, "no_column.txt");
  // The width 47 is three bars, 14 characters of code and 30 of name. The title has 14 characters,
  // and (47 - 14) / 2 gives 16 blanks on each side, so its line is one character shorter than the
  // rules.
  EXPECT_EQ(got, "\n\n\n" + std::string(16, ' ') + "LISTA DE LUCRU" + std::string(16, ' ') + "\n\n" +
                     std::string(47, '-') + "\n|     Cod      |           Denumire           |\n" +
                     std::string(47, '-'));
}

TEST_F(Listing, TwoColumnsAreNinetyThreeCharactersWide) {
  std::string got = list(k0307, 2);
  expectGolden(got, "columns_03_07.txt");
  EXPECT_NE(got.find("\n" + std::string(39, ' ') + "LISTA DE LUCRU" + std::string(39, ' ') + "\n"), std::string::npos);
  // Each column adds 22 characters of amount and a bar: 47 + 2 * 23 = 93.
  EXPECT_NE(got.find("\n" + std::string(93, '-') + "\n"), std::string::npos);
  EXPECT_NE(got.find("|          1.234.567,89|             -1.234,50|"), std::string::npos);
  // A listing with rows ends in a line feed and a carriage return, whereas the heading alone ends
  // at its last rule.
  EXPECT_EQ(got.substr(got.size() - 2), "\n\r");
}

TEST_F(Listing, FortyFourRowsMakeOnePageAndTheFortyFifthBeginsTheNext) {
  std::string one = list(k0307, 44);
  expectGolden(one, "rows_44.txt");
  EXPECT_EQ(one.find('\f'), std::string::npos);
  std::string two = list(k0307, 45);
  expectGolden(two, "rows_45.txt");
  // The form feed stands on a line of its own, and its place divides the two pages for the
  // searches below.
  size_t ff = two.find("\n\f\n");
  ASSERT_NE(ff, std::string::npos);
  EXPECT_NE(two.rfind("|510144 ", ff), std::string::npos);  // row 44 before the form feed
  EXPECT_NE(two.find("|510145 ", ff), std::string::npos);
  EXPECT_NE(two.find("LISTA DE LUCRU", ff), std::string::npos);  // the heading again
}

TEST_F(Listing, AmountsAsPrinted) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"1234567.89", "1.234.567,89"}, {"123.45", "123,45"}, {"0", "0,00"},  {"-5", "-5,00"},
      {"1000", "1.000,00"},           {"-1234.5", "-1.234,50"},
      {"99999999999999.99", "99.999.999.999.999,99"}, {"-9999999999999.99", "-9.999.999.999.999,99"},
  };
  for (auto [in, out] : cases) {
    EXPECT_EQ(listingAmount(Decimal::parse(in)), out) << in;
    // The amount column is 22 characters wide; the two longest cases take 21, the negative one
    // having a digit less and a sign instead.
    EXPECT_LE(std::string(out).size(), 22u);
  }
}

TEST_F(Listing, TextIsWrittenAsUtf8) {
  tb::Table colbr = open("colbr"), temp = open("temp");
  temp.appendBlank();
  temp.setStr("denumire", "Ministerul S\xE3n\xE3t\xE3\xFEii");  // Windows-1250
  temp.flush();
  lista(colbr, temp, run_.workdir / "titind.");
  std::string got = kempa::test::readFile(run_.workdir / "titind.");
  // The padding counts characters, not bytes: the name has 20 characters, so 10 blanks follow,
  // although it takes 24 bytes in UTF-8.
  EXPECT_NE(got.find("|Ministerul S\xC4\x83n\xC4\x83t\xC4\x83\xC5\xA3ii          |"), std::string::npos);
}

}  // namespace

}  // namespace kempa::definitions::test
