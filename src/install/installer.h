// Creates the installed tables of the catalogue under a data directory and a working directory.
// Never overwrites data: an existing table is kept, and only installed rows it lacks are added.
#pragma once

#include <filesystem>
#include <iosfwd>

#include "install/catalogue.h"
#include "platform/table/table.h"

namespace kempa::install {

struct InstallReport {
  int created = 0;     // tables created
  int kept = 0;        // tables that were there and were kept
  int rowsAdded = 0;   // installed rows added to kept tables
  int reindexed = 0;   // kept tables whose missing or unreadable index file was built again
};

// Installs every table of `cat`: data tables under `datadir`, working ones under `workdir` (the
// two may be one directory). With `demo`, the demo rows go into the tables created now. A kept
// table whose index file is missing or cannot be read gets its tags built again from `cat`.
// Writes a line per table to `log`. Throws the table engine's Error when a table cannot be
// written.
InstallReport installTables(const Catalogue& cat, const std::filesystem::path& workdir,
                            const std::filesystem::path& datadir, bool demo, std::ostream& log);

// Creates `file` with the fields and tags of `def` (replacing a table of that name), open
// exclusively; for tests and benchmarks that make a catalogue table with chosen rows.
table::Table createTable(const TableDef& def, const std::filesystem::path& file);
// Appends `rows` to `t` (a table of `def`), each as installed rows are written; an empty value
// leaves its field blank.
void appendRows(table::Table& t, const TableDef& def, const std::vector<Row>& rows);

}  // namespace kempa::install
