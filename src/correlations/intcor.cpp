/*
 * Finds the correlations that use a batch row's indicator and marks them pending for its unit.
 * intcor takes the term index lock unless it is already held, then hands over to intcorLocked.
 * That walks the index by code prefix, checks each hit against the correlations and leaves the
 * write to setMark.
 */
#include "correlations/intcor.h"

#include "correlations/blocks.h"
#include "correlations/pending.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace kempa::correlations {

namespace tb = kempa::table;

std::string BatchRow::codunit() const { return padTo(tipunt, 1) + padTo(codsect, 1) + padTo(codord, 10); }

BatchRow BatchRow::of(const tb::Table& batch) {
  return {batch.str("tipunt"), batch.str("codsect"), batch.str("codord"),
          batch.str("codform"), batch.str("tipind"), batch.str("codind")};
}

int intcorLocked(const BatchRow& row, std::string_view variant, tb::Table& dfi, tb::Table& corel,
                 tb::Table& pending) {
  if (dfi.order() != "FIND") dfi.setOrder("find");
  if (corel.order() != "COR") corel.setOrder("cor");
  if (pending.order() != "UNITFZ") pending.setOrder("unitfz");
  const bool rowLocks = !pending.exclusive() && !pending.tableLocked();
  const std::string unit = row.codunit();
  const std::string form = padTo(row.codform, 2), type = padTo(row.tipind, 2);
  const std::string code = rtrim(row.codind);
  const std::string var = padTo(variant, 2);
  int marks = 0;
  for (size_t len = 1; len <= std::min<size_t>(12, code.size()); ++len) {
    // Padding makes each prefix an exact code: for `510210` the keys hold `5`, `51` and so on up
    // to `510210`, so a term `5102` matches only at length 4.
    const std::string key = form + type + padTo(code.substr(0, len), 12);
    if (!dfi.seek(key, tb::Match::Whole)) continue;
    for (; !dfi.eof() && dfi.keyStartsWith(key); dfi.skip()) {
      if (dfi.deleted()) continue;
      const std::string fd = dfi.str("fd"), log = dfi.str("log");
      const int n = logValue(log);
      if (n == 0) continue;
      if (!corel.seek(var + fd + log, tb::Match::Whole)) continue;  // no such correlation
      if (corel.str("tipbl") == "d") continue;                       // blocked in the editor
      if (setMark(pending, unit, fd, blockOf(n), '1', rowLocks,
                  [&](tb::Table& t) { t.setStr("codunit", unit); }))
        ++marks;
    }
  }
  // Marks already present are not counted, since setMark returns false for them.
  return marks;
}

int intcor(const BatchRow& row, std::string_view variant, tb::Table& dfi, tb::Table& corel,
           tb::Table& pending) {
  const bool mine = !dfi.exclusive() && !dfi.tableLocked();
  if (mine && !dfi.lockTable(tb::Retry::forever()))
    throw Error(tb::err::kTableLocked, "Fisier blocat de alta statie " + quote(dfi.name()), "flock()");
  struct Unlock {
    tb::Table& t;
    bool mine;
    // A destructor that throws would end the program, so a failed unlock is swallowed.
    ~Unlock() {
      try {
        if (mine && t.isOpen()) t.unlock();
      } catch (...) {
      }
    }
  } unlock{dfi, mine};
  return intcorLocked(row, variant, dfi, corel, pending);
}

}  // namespace kempa::correlations
