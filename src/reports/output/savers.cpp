// The savers of the working tables: one copy of `l11` or `l13` with its tags, named by the saver
// and by the first row's indicator ("_V" revenues below chapter 50, "_C" expenditures).
#include "common/erori.h"
#include "common/guard.h"
#include "common/registry.h"
#include "platform/table/bulk.h"
#include "reports/output/sections.h"

namespace kempa::output {

namespace tb = kempa::table;

namespace {

struct Saver {
  const char* name;
  const char* source;  // the working table
  const char* copy;    // the copy's name before its suffix
};
const Saver kSavers[] = {
    {"cre_l13t", "l13", "l13t"}, {"cre_l11t", "l11", "l11t"}, {"cre_l11f", "l11", "l11f"},
    {"cre_l11d", "l11", "l11d"}, {"cre_l13f", "l13", "l13f"}, {"cre_l13d", "l13", "l13d"},
};

}  // namespace

bool saveCopy(Run& run, const std::string& saver) {
  const Saver* s = nullptr;
  for (const Saver& k : kSavers)
    if (saver == k.name) s = &k;
  if (!s) return false;
  HandlerScope scope(run, erori, saver);
  Step step(run);
  return step.open(s->source, std::string("copy to ") + s->copy + " with cdx", [&] {
    tb::Table src = tb::Table::open(run.local(std::string(s->source) + ".dbf"), {tb::Access::Exclusive});
    src.setOrder("");
    src.goTop();
    const bool revenue = src.eof() || src.str("ind").substr(0, 2) < "50";
    tb::CopySpec how;
    how.withTags = true;
    tb::copyTo(src, run.local(std::string(s->copy) + (revenue ? "_v" : "_c") + ".dbf"), how);
  });
}

void registerSavers(Registry& r) {
  for (const Saver& s : kSavers) {
    const std::string name = s.name;
    r.add(name, [name](Run& run) { saveCopy(run, name); });
  }
}

}  // namespace kempa::output
