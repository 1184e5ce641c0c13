#include "reference/combined_write.h"

#include "reference/actindds_store.h"

namespace kempa::reference {

WriteOutcome writeCombination(table::Table& t, const Indicator& c, table::Retry tries) {
  if (!t.lockTable(tries)) return WriteOutcome::locked;
  struct Unlock {
    table::Table& t;
    ~Unlock() {
      try {
        if (t.isOpen()) t.unlock();
      } catch (...) {
        // The lock goes with the open; nothing more can be done here.
      }
    }
  } unlock{t};
  if (t.seek(indicatorKey(c.tipind, c.codind), table::Match::Whole)) return WriteOutcome::exists;
  appendIndicator(t, c);
  return WriteOutcome::written;
}

}  // namespace kempa::reference
