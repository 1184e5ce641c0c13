// The capture walk (`acttop`): holder, form, then the rows three values to a line, 21 lines to
// a page, moved by the key that leaves the indicator field; the search by `k1` (`prelind`), the
// jump list `indlot` of the walk after new rows (`inclot`) and the headings (`afstit`, `afstip`).
#include <algorithm>

#include "batches/act_sortds_impl.h"
#include "platform/base/decimal.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace kempa::batches::capture {

namespace {

constexpr const char* kHolder = "Titular:";
constexpr const char* kNoHolderInNom = "Titular inexistent in Nom";
constexpr const char* kForm = "Formular:";
constexpr const char* kEconomic = "Clasificatie economica:  ";
constexpr const char* kFunctional = "Clasificatie functionala:";
constexpr const char* kHomeHint = "indicator specificat=tasta HOME";
constexpr const char* kHolderMissing = "Titular lipsa in lot  ";
constexpr const char* kFormMissing = "Formular lipsa in fis. VARIANTE ";
constexpr const char* kFormMissingNew = "Form lipsa in VARIANTE ";
constexpr const char* kPressEnter = "Tastati ENTER ";
constexpr const char* kSearchTitle = "Indicator specific din LOT:";
constexpr const char* kNotInBatch1 = " nu este in lot,";
constexpr const char* kNotInBatch2 = "executati optiunea NOU TIT/INDIC  si reluati";

// The types offered when an indicator is searched for; chooseType drops those that `nomtipi_` does
// not have.
const std::vector<std::string> kSearchTypes = {"01", "02", "03", "09", "10", "13", "14", "25", "26", "30"};

// `k` counts from 0, three values to a line: k = 4, the fifth value, stands on the second line in
// the middle column.
int valueRow(int k) { return k / 3; }
int valueCol(int k) { return kValueCol + (k % 3) * kValueStep; }

}  // namespace

std::string Holder::line() const { return clas + " " + sect + " " + ord + " " + name; }
// Twelve characters, "3", one for the sector and ten for the code. The padding must match unitOf,
// because the walk compares the two as plain strings.
std::string Holder::unit() const { return "3" + padTo(sect, 1) + padTo(ord, 10); }

std::string Capture::unitOf() const {
  return padTo(batch_.str("tipunt"), 1) + padTo(batch_.str("codsect"), 1) + padTo(batch_.str("codord"), 10);
}

// Takes the walk's rows as a fixed list of record numbers, which acttop moves through by index.
// Rows marked other than "n" in `octbl` enter only after new rows were made, so a search hit
// outside the list cannot be jumped to.
std::vector<WalkRow> Capture::walkRows(WalkKind kind) {
  std::vector<WalkRow> rows;
  batch_.setOrder("k2");
  for (batch_.goTop(); !batch_.eof(); batch_.skip()) {
    if (batch_.deleted()) continue;
    if (kind != WalkKind::afterNew && batch_.str("octbl") != "n") continue;
    rows.push_back({batch_.recno(), unitOf(), batch_.str("codform")});
  }
  return rows;
}

// -- Headings --------------------------------------------------------------------------------

void Capture::clearArea() { area_->clear(); }

void Capture::clearRows() { area_->fill(kHeadLines, 0, kRowLines, area_->cols()); }

void Capture::afstit(const std::string& unit) {
  // Takes the unit apart by position, skipping the unit type. `ord` keeps its trailing blanks
  // because the whole-key seek needs the full width; they are trimmed just for display.
  const std::string sect = unit.substr(1, 1), ord = unit.substr(2);
  std::string text = kHolder + sect + "/" + rtrim(ord) + "  ";
  if (nomopc_.seek(sect + ord, tb::Match::Whole))
    text += trim(nomopc_.str("codclas")) + "/" + rtrim(nomopc_.str("texts"));
  else
    text += kNoHolderInNom;
  area_->clearRow(0);
  area_->put(0, 1, text);
}

void Capture::afstitChosen(const Holder& h) {
  area_->clearRow(0);
  area_->put(0, 1, kHolder + h.sect + "/" + rtrim(h.ord) + " " + h.clas + "/" + rtrim(h.name));
}

