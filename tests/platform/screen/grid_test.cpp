// The browse grid over tables of the table engine, and pick-list lines built from table rows.
#include <gtest/gtest.h>

#include "platform/screen/grid.h"
#include "platform/screen/scripted_terminal.h"
#include "testkit/testkit.h"

namespace kempa::screen {
namespace {

namespace tb = kempa::table;

// Drives a browse grid with scripted keys over a small table and checks both what the terminal
// showed and what the records hold afterwards. Each grid test adds its columns, queues the whole
// key sequence, and then calls run(), which eats the queue until a key ends it. A picture from the
// middle of a run therefore has to come from a KeyTrap, whose callback fires when its key is
// reached. Grid and test share one table and its record pointer, so a test goes to a record before
// reading it. The last test needs no grid and turns rows straight into list lines.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<tb::Field> fields = {tb::Field::character("codvar", 2), tb::Field::character("codform", 2),
                                     tb::Field::character("collot", 2), tb::Field::numeric("nrval", 2),
                                     tb::Field::numeric("suma", 12, 2), tb::Field::character("denl", 40)};
    // The keys come out as 022001, 022002, 022101 and 030101, the order in which the rows are
    // appended, so record numbers 1 to 4 are also the positions on the screen.
    std::vector<tb::TagSpec> tags = {{"kvar", "codvar+codform+collot", ""}};
    table_ = tb::Table::create(dir_.path() / "variante.dbf", fields, tags);
    const char* rows[][3] = {{"02", "20", "01"}, {"02", "20", "02"}, {"02", "21", "01"}, {"03", "01", "01"}};
    int i = 0;
    for (auto& r : rows) {
      table_.appendBlank();
      table_.setStr("codvar", r[0]);
      table_.setStr("codform", r[1]);
      table_.setStr("collot", r[2]);
      table_.setNum("nrval", Decimal(3));
      // The increment comes first, so the sums are 1.25, 2.50, 3.75 and 5.00; the test of a bad
      // amount relies on 1.25 in record 1.
      table_.setNum("suma", Decimal::parse("1.25") * Decimal(++i));
      table_.setStr("denl", std::string("denumire lunga ") + r[1]);
    }
    table_.setOrder("kvar");
  }
  // Moves the table's record pointer and leaves it there, so a later call that asks about the
  // current record speaks of this recno.
  std::string at(long recno, const char* field) {
    table_.go(recno);
    return table_.str(field);
  }
  // The check of a batch column: above "00" and below "16".
  static Verdict column(const GridCell&, const std::string& typed) {
    // Both bounds are excluded: "01" and "15" pass, "00" and "16" are refused. The comparison is
    // of text, which agrees with the order of numbers while both sides have two digits.
    if (typed > "00" && typed < "16") return Verdict::ok();
    return Verdict::refuse({"Coloana lot incorecta " + typed});
  }

  // Declared before the table so that it is destroyed after it: the table's file lies in this
  // directory.
  test::TempDir dir_;
  tb::Table table_;
  // Must stay above the terminal, whose initialiser takes the clock.
  ManualClock clock_;
  ScriptedTerminal t_{clock_};
};

TEST_F(GridTest, ViewShowsHeadingsRowsAndKeepsFrozenColumnsWhenScrolling) {
  BrowseGrid g(t_, table_, Rect{0, 0, 10, 40}, "Formulare ");
  g.column("codvar", "Varianta").column("codform", "Formular").column("collot", "Coloana lot")
      .column("denl", "Denumire lunga").frozen(1).readOnly();
  std::string before, after;
  // The first F10 finds the first string empty and fills it, the second fills the other.
  KeyTrap look(t_, key::F10, [&] { (before.empty() ? before : after) = t_.screenText(); });
  t_.press(key::F10).press(key::Right, 3).press(key::F10).press(key::Esc);
  GridResult r = g.run();
  EXPECT_EQ(r.key, key::Esc);
  EXPECT_NE(before.find("Varianta Formular Coloana lot"), std::string::npos) << before;
  EXPECT_NE(before.find("02       20       01"), std::string::npos) << before;
  // The three headings take 29 columns (8+1+8+1+11), too many for a column 40 wide to fit beside
  // them in a window of 40.
  EXPECT_EQ(before.find("Denumire lunga"), std::string::npos) << before;
  // Scrolled to the long name: the frozen first column is still there, right beside it.
  EXPECT_NE(after.find("|Varianta Denumire lunga"), std::string::npos) << after;
  // The value is padded to the width of its heading: "03" and six blanks make 8, and one more
  // blank parts the columns.
  EXPECT_NE(after.find("03       denumire lunga 01"), std::string::npos) << after;
  EXPECT_FALSE(t_.shows("Formulare "));  // the grid's window is closed
  EXPECT_EQ(r.written, 0);
}

