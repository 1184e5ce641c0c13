#include "reference/actindds_store.h"

#include <array>
#include <map>

namespace kempa::reference {

namespace {

// The nine slots of the long text, filled by `nrrd`.
using Slots = std::array<std::string, kLongLines>;

void putLine(Slots& slots, const std::string& nrrd, const std::string& text) {
  if (nrrd.size() != 1 || nrrd[0] < '1' || nrrd[0] > '9') return;
  slots[static_cast<std::size_t>(nrrd[0] - '1')] = rtrim(text);
}

Indicator fromRow(const table::Table& t) {
  Indicator i;
  i.tipind = rtrim(t.str("tipind"));
  i.codind = rtrim(t.str("codind"));
  i.codform = rtrim(t.str("codform"));
  i.codsur = rtrim(t.str("codsur"));
  i.codparin = rtrim(t.str("codparin"));
  i.texts = rtrim(t.str("texts"));
  i.codsort = rtrim(t.str("codsort"));
  return i;
}

}  // namespace

Indicator readIndicator(table::Table& t, std::vector<long>* recnos) {
  Indicator ind = fromRow(t);
  const std::string key = indicatorKey(ind.tipind, ind.codind);
  Slots slots;
  while (!t.eof() && indicatorKey(rtrim(t.str("tipind")), t.str("codind")) == key) {
    putLine(slots, rtrim(t.str("nrrd")), t.str("textl"));
    if (recnos) recnos->push_back(t.recno());
    t.skip(1);
  }
  ind.lines = storedLines(slots);
  return ind;
}

Nomenclator loadNomenclator(table::Table& t) {
  std::map<std::string, std::pair<Indicator, Slots>> all;
  for (t.goTop(); !t.eof(); t.skip(1)) {
    if (t.deleted()) continue;
    Indicator row = fromRow(t);
    auto [it, fresh] = all.try_emplace(indicatorKey(row.tipind, row.codind));
    if (fresh || rtrim(t.str("nrrd")) == "1") {
      Slots keep = it->second.second;
      it->second = {row, keep};
    }
    putLine(it->second.second, rtrim(t.str("nrrd")), t.str("textl"));
  }
  Nomenclator n;
  for (auto& [key, entry] : all) {
    entry.first.lines = storedLines(entry.second);
    n.add(std::move(entry.first));
  }
  return n;
}

void appendIndicator(table::Table& t, const Indicator& ind) {
  int n = 0;
  for (const std::string& line : ind.lines) {
    t.appendBlank();
    t.setStr("tipind", ind.tipind);
    t.setStr("codind", ind.codind);
    t.setStr("codform", ind.codform);
    t.setStr("codsur", ind.codsur);
    t.setStr("codparin", ind.codparin);
    t.setStr("texts", ind.texts);
    t.setStr("textl", line);
    t.setStr("nrrd", std::to_string(++n));
    t.setStr("codsort", ind.codsort);
  }
  t.flush();
}

void replaceIndicator(table::Table& t, const std::vector<long>& old, const Indicator& ind) {
  appendIndicator(t, ind);
  for (long rec : old) {
    t.go(rec);
    t.markDeleted();
  }
  t.flush();
}

}  // namespace kempa::reference