void Capture::afstip(const std::string& form) {
  // Both heading rows are cleared before the lookup, so a form without an entry in `nomdet_` does
  // not keep the types of the form before it.
  area_->clearRow(1);
  area_->clearRow(2);
  area_->put(1, 1, kForm + form);
  if (!nomdet_.seek(code_.variant + form, tb::Match::Whole)) return;
  const std::string e = nomdet_.str("tipinde"), f = nomdet_.str("tipindf");
  area_->put(1, 16, kEconomic + e + "=" + typeName(e));
  area_->put(2, 16, kFunctional + f + "=" + typeName(f));
}

std::string Capture::typeName(const std::string& type) {
  if (trim(type).empty() || !nomtipi_.seek(type, tb::Match::Whole)) return "";
  return rtrim(nomtipi_.str("dentip"));
}

std::string Capture::indicatorName(const std::string& type, const std::string& code) {
  if (!nomind_.seek(padTo(type, 2) + padTo(code, 14), tb::Match::Whole)) return "";
  return rtrim(nomind_.str("texts"));
}

// Waits for one key on the screen itself, outside the area, then wipes the prompt and its
// one-character field. Both escape exits come back as key::Esc, so callers have one value to test.
sc::Key Capture::pause() {
  sc::Surface& s = term_.screen();
  sc::Field f(s, kPauseRow, 1, sc::kPressAnyKey, 1);
  f.endWhenFull();
  sc::FieldResult r = f.read();
  s.fill(kPauseRow, 1, 1, static_cast<int>(std::string(sc::kPressAnyKey).size()) + 1);
  return (r.how == sc::Exit::Esc || r.how == sc::Exit::EscChanged) ? sc::key::Esc : r.key;
}

// -- The rows --------------------------------------------------------------------------------

void Capture::drawValues(int at, int count) {
  for (int k = 0; k < count; ++k)
    area_->putField(at + valueRow(k), valueCol(k), batch_.str(valField(k + 1)), kValueWidth);
}

// The row's entry goes to `actq`, then its take-over mark, then the values are typed into it.
bool Capture::editValues(long recno, int at, const FormEntry& fe, int count) {
  batch_.go(recno);
  // The journal entry must come before the first change to the row. If the capture is killed
  // later, markLeftQueue finds the entry and completes both the `octv` mark and the marks of the
  // correlations.
  queue({unitOf(), batch_.str("codform"), batch_.str("tipind"), batch_.str("codind")});
  // Goes to the record again, so that the mark lands on this row wherever the queueing left the
  // table.
  batch_.go(recno);
  batch_.setNum("octv", Decimal(1));
  batch_.flush();
  probe(CapturePoint::valuesOpened);
  // Gathers the value numbers the form lets be typed: with 5 values of which 2 and 4 are closed,
  // the cursor visits 1, 3, 5. If none is open the loop is skipped, though the row is already
  // queued and marked.
  std::vector<int> open;
  for (int n = 1; n <= count; ++n)
    if (fe.open(n)) open.push_back(n);
  size_t i = 0;
  while (i < open.size()) {
    const int n = open[i], k = n - 1;
    sc::Field f(*area_, at + valueRow(k), valueCol(k), "", kValueWidth);
    // The number picture refuses an amount too wide for N(17,2) with its message; the cursor stays.
    f.picture(sc::Picture::number(2)).value(batch_.str(valField(n))).escRestores();
    sc::FieldResult r = f.read();
    // Escape drops what was typed in the current field; the values before it are already in the
    // table and stay.
    if (r.how == sc::Exit::Esc || r.how == sc::Exit::EscChanged) break;
    if (r.changed) {
      batch_.setNum(valField(n), Decimal::parse(trim(r.text)));
      batch_.flush();
      probe(CapturePoint::valueTyped);
    }
    // Going back stops at the first open field. Other exits go forward, and leaving the last open
    // field ends the row.
    if (r.how == sc::Exit::Up || r.how == sc::Exit::BackTab) {
      if (i > 0) --i;
    } else {
      ++i;
    }
  }
  drawValues(at, count);
  return true;
}

// -- The walk --------------------------------------------------------------------------------

