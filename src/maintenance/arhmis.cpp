// Archiving a month: the month asked first, then the central base and the archive held by this
// workstation alone; the archive is rewritten whole with the month's rows after the old ones, so
// a month is in it entirely or not at all. A month with nothing to archive writes nothing.
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/archive.h"
#include "maintenance/opens.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;

constexpr const char* kModule = "arhmis";
constexpr const char* kHeading = "Arhivare coloane de sume in fisierul ARHIVADDS ";
constexpr const char* kAlready1 = " este deja arhivata-tastati corect luna raportarii";
constexpr const char* kAlready2 = "sau daca doriti rearhivarea stergeti mai intai luna, apoi reluati arhivarea";
constexpr const char* kDone = "S-a arhivat luna ";
constexpr const char* kNothing = "Nu exista randuri de arhivat pentru luna ";

}  // namespace

void arhmis(Run& run) {
  HandlerScope scope(run, erori, kModule);
  const std::optional<std::string> month = pathMonth(run, kHeading);
  if (!month) return;
  Step step(run);
  tb::Table base;
  tb::Replacement archive;
  if (!step.open("untforin", "use " + run.cale + "untforin exclusive order titind", [&] {
        base = tb::Table::open(run.shared("untforin.dbf"), {tb::Access::Exclusive});
        base.setOrder("titind");
      }))
    return;
  if (!beginArchive(run, step, archive)) {
    closeAll(step, {&base});
    return;
  }
  if (archived(*archive.old(), *month)) {
    archive.abandon();
    closeAll(step, {&base});
    monthWindow(run, {"Data:" + *month + kAlready1, kAlready2});
    return;
  }
  long added = 0;
  if (!step.run("arhivadds", "append from untforin for tipunt='3' .and. codform>='73' .and. codform<='80'",
                [&] {
                  added = archiveMonth(archive, base, *month);
                  if (added > 0) commitRewrite(archive);
                }))
    return;
  archive.abandon();
  if (!closeAll(step, {&base})) return;
  pathNotice(run, {(added > 0 ? kDone : kNothing) + *month});
}

}  // namespace kempa::maintenance
