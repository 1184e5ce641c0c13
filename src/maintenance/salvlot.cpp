// The diskette copy of a batch: its files under their own names to the root of the first
// mounted removable drive. The index file goes too, for the engine refuses a table whose header
// names an index that is not beside it; the index first, so that a data file on the drive is
// never newer than its index.
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "platform/files/files.h"
#include "platform/screen/message.h"

namespace kempa::maintenance {

namespace {

constexpr const char* kModule = "salvlot";
constexpr const char* kCopied = "S-a copiat fisierul pe discheta ";
constexpr const char* kWait = " Tastati ENTER";

}  // namespace

void salvlot(Run& run, const files::RemovableSearch& drives) {
  HandlerScope scope(run, erori, kModule);
  std::optional<std::string> code = pickBatch(run);
  if (!code) return;
  run.varer = 0;
  Step step(run);
  const std::string name = batchName(*code);
  bool ok = true;
  for (const char* ext : {".cdx", ".dbf"}) {
    const std::filesystem::path file = run.local(name + ext);
    if (std::string(ext) == ".cdx" && !files::fileExists(file)) continue;
    ok = ok && step.run(name, "copy file " + name + ext + " to a:", [&] { files::copyToRemovable(file, drives); });
  }
  if (ok) screen::MessageBox(*run.terminal, {kCopied}).prompt(kWait).waitEnter();
}

void salvlot(Run& run) { salvlot(run, files::RemovableSearch{}); }

}  // namespace kempa::maintenance