void Capture::acttop(WalkKind kind, const std::string& startUnit) {
  // Three nested loops, for holder, form and row, share the index `pos`. Keys only move `pos`; a
  // loop ends when the row it points at belongs to another form or holder, and the outer loop then
  // takes up from there. actcor runs before the walk goes to another holder and on the exits
  // through `end`.
  std::vector<WalkRow> rows = walkRows(kind);
  auto indexOf = [&](long recno) -> std::optional<size_t> {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].recno == recno) return i;
    return std::nullopt;
  };
  auto end = [&] {
    actcor();
    clearArea();
  };
  std::optional<Holder> chosen;
  // Moves `pos` to the first row of the chosen holder. On a cancel, or for a holder without rows
  // in this walk, it returns false and leaves `pos` as it was.
  auto choose = [&](size_t& pos) {
    chosen = chooseHolder(false);
    if (!chosen) return false;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].unit == chosen->unit()) {
        pos = i;
        return true;
      }
    message({kHolderMissing + chosen->line()}, false, kPressEnter);
    return false;
  };
  size_t pos = 0;
  if (kind == WalkKind::afterNew) {
    auto first = std::find_if(rows.begin(), rows.end(), [&](const WalkRow& r) { return r.unit == startUnit; });
    if (first == rows.end()) return;
    pos = static_cast<size_t>(first - rows.begin());
  } else if (kind == WalkKind::specified) {
    if (!choose(pos)) return end();
  }
  if (rows.empty()) return;
  const bool afterNew = kind == WalkKind::afterNew;
  std::string unit = rows[pos].unit;
  for (;;) {
    // The heading of the picked entry is used only while the walk is still on that holder; a jump
    // may have led to another one, which is looked up by its unit.
    if (chosen && chosen->unit() == unit) afstitChosen(*chosen);
    else afstit(unit);
    for (;;) {  // the forms of the holder
      const std::string form = rows[pos].form;
      const FormEntry* fe = forms_.find(form);
      if (!fe) {
        message({(afterNew ? kFormMissingNew : kFormMissing) + form}, true, kPressEnter);
        return end();
      }
      afstip(form);
      batch_.go(rows[pos].recno);
      const int count = std::clamp(fe->nrval, 0, kValues);
      const int firstNrval = static_cast<int>(batch_.num("nrval").toLong());
      // Lines per row, rounded up, at least 1: 7 values give (7 + 2) / 3 = 3. The larger of the
      // row's own count and the form's is used. With 21 row lines a page then holds 7 such rows.
      const int lines = std::max({1, (firstNrval + 2) / 3, (count + 2) / 3});
      // The page shows the form's rows from `top` to `shownTo`, each on its own lines: a row
      // moved back to is drawn again where it stands, never a second time below.
      const size_t perPage = static_cast<size_t>(std::max(1, kRowLines / lines));
      size_t top = pos, shownTo = pos;  // shownTo: past the last row drawn while none is
      // The walk may enter a form in the middle, after a jump or when moving up, so its first row
      // is searched for backwards. A page rebuilt further up must not begin before it.
      size_t formStart = pos;
      while (formStart > 0 && rows[formStart - 1].unit == unit && rows[formStart - 1].form == form) --formStart;
      // The place on screen depends on `top` alone: with 3 lines to a row, the third row of the
      // page begins 6 lines below the headings.
      auto drawRow = [&](size_t i) {
        batch_.go(rows[i].recno);
        const int at = kHeadLines + static_cast<int>((i - top) * static_cast<size_t>(lines));
        area_->putField(at, 1, batch_.str("codind"), 14);
        area_->put(at, kNameCol, padTo(indicatorName(batch_.str("tipind"), batch_.str("codind")), 30));
        drawValues(at, count);
      };
      clearRows();
      bool jumped = false;
      while (pos < rows.size() && rows[pos].unit == unit && rows[pos].form == form) {
        if (pos < top) {
          clearRows();
          // The page is rebuilt with the current row at its bottom: with 7 rows to a page and pos
          // = 9, `top` becomes 3, unless the form begins later. `shownTo` goes back to `top` so
          // that the rows above are drawn too.
          top = std::max(formStart, pos + 1 > perPage ? pos + 1 - perPage : 0);
          shownTo = top;
        } else if (pos - top >= perPage) {
          // Going past the bottom waits for a key before the full page is wiped; the new page
          // begins with the current row.
          pause();
          clearRows();
          top = shownTo = pos;
        }
        for (; shownTo < pos; ++shownTo) drawRow(shownTo);
        drawRow(pos);
        shownTo = std::max(shownTo, pos + 1);
        const long recno = rows[pos].recno;
        batch_.go(recno);
        const int at = kHeadLines + static_cast<int>((pos - top) * static_cast<size_t>(lines));
        term_.screen().put(kPauseRow, 40, kHomeHint);
        sc::Field ind(*area_, at, 1, "", 14);
        ind.value(batch_.str("codind")).exitOn(sc::key::Home);
        // Only the way the field was left counts; text typed over the code is not used.
        sc::FieldResult r = ind.read();
        term_.screen().fill(kPauseRow, 40, 1, 40);
        ind.draw();
        switch (r.how) {
          case sc::Exit::Enter:
            editValues(recno, at, *fe, count);
            // A full queue is dealt with at once, so a long run through one holder does not let it
            // grow past the limit.
            if (queue_.size() >= kQueueMax) actcor();
            ++pos;
            continue;
          case sc::Exit::Down:
            ++pos;
            continue;
          case sc::Exit::Up:
            // From the first row of a form this moves into the form before it, or the holder
            // before it, and the loop conditions end the current one. On the very first row it
            // stays.
            if (pos > 0) --pos;
            continue;
          case sc::Exit::PgUp:
            // The first and last row of the whole walk, not of the page or form, so these keys can
            // lead to another holder.
            pos = 0;
            continue;
          case sc::Exit::PgDn:
            pos = rows.size() - 1;
            continue;
          case sc::Exit::Esc:
          case sc::Exit::EscChanged:
            return end();
          default:
            break;
        }
        // Home, and the exits not handled above, come here. A cancelled or failed search, or a hit
        // that is not among the walk's rows, ends the walk.
        std::optional<long> target = afterNew ? std::optional<long>(jumpList()) : prelind(unit, form);
        std::optional<size_t> to = target ? indexOf(*target) : std::nullopt;
        if (!to) return end();
        if (rows[*to].unit != unit) {
          actcor();  // the queue belongs to the holder whose rows were edited
          unit = rows[*to].unit;
          afstit(unit);
        }
        pos = *to;
        // Skips the pause for leaving a form; the form loop starts again and reads form, layout
        // and page from the new `pos`.
        jumped = true;
        break;
      }
      if (jumped) continue;
      // Leaving a form.
      sc::Key k = pause();
      // Only the walk after new rows stops here on Escape. The other walks go on to the next form
      // and test Escape when the holder is left.
      if (afterNew && k == sc::key::Esc) return end();
      if (pos < rows.size() && rows[pos].unit == unit) continue;
      break;
    }
    // Leaving the holder.
    actcor();
    if (afterNew) return clearArea();
    sc::Key k = pause();
    // The test for the end must come before `rows[pos]` is read below, since `pos` is one past the
    // list after the last row.
    if (k == sc::key::Esc || pos >= rows.size()) return clearArea();
    // A walk over specified holders asks for the next one instead of going on in table order.
    if (kind == WalkKind::specified && !choose(pos)) return clearArea();
    unit = rows[pos].unit;
  }
}

