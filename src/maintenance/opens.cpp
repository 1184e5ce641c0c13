#include "maintenance/opens.h"

#include "maintenance/dialogs.h"
#include "platform/files/files.h"

namespace kempa::maintenance {

namespace tb = kempa::table;

bool openBatch(Run& run, Step& step, const std::string& code, tb::Table& batch, const std::string& tag) {
  const std::string name = batchName(code);
  return step.open(name, "use " + name + " exclusive" + (tag.empty() ? "" : " order " + tag), [&] {
    batch = tb::Table::open(run.local(name + ".dbf"), {tb::Access::Exclusive});
    batch.setOrder(tag);
  });
}

bool openPending(Run& run, Step& step, const std::string& code, tb::Table& pending) {
  const std::string name = "var" + code;
  const std::filesystem::path file = run.shared(name + ".dbf");
  if (!files::fileExists(file)) return true;
  return step.open(name, "use " + run.cale + name + " exclusive order unitfz", [&] {
    pending = tb::Table::open(file, {tb::Access::Exclusive});
    pending.setOrder("unitfz");
  });
}

bool openRegister(Run& run, Step& step, tb::Table& nomopc) {
  return step.open("nomopc", "use " + run.cale + "nomopc exclusive order codclas", [&] {
    nomopc = tb::Table::open(run.shared("nomopc.dbf"), {tb::Access::Exclusive});
    nomopc.setOrder("codclas");
  });
}

bool openRegisterShared(Run& run, Step& step, tb::Table& nomopc) {
  return step.open("nomopc", "use " + run.cale + "nomopc shared order codclas", [&] {
    nomopc = tb::Table::open(run.shared("nomopc.dbf"), {tb::Access::Shared, true});
    nomopc.setOrder("codclas");
  });
}

bool closeAll(Step& step, std::initializer_list<tb::Table*> tables) {
  bool ok = true;
  for (tb::Table* t : tables)
    if (t->isOpen()) ok = step.run(t->name(), "use", [&] { t->close(); }) && ok;
  return ok;
}

}  // namespace kempa::maintenance
