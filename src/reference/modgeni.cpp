#include "reference/modgeni.h"

#include <map>

#include "reference/actindds_store.h"

namespace kempa::reference {

namespace {

struct Found {
  Indicator comb;          // the combination as it stands, lines included
  std::vector<long> rows;  // its record numbers
};

// The combinations carrying `modified`, by key, with their rows.
std::map<std::string, Found> scan(table::Table& t, const Indicator& modified) {
  std::map<std::string, Found> found;
  const auto carrierTypes = carriersOf(modified.tipind);
  if (carrierTypes.empty()) return found;
  for (t.goTop(); !t.eof(); t.skip(1)) {
    if (t.deleted()) continue;
    const std::string type = rtrim(t.str("tipind"));
    const std::string code = rtrim(t.str("codind"));
    if (!carries(modified.tipind, modified.codind, type, code)) continue;
    found[indicatorKey(type, code)].rows.push_back(t.recno());
  }
  // Each combination read whole, from its first row in record order.
  for (auto& [key, f] : found) {
    (void)key;
    Indicator& c = f.comb;
    std::vector<std::string> slots(kLongLines);
    bool first = true;
    for (long r : f.rows) {
      t.go(r);
      const std::string nrrd = rtrim(t.str("nrrd"));
      if (first || nrrd == "1") {  // the short fields of its first line
        c.tipind = rtrim(t.str("tipind"));
        c.codind = rtrim(t.str("codind"));
        c.codform = rtrim(t.str("codform"));
        c.codsur = rtrim(t.str("codsur"));
        c.codparin = rtrim(t.str("codparin"));
        c.texts = rtrim(t.str("texts"));
        c.codsort = rtrim(t.str("codsort"));
        first = false;
      }
      if (nrrd.size() == 1 && nrrd[0] >= '1' && nrrd[0] <= '9') {
        slots[static_cast<std::size_t>(nrrd[0] - '1')] = t.str("textl");
      }
    }
    c.lines = storedLines(slots);
  }
  return found;
}

}  // namespace

std::vector<Indicator> carriersIn(table::Table& t, const Indicator& modified) {
  std::vector<Indicator> out;
  for (auto& [key, f] : scan(t, modified)) out.push_back(f.comb);
  return out;
}

int rewriteCarriers(table::Table& t, const Indicator& modified,
                    const std::function<void(const Indicator&)>& before) {
  int n = 0;
  for (auto& [key, f] : scan(t, modified)) {
    if (before) before(f.comb);
    replaceIndicator(t, f.rows, rewritten(modified, f.comb));
    ++n;
  }
  return n;
}

}  // namespace kempa::reference