// -- The search of a specified indicator ------------------------------------------------------

std::optional<long> Capture::prelind(const std::string& unit, const std::string& formInHand) {
  // The blanks stand for a cancelled type or code: no search is made then, but the message still
  // appears and nothing is returned.
  std::string type = "  ", code(14, ' ');
  if (std::optional<std::string> t = chooseType(kSearchTypes)) {
    type = *t;
    if (std::optional<std::string> c = typeCode()) code = *c;
  }
  std::optional<long> found;
  if (!trim(code).empty()) {
    const std::string form = searchForm(type, code, formInHand);
    // The `k1` key swaps the first two pairs of the code and puts the type between them and the
    // rest: type "01" with code "51020103" gives "02", "51", "01", then "0103" padded to ten.
    const std::string key = unit + form + code.substr(2, 2) + code.substr(0, 2) + type + code.substr(4, 10);
    batch_.setOrder("k1");
    if (batch_.seek(key, tb::Match::Whole)) {
      // Several rows can share the key, so the scan goes on to the first one that is not deleted
      // and has `octbl` "n", the kind listed in the walks that use this search.
      for (; !batch_.eof() && batch_.keyStartsWith(key); batch_.skip())
        if (!batch_.deleted() && batch_.str("octbl") == "n") {
          found = batch_.recno();
          break;
        }
    }
    batch_.setOrder("k2");
  }
  if (!found) message({"Indicatorul:" + type + "/" + rtrim(code) + kNotInBatch1, kNotInBatch2}, false, "");
  return found;
}

