// The table catalogue: structure, tags and installed data of every table the system installs.
// Each part of the system adds its own tables in a file of its own (tables_<part>.cpp); the
// installer creates them under the data path or in the working directory.
#pragma once

#include <string>
#include <vector>

namespace kempa::install {

struct FieldDef {
  std::string name;  // lower case
  char type;         // 'C' character, 'N' numeric, 'M' memo, 'L' logical, 'D' date
  int width;
  int decimals = 0;
};

struct TagDef {
  std::string name;
  std::string key;        // key expression of the table engine's language
  std::string forExpr{};  // optional FOR condition
};

enum class Where {
  data,  // under the data path (shared tables, templates kept there)
  work,  // in the working directory (templates, working tables, fixed batches)
  both,  // in both places, the same table (a template kept in each)
};

// One row of installed data: the value of each field in field order, as text (numbers as
// "12.50", memo fields whole); a shorter row leaves the remaining fields blank.
using Row = std::vector<std::string>;

struct TableDef {
  std::string name;  // file name without extension, lower case
  Where where = Where::data;
  std::vector<FieldDef> fields;
  std::vector<TagDef> tags;
  std::vector<Row> rows;  // installed with the system
  std::vector<Row> demo;  // added only to a demo installation
  bool demoOnly = false;  // the table itself belongs to the demo (a demo batch)
};

// A report layout installed with the system (a ".lay" file of the report engine).
struct LayoutDef {
  std::string name;  // file name without extension, lower case
  Where where = Where::data;
  std::string text;  // the whole file
};

class Catalogue {
 public:
  // Adds a layout; a second one of the same name replaces the first.
  void addLayout(LayoutDef def);
  const std::vector<LayoutDef>& layouts() const { return layouts_; }

  // Adds a table; a second definition of the same name replaces the first.
  void add(TableDef def);
  const std::vector<TableDef>& tables() const { return tables_; }
  const TableDef* find(const std::string& name) const;

 private:
  std::vector<TableDef> tables_;    // in the order added
  std::vector<LayoutDef> layouts_;  // in the order added
};

// The fields and tags of a batch (the template `lot0000`), which the gathered tables share.
std::vector<FieldDef> batchFields();
std::vector<TagDef> batchTags();

// One holder row of a demo batch: holder, form, type, code and the first values.
struct DemoRow {
  const char* sect;
  const char* ord;
  const char* form;
  const char* type;
  const char* code;
  std::vector<const char*> vals;
};
// The row as a batch holds it (forms 20 and 21 with the fifteen columns of variant 02).
Row batchDemoRow(const DemoRow& r, const std::string& octv, const std::string& octbl);

// The whole catalogue of the system: every part's tables.
Catalogue systemCatalogue();

// Each part's contribution (defined in tables_<part>.cpp).
void addShellTables(Catalogue& c);      // the message table
void addReferenceTables(Catalogue& c);  // the reference tables and their demo rows
void addCorrelationTables(Catalogue& c);  // correlations, term-index and pending templates
void addBatchTables(Catalogue& c);      // the batch template and the demo batch
void addDefinitionTables(Catalogue& c);   // output situations, selection rows, works, groups, l11x
void addCentralTables(Catalogue& c);    // the central base and the take-over's template
void addCentralisationTables(Catalogue& c);  // gathered tables, rebuild template, demo batch
void addLayoutTables(Catalogue& c);     // the layouts' tables and the check lists' working tables
void addVerificationTables(Catalogue& c);  // the correction grid of the verification
void addCheckTables(Catalogue& c);          // the period checks' difference tables
void addConsolidationTables(Catalogue& c);   // the consolidations' demo batch
void addCalculationTables(Catalogue& c);  // the calculations' unit list, demo calculation variants
void addOutputTables(Catalogue& c);       // the templates of the print lines and value vectors
void addTransferTables(Catalogue& c);     // the fixed batches of the special procedures
void addSpecialCheckTables(Catalogue& c);  // the standard batch's list, the checks' tables
void addMaintenanceTables(Catalogue& c);  // the monthly archive, the demo's arrears rows
void addOverspendingTables(Catalogue& c);  // l21x; the demo's overspendings, added to lot0402
// Every src/install/layouts/*.lay, built into the program (generated at build time).
void addInstalledLayouts(Catalogue& c);

}  // namespace kempa::install
