#include "reference/actopc_store.h"

#include <array>

#include "reference/actindds_rules.h"

namespace kempa::reference {

Unit readUnit(table::Table& t, std::vector<long>* recnos) {
  Unit u;
  u.tipunt = rtrim(t.str("tipunt"));
  u.codsect = t.str("codsect");
  u.codord = t.str("codord");
  u.codclas = t.str("codclas");
  u.texts = rtrim(t.str("texts"));
  std::array<std::string, kLongLines> slots;
  while (!t.eof() && t.str("codsect") == u.codsect && t.str("codord") == u.codord) {
    const std::string nrrd = rtrim(t.str("nrrd"));
    if (nrrd.size() == 1 && nrrd[0] >= '1' && nrrd[0] <= '9') {
      slots[static_cast<std::size_t>(nrrd[0] - '1')] = t.str("textl");
    }
    if (recnos) recnos->push_back(t.recno());
    t.skip(1);
  }
  u.lines = storedLines(slots);
  return u;
}

void appendUnit(table::Table& t, const Unit& u) {
  int n = 0;
  for (const std::string& line : u.lines) {
    t.appendBlank();
    t.setStr("tipunt", u.tipunt);
    t.setStr("codsect", u.codsect);
    t.setStr("codord", u.codord);
    t.setStr("codclas", u.codclas);
    t.setStr("texts", u.texts);
    t.setStr("nrrd", std::to_string(++n));
    t.setStr("textl", line);
  }
  t.flush();
}

void replaceUnit(table::Table& t, const std::vector<long>& old, const Unit& u) {
  appendUnit(t, u);
  for (long rec : old) {
    t.go(rec);
    t.markDeleted();
  }
  t.flush();
}

}  // namespace kempa::reference