std::optional<std::string> Capture::typeCode() {
  sc::Window w(term_, sc::centered(term_, 3, 40), kSearchTitle);
  sc::Field f(w, 0, 2, "Cod indicator:", 14);
  f.picture(sc::Picture::digits()).validate([](const std::string& t) {
    if (trim(t).empty()) return sc::Verdict::refuse({"Codul indicatorului nu poate fi gol"});
    return sc::Verdict::ok();
  });
  sc::FieldResult r = f.read();
  if (r.how == sc::Exit::Esc || r.how == sc::Exit::EscChanged) return std::nullopt;
  // The padding to 14 lets callers cut the code by position however few digits were typed.
  return padTo(trim(r.text), 14);
}

// A type missing from `nomtipi_` is dropped from the list, so the chosen index is looked up in
// `codes`, not in `types`. `name` may be null and is left alone on a cancel.
std::optional<std::string> Capture::chooseType(const std::vector<std::string>& types, std::string* name) {
  std::vector<std::string> lines, codes;
  for (const std::string& t : types) {
    if (!nomtipi_.seek(t, tb::Match::Whole)) continue;
    codes.push_back(t);
    lines.push_back(t + " " + rtrim(nomtipi_.str("dentip")));
  }
  sc::PickList list(term_, {6, 30, std::min<int>(14, static_cast<int>(lines.size()) + 2), 50}, kSearchTitle, lines);
  sc::ListResult r = list.choose();
  if (r.how != sc::Exit::Enter || r.index < 0) return std::nullopt;
  if (name) *name = lines[static_cast<size_t>(r.index)];
  return codes[static_cast<size_t>(r.index)];
}

// -- The jump list of the walk after new rows -------------------------------------------------

void Capture::inclot() {
  // The list is rebuilt from the batch at each call, so it holds the rows as they are now.
  indlot_.zap();
  const long at = batch_.recno();
  for (batch_.goTop(); !batch_.eof(); batch_.skip()) {
    if (batch_.deleted()) continue;
    const std::string type = batch_.str("tipind");
    if (type != "01" && type != "25" && type != "26") continue;
    const std::string sect = batch_.str("codsect"), ord = batch_.str("codord");
    std::string clas;
    if (nomopc_.seek(sect + ord, tb::Match::Whole)) clas = nomopc_.str("codclas");
    indlot_.appendBlank();
    indlot_.setStr("codsect", sect);
    indlot_.setStr("codord", ord);
    indlot_.setStr("codclas", clas);
    indlot_.setStr("tipind", type);
    indlot_.setStr("codind", batch_.str("codind"));
    indlot_.setStr("texts", indicatorName(type, batch_.str("codind")));
    indlot_.setStr("codform", batch_.str("codform"));
  }
  indlot_.flush();
  // Puts the batch back on its row; a position past the last record, as at the end of the table,
  // cannot be gone to and is skipped.
  if (at <= batch_.recordCount()) batch_.go(at);
}

std::optional<long> Capture::jumpList() {
  inclot();
  indlot_.setOrder("indl");
  sc::TableLines tl = sc::linesOf(indlot_, [](const tb::Table& t) {
    return t.str("codsect") + "/" + t.str("codord") + " " + t.str("codclas") + " " + t.str("tipind") + "/" +
           t.str("codind") + " " + t.str("texts") + " " + t.str("codform");
  });
  sc::PickList list(term_, {4, 2, std::min<int>(24, static_cast<int>(tl.lines.size()) + 2), 100}, kSearchTitle,
                    tl.lines);
  sc::ListResult r = list.choose();
  if (r.how != sc::Exit::Enter || r.index < 0) return std::nullopt;
  indlot_.go(tl.recnos[static_cast<size_t>(r.index)]);
  // Rebuilds the `titind` key in the order addt uses: unit, form, type, code. The jump list keeps
  // no record number of the batch, so this key is the way back to the row.
  const std::string key = "3" + indlot_.str("codsect") + indlot_.str("codord") + indlot_.str("codform") +
                          indlot_.str("tipind") + indlot_.str("codind");
  batch_.setOrder("titind");
  std::optional<long> found;
  if (batch_.seek(key, tb::Match::Whole)) found = batch_.recno();
  // The walk's order is set again whether or not the row was found.
  batch_.setOrder("k2");
  return found;
}

}  // namespace kempa::batches::capture
