/*
 * Turns a catalogue into files: each table definition is first resolved to the directories it
 * belongs in, then each place is either filled with a new table or keeps the one found there. A
 * kept table has its index checked before its rows, because the open that follows needs a readable
 * index; the rows it lacks are then found by comparing keys through a scratch table. Layouts come
 * last, and an error ends the run with the earlier tables already in place.
 */
#include "install/installer.h"

#include <fstream>
#include <ostream>
#include <optional>
#include <set>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/table/table.h"

namespace kempa::install {
namespace fs = std::filesystem;

namespace {

constexpr const char* kIndexWasMissing = "fisierul index lipsea";
constexpr const char* kIndexWasDamaged = "fisierul index nu putea fi citit";

table::Field toField(const FieldDef& f) {
  // The type letter is cast unchecked, so it must be one of FieldType's values. A memo field gets
  // width 10, the size of its block reference in the record, whatever the definition says.
  return table::Field{f.name, static_cast<table::FieldType>(f.type), f.type == 'M' ? 10 : f.width,
                      f.decimals};
}

void setField(table::Table& t, const FieldDef& f, const std::string& text) {
  switch (f.type) {
    case 'N': t.setNum(f.name, Decimal::parse(text)); break;
    case 'M': t.setMemo(f.name, text); break;
    case 'L': t.setLogical(f.name, text == "T" || text == "t"); break;
    case 'D': t.setDate(f.name, text); break;
    default: t.setStr(f.name, text); break;
  }
}

void appendRow(table::Table& t, const TableDef& def, const Row& row) {
  t.appendBlank();
  // Stops at the shorter of row and field list, so surplus values are ignored. An empty value is
  // skipped rather than parsed, which leaves the field as appendBlank made it.
  for (size_t i = 0; i < row.size() && i < def.fields.size(); ++i)
    if (!row[i].empty()) setField(t, def.fields[i], row[i]);
}

// What tells one row from another: the key of the table's first tag (all the fields when it has
// none), trailing blanks cut.
std::string rowKey(const table::Table& t, const table::Expr* key) {
  std::string k;
  if (key) {
    k = t.eval(*key).str();
  } else {
    for (int i = 0; i < t.fieldCount(); ++i) k += t.str(i);
  }
  while (!k.empty() && k.back() == ' ') k.pop_back();
  return k;
}

// Adds to the kept table `t` the installed rows whose key it does not hold yet. The rows are
// first written to a scratch table of the same structure, so their keys come from the same
// expression as the stored ones.
int addMissingRows(table::Table& t, const TableDef& def, const fs::path& scratchDir) {
  std::vector<table::Field> fields;
  for (const FieldDef& f : def.fields) fields.push_back(toField(f));
  table::Table scratch = table::Table::create(scratchDir / (def.name + ".dbf"), fields);
  for (const Row& row : def.rows) appendRow(scratch, def, row);
  std::optional<table::Expr> keyT, keyS;
  if (!def.tags.empty()) {
    // Compiled once for each table. Only the key of the first tag counts here, not its FOR
    // condition, so rows outside that condition are compared too.
    keyT = t.compile(def.tags[0].key);
    keyS = scratch.compile(def.tags[0].key);
  }
  std::set<std::string> have;
  for (t.goTop(); !t.eof(); t.skip()) have.insert(rowKey(t, keyT ? &*keyT : nullptr));
  int added = 0;
  for (scratch.goTop(); !scratch.eof(); scratch.skip()) {
    // The insert fails for a key already stored and also for one added earlier in this loop: with
    // A stored and A, B, B installed, only the first B is added. A stored row with the same key
    // but other values stays as it is.
    if (!have.insert(rowKey(scratch, keyS ? &*keyS : nullptr)).second) continue;
    t.appendBlank();
    t.setFrom(scratch);
    ++added;
  }
  return added;
}

// The tags of a kept table whose index file is missing or cannot be read are built again from
// the catalogue (the rows stay as they are); returns why, or nothing when the index serves.
std::optional<std::string> repairIndex(const fs::path& dbf, const TableDef& def) {
  if (def.tags.empty()) return std::nullopt;
  fs::path cdx = dbf;
  cdx.replace_extension(".cdx");
  const bool missing = !findNoCase(dbf.parent_path(), cdx.filename().string());
  if (!missing) {
    try {
      table::OpenOptions ro;
      ro.readOnly = true;
      // Opened only to see whether the index can be read; the result is dropped at once.
      table::Table::open(dbf, ro);
      return std::nullopt;
    } catch (const Error& e) {
      // Only a damaged index leads to a rebuild; any other failure to open goes up to the caller.
      if (e.number() != table::err::kIndexDamaged) throw;
    }
  }
  table::OpenOptions alone;
  alone.access = table::Access::Exclusive;
  // Without this the open would fail again on the very index that is to be replaced.
  alone.withoutIndex = true;
  table::Table t = table::Table::open(dbf, alone);
  std::vector<table::TagSpec> tags;
  for (const TagDef& g : def.tags) tags.push_back({g.name, g.key, g.forExpr});
  t.reindex(tags);
  t.close();
  return std::string(missing ? kIndexWasMissing : kIndexWasDamaged);
}

}  // namespace

InstallReport installTables(const Catalogue& cat, const fs::path& workdir, const fs::path& datadir,
                            bool demo, std::ostream& log) {
  InstallReport rep;
  fs::create_directories(workdir);
  fs::create_directories(datadir);
  std::vector<std::pair<const TableDef*, fs::path>> places;
  for (const TableDef& def : cat.tables()) {
    if (def.demoOnly && !demo) continue;
    if (def.where != Where::work) places.push_back({&def, datadir});
    // Compared in canonical form, so two spellings of one directory count as the same. A table
    // marked `both`, such as `lot0000`, is then listed once; listed twice, it would be created and
    // then counted as kept.
    bool same = fs::weakly_canonical(datadir) == fs::weakly_canonical(workdir);
    if (def.where == Where::work || (def.where == Where::both && !same)) places.push_back({&def, workdir});
  }
  for (const auto& [defp, dir] : places) {
    const TableDef& def = *defp;
    if (auto existing = findNoCase(dir, def.name + ".dbf")) {
      ++rep.kept;
      if (auto why = repairIndex(*existing, def)) {
        ++rep.reindexed;
        log << "reindexat " << def.name << ".cdx (" << *why << ")\n";
      }
      int added = 0;
      if (!def.rows.empty()) {
        table::Table t = table::Table::open(*existing, {table::Access::Exclusive});
        fs::path scratch = dir / ".kempa-install";
        fs::create_directories(scratch);
        try {
          added = addMissingRows(t, def, scratch);
        } catch (...) {
          // The scratch table is local to addMissingRows and already destroyed here, so its
          // directory can be removed on failure as well as on success.
          fs::remove_all(scratch);
          throw;
        }
        fs::remove_all(scratch);
        t.close();
      }
      rep.rowsAdded += added;
      log << "pastrat  " << existing->filename().string();
      if (added) log << " (+" << added << " inregistrari)";
      log << "\n";
      continue;
    }
    table::Table t = createTable(def, dir / (def.name + ".dbf"));
    for (const Row& row : def.rows) appendRow(t, def, row);
    if (demo)
      for (const Row& row : def.demo) appendRow(t, def, row);
    t.close();
    ++rep.created;
    log << "creat    " << def.name << ".dbf\n";
  }
  for (const LayoutDef& lay : cat.layouts()) {
    fs::path dir = lay.where == Where::data ? datadir : workdir;
    if (auto existing = findNoCase(dir, lay.name + ".lay")) {
      // The office may have edited it in the designer: keep it.
      ++rep.kept;
      log << "pastrat  " << existing->filename().string() << "\n";
      continue;
    }
    fs::path file = dir / (lay.name + ".lay");
    // Written under a temporary name first: a run broken off halfway leaves no partial `.lay`
    // file, which the next run would find and keep.
    fs::path tmp = file;
    tmp += ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << lay.text;
      // Pushes buffered text out before the check below, so that a late write error is still
      // noticed. The stream closes at the end of this block, before the rename.
      out.flush();
      if (!out) throw Error(err::kFileWrite, "Eroare la scriere " + quote(file.string()), "instalare");
    }
    fs::rename(tmp, file);
    ++rep.created;
    log << "creat    " << lay.name << ".lay\n";
  }
  return rep;
}

table::Table createTable(const TableDef& def, const fs::path& file) {
  std::vector<table::Field> fields;
  for (const FieldDef& f : def.fields) fields.push_back(toField(f));
  std::vector<table::TagSpec> tags;
  for (const TagDef& g : def.tags) tags.push_back({g.name, g.key, g.forExpr});
  return table::Table::create(file, fields, tags);
}

// Compares no keys, unlike addMissingRows, so passing the same rows twice stores them twice.
void appendRows(table::Table& t, const TableDef& def, const std::vector<Row>& rows) {
  for (const Row& row : rows) appendRow(t, def, row);
}

}  // namespace kempa::install
