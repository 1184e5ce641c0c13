// Deleting a month: the month asked first, then the archive held by this workstation alone and
// rewritten whole without the month's rows, so no deleted row stays behind.
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/archive.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;

constexpr const char* kModule = "stergere";
constexpr const char* kHeading = "Stergere luna deja arhivata(din fisierul de arhiva)";
constexpr const char* kDone = "S-a sters din arhiva luna";

}  // namespace

void stergere(Run& run) {
  HandlerScope scope(run, erori, kModule);
  const std::optional<std::string> month = pathMonth(run, kHeading);
  if (!month) return;
  Step step(run);
  tb::Replacement archive;
  if (!beginArchive(run, step, archive)) return;
  if (!archived(*archive.old(), *month)) {
    archive.abandon();
    notArchived(run, *month);
    return;
  }
  if (!step.run("arhivadds", "delete for dataz='" + *month + "' and pack", [&] {
        dropMonth(archive, *month);
        commitRewrite(archive);
      }))
    return;
  pathNotice(run, {kDone + *month});
}

}  // namespace kempa::maintenance
