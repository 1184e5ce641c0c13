// A browse grid over an open table of the table engine: one row per visible row of the table in
// its current order (filter and hidden deleted rows honoured), one column per field given, under
// headings. The leftmost `frozen` columns stay in place while the others scroll sideways.
//
// Editing: the cell under the cursor is edited in place as an entry field (Left and Right move
// inside it); Tab and Enter move to the next cell, BackTab to the previous one, Up, Down, PgUp
// and PgDn between rows. In a read-only cell Left and Right move between cells too, and Home
// and End go to the first and last row. In the read-only form of the grid, which marks a whole
// row, Right and Tab scroll the columns one to the left, Left and BackTab back. A changed cell is judged by its column's hook as the cursor
// leaves it: a refusal keeps the cursor in the cell (Esc there abandons the edit and puts the
// stored value back); an accepted value is written to its row at once (under a row lock when
// asked). Read-only columns and the read-only form of the grid take no typing. F2, when asked,
// marks the row under the cursor deleted (F2 again takes the mark off). The grid returns when
// one of its leave keys is pressed (Esc with nothing changed in the cell, Ctrl+W and the like);
// its window then closes, or stays drawn until the grid object ends (keepShown).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/field.h"
#include "platform/screen/key.h"
#include "platform/screen/terminal.h"
#include "platform/screen/window.h"
#include "platform/table/table.h"

namespace kempa::screen {

// What a column's hooks see: the table on the cell's row, and the cell.
struct GridCell {
  table::Table& table;       // positioned on the row; the hook must not move it
  long recno;                // the row
  int column;                // index of the grid column
  std::string stored;        // the field's text as stored (Character text with its blanks)
};

struct GridColumn {
  std::string field;          // the table field
  std::string heading;        // shown above the column; empty: the field name
  bool readOnly = false;
  // Called as the cursor enters the cell (to remember its value, say).
  std::function<void(const GridCell&)> onEnter;
  // Judges a changed value as the cursor leaves the cell; a refusal keeps the cursor there.
  std::function<Verdict(const GridCell&, const std::string& typed)> onLeave;
  // What may be typed; by default any character, and a number for numeric fields.
  std::optional<Picture> picture;
};

struct GridResult {
  Key key;               // the leave key pressed
  long recno = 0;        // the row under the cursor when the grid was left; 0 for no row
  int written = 0;       // cells written to the table
};

class BrowseGrid {
 public:
  // A grid over `table` in a window over `outer` titled `title`. The table must stay open and
  // outlive the grid.
  BrowseGrid(Terminal& t, table::Table& table, Rect outer, std::string title = {});

  BrowseGrid& column(GridColumn c);
  // The same column by field name and heading.
  BrowseGrid& column(std::string field, std::string heading = {}, bool readOnly = false);
  BrowseGrid& frozen(int columns);
  BrowseGrid& readOnly();                      // the whole grid: a view
  BrowseGrid& markWithF2();                    // F2 marks rows deleted
  BrowseGrid& markWith(Key k);                 // `k` marks rows deleted, in place of F2
  BrowseGrid& leaveOn(Key k);                  // default: Esc and Ctrl+W
  BrowseGrid& lockRows(table::Retry retry);    // writes take the row's lock first
  BrowseGrid& keepShown();                     // stays drawn after run(), until destroyed

  // Shows the grid until a leave key; the table is left on the row under the cursor.
  GridResult run();

 private:
  void collectRows();
  std::vector<int> place() const;  // screen column of each grid column, -1 when not in view
  // `editingCell`: a field draws the cell under the cursor; `cursor`: the cursor is marked.
  void draw(const std::vector<int>& x, bool editingCell, bool cursor = true);
  bool lastInView(const std::vector<int>& x) const;  // the last column is shown whole
  std::string cellText(long recno, int col);
  bool write(long recno, int col, const std::string& text);
  bool isLeave(Key k) const;

  Terminal& term_;
  table::Table& table_;
  Rect outer_;
  std::string title_;
  std::vector<GridColumn> columns_;
  std::vector<int> fieldIndex_;   // table field of each column
  std::vector<int> width_;        // cells of each column (value or heading, the wider)
  std::vector<long> rows_;        // record numbers in view order
  int frozen_ = 0;
  bool readOnly_ = false;
  bool markF2_ = false;
  bool keep_ = false;             // the window stays after run()
  Key markKey_ = key::F2;         // the key that marks and unmarks
  std::vector<Key> leave_;        // empty: Esc and Ctrl+W
  std::optional<table::Retry> lock_;
  std::unique_ptr<Window> win_;    // open while run() runs
  int row_ = 0, col_ = 0;         // cursor: index in rows_ and in columns_
  int first_ = 0;                 // first row in view
  int left_ = 0;                  // first scrolling column in view
  int written_ = 0;
};

// The lines of a pick list built from the visible rows of `table` in its current order, with
// the record number behind each line. The table's pointer comes back to where it was.
struct TableLines {
  std::vector<std::string> lines;
  std::vector<long> recnos;
};
TableLines linesOf(table::Table& table, const std::function<std::string(const table::Table&)>& line);

}  // namespace kempa::screen
