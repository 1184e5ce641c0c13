// Showing the archive: a read-only grid over `arhivadds`, held by this workstation alone, in the
// order of the months, its first column kept in view.
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/archive.h"
#include "maintenance/opens.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace sc = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kModule = "afisarhiva";

struct Column {
  const char* field;
  const char* caption;
};
constexpr Column kColumns[] = {{"dataz", "Data"},          {"codsect", "Sector"},   {"codord", "Ordonator"},
                               {"tipind", "Tipind"},       {"codind", "Indicator"}, {"codform", "Formular"},
                               {"val01", "Sold la finele perioadei"}};

}  // namespace

void afisarhiva(Run& run) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step step(run);
  tb::Table archive;
  if (!openArchive(run, step, archive, "dataz")) return;
  sc::Terminal& term = *run.terminal;
  {
    sc::BrowseGrid grid(term, archive, sc::Rect{2, 0, term.rows() - 3, term.cols()});
    for (const Column& c : kColumns) grid.column(c.field, c.caption, true);
    grid.readOnly().frozen(1).run();
  }
  closeAll(step, {&archive});
}

}  // namespace kempa::maintenance
