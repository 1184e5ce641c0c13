// The fixed ratios of forms 12 and 79: column 3 of one indicator from its columns 1 and 2, on
// every unit's row. Every new value is computed before the first write, under a lock of the
// whole base, so a refused lock or a ratio too wide for its column leaves the base as it was.
#include <string>
#include <vector>

#include "batches/central_update.h"
#include "centralisation/calculations.h"
#include "centralisation/ratio.h"
#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/table/table.h"

namespace kempa::centralisation {

namespace tb = kempa::table;

Decimal ratio(const Decimal& v1, const Decimal& v2) {
  if (v1.isZero()) return Decimal();
  return Decimal::div((v1 - v2) * Decimal(100), v1, 2);
}

void fixedRatio(Run& run, const char* module, const std::string& form, const std::string& code) {
  HandlerScope scope(run, erori, module);
  run.varer = 0;
  Step step(run);
  tb::Table base;
  if (!step.open("untforin", "use " + run.cale + "untforin",
                 [&] { base = tb::Table::open(run.shared("untforin.dbf"), {tb::Access::Shared}); }))
    return;
  if (!step.open("untforin", "flock()", [&] {
        if (!base.lockTable(tb::Retry::once()))
          throw Error(tb::err::kTableLocked, "Fisier blocat de alta statie " + quote(base.name()), "flock()");
        batches::settleTakeOvers(run, base);
      }))
    return;
  struct Change {
    long recno;
    Decimal val03;
  };
  std::vector<Change> changes;
  bool fits = step.run("untforin", "replace val03", [&] {
    const int fForm = base.field("codform"), fCode = base.field("codind");
    const int f1 = base.field("val01"), f2 = base.field("val02"), f3 = base.field("val03");
    const tb::Field& def = base.fields()[static_cast<size_t>(f3)];
    for (long r = 1; r <= base.recordCount(); ++r) {
      base.go(r);
      if (base.str(fForm) != form || base.str(fCode).rfind(code, 0) != 0) continue;
      Decimal v = ratio(base.num(f1), base.num(f2));
      try {
        (void)v.toField(def.width, def.decimals);
      } catch (const Error&) {
        std::string key;
        for (const char* k : {"tipunt", "codsect", "codord", "codform", "tipind", "codind"}) key += base.str(k);
        throw Error(tb::err::kFieldValue, "Valoare prea mare pentru campul 'val03' " + quote(key), "replace val03");
      }
      if (base.num(f3) != v) changes.push_back({r, v});
    }
  });
  if (fits) {
    step.run("untforin", "replace val03", [&] {
      for (const Change& c : changes) {
        base.go(c.recno);
        base.setNum("val03", c.val03);
      }
      base.flush();
    });
  }
  step.run("untforin", "unlock", [&] { base.unlock(); });
  step.run("untforin", "use", [&] { base.close(); });
}

void f12_calcul(Run& run) { fixedRatio(run, "f12_calcul", "12", "12006"); }

}  // namespace kempa::centralisation
