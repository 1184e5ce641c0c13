// The form-40 print files of bars Z1 and Z2 over print lines made in code, as `vecobtds` and
// `vecspl_tit` write them: the files' names, what each file holds, files that meet in one run,
// Part I's text list, an empty selection, the name lines of Part II, and a first module that
// failed.
#include <gtest/gtest.h>

#include "common/registry.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/table/table.h"
#include "print_fixture.h"
#include "reports/output/form40.h"
#include "reports/output/output.h"

namespace kempa::output::test {
namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;

// The test's page layout: the block's memos, then each row's situation, holder, code, amount.
constexpr const char* kCap140 =
    "KEMPA LAYOUT 1\nwidth 80\npage 0\nband detail lines 3\nfield 0 0 80 stretch = textt\n"
    "field 1 0 80 stretch = text1\nfield 2 0 4 = sit\nfield 2 5 10 = codfisc\nfield 2 16 14 = codi\n"
    "field 2 31 17 amount = suma01\n";

class Form40 : public Print {
 protected:
  Form40() {
    registerOutput(reg_);
    run_.modules = &reg_;
    layout("CAP140", kCap140);
  }
  void start(const std::string& module) { ASSERT_TRUE(startModule(run_, module)); }
  // Z1: the date, the annex and "d", Esc at the text list, `enters` for a notice or a window;
  // then the files.
  void partOne(int enters = 0) {
    date();
    term_.type("12").press(key::Enter).type("d");
    noList();
    if (enters) term_.press(key::Enter, enters);
    start("edtcomds_f40");
    start("editare40");
  }
  // Z2: the date, Esc at the text list, `enters`; then the files.
  void partTwo(int enters = 0) {
    date();
    noList();
    if (enters) term_.press(key::Enter, enters);
    start("edtsit_tit_f40");
    start("editare73");
  }
  // The print files of the working directory.
  std::vector<std::string> printFiles() const { return files::listFiles(work_, "a_*"); }
  Registry reg_;
};

using Lines = std::vector<std::string>;

// A `vecobtds` block: the holder's name line coded sector + class, one indicator line.
std::vector<PL> comm(const std::string& code, const std::string& name, const std::string& sit,
                     const std::string& amount, const std::string& cap = "140") {
  return {{code, name, " ", sit, cap, "201", code, {}},
          {"400100", "Plati restante " + sit, "0", sit, cap, "201", code, {{1, amount}}}};
}

// A `vecspl_tit` holder in `cod` order: earlier name lines (blank kind), the last one ("0"),
// one line per output line ("1") bearing the last name line's text.
std::vector<PL> holder(const std::string& codfisc, const Lines& names, const std::string& sit,
                       const std::vector<std::string>& amounts) {
  std::vector<PL> out;
  for (size_t i = 0; i + 1 < names.size(); ++i) out.push_back({"", names[i], " ", sit, "140", "201", codfisc, {}});
  out.push_back({"", names.back(), "0", sit, "140", "201", codfisc, {}});
  for (size_t i = 0; i < amounts.size(); ++i)
    out.push_back({"00000" + std::to_string(i + 1) + "00", names.back(), "1", sit, "140", "201", codfisc,
                   {{1, amounts[i]}}});
  return out;
}

std::vector<PL> join(std::initializer_list<std::vector<PL>> parts) {
  std::vector<PL> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The names, as one table: Part II's situations, Part I's first two characters, a holder
// missing from the register (its fiscal code), and register codes that are no file name.
TEST(Form40Names, FromTheBlockCodeAndTheSituation) {
  const FileStep& one = *fileStep("editare40");
  const FileStep& two = *fileStep("editare73");
  struct Case {
    const FileStep* step;
    std::string code, sit, file;
  };
  const std::vector<Case> cases = {
      {&two, "2AB", "0073", "a_AB_40_2"},          {&two, "2AB", "0081", "a_AB_40_3"},
      {&two, "2AB", "0074", "a_AB_42_2"},          {&two, "2AB", "0075", "a_AB_46_2"},
      {&two, "2AB", "0076", "a_AB_47_2"},          {&two, "2AB", "0077", "a_AB_48_2"},
      {&two, "2AB", "0078", "a_AB_50_2"},          {&two, "2AB", "0079", "a_AB_51_2"},
      {&two, "2AB", "0080", "a_AB_52_2"},          {&two, "2AB", "0099", "a_AB_99_2"},
      {&two, "2AB", "0040", "a_AB_40_2"},          {&one, padTo("2AB", 14), "4001", "a_AB_40_1"},
      {&one, padTo("24262152", 14), "4002", "a_4262152_40_1"},  // missing from the register
      {&two, "24262152  ", "0073", "a_4262152_40_2"},
      {&two, "2A/B", "0073", "a_A_B_40_2"},        {&two, "2A B", "0073", "a_AB_40_2"},
      {&one, "2../../x", "4001", "a_______x_40_1"},  {&one, "2A\\B:C", "4001", "a_A_B_C_40_1"},
      {&one, "2123456789012", "4001", "a_1234567890_40_1"},  // characters 2 to 11
      {&two, "2AB", "9/1 ", "a_AB_1__2"},
  };
  for (const Case& c : cases) EXPECT_EQ(printFileName(*c.step, c.code, c.sit), c.file) << c.code << " " << c.sit;
}

// Part II: one file per holder and situation, each with only its own rows under its own memos;
// a holder's name line of the blank kind joins its title in writing order; "0073" and "0040"
// of one holder meet in one file, a form feed between them.
TEST_F(Form40, PartTwoWritesAFilePerHolderAndSituation) {
  printLines(join({holder("201", {"JUDETUL ALBA"}, "0073", {"100", "200"}),
                   holder("201", {"JUDETUL ALBA"}, "0081", {"300"}),
                   holder("2AB", {"PRIMA LINIE", "A DOUA LINIE", "ULTIMA LINIE"}, "0040", {"400"}),
                   holder("2AB", {"PRIMA LINIE", "A DOUA LINIE", "ULTIMA LINIE"}, "0073", {"500"})}));
  partTwo();
  EXPECT_EQ(run_.varer, 0);
  EXPECT_EQ(printFiles(), (Lines{"a_01_40_2", "a_01_40_3", "a_ab_40_2"}));
  std::string f0073 = file("a_01_40_2"), f0081 = file("a_01_40_3"), ab = file("a_ab_40_2");
  EXPECT_NE(f0073.find("JUDETUL ALBA"), std::string::npos);
  EXPECT_NE(f0073.find("ANT201\n31 12 2024\n0073"), std::string::npos);
  EXPECT_NE(f0073.find("0073 201        00000100"), std::string::npos);
  EXPECT_NE(f0073.find("200,00"), std::string::npos);
  EXPECT_EQ(f0073.find("0081"), std::string::npos);
  EXPECT_EQ(f0073.find("300,00"), std::string::npos);
  EXPECT_EQ(f0073.find('\f'), std::string::npos);
  EXPECT_NE(f0081.find("JUDETUL ALBA"), std::string::npos);
  EXPECT_NE(f0081.find("0081 201        00000100"), std::string::npos);
  EXPECT_EQ(f0081.find("0073"), std::string::npos);
  // The blank-kind lines stand before the "0" line in the tag, in their writing order.
  size_t first = ab.find("PRIMA LINIE"), second = ab.find("A DOUA LINIE"), last = ab.find("ULTIMA LINIE");
  EXPECT_TRUE(first < second && second < last) << ab;
  size_t ff = ab.find('\f');
  ASSERT_NE(ff, std::string::npos);
  EXPECT_NE(ab.substr(0, ff).find("0040 2AB"), std::string::npos);
  EXPECT_NE(ab.substr(ff).find("0073 2AB"), std::string::npos);
  EXPECT_NE(ab.substr(ff).find("PRIMA LINIE"), std::string::npos);
  EXPECT_EQ(count(ab, "\f"), 1u);
  EXPECT_EQ(f0073.find("PRIMA LINIE"), std::string::npos);
  EXPECT_TRUE(term_.showed("Data (zz ll aaaa) :"));
  EXPECT_FALSE(term_.showed("Anexa nr.:"));
  EXPECT_TRUE(printer_.jobs().empty());
  tb::Table l50 = tb::Table::open(work_ / "l50", {tb::Access::Shared, true});
  EXPECT_TRUE(l50.hasTag("codfisc"));
}

// Part I: "4001" and "4002" of one holder, and the same class in another sector, make one file
// with a form feed between the runs; a second run replaces the file it writes again and leaves
// another holder's file of the first run as it was.
TEST_F(Form40, PartOneFilesMeetAfterAFormFeedAndReplaceEarlierRuns) {
  printLines(join({comm("201", "JUDETUL ALBA", "4001", "10"), comm("201", "JUDETUL ALBA", "4002", "20"),
                   comm("101", "MINISTERUL UNU", "4001", "30"), comm("2AB", "JUDETUL AB", "4001", "40")}));
  partOne();
  EXPECT_EQ(run_.varer, 0);
  EXPECT_EQ(printFiles(), (Lines{"a_01_40_1", "a_ab_40_1"}));
  std::string both = file("a_01_40_1");
  EXPECT_EQ(count(both, "\f"), 2u) << both;
  size_t one = both.find("MINISTERUL UNU"), alba1 = both.find("4001 "), alba2 = both.find("4002 ");
  EXPECT_NE(one, std::string::npos);
  EXPECT_NE(alba2, std::string::npos);
  EXPECT_TRUE(one < both.find("JUDETUL ALBA") && alba1 < alba2) << both;
  EXPECT_EQ(count(both, "ANT201\n31 12 2024"), 3u) << both;
  EXPECT_EQ(both.find("JUDETUL AB\n"), std::string::npos);
  const std::string ab = file("a_ab_40_1");
  EXPECT_NE(ab.find("40,00"), std::string::npos);
  EXPECT_EQ(ab.find('\f'), std::string::npos);
  EXPECT_TRUE(printer_.jobs().empty());

  printLines(comm("201", "JUDETUL ALBA", "4001", "55"));
  partOne();
  std::string again = file("a_01_40_1");
  EXPECT_EQ(again.find('\f'), std::string::npos);
  EXPECT_NE(again.find("55,00"), std::string::npos);
  EXPECT_EQ(again.find("4002"), std::string::npos);
  EXPECT_EQ(file("a_ab_40_1"), ab);
}

// Part I's text list: `suma01` to `suma07` and `suma03` less `suma06` and `suma07`.
TEST_F(Form40, PartOneTextListShowsTheComputedColumn) {
  std::vector<PL> lines = comm("201", "JUDETUL ALBA", "4001", "1");
  lines[1].sums = {{3, "500"}, {6, "300"}, {7, "100"}, {8, "8"}};
  printLines(lines);
  date();
  term_.type("12").press(key::Enter).type("d");
  term_.type("f40").press(key::Enter).type("d").press(key::Enter);
  start("edtcomds_f40");
  std::string list = file("f40.txt");
  Lines rows;
  for (size_t at = 0, e; at < list.size(); at = e + 1) {
    e = list.find('\n', at);
    if (e == std::string::npos) e = list.size();
    rows.push_back(list.substr(at, e - at));
  }
  ASSERT_EQ(rows.size(), 3u) << list;
  EXPECT_NE(rows[0].find("suma07"), std::string::npos);
  EXPECT_EQ(rows[0].find("suma08"), std::string::npos);
  EXPECT_TRUE(rows[0].ends_with("suma03-suma06-suma07")) << rows[0];
  EXPECT_TRUE(rows[2].ends_with(" 100.00")) << rows[2];
  EXPECT_NE(rows[2].find("500.00"), std::string::npos);
  EXPECT_TRUE(term_.showed("S-a creat fisierul txt, tastati Enter !!!"));
  EXPECT_TRUE(printer_.jobs().empty());
}

// An empty selection: the first module's no-data notice, no file.
TEST_F(Form40, EmptySelectionWritesNoFile) {
  for (bool two : {false, true}) {
    printLines({});
    if (two) partTwo(1);  // the notice
    else partOne(1);
    EXPECT_TRUE(term_.showed("NU SUNT DATE PENTRU LUCRAREA SELECTATA;")) << two;
    EXPECT_TRUE(printFiles().empty()) << two;
    EXPECT_EQ(run_.varer, 0);
  }
}

// A first module that fails leaves no file written or changed: with `l12` gone it empties
// `l50` first; with `l50` held elsewhere it cannot, and the file step writes nothing after it.
TEST_F(Form40, AFailedFirstModuleWritesNoFile) {
  printLines(comm("201", "JUDETUL ALBA", "4001", "10"));
  partOne();
  const std::string before = file("a_01_40_1");
  fs::rename(work_ / "l12.dbf", work_ / "l12.old");
  date();
  term_.type("12").press(key::Enter).type("d");
  term_.press(key::Enter);  // the error window
  start("edtcomds_f40");
  start("editare40");
  EXPECT_EQ(run_.varer, 1);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(file("a_01_40_1"), before);
  EXPECT_TRUE(rows().empty());

  fs::rename(work_ / "l12.old", work_ / "l12.dbf");
  partOne();
  fs::remove(work_ / "a_01_40_1");
  fs::path l50 = work_ / "l50.dbf";
  kempa::test::OtherProcess other([l50] {
    return std::make_shared<tb::Table>(tb::Table::open(l50, {tb::Access::Shared}));
  });
  ASSERT_TRUE(other.holding());
  date();
  term_.type("12").press(key::Enter).type("d");
  term_.press(key::Enter);
  start("edtcomds_f40");
  start("editare40");
  EXPECT_EQ(run_.varer, 1);
  EXPECT_TRUE(printFiles().empty());
}

// A run whose page layout is missing: the error window and no file at all, not even the runs
// whose layout exists.
TEST_F(Form40, AMissingLayoutWritesNoFile) {
  printLines(join({holder("201", {"JUDETUL ALBA"}, "0073", {"1"}), holder("2AB", {"JUDETUL AB"}, "0073", {"2"})}));
  partTwo();
  ASSERT_EQ(printFiles().size(), 2u);
  for (const std::string& f : printFiles()) fs::remove(work_ / f);
  std::vector<PL> lines = join({holder("201", {"JUDETUL ALBA"}, "0073", {"1"}), holder("2AB", {"JUDETUL AB"}, "0073", {"2"})});
  for (PL& l : lines)
    if (l.codfisc == "2AB") l.cap = "977";
  printLines(lines);
  partTwo(1);  // the error window
  EXPECT_EQ(run_.varer, 1);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_TRUE(printFiles().empty());
}

}  // namespace
}  // namespace kempa::output::test
