// The section base: the central base emptied in place and refilled with the rows of forms 20 and
// 21 of a full copy whose indicator the section list names, each found by one prefix seek.
#include <vector>

#include "batches/central_update.h"
#include "common/erori.h"
#include "common/guard.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "reports/output/sections.h"

namespace kempa::output {

namespace tb = kempa::table;
namespace sc = kempa::screen;

namespace {

constexpr const char* kModule = "creufi";
constexpr const char* kWorking = "ATENTIE! Se fac prelucrari. Tastati ENTER";
constexpr const char* kBadRow = "tip si cod indicator eronate in date ";

// What a row's type and code seek in the section list; false for a type outside the build.
bool sought(const std::string& tipind, const std::string& codind, std::string& out) {
  struct Rule {
    const char* from;
    const char* to;  // "" = the same type
    int at, len;     // the code's part (0-based); len 0 = the whole 14 characters
  };
  static const Rule kRules[] = {
      {"01", "", 0, 0}, {"02", "", 0, 0}, {"03", "", 0, 0}, {"30", "", 0, 0}, {"50", "", 0, 0},
      {"09", "04", 4, 2}, {"10", "05", 4, 2}, {"13", "06", 4, 4}, {"14", "07", 4, 6},
  };
  for (const Rule& r : kRules)
    if (tipind == r.from) {
      out = (*r.to ? r.to : tipind) + (r.len ? codind.substr(static_cast<size_t>(r.at), static_cast<size_t>(r.len)) : codind);
      return true;
    }
  return false;
}

}  // namespace

Build creufi(Run& run, const std::string& list, const std::string& source, const VisitProbe& probe) {
  sc::Terminal& t = *run.terminal;
  t.screen().clear();
  sc::MessageBox(t, {kWorking}).prompt("").waitKey();
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step step(run);
  tb::Table src, names, base;
  if (!step.open(source, "use " + run.cale + source + " order titind", [&] {
        src = tb::Table::open(run.shared(source + ".dbf"), {tb::Access::Exclusive});
        src.setOrder("titind");
        src.setFilter([](const tb::Table& r) {
          const std::string f = r.str("codform");
          return f == "20" || f == "21";
        });
      }) ||
      !step.open(list, "use " + run.cale + list + " order cheie1", [&] {
        names = tb::Table::open(run.shared(list + ".dbf"), {tb::Access::Shared, true});
        names.setOrder("cheie1");
      }) ||
      !step.open("untforin", "use " + run.cale + "untforin exclusive order titind", [&] {
        base = tb::Table::open(run.shared("untforin.dbf"), {tb::Access::Exclusive});
      }))
    return Build::failed;
  // Every row classified before the base is emptied, in record order (one sequential read): a
  // row outside the build changes nothing, and the first of them in `titind` order is named.
  std::string key;
  bool bad = false;
  src.setOrder("");
  for (src.goTop(); !bad && !src.eof(); src.skip()) bad = !sought(src.str("tipind"), src.str("codind"), key);
  src.setOrder("titind");
  for (src.goTop(); bad && !src.eof(); src.skip())
    if (!sought(src.str("tipind"), src.str("codind"), key)) {
      const std::string tipind = src.str("tipind"), codind = src.str("codind");
      src.close();
      names.close();
      base.close();
      sc::MessageBox(t, {kBadRow + tipind + " / " + codind + " Tastati ENTER"}).prompt("").waitKey();
      return Build::unknownType;
    }
  // The tags are built once over the refilled rows, not row by row; a stop in between leaves a
  // marked base, which the recovery puts back from its copy.
  const std::vector<tb::TagSpec> tags = base.tags();
  const bool ok = step.run("untforin", "zap", [&] {
    batches::raiseGeneration(run);
    base.zap();
    for (const tb::TagSpec& tag : tags) base.dropTag(tag.name);
  }) && step.run("untforin", "append from " + source, [&] {
    int n = 0;
    for (src.goTop(); !src.eof(); src.skip()) {
      sought(src.str("tipind"), src.str("codind"), key);
      if (!names.seek(key)) continue;
      base.appendBlank();
      base.setFrom(src);
      if (probe) probe(VisitPoint::refilling, ++n);
    }
    base.reindex(tags);
    base.close();
  });
  return ok ? Build::done : Build::failed;
}

}  // namespace kempa::output
