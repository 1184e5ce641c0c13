#include "reference/tabvar.h"

#include "common/guard.h"

namespace kempa::reference {

namespace tb = kempa::table;

std::vector<TabvarRow> buildTabvar(Run& run, tb::Table& variante, bool pairs) {
  std::vector<TabvarRow> rows;
  Step s(run);
  const std::string order = variante.order();
  s.run("variante", "select distinct", [&] {
    variante.setOrder("kvar");
    for (variante.goTop(); !variante.eof(); variante.skip(1)) {
      TabvarRow r{variante.str("codvar"), pairs ? variante.str("codform") : std::string(2, ' ')};
      if (rows.empty() || rows.back().codvar != r.codvar || rows.back().codform != r.codform)
        rows.push_back(r);
    }
    variante.setOrder(order);
    variante.goTop();
  });
  std::vector<TabvarRow> stored;
  s.open("tabvar", "create tabvar", [&] {
    const tb::Field fields[] = {tb::Field::character("codvar", 2), tb::Field::character("codform", 2)};
    tb::Table t = tb::Table::create(run.local("tabvar"), fields);
    for (const auto& r : rows) {
      t.appendBlank();
      t.setStr("codvar", r.codvar);
      t.setStr("codform", r.codform);
    }
    // The lists are read back from the table, as they are fed from it.
    for (t.goTop(); !t.eof(); t.skip(1)) stored.push_back({t.str("codvar"), t.str("codform")});
    t.close();
  });
  return stored;
}

std::string tabvarLine(const TabvarRow& r, bool pairs) {
  return pairs ? r.codvar + " " + r.codform : r.codvar;
}

}  // namespace kempa::reference
