// The attach steps as data over the engine: what each takes from its source, the columns it
// copies and zeroes, the rewrites of its source and the flags of the rows it writes; the two
// source rewrites; and the modules of their names.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/table/bulk.h"
#include "transfers/attach.h"
#include "transfers/transfers.h"

namespace kempa::transfers {

namespace {

namespace tb = kempa::table;

using Forms = std::vector<std::string>;

// Numbers `from` to `to` are appended with both ends included. std::to_string pads nothing, so a
// form below 10 must come in through `first`: forms({"01"}, 40, 54) gives "01" and then "40" to
// "54", 16 entries.
Forms forms(Forms first, int from, int to) {
  for (int f = from; f <= to; ++f) first.push_back(std::to_string(f));
  return first;
}

// The result is a view into the caller's key and lives no longer than it. Every slice below counts
// on the full 30 characters: substr throws when `at` lies past the end and silently shortens a
// slice that runs over it.
std::string_view part(std::string_view key, size_t at, size_t n) { return key.substr(at, n); }
std::string_view formOf(std::string_view key) { return part(key, kForm, 2); }
std::string_view typeOf(std::string_view key) { return part(key, kType, 2); }
// Position 16 plus 14 characters ends exactly at the key's 30.
std::string_view codeOf(std::string_view key) { return part(key, kCode, 14); }
// Characters 3-4 of `codind`: the funding source.
std::string_view fundingOf(std::string_view key) { return part(key, kCode + 2, 2); }
// `codord` is ten characters wide, so the slice is trimmed before the comparison; otherwise a
// seven-character holder code such as 5904713 would never be equal to it.
bool holderIs(std::string_view key, std::string_view ord) { return trim(part(key, kOrd, 10)) == ord; }
// This is the same test on a key that sch_plixa and sch_190 make on the table's fields; a change
// to one has to be made in all three.
bool revenueLine(std::string_view key) {
  const std::string_view t = typeOf(key);
  return formOf(key) == "20" && (t == "01" || t == "02" || t == "03") && fundingOf(key) == "01";
}
// The comparison is exact, so the list's entries must be as long as the slice given: two
// characters for a form, four for the codes of balanceRow. An empty list matches nothing.
bool oneOf(std::string_view v, const Forms& list) {
  for (const std::string& f : list)
    if (v == f) return true;
  return false;
}

// The rows of form 01 whose previous-period balances the checks compare (characters 3 to 6 of
// `codind`), and every row of forms 40 to 54.
bool balanceRow(std::string_view key) {
  // The trailing blanks count, since the slice is always four characters. "022 " takes only a code
  // with a blank in its sixth place and "0221" only one with a 1 there; 0222 is not taken.
  static const Forms selected = {"022 ", "0221", "061 ", "0611", "063 ", "0631", "072 ", "073 ", "0731"};
  const std::string_view form = formOf(key);
  if (form == "01") return oneOf(part(key, kCode + 2, 4), selected);
  return oneOf(form, forms({}, 40, 54));
}

// Several steps start as a copy of an earlier one and change a few fields, so an edit to atastrez
// also reaches atastrez56 and atastranven, and one to ataslunar_a reaches ataslunar. A field not
// assigned again keeps the copied value, not the default.
std::vector<AttachStep> make() {
  const Forms f2021 = {"20", "21"};
  const Forms balances = forms({"01"}, 40, 54);
  const std::string into = " in LotXXXX";
  const std::vector<std::string> treasury = {"Lot sursa ministere = LOT8011", "Lot sursa judete    = LOT8811"};
  const std::vector<std::string> monthly = {"Lot sursa  = LOT9910"};

  AttachStep atastrez;
  atastrez.module = "atastrez";
  atastrez.title = "Introducere date trezorerii-VENITURI-CHELTUIELI-" + into;
  atastrez.hints = treasury;
  atastrez.twoCodes = true;
  atastrez.order = SourceOrder::indtit;
  atastrez.moves = {{1, 13}};
  atastrez.anulare = {{{13}, f2021}};
  // Both rewrites alter key fields, and the engine filters on the key as it stands after them: a
  // 3175902 revenue row is seen from then on as a row of 5904713, and on a "31" key specialRow
  // holds for it.
  atastrez.before = {Rewrite::inloc_ff, Rewrite::sch_plixa};
  atastrez.octvUpdated = atastrez.octvAppended = 1;
  atastrez.count = Count::byForm;

  AttachStep atas_ven;
  atas_ven.module = "atas_ven";
  atas_ven.title = "Introducere date venituri - trim. precedent-" + into;
  atas_ven.source = "lotven";
  atas_ven.moves = {{1, 9}};
  atas_ven.anulare = {{{9}, {"20"}}};

  // The previous quarter's and year's balances also clear the forms their sources carry beyond
  // the listed ones (02, 53, 54), so that no earlier period's figure is left standing as this one's.
  AttachStep trsbil_trim;
  trsbil_trim.module = "trsbil_trim";
  trsbil_trim.title = "Introducere date solduri bilant - trim. precedent-" + into;
  trsbil_trim.source = "LOTBILTRIM";
  trsbil_trim.moves = {{1, 5}, {2, 6}};
  trsbil_trim.anulare = {{{5, 6}, forms({"01", "02", "05", "17", "18", "19", "31"}, 40, 54)}};

  AttachStep trsbil_tr1;
  trsbil_tr1.module = "trsbil_tr1";
  trsbil_tr1.title = "Introducere date solduri bilant - an. precedent-" + into;
  trsbil_tr1.source = "LOTBILAN";
  trsbil_tr1.moves = {{1, 15}};
  // To the forms trsbil_trim clears this adds 25, 26, 28 and 29: 11 listed and 15 generated, 26 in
  // all.
  trsbil_tr1.anulare = {{{15}, forms({"01", "02", "05", "17", "18", "19", "31", "25", "26", "28", "29"}, 40, 54)}};

  AttachStep ataslunar_a;
  ataslunar_a.module = "ataslunar_a";
  ataslunar_a.title = "Introducere date lunare-luna precedenta - in LotXXXX-TRIM-DDS";
  ataslunar_a.hints = monthly;
  ataslunar_a.twoCodes = true;
  ataslunar_a.order = SourceOrder::indtit;
  // The list is captured by value because the predicate is kept in a static vector and is called
  // long after make() has returned; a reference would dangle.
  ataslunar_a.takes = [f2021](std::string_view k) {
    return oneOf(formOf(k), f2021) && oneOf(fundingOf(k), {"06", "07", "10", "11", "15", "20"}) && typeOf(k) != "14";
  };
  ataslunar_a.moves = {{1, 15}};
  ataslunar_a.anulare = {{{15}, f2021}};
  ataslunar_a.octvUpdated = ataslunar_a.octvAppended = 1;
  ataslunar_a.count = Count::byForm;

  // LOT9910 holds what the last of its builders wrote: the month's execution rows are those of
  // forms 20 and 21, its balances those of forms 01 and 40 to 54.
  AttachStep ataslunar = ataslunar_a;
  ataslunar.module = "ataslunar";
  ataslunar.title = "Introducere date lunare-luna precedenta -" + into;
  // This replaces the copied predicate whole, so neither the funding list nor the exclusion of
  // type 14 applies here, while the source order, the `octv` flags and the count remain those of
  // ataslunar_a.
  ataslunar.takes = [f2021](std::string_view k) { return oneOf(formOf(k), f2021); };
  ataslunar.moves = {{1, 14}};
  ataslunar.anulare = {{{14}, f2021}};

  AttachStep atastrez56 = atastrez;
  atastrez56.module = "atastrez56";
  atastrez56.hints = {"Lot sursa ministere = LOT8014", "Lot sursa judete    = LOT8814"};
  // The test sees rewritten keys. A form 20, type 01 row of 3175902 with code 350105 has funding
  // 01 in characters 3-4, so sch_plixa first turns it into a 5904713 row, and it is then left out
  // here.
  atastrez56.takes = [](std::string_view k) { return !(holderIs(k, "5904713") && codeOf(k).substr(0, 6) == "350105"); };
  // On a special row column 01 is thus copied twice, to 13 by the inherited move and to 6 by this
  // one.
  atastrez56.specialMoves = {{1, 6}};

  AttachStep trsbil_luna;
  trsbil_luna.module = "trsbil_luna";
  trsbil_luna.title = "Introducere date sold final bilant si form. 40 - luna precedenta-" + into;
  trsbil_luna.source = "LOT9910";
  // The filter and the zeroing share one list, so a row can only be taken for a form whose columns
  // 5 and 6 have been cleared.
  trsbil_luna.takes = [balances](std::string_view k) { return oneOf(formOf(k), balances); };
  trsbil_luna.moves = {{1, 5}, {2, 6}};
  trsbil_luna.anulare = {{{5, 6}, balances}};

  AttachStep trsbil_trprec;
  trsbil_trprec.module = "trsbil_trprec";
  trsbil_trprec.title = "Introducere date sold initial,final bilant si form. 40 - TRIM precedent-" + into;
  trsbil_trprec.source = "LOTBILTRIM";
  // The filter is narrower than the zeroing on form 01: a row there whose characters 3 to 6 are
  // 0222 is cleared in columns 7 and 8 and gets nothing back, so it ends at 0.
  trsbil_trprec.takes = balanceRow;
  trsbil_trprec.moves = {{1, 7}, {2, 8}};
  trsbil_trprec.anulare = {{{7, 8}, balances}};

  AttachStep trsbil_anprec;
  trsbil_anprec.module = "trsbil_anprec";
  trsbil_anprec.title = "Introducere date sold final bilant si form. 40 - AN precedent-" + into;
  trsbil_anprec.source = "LOTBILAN";
  trsbil_anprec.takes = balanceRow;
  trsbil_anprec.moves = {{1, 9}};
  trsbil_anprec.anulare = {{{9}, balances}};

  AttachStep atastranven = atastrez;
  atastranven.module = "atastranven";
  atastranven.title = "Introducere date trezorerii-tranven- in Lot8902";
  atastranven.hints = {"Lot sursa  = LOT8812", "Lot destinatie  = LOT8902"};
  atastranven.moves = {{1, 3}};
  atastranven.anulare = {{{3}, {"20"}}};
  // Where the variant has no count for the form, a form 21 row gets 7 here, against 9 under the
  // byForm that atastrez uses.
  atastranven.count = Count::seven;

  std::vector<AttachStep> all = {atastrez,    atas_ven,    trsbil_trim,   trsbil_tr1,    ataslunar_a, ataslunar,
                                 atastrez56,  trsbil_luna, trsbil_trprec, trsbil_anprec, atastranven};
  // A mistyped column stops the program's first use of the list instead of writing to a wrong
  // field. `moves` and `specialMoves` are tested, with sources 1 to 4 and targets 1 to 15; the
  // steps of planSteps() do not pass through here.
  for (const AttachStep& s : all)
    for (const auto* moves : {&s.moves, &s.specialMoves})
      for (const Move& m : *moves)
        if (m.from < 1 || m.from > 4 || m.to < 1 || m.to > 15) throw std::logic_error("bad column of " + s.module);
  return all;
}

// The lookup is dereferenced untested, so `module` must be the exact name of a step in one of the
// two lists.
void start(Run& run, std::string_view module) { runAttach(run, *attachStep(module)); }

}  // namespace

bool holder65Row(std::string_view key) { return key.substr(0, 2) == "31" && part(key, kOrd, 2) == "65"; }

// For 5904713 only revenue lines count: key "31", "5904713" padded to ten, form 20, type 01 and a
// code with 01 in characters 3-4 is special, while a form 21 row of the same holder is not.
bool specialRow(std::string_view key) {
  return holder65Row(key) || (key.substr(0, 2) == "31" && holderIs(key, "5904713") && revenueLine(key));
}

// Rows already on form 30 are passed over, so the count covers real changes only and a second run
// changes nothing.
long inloc_ff(tb::Table& source) {
  return tb::replaceWhere(
      source,
      [](const tb::Table& t) {
        return t.str("tipunt") == "3" && t.str("codsect") == "1" && t.str("codord").substr(0, 2) == "65" &&
               t.str("codform") != "30";
      },
      [](tb::Table& t) { t.setStr("codform", "30"); });
}

// Neither `tipunt` nor `codsect` is tested, so the holder's revenue lines are renamed in every
// sector; its other rows keep the old code. A renamed row no longer matches, which makes a
// repeated run harmless.
long sch_plixa(tb::Table& source) {
  return tb::replaceWhere(
      source,
      [](const tb::Table& t) {
        const std::string type = t.str("tipind");
        return t.str("codord").substr(0, 7) == "3175902" && t.str("codform") == "20" &&
               (type == "01" || type == "02" || type == "03") && t.str("codind").substr(2, 2) == "01";
      },
      [](tb::Table& t) { t.setStr("codord", "5904713"); });
}

// All holders whose code begins with 90 are folded into one, so lines of two of them that agree in
// sector, type and code end up with the same key.
long sch_190(tb::Table& source) {
  return tb::replaceWhere(
      source,
      [](const tb::Table& t) {
        const std::string type = t.str("tipind");
        return t.str("codord").substr(0, 2) == "90" && t.str("codform") == "20" &&
               (type == "01" || type == "02" || type == "03") && t.str("codind").substr(2, 2) == "01";
      },
      [](tb::Table& t) { t.setStr("codord", "5904713"); });
}

// Built on the first call and unchanged afterwards, which is what lets attachStep hand out
// pointers into it.
const std::vector<AttachStep>& attachSteps() {
  static const std::vector<AttachStep> all = make();
  return all;
}

// The attach steps are searched before the plan steps, so a name present in both would give the
// attach one. An unknown name gives null.
const AttachStep* attachStep(std::string_view module) {
  for (const auto* steps : {&attachSteps(), &planSteps()})
    for (const AttachStep& s : *steps)
      if (s.module == module) return &s;
  return nullptr;
}

void atastrez(Run& run) { start(run, "atastrez"); }
void atas_ven(Run& run) { start(run, "atas_ven"); }
void trsbil_trim(Run& run) { start(run, "trsbil_trim"); }
void trsbil_tr1(Run& run) { start(run, "trsbil_tr1"); }
void ataslunar_a(Run& run) { start(run, "ataslunar_a"); }
void ataslunar(Run& run) { start(run, "ataslunar"); }
void atastrez56(Run& run) { start(run, "atastrez56"); }
void trsbil_luna(Run& run) { start(run, "trsbil_luna"); }
void trsbil_trprec(Run& run) { start(run, "trsbil_trprec"); }
void trsbil_anprec(Run& run) { start(run, "trsbil_anprec"); }
void atastranven(Run& run) { start(run, "atastranven"); }

}  // namespace kempa::transfers
