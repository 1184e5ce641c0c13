// The grids of the maintainers over the kit's browse grid: read-only views and the editable
// grids, over the rows of an open table in its current order.
#include <memory>

#include "common/guard.h"
#include "platform/screen/grid.h"
#include "reference/frame.h"
#include "reference/frame_impl.h"

namespace kempa::reference {

namespace sk = kempa::screen;
namespace tb = kempa::table;

void Frame::view(const std::string& alias, const std::vector<std::string>& fields, int fixed,
                 const std::string& title, const std::string& foot) {
  GridSpec layout;
  layout.title = title;
  layout.foot = foot;
  layout.fixed = fixed;
  for (const auto& f : fields) layout.columns.push_back(GridColumn{f, {}, true, {}});
  grid(alias, layout);
  Step s(run_);
  s.run(use(alias).file, "go top", [&] {
    t(alias).clearFilter();
    t(alias).goTop();
  });
}

GridResult Frame::grid(const std::string& alias, const GridSpec& layout) {
  GridResult result;
  tb::Table& table = t(alias);
  const std::string file = use(alias).file;
  Step s(run_);
  s.run(file, "browse", [&] {
    std::unique_ptr<sk::Window> foot;
    if (!layout.foot.empty()) {
      foot = std::make_unique<sk::Window>(term(), sk::Rect{kLargeTop + kLargeRows, kLargeLeft, 1, kLargeCols}, "",
                                          sk::Window::Frame::None);
      foot->put(0, 1, layout.foot);
    }
    sk::BrowseGrid g(term(), table, sk::Rect{kLargeTop, kLargeLeft, kLargeRows, kLargeCols}, layout.title);
    bool readOnly = true;
    for (const auto& c : layout.columns) {
      sk::GridColumn col;
      col.field = c.field;
      col.heading = c.heading;
      col.readOnly = c.readOnly;
      readOnly = readOnly && c.readOnly;
      if (c.check) {
        auto check = c.check;
        col.onLeave = [check](const sk::GridCell& cell, const std::string& typed) {
          return check(cell.stored, typed);
        };
      }
      g.column(std::move(col));
    }
    g.frozen(layout.fixed);
    if (readOnly) g.readOnly();
    if (layout.markWithF2) g.markWithF2();
    if (layout.rowLocks) g.lockRows(def_.lockTries);
    result.changedRows = g.run().written;
    if (layout.markWithF2)
      for (table.goTop(); !table.eof(); table.skip(1))
        if (table.deleted()) ++result.marked;
    table.goTop();
  });
  return result;
}

}  // namespace kempa::reference