// A view marks whole rows: Right and Tab scroll one column at once, Left and BackTab back,
// the frozen columns staying; scrolling stops once the last column is in view.
TEST_F(GridTest, ViewScrollsAColumnAtEachKeyAndStopsAtTheLast) {
  BrowseGrid g(t_, table_, Rect{0, 0, 10, 40}, "Formulare ");
  g.column("codvar", "Varianta").column("codform", "Formular").column("collot", "Coloana lot")
      .column("nrval", "Numar").column("denl", "Denumire lunga").frozen(1).readOnly();
  std::vector<std::string> seen;
  KeyTrap look(t_, key::F10, [&] { seen.push_back(t_.row(1)); });
  t_.press(key::Right).press(key::F10).press(key::Tab).press(key::F10);
  t_.press(key::Right, 5).press(key::F10).press(key::Left).press(key::F10).press(key::Esc);
  g.run();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_NE(seen[0].find("|Varianta Coloana lot Numar"), std::string::npos) << seen[0];
  // Left after the five Rights must give the same picture as before them. One Right was enough to
  // reach the last column; had the other four been counted, a single Left would not come back to
  // "Numar".
  for (size_t i : {1u, 3u}) {
    EXPECT_NE(seen[i].find("|Varianta Numar"), std::string::npos) << seen[i];
    EXPECT_EQ(seen[i].find("Coloana"), std::string::npos) << seen[i];
  }
  EXPECT_NE(seen[2].find("|Varianta Denumire lunga"), std::string::npos) << seen[2];
}

// A grid kept shown stays on the screen after it is left, without its cursor, until it ends.
TEST_F(GridTest, AGridKeptShownStaysDrawnUntilItEnds) {
  {
    BrowseGrid g(t_, table_, Rect{0, 0, 10, 40}, "Formulare ");
    g.column("codvar", "Varianta").column("codform", "Formular").keepShown();
    t_.press(key::Esc);
    g.run();
    EXPECT_TRUE(t_.shows("Formulare "));
    EXPECT_TRUE(t_.shows("02       21"));
    // Screen row 3 holds the first table row, below the frame, the headings and one more line, so
    // this is the cell where the cursor stood.
    EXPECT_EQ(t_.cellAt(3, 1).attr & attr::Reverse, 0);
  }
  EXPECT_FALSE(t_.shows("Formulare "));
}

TEST_F(GridTest, ViewTakesNoTyping) {
  BrowseGrid g(t_, table_, Rect{0, 0, 10, 60});
  g.column("codvar").column("collot").readOnly();
  t_.type("99").press(key::F2).press(key::Down).press(key::Esc);
  GridResult r = g.run();
  EXPECT_EQ(r.recno, 2);
  EXPECT_EQ(at(1, "codvar"), "02");
  // The pointer is on record 1 since the call to at() above, which is the row where F2 was pressed
  // before Down.
  EXPECT_FALSE(table_.deleted());
}

TEST_F(GridTest, ChangedCellIsJudgedAndWrittenAsTheCursorLeavesIt) {
  std::vector<std::string> entered;
  GridColumn lot;
  lot.field = "collot";
  lot.heading = "Coloana lot";
  // Records the stored value at each entry. A refused value must not count as a new entry, hence
  // just "01" and "02" at the end.
  lot.onEnter = [&](const GridCell& c) { entered.push_back(c.stored); };
  lot.onLeave = column;
  BrowseGrid g(t_, table_, Rect{0, 0, 10, 60}, "Modificare/stergere coloane F2=tasta stergere");
  // The cursor stops on the first two columns as well, which is why two Tabs are needed to reach
  // the third.
  g.column("codvar", "Varianta", true).column("codform", "Formular", true).column(lot);
  // To the batch column of the first row; "16" is refused (message, Enter closes it), the
  // cursor stays and "15" is taken; Down writes it and enters the second row's cell.
  t_.press(key::Tab, 2).type("16").press(key::Down).press(key::Enter);
  // Home goes back to the start of the cell, so "15" is typed over the refused "16"; typing on at
  // the end of a full cell would beep and spoil the count of one.
  t_.press(key::Home).type("15").press(key::Down);
  t_.press(key::Esc);
  GridResult r = g.run();
  EXPECT_TRUE(t_.showed("Coloana lot incorecta 16"));
  EXPECT_EQ(t_.beeps(), 1);
  EXPECT_EQ(at(1, "collot"), "15");
  EXPECT_EQ(at(2, "collot"), "02");
  EXPECT_EQ(r.written, 1);
  // With "15" the key of record 1 becomes 022015, which sorts after record 2. Down must still land
  // on record 2, the row that stood below, and not on record 3, the next one in the new order.
  EXPECT_EQ(r.recno, 2);
  EXPECT_EQ(entered, (std::vector<std::string>{"01", "02"}));
}

TEST_F(GridTest, EscAbandonsARefusedEditAndThenLeaves) {
  GridColumn lot;
  lot.field = "collot";
  lot.onLeave = column;
  BrowseGrid g(t_, table_, Rect{0, 0, 10, 60});
  g.column(lot);
  t_.type("00").press(key::Enter).press(key::Enter);  // refused, message closed
  t_.press(key::Esc);                                 // abandons the edit
  t_.press(key::Esc);                                 // leaves the grid
  GridResult r = g.run();
  EXPECT_EQ(r.key, key::Esc);
  EXPECT_EQ(at(1, "collot"), "01");
  EXPECT_EQ(r.written, 0);
}

