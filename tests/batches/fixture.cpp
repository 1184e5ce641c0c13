/*
 * Writes catalogue tables and batches to disk from literal rows, then turns what a run left behind
 * into strings a test can compare. Each table is filled and closed before its maker returns, and
 * the run keeps pointers to the fixture's own terminal and printer, so a test scripts and inspects
 * the same objects the batch module uses.
 */
#include "fixture.h"

#include "install/installer.h"
#include "platform/base/decimal.h"

namespace kempa::batches::test {

namespace tb = kempa::table;

Batches::Batches() : term_(clock_), cat_(install::systemCatalogue()) {
  run_.terminal = &term_;
  run_.printer = &printer_;
  run_.parol = Role::administrator;
  make("erori", {});
}

void Batches::make(const std::string& name, const std::vector<install::Row>& rows, bool local) {
  const install::TableDef* def = cat_.find(name);
  ASSERT_NE(def, nullptr) << name;
  tb::Table t = install::createTable(*def, (local ? run_.workdir : run_.dataDir()) / (name + ".dbf"));
  install::appendRows(t, *def, rows);
  t.close();
}

// The batch is a copy of a freshly made lot0000 and its index, so a second call with the same name
// drops the earlier rows.
void Batches::makeBatch(const std::string& name, const std::vector<install::Row>& rows) {
  make("lot0000", {}, true);
  std::filesystem::copy_file(run_.workdir / "lot0000.dbf", run_.workdir / (name + ".dbf"),
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(run_.workdir / "lot0000.cdx", run_.workdir / (name + ".cdx"),
                             std::filesystem::copy_options::overwrite_existing);
  tb::Table t = tb::Table::open(run_.workdir / name, {tb::Access::Exclusive});
  for (const auto& r : rows) {
    t.appendBlank();
    for (size_t i = 0; i < r.size(); ++i) {
      const tb::Field& f = t.fields()[i];
      if (f.type == tb::FieldType::Numeric) t.setNum(static_cast<int>(i), Decimal::parse(r[i].empty() ? "0" : r[i]));
      else t.setStr(static_cast<int>(i), r[i]);
    }
    // A row may stop early; the numeric fields after its last value are set to 0.
    for (size_t i = r.size(); i < t.fields().size(); ++i)
      if (t.fields()[i].type == tb::FieldType::Numeric) t.setNum(static_cast<int>(i), Decimal(0));
  }
  t.close();
}

std::vector<std::string> Batches::rows(const std::filesystem::path& file) { return kempa::test::tableRows(file); }

std::vector<std::string> Batches::keys(const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& r : rows(run_.local(name + ".dbf"))) {
    size_t p = 0;
    // Six steps leave p just past the sixth bar, so "3|1|4221306|21|01|5101||4" is cut to
    // "3|1|4221306|21|01|5101".
    for (int i = 0; i < 6; ++i) p = r.find('|', p) + 1;
    out.push_back(r.substr(0, p - 1));
  }
  return out;
}

std::string Batches::seen() const {
  std::string all;
  for (const auto& h : term_.history()) all += h + "\n";
  return all;
}

}  // namespace kempa::batches::test
