#include "testkit/tables.h"

namespace kempa::test {

void makeTable(const std::filesystem::path& file, const install::TableDef& def,
               const std::vector<install::Row>& rows) {
  std::vector<table::Field> fields;
  std::vector<table::TagSpec> tags;
  for (const auto& f : def.fields) fields.push_back({f.name, static_cast<table::FieldType>(f.type), f.width, f.decimals});
  for (const auto& g : def.tags) tags.push_back({g.name, g.key, g.forExpr});
  makeTable(file, fields, tags, rows);
}

}  // namespace kempa::test