TEST_F(GridTest, EscAfterTypingPutsTheStoredValueBack) {
  BrowseGrid g(t_, table_, Rect{0, 0, 10, 60});
  g.column("codform");
  t_.type("9").press(key::Esc).press(key::Esc);
  g.run();
  EXPECT_EQ(at(1, "codform"), "20");
}

TEST_F(GridTest, TypingPastAFullCellBeepsAndKeepsItsLastCharacter) {
  BrowseGrid g(t_, table_, Rect{0, 0, 10, 60});
  g.column("denl");
  // 43 characters go into a field of 40, so the last three each give a beep and are dropped.
  t_.type(std::string(40, 'a') + "xyz").press(key::ctrl('w'));
  g.run();
  EXPECT_EQ(at(1, "denl"), std::string(40, 'a'));
  EXPECT_EQ(t_.beeps(), 3);
}

TEST_F(GridTest, CtrlWWritesTheCellAndLeavesNumbersAreTakenAsAmounts) {
  BrowseGrid g(t_, table_, Rect{0, 0, 10, 60}, "Modificare  Iesire=CTRL+W");
  g.column("codvar", "", true).column("suma").column("nrval");
  t_.press(key::Right).type("1234.5").press(key::Tab).type("7").press(key::ctrl('w'));
  GridResult r = g.run();
  EXPECT_EQ(r.key, key::ctrl('w'));
  table_.go(1);
  EXPECT_EQ(table_.num("suma"), Decimal::parse("1234.50"));
  EXPECT_EQ(table_.num("nrval"), Decimal(7));
  // Tab writes the sum and Ctrl+W the number, one write for each changed cell.
  EXPECT_EQ(r.written, 2);
}

TEST_F(GridTest, BadAmountIsToldAndNothingIsWritten) {
  BrowseGrid g(t_, table_, Rect{0, 0, 10, 60});
  g.column("suma");
  t_.type("1.2.3").press(key::Down).press(key::Enter);  // refused by the field: message
  t_.press(key::Esc).press(key::Esc);
  g.run();
  EXPECT_TRUE(t_.showed("Valoare numerica incorecta '1.2.3'"));
  table_.go(1);
  EXPECT_EQ(table_.num("suma"), Decimal::parse("1.25"));
}

TEST_F(GridTest, F2MarksTheRowDeletedAndAgainTakesTheMarkOff) {
  BrowseGrid g(t_, table_, Rect{0, 0, 10, 60});
  g.column("codvar", "", true).column("nrval").markWithF2();
  std::string marked;
  KeyTrap look(t_, key::F10, [&] { marked = t_.row(4); });
  // Row 2 is marked once. On row 3 F2 comes twice, from another column, which shows that the mark
  // belongs to the row and not to the cell.
  t_.press(key::Down).press(key::F2).press(key::F10).press(key::Down).press(key::Right)
      .press(key::F2).press(key::F2).press(key::Esc);
  g.run();
  table_.go(2);
  EXPECT_TRUE(table_.deleted());
  table_.go(3);
  EXPECT_FALSE(table_.deleted());
  // Character 0 is the frame; then come the mark, a blank and the value of the first column.
  EXPECT_EQ(marked.substr(1, 4), "* 02") << marked;
}

TEST_F(GridTest, GridFollowsTheTableOrderAndFilter) {
  table_.setFilter([](const tb::Table& t) { return t.str("codform") != "21"; });
  BrowseGrid g(t_, table_, Rect{0, 0, 10, 60});
  g.column("codform").readOnly();
  t_.press(key::End).press(key::Esc);
  GridResult r = g.run();
  EXPECT_EQ(r.recno, 4);
  EXPECT_EQ(table_.recno(), 4);
  // Looks at all that was displayed during the run, not just the final screen, so the filtered row
  // must not have appeared even for a moment.
  EXPECT_FALSE(t_.showed("21"));
}

TEST_F(GridTest, EmptyTableShowsHeadingsAndLeaves) {
  table_.setFilter([](const tb::Table&) { return false; });
  BrowseGrid g(t_, table_, Rect{0, 0, 10, 60});
  g.column("codform", "Formular");
  // There is no cell to take the "x"; it is passed over, and Esc still leaves with record number
  // 0.
  t_.type("x").press(key::Esc);
  GridResult r = g.run();
  EXPECT_EQ(r.recno, 0);
  EXPECT_TRUE(t_.showed("Formular"));
}

TEST_F(GridTest, ListLinesFromTableRows) {
  table_.go(3);
  TableLines l = linesOf(table_, [](const tb::Table& t) { return t.str("codvar") + "  " + t.str("codform"); });
  // Records 1 and 2 give the same text because they differ in a field that is not in the line; the
  // record numbers are what tells them apart.
  EXPECT_EQ(l.lines, (std::vector<std::string>{"02  20", "02  20", "02  21", "03  01"}));
  EXPECT_EQ(l.recnos, (std::vector<long>{1, 2, 3, 4}));
  // Building the lines walks the whole table, and the pointer must be back where it was before.
  EXPECT_EQ(table_.recno(), 3);
}

}  // namespace
}  // namespace kempa::screen
