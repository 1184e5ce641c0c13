// The correlation editor's changes: add and modify (`intr_mod`) through the compiler and the
// store, and delete (`stergere`). Each holds `corel` for this workstation alone from its start
// to its end, and tests the role again, whatever the menu allowed.
#include "common/guard.h"
#include "common/lockuse.h"
#include "correlations/blocks.h"
#include "correlations/corel_impl.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/table/table_errors.h"

namespace kempa::correlations::editor {

namespace {

constexpr const char* kHeldElsewhere = "Fisier corel.dbf blocat de alta statie";
constexpr const char* kDuplicate = "    Dublura cod - nu se introduce";
constexpr const char* kDeleteTitle = "-------STERGERE CORELATIE-------";
constexpr const char* kDeleteAsk = "Stergeti corelatia(D,N)?";

// Our own texts for refused entries.
constexpr const char* kBadVariant = "VARIANTA: doua cifre, diferita de 00";
constexpr const char* kBadForm = "FORMULAR: doua cifre";
constexpr const char* kBadNumber = "NR-COR: un numar de la 1 la 9999";
constexpr const char* kBadTipbl = "TIPBL: d sau n";
constexpr const char* kBadNrsecv = "NR-SECV: un numar de la 1 la 15";
constexpr const char* kBadDif = "DIFERENTA: un numar de la 0 la 9999";

// Empty text is refused here, so `wholeNumber` never passes an empty string to std::stoi, which
// would throw.
bool digitsOnly(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A whole number of 1 to `width` digits, or -1.
int wholeNumber(const std::string& text, size_t width) {
  // Blanks around the number are dropped first. A sign or an inner blank fails the digit test, and
  // the length limit keeps std::stoi from overflowing. With width 4, " 12 " gives 12, while "-5"
  // and "12345" give -1, a value below the range of every caller.
  std::string t = trim(text);
  if (!digitsOnly(t) || t.size() > width) return -1;
  return std::stoi(t);
}

// Reads field `id` from `value` until `check` accepts it (Esc included); returns the accepted
// text, as `check` normalises it, and how the field was left.
struct Read {
  std::string text;
  sc::Exit how;
};
// `check` returns an empty string to accept, or the message to show. It must fill `out` on
// acceptance, because `out` is what the caller gets, not the typed text. Esc is no way out of a
// refused value: the loop ends only on an accepted one.
Read readChecked(sc::Terminal& term, sc::Surface& frame, int id, const std::string& value,
                 const sc::Picture& pic, const std::function<std::string(const std::string&, std::string&)>& check) {
  sc::Field f = makeField(frame, id);
  f.picture(pic).value(value);
  for (;;) {
    sc::FieldResult r = f.read();
    std::string out;
    std::string why = check(r.text, out);
    if (why.empty()) {
      // Drawn again from `out`, so that the screen shows the normalised value, such as "0005"
      // after "5" was typed.
      makeField(frame, id).value(out).draw();
      return {out, r.how};
    }
    sc::tell(term, {why});
    // The refused text stays in the field to be corrected, instead of going back to the initial
    // value.
    f.value(r.text).reentered();
  }
}

}  // namespace

// Reads the parts of the key first, since the proposed number depends on variant and form, and
// ends with a search for the complete key. False means that the caller must drop the add: either
// the key is taken, which is told here, or `run_.varer` is set.
bool Editor::scr_gets1() {
  auto var = [](const std::string& t, std::string& out) -> std::string {
    out = t;
    return digitsOnly(t) && t.size() == 2 && t != "00" ? "" : kBadVariant;
  };
  auto form = [](const std::string& t, std::string& out) -> std::string {
    out = t;
    return digitsOnly(t) && t.size() == 2 ? "" : kBadForm;
  };
  cur_.codvar = readChecked(term_, *frame_, kVar, cur_.codvar, sc::Picture::digits(), var).text;
  cur_.codform = readChecked(term_, *frame_, kForm, cur_.codform, sc::Picture::digits(), form).text;
  // The number after the highest stored for the variant and form.
  int highest = 0;
  Step s(run_);
  s.run("corel", "seek " + cur_.codvar + cur_.codform, [&] {
    corel_.setOrder("cor");
    const std::string prefix = cur_.codvar + cur_.codform;
    // Visits each row whose key starts with variant and form and keeps the greatest number, so
    // gaps left by deletions are not filled: with 0001 and 0004 stored, 0005 is proposed.
    for (bool f = corel_.seek(prefix); f && !corel_.eof() && corel_.keyStartsWith(prefix); corel_.skip())
      highest = std::max(highest, logValue(corel_.str("log")));
  });
  // When the highest number is already in use the field starts empty. The check below refuses an
  // empty entry, so a free lower number has to be typed.
  cur_.log = highest < kMaxNumber ? logText(highest + 1) : std::string();
  auto nr = [](const std::string& t, std::string& out) -> std::string {
    int n = wholeNumber(t, 4);
    if (n < 1 || n > kMaxNumber) return kBadNumber;
    out = logText(n);  // as stored: "5" is "0005"
    return "";
  };
  cur_.log = readChecked(term_, *frame_, kNr, cur_.log, sc::Picture::number(0), nr).text;
  auto tipbl = [](const std::string& t, std::string& out) -> std::string {
    out = t;
    return t == "d" || t == "n" ? "" : kBadTipbl;
  };
  cur_.tipbl = readChecked(term_, *frame_, kTipbl, cur_.tipbl, sc::Picture::oneOf("dn"), tipbl).text;
  bool exists = false;
  // The whole key must match here, unlike the search by prefix above. `tipbl` is not part of the
  // key, so two correlations cannot differ by it alone.
  s.run("corel", "seek " + keyOf(cur_), [&] { exists = corel_.seek(keyOf(cur_), tb::Match::Whole); });
  // `exists` is still false if the search did not complete, so it cannot be trusted before this
  // test.
  if (run_.varer) return false;
  if (exists) {
    scr_mes({kDuplicate});
    return false;
  }
  return true;
}

// Walks the fields by their `FieldId` values, so `kSector` to `kDif` must stay consecutive and in
// screen order, with `kRd1` to `kRd4` side by side: the source line index is `id - kRd1`. Each
// accepted value goes into `cur_` at once.
void Editor::scr_gets2() {
  auto plain = [](const std::string& t, std::string& out) -> std::string {
    out = t;
    return "";
  };
  auto nrsecv = [](const std::string& t, std::string& out) -> std::string {
    int n = wholeNumber(t, 2);
    if (n < 1 || n > 15) return kBadNrsecv;
    out = std::to_string(n);
    return "";
  };
  auto dif = [](const std::string& t, std::string& out) -> std::string {
    int n = wholeNumber(t, 4);
    if (n < 0) return kBadDif;
    out = std::to_string(n);
    return "";
  };
  for (int id = kSector; id <= kDif;) {
    Read r;
    // Taken from `cur_` on each pass, so a field reached again by going back shows what was last
    // entered.
    const std::string value = fieldText(cur_, id);
    if (id == kSector) r = readChecked(term_, *frame_, id, value, sc::Picture::oneOf("0123456789"), plain);
    else if (id == kTipc) r = readChecked(term_, *frame_, id, value, sc::Picture::oneOf("01"), plain);
    else if (id == kNrsecv) r = readChecked(term_, *frame_, id, value, sc::Picture::number(0), nrsecv);
    else if (id == kDif) r = readChecked(term_, *frame_, id, value, sc::Picture::number(0), dif);
    else r = readChecked(term_, *frame_, id, value, sc::Picture::any(), plain);
    // The checks have already normalised the two numeric fields, so the std::stoi calls below get
    // plain digits within range.
    if (id == kSector) cur_.sector = trim(r.text);
    else if (id == kTipc) cur_.tipc = trim(r.text);
    else if (id == kNrsecv) cur_.nrsecv = std::stoi(r.text);
    else if (id == kDif) cur_.dif = std::stoi(r.text);
    else cur_.lines[static_cast<size_t>(id - kRd1)] = rtrim(r.text);
    if ((r.how == sc::Exit::Up || r.how == sc::Exit::BackTab) && id > kSector) --id;
    else ++id;
  }
}

// Holds corel for this workstation alone while it lives (ExclusiveUse over the editor's open).
static ExclusiveUse holdCorel(Run& run, tb::Table& corel) {
  // Closes and opens `corel` in the access asked for, which loses the current row: callers must
  // find their correlation again by key. It keeps references to `run` and `corel`, so both must
  // outlive the returned ExclusiveUse.
  auto reopen = [&run, &corel](tb::Access a) -> bool {
    try {
      // An error on closing is dropped, since the table is opened anew just below.
      if (corel.isOpen()) corel.close();
    } catch (const Error&) {
    }
    // The editor's opens make two automatic retries of a refusal.
    for (int attempt = 1;; ++attempt) {
      try {
        corel = tb::Table::open(run.shared("corel"), {a, false, true});
        corel.setOrder("cor");
        return true;
      } catch (const Error& e) {
        bool refused = e.number() == tb::err::kOpenRefused || e.number() == tb::err::kHeld;
        // Refusals of attempts 1 and 2 lead to another try; the third is final. Other errors are
        // not retried.
        if (refused && attempt < 3) continue;
        // A refused exclusive open is an expected outcome, answered by false alone. A refused
        // shared open is raised as an error, because the editor would be left without its table.
        if (refused && a == tb::Access::Exclusive) return false;
        raise(run, e, a == tb::Access::Exclusive ? "use corel exclusive" : "use corel shared");
        return false;
      }
    }
  };
  return ExclusiveUse(run, reopen, {kHeldElsewhere});
}

// Modifying needs a correlation on the screen, and adding is not done while a group is active.
// Nothing reaches the store before `comp_cor` reports `compiled`; the compiled parts are then
// copied into `cur_` and saved together with the source lines.
void Editor::intr_mod(bool add) {
  if (!administrator()) return;
  if (!add && (!primacor() || curKey_.empty())) return;
  if (add && group_) return;
  const std::string shown = curKey_;
  // Returns to the correlation shown at the start. If it can no longer be found, the fields are
  // blanked and `next` looks for another one, provided that the table holds any.
  auto back = [&] {
    if (shown.empty() || !gotoKey(shown)) {
      init_mem();
      curKey_.clear();
      if (!shown.empty() && primacor()) next();
    }
  };
  ExclusiveUse alone = holdCorel(run_, corel_);
  if (!alone.ok()) return back();
  if (add) {
    init_mem();
    showCurrent();
    if (!scr_gets1()) return back();
  } else if (!gotoKey(shown)) {
    return back();
  }
  // Another pass happens only on `compileAgain`, with the source lines still in `cur_` for
  // correction.
  for (;;) {
    if (add) {
      // The proposal: the value columns of the variant's first row.
      Step s(run_);
      s.run("variante", "seek " + cur_.codvar, [&] {
        if (variante_.seek(cur_.codvar)) cur_.nrsecv = static_cast<int>(variante_.num("nrval").toLong());
        // A variant without a row keeps the value already in `cur_`. Anything outside 1 to 15
        // becomes 1, as the field check would refuse it.
        if (cur_.nrsecv < 1 || cur_.nrsecv > 15) cur_.nrsecv = 1;
      });
    }
    showCurrent();
    scr_gets2();
    Source src;
    src.lines = cur_.lines;
    src.variant = cur_.codvar;
    src.form = cur_.codform;
    src.nrsecv = cur_.nrsecv;
    Compilation comp;
    CompileEnd end = comp_cor(run_, s_, kCompileRow, kCompileCol, src, nomindLookup(nomind_), comp);
    if (end == CompileEnd::compileAgain) continue;
    if (end != CompileEnd::compiled) return back();
    cur_.textc = comp.textc;
    cur_.pozstg = comp.pozstg;
    cur_.nrlin = comp.nrlin;
    cur_.terms = comp.terms;
    SaveResult r = act_cor(run_, add ? Operation::add : Operation::modify, cur_, corel_);
    if (r.status == SaveResult::Status::duplicate) scr_mes({kDuplicate});
    // The key is taken before `back` can overwrite `cur_`, and the new row is looked up after the
    // release, on the table as it is then open.
    const std::string key = keyOf(cur_);
    alone.release();
    if (r.status == SaveResult::Status::saved && gotoKey(key)) return;
    return back();
  }
}

void Editor::stergere() {
  if (!administrator()) return;
  ExclusiveUse alone = holdCorel(run_, corel_);
  if (!alone.ok()) {
    if (!curKey_.empty()) gotoKey(curKey_);
    return;
  }
  // The row is read again under the exclusive hold, so the question and the deletion concern the
  // correlation as it is stored now.
  if (!primacor() || curKey_.empty() || !gotoKey(curKey_)) return;
  sc::Answer a = sc::confirmBox(term_, {kDeleteTitle}, kDeleteAsk, "DNdn", 'N');
  if (!a.yes()) return;
  SaveResult r = act_cor(run_, Operation::remove, cur_, corel_);
  alone.release();
  if (r.status != SaveResult::Status::saved) {
    gotoKey(curKey_);
    return;
  }
  // A group is kept as its first and last keys, and the deleted correlation may be one of them, so
  // the group is dropped and its mark updated.
  group_.reset();
  markFilter();
  // The correlation now at the deleted one's place in `cor` order, or the last one.
  Step s(run_);
  s.run("corel", "seek " + curKey_, [&] {
    corel_.setOrder("cor");
    // `curKey_` still holds the deleted key. After deleting 02210003 the search stops at 02210004
    // if that is the next key. Past the end the last row is taken, and if there is still no row
    // the table is empty and the fields are blanked.
    corel_.seek(curKey_, tb::Match::Whole, tb::Miss::ToNext);
    if (corel_.eof()) corel_.goBottom();
    if (corel_.eof()) {
      init_mem();
      curKey_.clear();
    } else {
      inc_mem();
    }
  });
}

}  // namespace kempa::correlations::editor
