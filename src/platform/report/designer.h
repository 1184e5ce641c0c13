// The layout designer: a full-screen editor of a layout's bands over the current table. The
// bands stand one under the other, each under a line naming it; texts are typed where they
// print; fields of the table, of related tables and run values are inserted from a list of what
// the table and the run offer (name, width and picture); the layout is checked by the report
// engine before it is saved, under the same name. A layout that does not exist starts from a
// skeleton.
//
// Keys: arrows, Home, End, PgUp, PgDn move; characters write at the cursor; Backspace and Del
// erase (Del on a field removes it); Enter goes to the next line; Ins adds a line to the band,
// Ctrl+Y deletes the line; F2 inserts a field, F4 changes the field under the cursor, F3 adds or
// removes bands, F5 changes width, page length and groups; F10 checks, saves and leaves; Esc
// leaves, asking whether to save a changed layout.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/report/layout.h"
#include "platform/table/value.h"

namespace kempa::screen { class Terminal; }
namespace kempa::table { class Table; }

namespace kempa::report {

// A run value a layout may print: its name, its width and what it holds.
struct ValueOffer {
  std::string name;
  int width = 10;
  std::string label;  // shown beside it in the list ("data tastata")
};

// A related table the run hands over, with the relation a layout using it declares.
struct RelatedOffer {
  std::string alias;
  std::vector<table::Field> fields;
  std::string tag;  // the related table's tag sought in
  std::string key;  // the key over the current table's row
};

// Everything the designer lets the administrator insert.
struct DesignOffer {
  std::string table;                  // the current table's name
  std::vector<table::Field> fields;   // its fields
  std::vector<ValueOffer> values;
  std::vector<RelatedOffer> related;

  // The fields of `t`, without run values or related tables.
  static DesignOffer of(const table::Table& t);
};

inline constexpr const char* kDesignerSaved = "Macheta a fost salvata.";

// Opens the designer on layout `name` of `dir` (a skeleton when there is none yet, or when the
// stored one cannot be read, which is said first) and runs it until the operator leaves.
// Returns whether the layout was saved.
bool design(screen::Terminal& t, const std::filesystem::path& dir, const std::string& name,
            const DesignOffer& offer);

// Declares in `layout` the run values and related tables of `offer` that its expressions use
// and it does not declare yet (the designer does this before it checks and saves).
void declareUsed(Layout& layout, const DesignOffer& offer);

}  // namespace kempa::report
