// Text lists, captured lines, and where a run goes: files, the printer through the dialog (a sink
// in place of the printer, under the scripted terminal) and the preview.
#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/report/output.h"
#include "platform/report/print_dialog.h"
#include "platform/report/printer.h"
#include "platform/report/textlist.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"
#include "report_fixture.h"
#include "testkit/testkit.h"

namespace kempa::report {
namespace {

using screen::ScriptedTerminal;
namespace key = screen::key;

class OutputTest : public test::ReportTables {
 protected:
  Document twoPages() {
    Layout l = parseLayout("KEMPA LAYOUT 1\nwidth 20\npage 3\nband pageheader lines 1\ntext 0 0 = CAP\n"
                           "band detail lines 1\nfield 0 0 6 = codi\n", "cap101");
    return Report(l, rows()).run();
  }
  ManualClock clock_;
  ScriptedTerminal t_{clock_};
  SinkPrinter sink_{{{"lj", "LaserJet etaj 2", false}, {"epson", "Matriciala", true}}};
};

TEST_F(OutputTest, TextListHasHeadingAndColumnsInTheirWidths) {
  table::Table& t = rows();
  t.setOrder("sitcod");
  t.setFilter("sit = \"0001\"");
  auto f = dir_.path() / "lista.txt";
  std::vector<ListColumn> cols = fieldColumns({"codi", "texti", "suma01"});
  cols.push_back(ListColumn::expression("suma01-suma02", "dif", 12));
  cols.push_back(ListColumn::field("codsect"));  // narrower than its name
  EXPECT_EQ(writeList(t, cols, f), 2);
  EXPECT_EQ(test::readFile(f),
            "codi           texti                          suma01            dif          codsect\n"
            "01             Venituri                              1234567.89   1234567.89 2\n"
            "0101           Impozit                                 -1000.50     -1000.50 1\n");
}

TEST_F(OutputTest, CapturedLinesArePrecededByALineBreak) {
  auto f = dir_.path() / "titt.txt";
  Capture c(f);
  c.line("Titlul unu");
  c.lines({"", "Titlul \xBA" "trei"});
  c.save();
  EXPECT_EQ(test::readFile(f), "\nTitlul unu\n\nTitlul \xC5\x9Ftrei");
  Capture empty(dir_.path() / "gol.txt");
  empty.save();
  EXPECT_EQ(test::readFile(dir_.path() / "gol.txt"), "");
}

TEST_F(OutputTest, FilesAsPlainTextAndAsThePrinterReceivesThem) {
  Document d = twoPages();
  fs::path plain = outputFile(dir_.path(), "lis1.txt");
  fs::path printed = outputFile(dir_.path(), "LIS3.");
  EXPECT_EQ(printed, dir_.path() / "lis3");  // no extension
  EXPECT_TRUE(deliver(d, Output::toText(plain)));
  EXPECT_TRUE(deliver(d, Output::toPrinterFile(printed)));
  EXPECT_EQ(test::readFile(plain), "CAP\n01\n0101\nCAP\n02\n0201\n");
  EXPECT_EQ(test::readFile(printed), "CAP\n01\n0101\n\fCAP\n02\n0201\n");
}

TEST_F(OutputTest, PrintDialogSendsTheJobToTheChosenDestination) {
  Document d = twoPages();
  // The default destination is highlighted first: Up picks the other one; three copies.
  t_.press(key::Up).press(key::Enter).type("3").press(key::Enter).press(key::Enter);
  EXPECT_TRUE(deliver(d, Output::toPrinter(t_, sink_, "CAP101")));
  EXPECT_TRUE(t_.showed("Tiparire"));
  EXPECT_TRUE(t_.showed("LaserJet etaj 2"));
  ASSERT_EQ(sink_.jobs().size(), 1u);
  EXPECT_EQ(sink_.jobs()[0].destination, "lj");
  EXPECT_EQ(sink_.jobs()[0].copies, 3);
  EXPECT_EQ(sink_.jobs()[0].title, "CAP101");
  EXPECT_EQ(sink_.jobs()[0].text, d.printerText());
  EXPECT_EQ(t_.pending(), 0u);

  // Straight through: the default destination, one copy.
  t_.press(key::Enter).press(key::Enter).press(key::Enter);
  EXPECT_TRUE(printWithDialog(t_, sink_, d, "x"));
  EXPECT_EQ(sink_.jobs().back().destination, "epson");
  EXPECT_EQ(sink_.jobs().back().copies, 1);
}

TEST_F(OutputTest, CancelledDialogPrintsNothing) {
  Document d = twoPages();
  t_.press(key::Esc);  // in the list
  EXPECT_FALSE(printWithDialog(t_, sink_, d, "a"));
  t_.press(key::Tab).press(key::Esc);  // in the copies
  EXPECT_FALSE(printWithDialog(t_, sink_, d, "b"));
  t_.press(key::Tab).press(key::Tab).press(key::Right).press(key::Enter);  // "Renunta"
  EXPECT_FALSE(printWithDialog(t_, sink_, d, "c"));
  EXPECT_TRUE(sink_.jobs().empty());
  EXPECT_EQ(t_.pending(), 0u);
}

TEST_F(OutputTest, CopiesOutOfRangeAreAskedAgain) {
  Document d = twoPages();
  t_.press(key::Enter).type("00").press(key::Enter, 2)  // refused: the message, Enter closes it
      .press(key::Home).type("2").press(key::Del).press(key::Enter).press(key::Enter);
  EXPECT_TRUE(printWithDialog(t_, sink_, d, "x"));
  EXPECT_TRUE(t_.showed("Numarul de copii este intre 1 si 99!"));
  ASSERT_EQ(sink_.jobs().size(), 1u);
  EXPECT_EQ(sink_.jobs()[0].copies, 2);
}

TEST_F(OutputTest, NoPrinterConfiguredIsSaidAndNothingPrinted) {
  SinkPrinter none{{}};
  t_.press(key::Enter);
  EXPECT_FALSE(printWithDialog(t_, none, twoPages(), "x"));
  EXPECT_TRUE(t_.showed(kNoPrinter));
  EXPECT_TRUE(none.jobs().empty());
}

TEST_F(OutputTest, RefusedJobIsAFailure) {
  sink_.refuse();
  t_.press(key::Enter).press(key::Enter).press(key::Enter);
  try {
    printWithDialog(t_, sink_, twoPages(), "x");
    ADD_FAILURE() << "no failure";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kPrint);
    EXPECT_EQ(e.quoted(), "epson");
  }
}

TEST_F(OutputTest, PreviewShowsThePagesUntilEsc) {
  t_.press(key::Esc);
  deliver(twoPages(), Output::toPreview(t_, "Previzualizare CAP101"));
  EXPECT_TRUE(t_.showed("Previzualizare CAP101"));
  EXPECT_TRUE(t_.showed("0201"));
  EXPECT_EQ(t_.pending(), 0u);
}

TEST_F(OutputTest, RunLayoutLoadsAndRuns) {
  test::writeFile(dir_.path() / "LISIND.lay", "KEMPA LAYOUT 1\nvar wln\nband detail lines 1\nfield 0 0 4 = codi\n"
                                               "field 0 5 10 = wln\n");
  Document d = runLayout(dir_.path(), "lisind", rows(), RunValues().set("WLN", "x"));
  EXPECT_EQ(d.lines().front(), "01   x");
  try {
    runLayout(dir_.path(), "DIFTREZ", rows());
    ADD_FAILURE() << "no failure";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kLayoutMissing);
    EXPECT_EQ(e.quoted(), "DIFTREZ");
  }
}

}  // namespace
}  // namespace kempa::report
