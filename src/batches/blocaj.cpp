/*
 * Decides which batch rows the capture may type into and how they sort, and writes both into the
 * rows. The detail modes are read from `nomdet` once, then one pass over the batch applies
 * `openRow` and `sortKey` to each row. The overload taking a path opens the file, runs the same
 * pass and closes it.
 */
#include "batches/blocaj.h"

#include <map>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/table/bulk.h"

namespace kempa::batches {

namespace {

bool within(const std::string& t, const char* lo, const std::string& hi) { return t >= lo && t <= hi; }

// The first type of the family an economic detail type belongs to, or nullptr outside them.
const char* familyStart(const std::string& e) {
  if (e >= "10" && e <= "14") return "09";
  if (e >= "15" && e <= "17") return "15";
  if (e >= "18" && e <= "20") return "18";
  return nullptr;
}

}  // namespace

bool opens(const std::string& economic, const std::string& functional, const std::string& type,
           const BlocajRules& rules) {
  std::string e = padTo(economic, 2), f = padTo(functional, 2), t = padTo(type, 2);
  const char* start = familyStart(e);
  bool blankF = f == "  ";
  bool functionalF = f >= "01" && f <= "03";
  // Outside the families, or with a functional type other than blank or "01" to "03", just the
  // detail type itself opens.
  if (!start || !(blankF || functionalF)) return t == e;
  // Economic "12" with functional "02" opens "09" to "12" here, then "01" and "02" below, and "50"
  // if totals are allowed.
  if (within(t, start, e)) return true;
  if (functionalF) {
    if (within(t, "01", f)) return true;
    if (rules.totals && e <= "14" && t == "50") return true;
  }
  return false;
}

bool openRow(const std::vector<DetailMode>& modes, const std::string& form, const std::string& type,
             const BlocajRules& rules) {
  for (const DetailMode& m : modes)
    if (padTo(m.form, 2) == padTo(form, 2) && opens(m.economic, m.functional, type, rules)) return true;
  // A form without a detail mode ends here, so its rows are blocked.
  return false;
}

std::string sortKey(const std::string& form, const std::string& type, const std::string& codind) {
  std::string c = padTo(codind, 14);
  if (padTo(form, 2) != "21") return c;
  std::string t = padTo(type, 2);
  std::string h = c.substr(0, 4);
  std::string k;
  // For code "01020304050607", type "02" gives "010203" and type "09" gives "0102999903": the
  // "9999" puts the economic rows behind the functional ones of the same first four digits.
  if (t == "01") k = h;
  else if (t == "02") k = c.substr(0, 6);
  else if (t == "03") k = c.substr(0, 8);
  else if (t == "09" || t == "10") k = h + "9999" + c.substr(4, 2);
  else if (t == "13") k = h + "9999" + c.substr(4, 4);
  else if (t == "14") k = h + "9999" + c.substr(4, 6);
  else return c;
  return padTo(k, 14);
}

std::vector<DetailMode> detailModes(table::Table& nomdet) {
  std::vector<DetailMode> out;
  std::string order = nomdet.order();
  nomdet.setOrder("varfor");
  for (nomdet.goTop(); !nomdet.eof(); nomdet.skip())
    out.push_back({nomdet.str("codform"), nomdet.str("tipinde"), nomdet.str("tipindf")});
  // The caller's order comes back, but its position does not: the table is left at its first row.
  nomdet.setOrder(order);
  nomdet.goTop();
  return out;
}

long blocaj(table::Table& batch, table::Table& nomdet, table::Retry retry, const BlocajRules& rules) {
  std::vector<DetailMode> modes = detailModes(nomdet);
  // The verdict of each form and type met, worked out once.
  std::map<std::string, bool> open;
  int fForm = batch.field("codform"), fType = batch.field("tipind"), fCod = batch.field("codind");
  int fBl = batch.field("octbl"), fSort = rules.sortKeys ? batch.field("codsort") : -1;
  long n = table::replaceWhere(
      batch, {},
      [&](table::Table& t) {
        std::string form = t.str(fForm), type = t.str(fType);
        std::string ft = form + type;
        auto it = open.find(ft);
        // The verdict depends on form and type alone, so later rows of the same pair skip the walk
        // over the modes.
        if (it == open.end()) it = open.emplace(ft, openRow(modes, form, type, rules)).first;
        std::string bl = it->second ? "n" : "b";
        // A row that already holds the right value is not set again.
        if (t.str(fBl) != bl) t.setStr(fBl, bl);
        if (!rules.sortKeys) return;
        std::string key = sortKey(form, type, t.str(fCod));
        if (t.str(fSort) != key) t.setStr(fSort, key);
      },
      retry);
  batch.goTop();
  return n;
}

long blocaj(const std::filesystem::path& batch, table::Table& nomdet, table::Retry retry) {
  table::Table t;
  try {
    t = table::Table::open(batch, {table::Access::Exclusive});
  } catch (const Error& e) {
    if (e.number() != table::err::kOpenRefused) throw;
    t = table::Table::open(batch);
  }
  // The default rules apply here: total rows may open and sort keys are rewritten.
  long n = blocaj(t, nomdet, retry);
  t.close();
  return n;
}

}  // namespace kempa::batches
