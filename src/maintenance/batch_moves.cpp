/*
 * Checks and moves rows of batch tables, and makes an empty pending table from the structure of
 * `varx`. The row work goes through one walker that visits live rows in record order and then
 * restores the table's order. The checks only read; the writing moves flush their target once,
 * after the last row.
 */
#include "maintenance/batch_moves.h"

#include <map>

#include "maintenance/dialogs.h"
#include "platform/table/bulk.h"

namespace kempa::maintenance {

namespace tb = kempa::table;

namespace {

// Walks the live rows of `t` in record order, whatever order it was left in.
template <class Fn>
void eachRow(tb::Table& t, Fn fn) {
  const std::string order = t.order();
  // stampUnit rewrites key fields during the walk; under a tag built on them a changed row could
  // move and be skipped or met twice.
  t.setOrder("");
  for (t.goTop(); !t.eof(); t.skip())
    if (!t.deleted()) fn();
  t.setOrder(order);
}

}  // namespace

bool holdsUnit(tb::Table& batch, const std::string& unit) {
  bool found = false;
  eachRow(batch, [&] { found = found || ofUnit(batch, unit); });
  return found;
}

bool sharesIndicators(tb::Table& batch) {
  std::map<std::string, std::string> unitOf;  // form + type + code -> the first unit seen
  bool shared = false;
  eachRow(batch, [&] {
    const std::string ind = batch.str("codform") + batch.str("tipind") + batch.str("codind");
    const std::string unit = unitKey(batch.str("tipunt"), batch.str("codsect"), batch.str("codord"));
    // emplace keeps the first unit seen for an indicator, so each later row is compared with that
    // one.
    auto [it, fresh] = unitOf.emplace(ind, unit);
    if (!fresh && it->second != unit) shared = true;
  });
  return shared;
}

long stampUnit(tb::Table& batch, const std::string& unit, bool takeOver) {
  // `unit` needs at least two characters, or substr(2) throws.
  const std::string u = unitKey(unit.substr(0, 1), unit.substr(1, 1), unit.substr(2));
  long n = 0;
  eachRow(batch, [&] {
    batch.setStr("tipunt", u.substr(0, 1));
    batch.setStr("codsect", u.substr(1, 1));
    batch.setStr("codord", u.substr(2));
    if (takeOver) batch.setNum("octv", Decimal(1));
    ++n;
  });
  batch.flush();
  return n;
}

long appendRows(tb::Table& to, tb::Table& from, const std::string& unit) {
  long n = 0;
  eachRow(from, [&] {
    // This return leaves only the callback, so the walk goes on with the next row.
    if (!unit.empty() && !ofUnit(from, unit)) return;
    to.appendBlank();
    to.setFrom(from);
    ++n;
  });
  to.flush();
  return n;
}

void makePendingTable(const Run& run, const std::filesystem::path& file) {
  tb::Table varx = tb::Table::open(run.shared("varx.dbf"), {tb::Access::Shared, true});
  // Fields and tags are taken while `varx` is still open.
  const std::vector<tb::TagSpec> tags = varx.tags();
  tb::Replacement r = tb::Replacement::begin(file, varx.fields(), tags, tb::Replacement::Old::Discard);
  varx.close();
  r.commit();
}

}  // namespace kempa::maintenance
