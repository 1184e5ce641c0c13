// The closed expression language of key expressions, filters and layouts. It knows field names,
// named variables, text, number and logical literals, "+" (concatenation of texts, sum of
// numbers), "-", "*", "/" on numbers, comparisons (=, ==, <>, #, !=, <, <=, >, >=), .AND., .OR.,
// .NOT. (!), and the functions SUBSTR, LEFT, RIGHT, STR, VAL, UPPER, ALLTRIM, TRIM, DTOS, IIF,
// DELETED, RECNO; anything else is refused when compiled, with a message that names it. A field
// may be qualified by its table's alias (alias->field, alias.field).
//
// Comparisons of texts follow the xBase rule: "=" is true when the left text begins with the
// right one (a prefix, as key comparisons are), "==" compares both texts whole.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/table/value.h"

namespace kempa::table {

class Table;

// A compiled expression: cheap to copy, immutable, safe to evaluate from several threads.
class Expr {
 public:
  struct Node;  // the compiled tree (defined in expr.cpp)

  Expr() = default;  // empty: evaluates to the empty text

  // Compiles `text` over the row layout `fields` (the fields of the table it will be evaluated
  // on, in file order, or empty) and the variables `vars` (whose values each evaluation passes
  // in this order). Names match without regard to case; a field hides a variable of its name.
  // Throws Error(kExprSyntax, kExprName, kExprFunction or kExprType) naming the refused part.
  static Expr compile(std::string_view text, std::span<const Field> fields = {},
                      std::span<const std::string> vars = {});

  bool empty() const { return root_ == nullptr; }
  const std::string& text() const { return text_; }  // the source as it was compiled
  Value::Kind kind() const;                            // the kind of every result
  // Width of a Character result when used as an index key: the longest text it can yield.
  int width() const;

  // Evaluates over the current row of `row`, which must have the layout compiled against
  // (nullptr when compiled without fields), with `vars` as many and in the order of compile.
  Value eval(const Table* row, std::span<const Value> vars = {}) const;
  // Evaluates a Logical expression; an empty expression is true.
  bool test(const Table* row, std::span<const Value> vars = {}) const;
  // Evaluates a Character expression into `out` (padded to width() when `pad`).
  void evalText(const Table* row, std::string& out, bool pad = false,
                std::span<const Value> vars = {}) const;

  // Evaluates over a raw record image (deletion byte first) laid out as `fields` of compile, of
  // record number `recno`; memo fields read as empty. For the engine's index builds and scans.
  Value evalRecord(const char* record, std::span<const Value> vars = {}, long recno = 0) const;
  void evalRecordText(const char* record, std::string& out, bool pad = false, long recno = 0) const;
  // The field, when the expression is that field alone; -1 otherwise.
  int field() const;
  // Where a text made of the bytes of Character fields alone (fields, SUBSTR of one at constant
  // places, joined by +) lies in a record image: its runs (offset, length) in order, neighbours
  // joined. False for any other expression.
  bool recordRuns(std::vector<std::pair<int, int>>& runs) const;
  // What a result can depend on in a record: the fields read (numbers in file order, each once)
  // and -1 for the deletion mark. Two images equal there give one result (at one record number).
  std::span<const int> reads() const { return reads_ ? std::span<const int>(*reads_) : std::span<const int>(); }

 private:
  std::shared_ptr<const Node> root_;  // null when empty
  std::shared_ptr<const std::vector<int>> reads_;  // see reads()
  std::string text_;                  // source text
};

}  // namespace kempa::table
