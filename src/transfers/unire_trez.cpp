// The unions of the treasury batches: the target is rebuilt as a new set beside it from the
// sources present, all fields by name, and swapped in whole, so a killed run leaves the old
// union or the new one. A source that is missing goes to the handler and is not counted.
#include <filesystem>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "transfers/transfers.h"
#include "transfers/treasury.h"

namespace kempa::transfers {

namespace tb = kempa::table;
namespace sc = kempa::screen;

namespace {
constexpr const char* kJoined = "Loturi unite ";
}

const Union& stateUnion() {
  static const Union u{"unire_trez_stat",
                       "Unire loturi trezorerii -STAT in Lot8011",
                       "LOT8011",
                       {"LOT8010", "LOT8110", "LOT8210", "LOT8310", "LOT8410", "LOT8510", "LOT8610", "LOT8710"},
                       "S-a creat Lot8011"};
  return u;
}

const Union& localUnion() {
  static const Union u{"unire_trez_local", "Unire loturi trezorerii -LOCAL in Lot8811", "LOT8811",
                       {"LOT8810", "LOT8910"}, "S-a creat Lot8811"};
  return u;
}

long unite(Run& run, const Union& u, const std::function<void(int)>& afterCommit) {
  HandlerScope scope(run, erori, u.module);
  run.varer = 0;
  Step step(run);
  tb::Replacement target;
  if (!step.open(u.target, "use " + u.target + " exclusive", [&] {
        const std::filesystem::path file = run.local(u.target + ".dbf");
        tb::Table old = tb::Table::open(file, {tb::Access::Exclusive});
        const auto fields = old.fields();
        const auto tags = old.tags();
        old.close();
        target = tb::Replacement::begin(file, fields, tags, tb::Replacement::Old::Keep);
      }))
    return -1;
  long joined = 0;
  for (const std::string& name : u.sources) {
    tb::Table src;
    if (!step.open(name, "use " + name + " exclusive", [&] {
          src = tb::Table::open(run.local(name + ".dbf"), {tb::Access::Exclusive});
        }))
      continue;  // reported and skipped
    bool ok = step.open(u.target, "append from " + name, [&] { tb::appendFrom(target.table(), src); });
    src.close();
    if (!ok) return target.abandon(), -1;
    ++joined;
  }
  if (!step.run(u.target, "commit " + u.target, [&] { target.commit(afterCommit); })) return -1;
  return joined;
}

void runUnion(Run& run, const Union& u) {
  sc::Terminal& term = *run.terminal;
  term.screen().clear();
  term.screen().put(0, 0, u.heading);
  const long joined = unite(run, u);
  if (joined >= 0) sc::MessageBox(term, {kJoined + std::to_string(joined), u.closing}).waitKey();
  term.screen().clear();
}

void unire_trez_stat(Run& run) { runUnion(run, stateUnion()); }
void unire_trez_local(Run& run) { runUnion(run, localUnion()); }

}  // namespace kempa::transfers
