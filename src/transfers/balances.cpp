// The previous-year balances (bars WE and WF): the extraction of one closing figure per row of
// the balance forms from the central base into a balance batch, in two passes whose rules are
// data; and the attachment of those batches into column 15 of the central base, which is taken
// for this workstation alone and replaced whole. The two choice dialogs decide which runs.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "centralisation/consolidation.h"
#include "centralisation/rows.h"
#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/fsname.h"
#include "platform/files/files.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "transfers/attach.h"
#include "transfers/balances.h"
#include "transfers/choice.h"

namespace kempa::transfers {

namespace {

namespace tb = kempa::table;
namespace cz = kempa::centralisation;
namespace fs = std::filesystem;

constexpr const char* kTemplate = "lot0000";
constexpr const char* kStatements = "lotbilantot";
constexpr const char* kLocal = "lotbilantot_l";
constexpr const char* kState = "lotbilantot_s";
constexpr const char* kAttachTitle = "Introducere date solduri bilant si altele - an. precedent- in UNTFORIN";
constexpr const char* kMissing = " nu exista";
constexpr const char* kDialogTitle = "ALEGERE TIP BUGET SI TIP LUCRARE(dds trim/an sau centralizari) ";
constexpr const char* kHint = "Dupa alege tastati ESC";
// Table columns are counted from 1, so column 15 is index 14 of a row's values.
constexpr int kTitleRow = 1, kTitleCol = 5, kVal15 = 15;

bool oneOf(std::string_view v, std::initializer_list<std::string_view> list) {
  for (std::string_view x : list)
    if (v == x) return true;
  return false;
}
// The comparison is by text, which agrees with the numeric order only for two characters; without
// the size test "400" would fall between "40" and "52".
bool forms40to52(std::string_view f) { return f >= "40" && f <= "52" && f.size() == 2; }

// -- Extraction --------------------------------------------------------------------------------

// A pass rule: the central-base forms it takes, the column carried and the form written (blank:
// the row's own, with its own code; otherwise that form with the code's first two characters).
struct Carry {
  std::function<bool(std::string_view form)> forms;
  int col;
  std::string asForm;
};

// The form sets do not overlap, so a row meets one rule at most. extract() scans the list to its
// end without stopping, hence an overlapping rule added later would override the earlier one.
const std::vector<Carry>& firstPass() {
  static const std::vector<Carry> rules = {
      {[](std::string_view f) { return oneOf(f, {"01", "02", "17", "18", "19"}) || forms40to52(f); }, 2, ""},
      {[](std::string_view f) { return oneOf(f, {"05", "25"}); }, 4, ""},
      {[](std::string_view f) { return f == "27"; }, 8, "26"},
      {[](std::string_view f) { return f == "29"; }, 7, "28"},
  };
  return rules;
}
// Form 27 rows are thus carried twice: in the first pass column 8 goes out as form 26, in the
// second column 12 goes out under form 27 and the row's own code.
const Carry kSecondPass = {[](std::string_view f) { return f == "27"; }, 12, ""};

struct Extraction {
  const char* module;
  const char* title;
  const char* batch;
  bool fromTemplate;  // made anew from lot0000; else the installed batch emptied
  bool (*takes)(const cz::KeyView& k);
  const char* done;
};

bool holderOrTotal(const cz::KeyView& k) { return k.tipunt() == "1" || k.tipunt() == "3"; }
// Totals are taken as in holderOrTotal, but holders only from sector 4.
bool totalsOrLocalHolders(const cz::KeyView& k) {
  return k.tipunt() == "1" || (k.tipunt() == "3" && k.codsect() == "4");
}

const std::vector<Extraction>& extractions() {
  static const std::vector<Extraction> all = {
      {"selbilantot",
       "Selecteaza din Untforin soldul initial si soldul  perioadei de sfarsit pentru formularele:01,05,17,18,19,40,",
       kStatements, false, holderOrTotal, "S-a creat Lotbilantot"},
      {"selbilantot_l",
       "Selecteaza din Untforin LOCAL soldul initial si soldul  perioadei de sfarsit pentru formularele:01,05,17,18,19,40,",
       kLocal, true, totalsOrLocalHolders, "S-a creat Lotbilantot_L-LOCAL"},
      {"selbilantot_s",
       "Selecteaza din Untforin STAT soldul initial si soldul  perioadei de sfarsit pentru formularele:01,05,17,18,19,40,",
       kState, true, totalsOrLocalHolders, "S-a creat Lotbilantot_S-STAT"},
  };
  return all;
}

// An unknown name falls back to the first entry, selbilantot, so the reference is valid in every
// case.
const Extraction& extraction(std::string_view module) {
  for (const Extraction& e : extractions())
    if (module == e.module) return e;
  return extractions().front();
}

// Appends the batch row of `key` carrying `figure` under `rule`.
void carry(tb::Table& out, const cz::RowLayout& lo, const std::string& key, const cz::Cents& v, const Carry& rule,
           int nrval, int octv) {
  std::string k = key;
  // Two characters replace two, so the key keeps its length and positions: form 27 with a code
  // beginning 2701 becomes form 26 with 2601. The code has to follow the form, as it repeats the
  // form in its first two characters.
  if (!rule.asForm.empty()) {
    k.replace(kForm, 2, rule.asForm);
    k.replace(kCode, 2, rule.asForm);
  }
  // Value-initialised, so every column but the first is written as 0.
  cz::Cents vals{};
  // `col` counts from 1: the rule for form 27 with column 8 reads v[7] and puts it in column 01.
  vals[0] = v[static_cast<size_t>(rule.col - 1)];
  // The new record must be current before the key, values and flags are set, since they go into
  // the current record.
  out.appendBlank();
  lo.set(out, k, vals);
  out.setNum(nrval, Decimal(1));
  out.setNum(octv, Decimal(0));
}

}  // namespace

// The base is only read; the new batch is filled beside the installed one and takes its place at
// the commit. Each stage is chained on `ok`, so after a failure the later ones are skipped and
// only the closing of the base still runs.
bool extract(Run& run, std::string_view module, const BalanceProbe& probe) {
  const Extraction& e = extraction(module);
  HandlerScope scope(run, erori, e.module);
  // The final test reads this, so a value left by an earlier run would make a good extraction
  // report failure.
  run.varer = 0;
  run.terminal->screen().clear();
  run.terminal->screen().put(kTitleRow, 0, e.title);
  Step step(run);
  tb::Table base;
  tb::Replacement rep;
  std::vector<tb::TagSpec> tags;
  const fs::path target = run.local(std::string(e.batch) + ".dbf");
  bool ok = step.open("untforin", "use " + run.cale + "untforin order titind", [&] {
    base = tb::Table::open(run.shared("untforin.dbf"), {tb::Access::Shared, true});
    base.setOrder("titind");
  });
  ok = ok && step.open(e.batch, "use " + std::string(e.batch) + " exclusive", [&] {
    // The model supplies fields and tags only, never rows. selbilantot copies the structure of its
    // installed batch and falls back to lot0000 when there is none; the other two use lot0000
    // every time.
    const fs::path model = !e.fromTemplate && files::fileExists(target) ? target : run.local(std::string(kTemplate) + ".dbf");
    std::vector<tb::Field> fields;
    {
      // The model can be the very file about to be replaced, so its table goes out of scope before
      // the replacement begins.
      tb::Table m = tb::Table::open(model, {tb::Access::Shared, true});
      fields = m.fields();
      tags = m.tags();
    }
    rep = tb::Replacement::begin(target, fields, {}, e.fromTemplate ? tb::Replacement::Old::Discard : tb::Replacement::Old::Keep);
  });
  ok = ok && step.run(e.batch, "scrie, inloc, scrie27", [&] {
    tb::Table& out = rep.table();
    const cz::RowLayout in(base), lo(out);
    const int nrval = out.field("nrval"), octv = out.field("octv");
    long rows = 0;
    // The base is read twice from the top, so all rows of the second pass come after those of the
    // first.
    for (int pass = 1; pass <= 2; ++pass)
      for (base.goTop(); !base.eof(); base.skip()) {
        const std::string key = in.key(base);
        const cz::KeyView k{key};
        if (!holderOrTotal(k)) continue;
        const std::string_view form = k.codform();
        // `takes` narrows the first pass alone. Under selbilantot_l a form 27 row with `tipunt` 3
        // and `codsect` 1 gives no form 26 row, yet the second pass still writes its form 27 one.
        if (pass == 1 && !e.takes(k)) continue;
        // Stays null for a form without a rule, such as 31, and the row is then passed over.
        const Carry* rule = nullptr;
        if (pass == 2) rule = kSecondPass.forms(form) ? &kSecondPass : nullptr;
        else
          for (const Carry& c : firstPass())
            if (c.forms(form)) rule = &c;
        if (!rule) continue;
        carry(out, lo, key, in.cents(base), *rule, nrval, octv);
        if (probe) probe(++rows);
      }
    // The tags are built once the rows are in, and before the commit, so the batch is installed
    // with its indexes complete.
    for (const tb::TagSpec& t : tags) out.indexOn(t);
    rep.commit([&](int s) {
      if (probe) probe(1000 + s);
    });
  });
  // Runs after a failed stage too, so the base is not left open. This step can fail in its turn,
  // which is why the next line tests `varer` besides `ok`.
  if (base.isOpen()) step.run("", "use in untforin", [&] { base.close(); });
  if (!ok || run.varer) return false;
  screen::MessageBox(*run.terminal, {e.done}).prompt("").waitKey();
  run.terminal->screen().clear();
  return true;
}

// -- Attachment --------------------------------------------------------------------------------

namespace {

// The balance forms whose column 15 the attachment clears.
bool balanceForm(const cz::KeyView& k) {
  // This covers every form the extraction can write, and 29 besides, whose figures it files under
  // 28. Each attached figure therefore falls on a form that has been cleared.
  const std::string_view f = k.codform();
  return oneOf(f, {"01", "02", "05", "17", "18", "19", "25", "26", "27", "28", "29"}) || forms40to52(f);
}

// The batch's rows whose unit the base holds, into `out` by key: replacing, or added onto the
// figure when `addTotals` and the row is a sector-0 one.
void carryBatch(tb::Table& batch, const std::set<std::string>& units, bool addTotals,
                std::map<std::string, __int128>& out) {
  const cz::RowLayout in(batch);
  batch.setOrder("titind");
  for (batch.goTop(); !batch.eof(); batch.skip()) {
    const std::string key = in.key(batch);
    // The first 12 characters are `tipunt`, `codsect` and `codord`. A unit the base lacks is
    // dropped here, so the attachment brings in no new holder.
    if (!units.count(key.substr(0, kForm))) continue;
    // The extraction puts its single figure in column 01, hence index 0.
    const __int128 v = in.cents(batch)[0];
    // A key not yet in the map starts at 0, so adding works for a total found in one batch only.
    // With 10000 cents in the first batch and 2500 in the second, a sector-0 row becomes 12500,
    // while any other row keeps the last figure, 2500.
    if (addTotals && cz::KeyView{key}.codsect() == "0") out[key] += v;
    else out[key] = v;
  }
}

}  // namespace

bool attachBalances(Run& run, bool centralisations, const BalanceProbe& probe) {
  HandlerScope scope(run, erori, centralisations ? "atasbiltot_s_l" : "atasbil2009_tot");
  screen::Surface& s = run.terminal->screen();
  s.clear();
  s.put(kTitleRow, 0, kAttachTitle);
  // The order matters: the state batch sets the figures and the local one, at index 1, adds its
  // sector-0 totals onto them.
  const std::vector<std::string> batches =
      centralisations ? std::vector<std::string>{kState, kLocal} : std::vector<std::string>{kStatements};
  // All batches are looked for before the base is taken, so a missing one ends the run with
  // nothing opened or changed.
  for (const std::string& b : batches)
    if (!files::fileExists(run.workdir, b + ".dbf")) {
      screen::MessageBox(*run.terminal, {upperAscii(b) + kMissing}).waitEnter();
      s.clear();
      return false;
    }
  run.varer = 0;
  Step step(run);
  cz::BaseWork base(run, step);
  // The base is released even when taking it failed, and the comma expression then returns false.
  if (!base.take()) return base.release(), false;
  std::set<std::string> units;
  std::map<std::string, __int128> figures;
  bool ok = step.run("untforin", "anulare", [&] {
    tb::Table& t = base.table();
    const cz::RowLayout l(t);
    t.setOrder("");
    // A unit has many rows in the base; the set keeps its 12-character prefix once.
    for (t.goTop(); !t.eof(); t.skip()) units.insert(l.key(t).substr(0, kForm));
  });
  // The loop stops at the first batch that fails. `figures` may then be half filled, but `ok`
  // keeps it from being written.
  for (size_t i = 0; ok && i < batches.size(); ++i)
    ok = step.open(batches[i], "use " + batches[i] + " order titind", [&] {
      tb::Table b = tb::Table::open(run.local(batches[i] + ".dbf"), {tb::Access::Exclusive, true});
      // Only the second batch adds; a run with LOTBILANTOT alone therefore always replaces.
      carryBatch(b, units, i == 1, figures);
    });
  std::vector<cz::ResultRow> rows;
  // The map gives each key once and in ascending order, so the rows are handed over sorted and
  // without duplicates.
  for (const auto& [key, v] : figures) {
    cz::ResultRow r{key, {}};
    r.v[kVal15 - 1] = v;
    rows.push_back(std::move(r));
  }
  // Reached only when every batch was read whole. Column 15 alone is named, and balanceForm
  // selects the forms to clear.
  ok = ok && base.write(rows, cz::WriteColumns{{kVal15}, balanceForm}, "", true, {}, probe);
  base.release();
  s.clear();
  return ok && !run.varer;
}

void selbilantot(Run& run) { extract(run, "selbilantot"); }
void selbilantot_l(Run& run) { extract(run, "selbilantot_l"); }
void selbilantot_s(Run& run) { extract(run, "selbilantot_s"); }
void atasbil2009_tot(Run& run) { attachBalances(run, false); }
void atasbiltot_s_l(Run& run) { attachBalances(run, true); }

// -- The dialogs of bars WE and WF --------------------------------------------------------------

namespace {

// Groups and buttons are counted from 0, so the callers' 0 and 2 name IESIRE, the third button of
// the first group.
ChoiceDialog balanceDialog(std::vector<ChoiceGroup> groups, int exitGroup, int exitButton) {
  ChoiceDialog d;
  d.title = kDialogTitle;
  d.hint = kHint;
  d.hintGap = 2;
  d.top = 1;
  d.groups = std::move(groups);
  d.exitGroup = exitGroup;
  d.exitButton = exitButton;
  return d;
}

}  // namespace

void bilant_extragere(Run& run) {
  screen::Surface& s = run.terminal->screen();
  s.clear();
  const auto chosen = choose(run, balanceDialog({{{"JUDETE", "MINISTERE", "IESIRE"}, 10}, {{"DDS", "CENTRALIZARI"}, 40}}, 0, 2));
  s.clear();
  if (!chosen) return;
  // With DDS in the second group the first group's choice is not looked at; it decides between
  // local and state only under CENTRALIZARI.
  if ((*chosen)[1] == 0) return selbilantot(run);
  (*chosen)[0] == 0 ? selbilantot_l(run) : selbilantot_s(run);
}

void bilant_atasare(Run& run) {
  screen::Surface& s = run.terminal->screen();
  s.clear();
  // This dialog has a single group, so index 0 is the only one that may be read from the result.
  const auto chosen = choose(run, balanceDialog({{{"DDS", "CENTRALIZARI", "IESIRE"}, 10}}, 0, 2));
  s.clear();
  if (!chosen) return;
  (*chosen)[0] == 0 ? atasbil2009_tot(run) : atasbiltot_s_l(run);
}

}  // namespace kempa::transfers
