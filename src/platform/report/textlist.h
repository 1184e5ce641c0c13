// Text lists: chosen fields or expressions of every row of a table written to a text file, a
// heading line of the column names and one line per row, each column in its width and one
// blank between columns, without record numbers. And the capture of displayed lines into a
// text file, each line preceded by a line break. Both write UTF-8 (text outputs), replacing the
// file whole when complete.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kempa::table { class Table; }

namespace kempa::report {

namespace fs = std::filesystem;

// A column of a text list.
struct ListColumn {
  std::string expr;     // a field name or an expression of the language
  std::string heading;  // empty: the expression as written
  int width = 0;        // 0: the field's width (a Character expression: its longest result;
                        // a numeric one: 17)
  int decimals = -1;    // numbers: -1 the field's, or 2

  static ListColumn field(std::string name) { return {std::move(name), {}, 0, -1}; }
  static ListColumn expression(std::string e, std::string heading, int width = 0, int decimals = -1) {
    return {std::move(e), std::move(heading), width, decimals};
  }
};

// The columns of the named fields, in this order.
std::vector<ListColumn> fieldColumns(const std::vector<std::string>& names);

// Writes `columns` of every row of `table` (from its first row, in its current order and
// restriction) to `file`. A column is as wide as its width or its heading, whichever is wider;
// text goes left, numbers right as the field stores them; lines end without trailing blanks.
// Moves the table's pointer. Throws the expression language's errors for a bad column, and
// kFileWrite. Returns the rows written.
long writeList(table::Table& table, const std::vector<ListColumn>& columns, const fs::path& file);

// Lines captured for a text file, written when save() is called.
class Capture {
 public:
  explicit Capture(fs::path file) : file_(std::move(file)) {}
  // Adds a line (Windows-1250), which the file holds after a line break.
  void line(std::string_view text);
  void lines(const std::vector<std::string>& texts);
  // Writes the file: "\n" + line for every line, nothing after the last. Throws kFileWrite.
  void save() const;
  // What save() writes, in the program's code page.
  const std::string& text() const { return text_; }

 private:
  fs::path file_;
  std::string text_;  // the file's content so far
};

}  // namespace kempa::report
