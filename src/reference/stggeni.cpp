#include "reference/stggeni.h"

#include "reference/actindds_rules.h"

namespace kempa::reference {

long removeCarried(table::Table& t, std::string_view delType, std::string_view delCode) {
  long n = 0;
  for (t.goTop(); !t.eof(); t.skip(1)) {
    if (t.deleted()) continue;
    if (removedWith(delType, delCode, rtrim(t.str("tipind")), t.str("codind"), t.str("codsort"))) {
      t.markDeleted();
      ++n;
    }
  }
  t.flush();
  return n;
}

}  // namespace kempa::reference
