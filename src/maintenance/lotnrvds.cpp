// The number of values of one form of a batch: every row of the form gets the typed `nrval`,
// in one pass over the batch opened shared and locked whole while it runs.
#include <optional>
#include <string>

#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "maintenance/opens.h"
#include "platform/base/text.h"
#include "platform/screen/field.h"
#include "platform/screen/message.h"
#include "platform/screen/window.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kModule = "lotnrvds";
constexpr const char* kFormPrompt = "Introduceti cod formular:";
constexpr const char* kCountPrompt = "Introduceti nr de coloane pt sume:";
constexpr const char* kBadCount = "Numarul de coloane este de la 1 la 15";
constexpr const char* kDone = "S-a refacut numarul de coloane in lot ";
constexpr const char* kWait = " Tastati ENTER";

// Accepts 1 to 15 after trimming: " 8" and "08" pass, while "0", "16", "" and "-1" do not, the
// last because '-' is not a digit. Text must stay short, since `std::stoi` throws on digits beyond
// the range of `int`.
bool goodCount(const std::string& t) {
  const std::string c = trim(t);
  if (c.empty() || c.find_first_not_of("0123456789") != std::string::npos) return false;
  const int n = std::stoi(c);
  return n >= 1 && n <= 15;
}

}  // namespace

void lotnrvds(Run& run) {
  HandlerScope scope(run, erori, kModule);
  std::optional<std::string> code = pickBatch(run);
  if (!code) return;
  // Cleared before the open because the test after it relies on `varer` alone.
  run.varer = 0;
  Step step(run);
  tb::Table batch;
  const std::string name = batchName(*code);
  step.open(name, "use " + name + " shared", [&] { batch = tb::Table::open(run.local(name + ".dbf")); });
  if (run.varer) return;
  std::string form;
  int count = 0;
  {
    // The window lives only in this block, so it is gone before the rows are changed. Esc in
    // either field closes the batch and returns with nothing written.
    sc::Window w(*run.terminal, sc::centered(*run.terminal, 6, 44));
    sc::Field f(w, 1, 1, kFormPrompt, 2);
    sc::FieldResult r = f.read();
    if (r.how == sc::Exit::Esc) return void(closeAll(step, {&batch}));
    // Padded to two characters because the rows are compared with plain `==`: a typed "1" becomes
    // "1 ".
    form = padTo(r.text, 2);
    sc::Field n(w, 2, 1, kCountPrompt, 2);
    n.picture(sc::Picture::digits()).validate([](const std::string& t) {
      return goodCount(t) ? sc::Verdict::ok() : sc::Verdict::refuse({kBadCount});
    });
    // The count is tested again after the read, so the conversion below gets only an accepted text
    // even if the field returns one its validator would refuse.
    for (;;) {
      r = n.read();
      if (r.how == sc::Exit::Esc) return void(closeAll(step, {&batch}));
      if (goodCount(r.text)) break;
      n.reentered();
    }
    count = std::stoi(trim(r.text));
  }
  // The field positions are looked up once, before the pass, and not for each row.
  const int fForm = batch.field("codform"), fNrval = batch.field("nrval");
  step.run(name, "replace nrval with " + std::to_string(count) + " for codform=" + form, [&] {
    // `Retry::forever()` sets no limit on the tries, so the pass waits for a lock held by another
    // workstation instead of giving up.
    tb::replaceWhere(batch, [&](const tb::Table& t) { return t.str(fForm) == form; },
                     [&](tb::Table& t) { t.setNum(fNrval, Decimal(count)); }, tb::Retry::forever());
  });
  // The batch is closed first, whatever happened. The result of `step.run` was not kept, so
  // `varer` is what holds back the success notice after a failed replacement.
  if (!closeAll(step, {&batch}) || run.varer) return;
  sc::MessageBox(*run.terminal, {kDone}).prompt(kWait).waitEnter();
}

}  // namespace kempa::maintenance
