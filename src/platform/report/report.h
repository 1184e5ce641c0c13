// The report engine: runs a layout (layout.h) over the rows of an open table, in the table's
// current order and restriction, with related tables and run values, into a Document of pages
// of text. Where the text goes (printer, file, screen) is output.h's.
//
// A run prints the title band once, then for every row the group headers whose value starts,
// the detail band, and the group footers whose value ends (with the values of the group's last
// row); at the end the summary band. Paged layouts put the page header at the top of every page
// and the page footer at its bottom; a band that does not fit on what remains of a page goes to
// the next one whole, unless it is taller than a page. Unpaged layouts print the page header
// once at the start and the page footer once at the end.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/report/layout.h"
#include "platform/table/expr.h"
#include "platform/table/value.h"

namespace kempa::table { class Table; }

namespace kempa::report {

// The run values a program hands a run, by name (matched without regard to case). A value the
// layout declares and the run does not set prints blank.
class RunValues {
 public:
  RunValues& set(const std::string& name, table::Value v);
  RunValues& set(const std::string& name, const std::string& text) {
    return set(name, table::Value::text(text));
  }
  // The value of `name`, or nullptr when unset.
  const table::Value* find(const std::string& name) const;
  // The names set, in the order first set.
  std::vector<std::string> names() const;

 private:
  std::vector<std::pair<std::string, table::Value>> values_;  // name, value
};

// A related table handed to a run under the alias the layout's "related" statement names.
struct RelatedTable {
  std::string alias;
  table::Table* table = nullptr;  // open; the run moves its pointer and may set its order
};

// Which rows a run takes: from the first row of the current order, or, with a key, the run of
// rows whose key in the current tag begins with it.
struct Scope {
  std::string key;
  int firstPage = 1;  // the number of the run's first page: a run that goes on another's pages
  static Scope all() { return {}; }
  static Scope whileKey(std::string k) {
    Scope s;
    s.key = std::move(k);
    return s;
  }
  Scope& from(int page) {
    firstPage = page;
    return *this;
  }
};

// What a run produced: pages of lines in the program's code page, trailing blanks cut.
struct Document {
  std::vector<std::vector<std::string>> pages;
  long rows = 0;  // rows of the table printed through the detail band

  // Every line of every page, each ended by "\n": the plain-text file.
  std::string plainText() const;
  // The same with a form feed between pages: what the printer receives.
  std::string printerText() const;
  // All lines in one list, page after page.
  std::vector<std::string> lines() const;
};

// The fields a layout may use, for checking it without open tables (the designer).
struct Fields {
  std::string name;  // the table's name, which alias->field may use for its own fields
  std::vector<table::Field> main;
  std::vector<std::pair<std::string, std::vector<table::Field>>> related;  // alias, fields
};

// Compiles every expression of `layout` over `fields` and the layout's run values. Throws
// Error(kLayoutMalformed) naming the layout, the line and the refused part; kRelatedMissing
// when a related alias has no fields given.
void checkLayout(const Layout& layout, const Fields& fields);

// A layout compiled over a table. The table and the related tables must stay open while the
// Report is in use; the Report must not outlive them.
class Report {
 public:
  // Compiles `layout` over `table` and `related`. Throws Error(kLayoutMalformed) for an
  // expression the language refuses, Error(kRelatedMissing) when a related table is not given.
  Report(const Layout& layout, table::Table& table, std::vector<RelatedTable> related = {});
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Runs the layout over the rows of `scope` with `values`. Leaves the table after its last row
  // and the related tables in their former order. Failures of the table engine propagate.
  Document run(const RunValues& values = {}, const Scope& scope = {});

  const Layout& layout() const { return layout_; }

  struct Compiled;

 private:
  Layout layout_;
  table::Table* table_;
  std::vector<RelatedTable> related_;
  std::vector<Compiled> compiled_;  // one per band, in layout_.bands order
  std::vector<table::Expr> groups_;
  std::vector<table::Expr> keys_;    // per related table
  std::vector<std::string> varNames_;  // run values, then every related field
};

// Formats one value as a field item prints it, `width` cells: the lines of a stretching item,
// one line otherwise. Numbers go right (amounts with "." and ","), text left; a number that
// does not fit is shown as "*" in every cell.
std::vector<std::string> formatValue(const table::Value& v, const Item& item, int decimals);

}  // namespace kempa::report
