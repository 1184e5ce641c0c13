// The capture's side operations: new rows for a holder and the walk over them (`acttsp`,
// `addt`), zeroing a holder or one of its forms (`actsgt`), the browse (`actafl`) and the
// statistics (`actsts`), with the pick lists they share with the walk.
#include <cstdio>

#include "batches/act_sortds_impl.h"
#include "batches/blocaj.h"
#include "correlations/blocks.h"
#include "platform/base/decimal.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/table/table_errors.h"

namespace kempa::batches {

namespace {

// Right-aligns the number: 7 in width 5 gives four blanks and "7". A number longer than `width` is
// not cut, so it pushes what follows to the right.
std::string num(long n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*ld", width, n);
  return buf;
}

// Whether the row's values up to its own `nrval` are all 0 (a row of `nrval` 0 is).
bool allZero(const table::Table& t) {
  // The cap at kValues keeps the loop within the value fields of the row. A negative `nrval` runs
  // no step and so counts as all zero, like 0.
  const int n = static_cast<int>(std::min<long long>(t.num("nrval").toLong(), kValues));
  for (int i = 1; i <= n; ++i)
    if (!t.num(valField(i)).isZero()) return false;
  return true;
}

// Pads with blanks up to the zero-based column `col` and appends there. A line already longer than
// `col` keeps its text and the new text follows directly, so a row has to be built from left to
// right.
std::string place(std::string line, size_t col, const std::string& text) {
  if (line.size() < col) line.resize(col, ' ');
  return line + text;
}

}  // namespace

// Counts in one pass, closing a group when its key changes, so the rows of a holder, and within it
// of a form, must stand together in the table's current order; the caller sets that order. The
// sums move up a level as each group closes: form into holder, holder into grand total.
std::vector<std::string> statisticsLines(table::Table& batch) {
  std::vector<std::string> out;
  long holders = 0, rows = 0, zeros = 0;
  std::string unit, form;
  long hForms = 0, hRows = 0, hZeros = 0, fRows = 0, fZeros = 0;
  bool firstForm = true;
  auto endForm = [&] {
    if (form.empty()) return;
    // The holder is written on its first form line alone, without the leading unit type:
    // "3A0000000001" prints as "A 0000000001".
    std::string line = firstForm ? unit.substr(1, 1) + " " + unit.substr(2) : "";
    line = place(line, 19, form);
    line = place(line, 31, num(fRows, 5));
    out.push_back(place(line, 49, num(fZeros, 5)));
    firstForm = false;
    ++hForms;
    hRows += fRows;
    hZeros += fZeros;
    fRows = fZeros = 0;
  };
  auto endHolder = [&] {
    // The open form is closed first, because its counts have to be in the holder's sums before the
    // "Total" line is built.
    endForm();
    if (unit.empty()) return;
    out.push_back(place(place(place("Total", 19, num(hForms, 2)), 31, num(hRows, 5)), 49, num(hZeros, 5)));
    ++holders;
    rows += hRows;
    zeros += hZeros;
    hForms = hRows = hZeros = 0;
  };
  for (batch.goTop(); !batch.eof(); batch.skip()) {
    if (batch.deleted()) continue;
    const std::string u = batch.str("tipunt") + batch.str("codsect") + batch.str("codord");
    const std::string f = batch.str("codform");
    if (u != unit) {
      endHolder();
      unit = u;
      // Clearing the form makes the next test see a change even when the new holder begins with
      // the form the last one ended with; without it the new holder's rows would run on under the
      // old form.
      form.clear();
      firstForm = true;
    }
    if (f != form) {
      endForm();
      form = f;
    }
    ++fRows;
    if (allZero(batch)) ++fZeros;
  }
  // No key change follows the last row, so its form and holder are closed here. On an empty table
  // this does nothing and the result is the "****" line alone, with zeros.
  endHolder();
  out.push_back(place(place("****" + num(holders, 5) + " ", 31, num(rows, 5)), 49, num(zeros, 5)));
  return out;
}

namespace capture {

namespace {

constexpr const char* kHolderTitle = "Ordonator:";
constexpr const char* kFormTitle = "Formular:";
constexpr const char* kChapterTitle = "Capitol:";
constexpr const char* kHolder = "Titular:";
constexpr const char* kFormHeading = "Formularul:";
constexpr const char* kNoCandidate = "nu s-a generat tit./indic.;form diferit de indicator Tastati Enter";
constexpr const char* kFormNotInVariant = "Form lipsa in VARIANTE ";
constexpr const char* kHolderNotInBatch = "Titular lipsa in lot ";
constexpr const char* kFormNotInBatch = "Formular lipsa in lot";
constexpr const char* kAtHolder = " la ordonatorul  ";
constexpr const char* kPressEnter = "Tastati ENTER ";
constexpr const char* kZeroHolder = "Stergere  titular d,n ";
constexpr const char* kZeroForm = "Stergere formular d,n ";
constexpr const char* kStatsExit = "Iesire=ESC";

}  // namespace

// -- Pick lists --------------------------------------------------------------------------------

std::vector<Holder> Capture::holders(bool withTotals) {
  std::vector<Holder> out;
  nomopc_.setOrder("codclas");
  for (nomopc_.goTop(); !nomopc_.eof(); nomopc_.skip()) {
    if (nomopc_.deleted() || trim(nomopc_.str("nrrd")) != "1") continue;
    // A row with a blank `codord` is offered only when asked for: new rows and the walk leave it
    // out, zeroing lets it be picked.
    if (!withTotals && trim(nomopc_.str("codord")).empty()) continue;
    out.push_back({nomopc_.str("codsect"), nomopc_.str("codord"), nomopc_.str("codclas"), nomopc_.str("texts")});
  }
  // afstit and inclot look a holder up by sector and code without setting an order of their own,
  // so `nomopc_` must not be left in the order of this list.
  nomopc_.setOrder("cheie1");
  return out;
}

std::optional<Holder> Capture::chooseHolder(bool withTotals) {
  std::vector<Holder> hs = holders(withTotals);
  std::vector<std::string> lines;
  for (const Holder& h : hs) lines.push_back(h.line());
  // The window grows with the list up to 22 rows: 5 holders give a height of 7, 40 holders give
  // 22. The lines are built in the order of `hs`, so the chosen index serves for both.
  sc::PickList list(term_, {7, 10, std::min<int>(22, static_cast<int>(lines.size()) + 2), 64}, kHolderTitle, lines);
  sc::ListResult r = list.choose();
  if (r.how != sc::Exit::Enter || r.index < 0) return std::nullopt;
  return hs[static_cast<size_t>(r.index)];
}

std::optional<std::string> Capture::chooseForm() {
  sc::TableLines tl = sc::linesOf(nomform_, [](const tb::Table& t) { return t.str("codform") + " " + t.str("dens"); });
  sc::PickList list(term_, {7, 20, std::min<int>(22, static_cast<int>(tl.lines.size()) + 2), 40}, kFormTitle, tl.lines);
  sc::ListResult r = list.choose();
  if (r.how != sc::Exit::Enter || r.index < 0) return std::nullopt;
  nomform_.go(tl.recnos[static_cast<size_t>(r.index)]);
  return nomform_.str("codform");
}

// Offers the type "01" rows whose `nrrd` is 1 and returns the first four characters of the chosen
// code. `codes` is filled in step with `lines`, so the list index finds the full code without
// cutting it out of the text.
std::optional<std::string> Capture::chooseChapter() {
  std::vector<std::string> lines, codes;
  nomind_.setOrder("cheie1");
  for (nomind_.seek("01"); !nomind_.eof() && nomind_.keyStartsWith("01"); nomind_.skip()) {
    if (nomind_.deleted() || trim(nomind_.str("nrrd")) != "1") continue;
    codes.push_back(nomind_.str("codind"));
    lines.push_back(nomind_.str("codind") + " " + nomind_.str("codform") + " " + padTo(nomind_.str("texts"), 30) + " " +
                    nomind_.str("tipind"));
  }
  sc::PickList list(term_, {4, 20, std::min<int>(24, static_cast<int>(lines.size()) + 2), 60}, kChapterTitle, lines);
  sc::ListResult r = list.choose();
  if (r.how != sc::Exit::Enter || r.index < 0) return std::nullopt;
  return codes[static_cast<size_t>(r.index)].substr(0, 4);
}

// -- New rows ----------------------------------------------------------------------------------

void Capture::acttsp() {
  // Cancelling the holder or the form ends the operation. Cancelling a later choice leaves `added`
  // at -1, so the message for no candidate is shown and the walk over the holder's existing rows
  // still follows.
  std::optional<Holder> h = chooseHolder(false);
  if (!h) return;
  afstitChosen(*h);
  std::optional<std::string> chosenForm = chooseForm();
  if (!chosenForm) return clearArea();
  area_->clearRow(1);
  area_->put(1, 1, kFormHeading + *chosenForm);
  int added = -1;  // -1: no candidate
  if (std::optional<std::string> type = chooseType({"01", "25", "26"})) {
    if (std::optional<std::string> code = typeCode()) {
      // The form used from here on comes from the type and code, and may differ from the one
      // picked and shown in the heading.
      const std::string form = newRowsForm(*type, *code);
      // Type "25" goes on with an empty chapter and asks nothing; for the other types a cancelled
      // chapter list means that no rows are added.
      std::optional<std::string> chapter = *type == "25" ? std::optional<std::string>("") : chooseChapter();
      if (chapter) {
        if (!forms_.find(form)) {
          message({kFormNotInVariant + form}, true, kPressEnter);
          // 0 instead of -1 keeps the second message, the one for no candidate, from following
          // this one.
          added = 0;
        } else {
          added = addt(*h, form, *type, *chapter);
        }
      }
    }
  }
  if (added < 0) message({kNoCandidate}, false, "");
  acttop(WalkKind::afterNew, h->unit());
  clearArea();
}

// Appends the candidates not yet in the batch; -1 when there is none.
int Capture::addt(const Holder& h, const std::string& form, const std::string& type, const std::string& chapter) {
  // Both stay empty when the variant has no entry for the form; the candidate test and the `octbl`
  // choice below then work with empty types.
  std::string e, f;
  if (nomdet_.seek(code_.variant + form, tb::Match::Whole)) {
    e = nomdet_.str("tipinde");
    f = nomdet_.str("tipindf");
  }
  const FormEntry* fe = forms_.find(form);
  const int nrval = fe ? std::clamp(fe->nrval, 0, kValues) : 0;
  struct Candidate {
    std::string type, code;
  };
  // Candidates are gathered before the batch is touched, so the result can tell "none exists" (-1)
  // from "all are in the batch already" (0).
  std::vector<Candidate> found;
  nomind_.setOrder("cheie1");
  for (nomind_.goTop(); !nomind_.eof(); nomind_.skip()) {
    if (nomind_.deleted() || trim(nomind_.str("nrrd")) != "1" || nomind_.str("codform") != form) continue;
    const std::string t = nomind_.str("tipind"), c = nomind_.str("codind");
    if (newRowCandidate(e, f, type, chapter, form, t, c)) found.push_back({t, c});
  }
  if (found.empty()) return -1;
  int added = 0;
  batch_.setOrder("titind");
  for (const Candidate& c : found) {
    const std::string key = h.unit() + form + c.type + c.code;
    // The key is unit, form, type and code, so repeating the operation adds just what is still
    // lacking and leaves the values of existing rows alone.
    if (batch_.seek(key, tb::Match::Whole)) continue;
    batch_.appendBlank();
    batch_.setStr("tipunt", "3");
    batch_.setStr("codsect", h.sect);
    batch_.setStr("codord", h.ord);
    batch_.setStr("codform", form);
    batch_.setStr("tipind", c.type);
    batch_.setStr("codind", c.code);
    batch_.setStr("codsort", sortKey(form, c.type, c.code));
    batch_.setNum("nrval", Decimal(nrval));
    batch_.setNum("octv", Decimal(0));
    // The types compare as text: with `e` "10", type "25" gives "b" and "01" gives "n". An empty
    // `e` is padded to two blanks, below any digit, and gives "b". Rows marked "b" appear only in
    // the walk after new rows.
    batch_.setStr("octbl", c.type > padTo(e, 2) ? "b" : "n");
    for (int i = 1; i <= kValues; ++i) batch_.setNum(valField(i), Decimal(0));
    batch_.flush();
    ++added;
  }
  batch_.setOrder("k2");
  return added;
}

// -- Zeroing -----------------------------------------------------------------------------------

void Capture::actsgt(bool wholeHolder) {
  clearArea();
  for (;;) {
    std::optional<Holder> h = chooseHolder(true);
    if (!h) return clearArea();
    afstitChosen(*h);
    const std::string unit = h->unit();
    batch_.setOrder("titind");
    // The prefix is checked again on the row reached, so a seek that stops on a neighbouring key
    // is not taken for this holder. When the holder is absent, the loop asks for another one.
    if (!batch_.seek(unit, tb::Match::Prefix) || !batch_.keyStartsWith(unit)) {
      batch_.setOrder("k2");
      message({kHolderNotInBatch + h->sect + h->ord}, true, kPressEnter);
      continue;
    }
    std::string form;
    if (!wholeHolder) {
      std::optional<std::string> chosen = chooseForm();
      if (!chosen) return clearArea();
      form = *chosen;
      area_->clearRow(1);
      area_->put(1, 1, kFormHeading + form);
      if (!batch_.seek(unit + form, tb::Match::Prefix) || !batch_.keyStartsWith(unit + form)) {
        batch_.setOrder("k2");
        message({kFormNotInBatch + form, kAtHolder + h->sect + h->ord}, true, kPressEnter);
        afstip(form);
        continue;
      }
    }
    sc::Answer a = sc::Confirm(*area_, kHeadLines + 1, 2, wholeHolder ? kZeroHolder : kZeroForm, "dn").ask();
    if (a.how == sc::Exit::Enter && a.is('d')) {
      // Each row's zeros and its take-over mark in one write.
      const std::string key = unit + form;
      // For a whole holder `form` is empty and the key is the unit alone, which covers all its
      // forms. The loop writes values and `octv`, none of them part of the `titind` key, so the
      // rows keep their place while it moves on.
      for (batch_.seek(key, tb::Match::Prefix); !batch_.eof() && batch_.keyStartsWith(key); batch_.skip()) {
        // Zeroes the values up to the row's own `nrval`: with 6, val1 to val6 are cleared and
        // later ones keep their content. A row with 0 gets just the `octv` mark.
        const int n = static_cast<int>(std::clamp<long long>(batch_.num("nrval").toLong(), 0, kValues));
        for (int i = 1; i <= n; ++i) batch_.setNum(valField(i), Decimal(0));
        batch_.setNum("octv", Decimal(1));
      }
      batch_.flush();
      // Zeroing a whole holder also blanks the marks of its correlations; zeroing one form leaves
      // them as they are. The flush comes inside the block, while the lock object still exists.
      if (wholeHolder) {
        WholeLock lock(var_);
        var_.setOrder("unitfz");
        const std::string blank(correlations::kBlockWidth, ' ');
        for (var_.seek(unit); !var_.eof() && var_.keyStartsWith(unit); var_.skip()) var_.setStr("bitlog", blank);
        var_.flush();
      }
    }
    batch_.setOrder("k2");
    return clearArea();
  }
}

// -- The browse ----------------------------------------------------------------------------------

void Capture::actafl() {
  if (!batchExclusive_) {
    // The shared opening is given up first, as it would stand in the way of an exclusive one. Once
    // gained, the exclusive opening is kept, and later calls skip this step.
    batch_.close();
    try {
      batch_ = tb::Table::open(run_.local(batchFile_), {tb::Access::Exclusive});
      batchExclusive_ = true;
    } catch (const Error&) {
      // The table is opened shared again before the error goes on, so the capture still has a
      // usable batch; the flag stays false and the next browse tries again.
      batch_ = tb::Table::open(run_.local(batchFile_), {tb::Access::Shared});
      throw;
    }
  }
  batch_.setOrder("k2");
  batch_.goTop();
  sc::BrowseGrid g(term_, batch_, {1, 0, term_.rows() - 1, term_.cols()});
  // frozen(4) counts columns in the order they are added, so these three and `codform` have to
  // stay the first four.
  g.column("codord", "Ordonator").column("tipind", "Tipind").column("codind", "Indicator");
  g.column("codform", "Formular").column("nrval", "Numar valori");
  for (int i = 1; i <= kValues; ++i)
    if (i != 8) g.column(valField(i));
  // The key columns stay while the values scroll, so that val15 is read against its row.
  g.frozen(4).readOnly();
  g.run();
  batch_.goTop();
}

// -- Statistics --------------------------------------------------------------------------------

void Capture::actsts() {
  // statisticsLines closes a group at each key change, so this order has to be set before the
  // call.
  batch_.setOrder("k2");
  std::vector<std::string> lines = statisticsLines(batch_);
  sc::Window w(term_, {0, 0, term_.rows(), term_.cols()}, "", sc::Window::Frame::None);
  w.put(0, 0, kStatsHeader);
  constexpr int kLines = 24;
  auto wait = [&] {
    sc::Window small(term_, {kLines + 2, 40, 3, 20}, "");
    sc::Field f(small, 0, 1, kStatsExit, 1);
    f.endWhenFull();
    sc::FieldResult r = f.read();
    return r.how == sc::Exit::Esc || r.how == sc::Exit::EscChanged;
  };
  int row = 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Row 0 holds the header and rows 1 to 24 the lines. With 30 lines the first 24 are shown,
    // then a pause, then the other 6.
    if (row > kLines) {
      const bool last = i + 1 == lines.size();
      // Escape ends the display here unless just one line is left: the last line is the grand
      // total, which is shown even so, with a pause of its own.
      if (wait() && !last) break;
      w.fill(1, 0, w.rows() - 1, w.cols());
      row = 1;
    }
    w.put(row++, 0, lines[i]);
    if (i + 1 == lines.size()) wait();
  }
  actecr();
}

}  // namespace capture

}  // namespace kempa::batches
