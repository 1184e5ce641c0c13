// aranjare_l50: the report rows rewritten in the special editions' order of sectors, as one
// replacement of the table, so that a stop at any point leaves the old rows or the new ones.
#include "platform/table/bulk.h"
#include "platform/table/table.h"
#include "reports/output/print.h"

namespace kempa::output {

namespace {

namespace tb = kempa::table;

// The current row of `from` appended to `to`, field by field, memos with their text.
void copyRow(const tb::Table& from, tb::Table& to) {
  to.appendBlank();
  const std::vector<tb::Field>& fields = from.fields();
  for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
    if (fields[static_cast<size_t>(i)].type == tb::FieldType::Memo) {
      std::string text = from.memo(i);
      if (!text.empty()) to.setMemo(i, text);
    } else {
      to.setValue(i, from.value(i));
    }
  }
}

}  // namespace

void aranjareL50(const std::filesystem::path& l50, const std::function<void(int step)>& at) {
  std::vector<tb::Field> fields;
  std::vector<tb::TagSpec> tags;
  {
    tb::Table t = tb::Table::open(l50, {tb::Access::Exclusive});
    fields = t.fields();
    tags = t.tags();
  }
  tb::Replacement r = tb::Replacement::begin(l50, fields, tags, tb::Replacement::Old::Keep);
  tb::Table& old = *r.old();
  tb::Table& out = r.table();
  int codt = old.field("codt");
  auto sector = [&] { return old.str(codt).substr(0, 1); };
  // The other sectors by block code and situation, then "1", then "4", each as filled.
  old.setOrder("codtit");
  for (old.goTop(); !old.eof(); old.skip(1))
    if (sector() != "1" && sector() != "4") copyRow(old, out);
  old.setOrder("");
  for (const char* last : {"1", "4"})
    for (old.goTop(); !old.eof(); old.skip(1))
      if (sector() == last) copyRow(old, out);
  out.flush();
  if (at) at(-1);
  r.commit(at);
}

}  // namespace kempa::output
