/*
 * Zeroes, prunes and marks the rows of a batch, and removes matching rows from the pending table.
 * Field numbers are looked up once, then a bulk operation applies a test or a change row by row
 * and gives back the count. Units are compared as padded twelve-character keys, so differences in
 * trailing blanks do not matter.
 */
#include "maintenance/batch_repair.h"

#include <algorithm>
#include <set>
#include <vector>

#include "batches/batch.h"
#include "maintenance/dialogs.h"
#include "platform/base/text.h"
#include "platform/table/bulk.h"

namespace kempa::maintenance {

namespace tb = kempa::table;

namespace {

// Entry i holds the field number of value i + 1.
std::vector<int> valueFields(const tb::Table& t) {
  std::vector<int> out;
  for (int n = 1; n <= batches::kValues; ++n) out.push_back(t.field(batches::valField(n)));
  return out;
}

}  // namespace

long zeroBatch(tb::Table& batch) {
  const std::vector<int> vals = valueFields(batch);
  const int octv = batch.field("octv");
  const Decimal zero(0);
  return tb::replaceWhere(batch, {}, [&](tb::Table& row) {
    for (int f : vals) row.setNum(f, zero);
    row.setNum(octv, zero);
  });
}

long dropBatchUnits(tb::Table& pending, tb::Table& batch) {
  std::set<std::string> units;
  const int ft = batch.field("tipunt"), fs = batch.field("codsect"), fo = batch.field("codord");
  // The order is cleared because the set needs no sorted walk and drops repeated units itself.
  batch.setOrder("");
  for (batch.goTop(); !batch.eof(); batch.skip()) units.insert(unitKey(batch.str(ft), batch.str(fs), batch.str(fo)));
  const int fu = pending.field("codunit");
  return tb::deleteAndPack(pending, [&](const tb::Table& t) { return units.count(padTo(t.str(fu), 12)) != 0; });
}

long pruneZeroRows(tb::Table& batch) {
  const std::vector<int> vals = valueFields(batch);
  const int nrval = batch.field("nrval");
  return tb::deleteAndPack(batch, [&](const tb::Table& t) {
    // Clamping keeps the loop inside `vals` whatever the row holds: a negative `nrval` counts as
    // 0, one above kValues as kValues. With `nrval` 2, amounts 0 and 0 delete the row even if the
    // third is not 0.
    const int n = std::clamp(static_cast<int>(t.num(nrval).toLong()), 0, batches::kValues);
    for (int i = 0; i < n; ++i)
      if (!t.num(vals[static_cast<size_t>(i)]).isZero()) return false;
    return true;
  });
}

long pruneUnit(tb::Table& batch, const std::string& unit) {
  // The key padded to its twelve characters finds this unit alone, never a longer code.
  batch.setOrder("titind");
  // Without a row of the unit the table is not packed at all.
  if (!batch.seek(padTo(unit, 12))) return 0;
  const std::string key = padTo(unit, 12);
  const int ft = batch.field("tipunt"), fs = batch.field("codsect"), fo = batch.field("codord");
  const long n = tb::deleteAndPack(batch, [&](const tb::Table& t) {
    return unitKey(t.str(ft), t.str(fs), t.str(fo)) == key;
  });
  batch.setOrder("titind");
  return n;
}

long prunePendingUnit(tb::Table& pending, const std::string& unit) {
  const int fu = pending.field("codunit");
  const long n = tb::deleteAndPack(pending, [&](const tb::Table& t) { return sameUnit(t.str(fu), unit); });
  // The tag is optional here, so it is selected only when the table has it.
  if (pending.hasTag("unitfz")) pending.setOrder("unitfz");
  return n;
}

long markForTakeOver(tb::Table& batch) {
  const int octv = batch.field("octv");
  const Decimal one(1);
  return tb::replaceWhere(batch, {}, [&](tb::Table& row) { row.setNum(octv, one); });
}

}  // namespace kempa::maintenance
