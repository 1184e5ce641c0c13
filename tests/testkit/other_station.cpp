#include "testkit/other_station.h"

#include "platform/table/table.h"

namespace kempa::test {

namespace tb = kempa::table;

OtherStation::OtherStation(const std::filesystem::path& file, Does what) {
  process_ = std::make_unique<OtherProcess>([file, what]() -> std::shared_ptr<void> {
    tb::OpenOptions o;
    o.access = what == Does::openExclusive ? tb::Access::Exclusive : tb::Access::Shared;
    auto t = std::make_shared<tb::Table>(tb::Table::open(file, o));
    if (what == Does::lockTable && !t->lockTable()) return nullptr;
    if (what == Does::lockFirstRow && !t->lockRow(1, tb::Retry::once())) return nullptr;
    return t;
  });
}

}  // namespace kempa::test
