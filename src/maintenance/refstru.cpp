// The structure change of an older batch: the system inserts the sort key `codsort` after
// `codind` itself, every value kept, and builds the tag `k2` over it. A batch that has the field
// only gets `k2` again.
#include <algorithm>
#include <vector>

#include "batches/batch.h"
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "maintenance/opens.h"
#include "platform/screen/message.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kModule = "refstru";
constexpr const char* kAdding = "Se adauga cimpul CODSORT, 14 caractere dupa cimpul CODIND";
constexpr const char* kAddingWait = "tastati enter";
constexpr const char* kDone = "S-a refacut structura lotului  ";
constexpr const char* kDoneWait = " Tastati ENTER";

// The fields of `batch` with `codsort` C14 after `codind` (at the end when there is none).
std::vector<tb::Field> withSortKey(const tb::Table& batch) {
  std::vector<tb::Field> f = batch.fields();
  auto at = std::find_if(f.begin(), f.end(), [](const tb::Field& x) { return x.name == "codind"; });
  f.insert(at == f.end() ? at : at + 1, tb::Field::character("codsort", 14));
  return f;
}

tb::TagSpec k2() {
  for (const tb::TagSpec& t : batches::batchTags())
    if (t.name == "k2") return t;
  return {};
}

}  // namespace

void refstru(Run& run) {
  HandlerScope scope(run, erori, kModule);
  std::optional<std::string> code = pickBatch(run);
  if (!code) return;
  sc::MessageBox(*run.terminal, {kAdding}).prompt(kAddingWait).waitEnter();
  run.varer = 0;
  Step step(run);
  tb::Table batch;
  if (!openBatch(run, step, *code, batch, "")) return;
  const std::filesystem::path file = batch.path();
  const bool has = batch.findField("codsort") >= 0;
  const std::vector<tb::Field> fields = has ? batch.fields() : withSortKey(batch);
  if (!closeAll(step, {&batch})) return;
  // The change needs the batch closed here too; another workstation that opens it in between
  // makes it refuse, through the handler.
  const std::string name = batchName(*code);
  if (!has && !step.run(name, "modify structure", [&] { tb::changeStructure(file, fields); })) return;
  if (!openBatch(run, step, *code, batch, "")) return;
  const bool ok = step.run(name, "index on k2", [&] { batch.indexOn(k2()); });
  if (!closeAll(step, {&batch}) || !ok) return;
  sc::MessageBox(*run.terminal, {kDone + file.filename().string()}).prompt(kDoneWait).waitEnter();
}

}  // namespace kempa::maintenance
