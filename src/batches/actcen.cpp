// The second step of the central update: the differences of `l1` added to the total rows of
// the row's sector, of sector "0" and, for sectors 1 and 2, of sector "3".
#include "batches/central_update_impl.h"
#include "batches/central_update_journal.h"
#include "common/erori.h"

namespace kempa::batches {

namespace tb = kempa::table;
using namespace central;

namespace {
constexpr const char* kModule = "actcen";
}

void actcen(Run& run, const TakeOverProbe& probe) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step s(run);
  Progress p;
  if (!s.open(kProgress, "use l1s exclusive", [&] { p = Progress::open(run); })) return;
  // A run after a stop inside the first step settles it as the next first step would.
  tb::Table base;
  Journal j;
  finishPending(run, s, p, j, base, probe);
  base.close();
  j.close();
  p.close();
}

void actcen(Run& run) { actcen(run, {}); }

void takeOver(Run& run, const std::string& variant, const std::string& number) {
  actdat(run, variant, number);
  actcen(run);
}

}  // namespace kempa::batches
