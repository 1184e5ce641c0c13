// The frame every period check runs in: entry, unit choice, walk over the rule table, pages
// and page prompts, end message, difference table and listing. Every exit leaves the batch
// without restriction and in its `titind` order.
#include "verification/checks.h"

#include <algorithm>

#include "batches/batch.h"
#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/report/output.h"
#include "platform/report/print_dialog.h"
#include "platform/screen/screen.h"

namespace kempa::verification::checks {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

// Runs one check from its rule table: Frame::go() prepares the difference table, settles the rules
// and unit, walks the batch, then handles the closing prompts and the listing. In the walk, a row
// must pass Qualify, then its Comparisons, and compare() turns a reported difference into a
// Finding that is shown and, if the check names a table, stored. The current page, row and holder
// are kept in the Frame and shared by the header, paging and writing steps. Grouping by unit
// depends on the batch order, so rows of one unit must follow one another.
constexpr const char* kPickTitle = "Alegere ordonator";
constexpr const char* kPickHint = "Selectie cu tasta <ENTER>";
constexpr const char* kHolder = "Titular: ";
constexpr const char* kCaption = "Tip ind                col.";
constexpr int kFirstLine = 5;  // under the title, the unit header and the captions

bool in(const std::vector<std::string>& set, const std::string& v) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

// Only the sign of the factor counts, not its size: {{6, 1}, {13, -1}} over 500 and 120 gives 380.
// An empty member sums to zero.
Decimal value(const Member& m, const tb::Table& batch, const ColumnFields& cols) {
  Decimal sum;
  for (const auto& [col, sign] : m) {
    const Decimal v = batch.num(cols[static_cast<size_t>(col)]);
    sum = sign < 0 ? sum - v : sum + v;
  }
  return sum;
}

// Serves a single run: it holds references to the run, the open tables and the check, so it must
// not outlive them, and its counters are not reset for a second go().
class Frame {
 public:
  Frame(Run& run, Open& o, const Check& c, const std::function<void(long)>& written)
      : run_(run), o_(o), c_(c), written_(written), term_(*run.terminal), s_(term_.screen()) {}

  Ended go() {
    drawTitle();
    // The table is emptied before the first question, so even a run stopped at the choice leaves
    // no rows from an earlier one.
    if (!c_.table.empty() && !openTable()) return leave(Ended::failed);
    if (c_.choice) {
      // The choice replaces the rows and comparisons; title, table, paging and listing still come
      // from the check itself. A null result stops the run.
      rules_ = c_.choice(run_, c_);
      if (!rules_) return leave(Ended::stopped);
      drawTitle();
    }
    // Has to follow the choice, because the restriction is built from the chosen rules.
    restrict();
    std::string unit;
    if (c_.oneUnit) unit = chooseUnit();
    // With no unit chosen the walk is skipped, yet the closing steps still run and the listing is
    // made over an empty table.
    if ((!c_.oneUnit || !unit.empty()) && !walk(unit)) return leave(Ended::escaped);
    pagePrompt();  // any key goes on here
    // A callback takes the place of the end message, closing prompt and listing.
    if (c_.after) {
      c_.after(run_, o_, c_, shown_ > 0);
      return leave(Ended::done);
    }
    if (!c_.endMessage.empty()) {
      s_.clear();
      s_.put(10, 10, c_.endMessage);
      sc::Field(s_, 12, 0, kContinue, 1).endWhenFull().read();
    }
    if (c_.closing != Closing::none) {
      if (c_.closing == Closing::escapable) s_.clear();
      // Esc cancels the listing under `escapable`; under `anyKey` the same prompt merely waits.
      if (!pagePrompt() && c_.closing == Closing::escapable) return leave(Ended::escaped);
    }
    lift();
    if (c_.listing != Listing::none && !list()) return leave(Ended::failed);
    return leave(Ended::done);
  }

 private:
  using Table = tb::Table;

  void drawTitle() {
    s_.clear();
    s_.put(0, 0, c_.title);
    if (!c_.subtitle.empty()) s_.put(1, 0, c_.subtitle);
  }

  // An empty table name also resolves to a table here, so callers test `c_.table` first.
  Table& diff() { return differenceTable(o_, c_.table); }

  bool openTable() {
    Step step(run_);
    return step.open(c_.table, "use " + c_.table + " exclusive", [&] {
      Table& t = diff();
      // A table left open by an earlier run is used again. zap() needs the exclusive access
      // requested here.
      if (!t.isOpen()) t = Table::open(run_.local(c_.table + ".dbf"), {tb::Access::Exclusive});
      t.zap();
    });
  }

  void restrict() {
    std::vector<std::string> forms;
    // Several row rules may name the same form, hence the duplicate test.
    for (const Qualify& q : rules_->qualify)
      if (!in(forms, q.form)) forms.push_back(q.form);
    const int f = o_.batch.field("codform");
    // The captures are copies because the filter goes on being called after this method returns.
    // It tests the form alone; walk() applies the finer conditions.
    o_.batch.setFilter([forms, f](const Table& row) { return in(forms, row.str(f)); });
  }

  void lift() {
    o_.batch.clearFilter();
    o_.batch.setOrder("titind");
    o_.batch.goTop();
  }

  Ended leave(Ended e) {
    try {
      lift();
      // This exit also serves a failed openTable(), so the table may not be open.
      if (!c_.table.empty() && diff().isOpen()) diff().flush();
    } catch (const Error& err) {
      raise(run_, err, "use lot");
    }
    s_.clear();
    return e;
  }

  std::string chooseUnit() {
    std::vector<std::string> lines;
    // The line layout matters below: the sector must be one character and the unit code the last
    // ten.
    for (o_.lopc.goTop(); !o_.lopc.eof(); o_.lopc.skip())
      lines.push_back(o_.lopc.str("codsect") + " " + o_.lopc.str("codclas") + " " + o_.lopc.str("texts") + " " +
                      o_.lopc.str("codord"));
    std::string key, entry;
    {
      s_.put(2, 62, kPickHint);
      sc::PickList list(term_, {3, 2, 18, 58}, kPickTitle, lines);
      list.allowEmpty();
      sc::ListResult r = list.choose();
      s_.fill(2, 0, 1, s_.cols());
      if (r.how == sc::Exit::Enter && r.index >= 0 && !lines.empty()) {
        entry = lines[static_cast<size_t>(r.index)];
        // Builds the key in the shape walk() compares: unit type, sector, code. Sector "1" with
        // code "0000012345" gives "310000012345".
        key = "3" + entry.substr(0, 1) + entry.substr(entry.size() - 10);
        // The balance checks name the holder by the entry: two characters of its class, and
        // the rest from the class's third character on.
        holder_ = {entry.substr(2, 2), entry.substr(4, 60)};
      }
    }
    s_.put(2, 0, "Titular:" + (entry.size() > 2 ? entry.substr(2) : std::string()));
    captions();
    return key;  // empty: nothing chosen, nothing walked
  }

  void captions() {
    if (c_.captions.empty()) return s_.put(c_.captionRow, 0, kCaption);
    for (size_t i = 0; i < c_.captions.size(); ++i) s_.put(c_.captionRow + static_cast<int>(i), 0, c_.captions[i]);
  }

  // The bottom row belongs to the prompt: on a screen of 25 rows the body runs from row 5 to row
  // 23.
  int lastRow() const { return s_.rows() - 2; }

  // The prompt at the foot: false for Esc.
  bool pagePrompt() {
    sc::FieldResult r = sc::Field(s_, s_.rows() - 1, 0, "", 1).endWhenFull().read();
    return r.how != sc::Exit::Esc;
  }

  void clearBody() {
    s_.fill(kFirstLine, 0, lastRow() - kFirstLine + 1, s_.cols());
    row_ = kFirstLine;
    // Forgetting the labels makes the first line of a new page carry its type and code again.
    onPage_.clear();
  }

  bool pageFull() const {
    // A page limit counts findings, not screen rows: with a limit of 10 the page is full at row
    // 15, or at row 25 when spaced. Without a limit, the last body row stays empty.
    if (c_.pageLines > 0) return (row_ - kFirstLine) / (c_.spaced ? 2 : 1) >= c_.pageLines;
    return row_ + 1 > lastRow();
  }

  // Whether the line labelled `label` leaves out the row's type and code; `onPage_` holds the
  // labels of the row shown so far on this page.
  bool omitsTypeCode(const std::string& label) {
    const TypeCode& t = c_.typeCode;
    const bool ofFirst = in(t.firstOf, label);
    // The first label of the `firstOf` group keeps the type and code and sets the flag, so this
    // must be called once per line shown. For `verif85t`, after a "05/06" line, "01>0" repeats
    // them and "02>0" leaves them out.
    const bool keeps = ofFirst && !firstOfSeen_;
    if (ofFirst) firstOfSeen_ = true;
    if (!t.omits || keeps || (!t.on.empty() && !in(t.on, label))) return false;
    return std::any_of(onPage_.begin(), onPage_.end(),
                       [&](const std::string& l) { return t.after.empty() || in(t.after, l); });
  }

  // Returns false when Esc ends a page or a difference row cannot be written; the rest of the
  // batch is then not examined.
  bool walk(const std::string& unit) {
    Table& b = o_.batch;
    if (unit.empty()) b.goTop();
    else b.seek(unit, tb::Match::Prefix);
    const int fu = b.field("tipunt"), fs = b.field("codsect"), fo = b.field("codord"), ff = b.field("codform"),
              ft = b.field("tipind"), fc = b.field("codind");
    const ColumnFields cols = columnFields(b);
    const std::vector<Qualify>& qualify = rules_->qualify;
    std::string lastUnit, lastForm;
    row_ = kFirstLine;
    for (; !b.eof(); b.skip()) {
      const std::string u = b.str(fu) + b.str(fs) + b.str(fo);
      if (!unit.empty() && u != unit) break;
      if (!c_.unitType.empty() && b.str(fu) != c_.unitType) continue;
      const std::string form = b.str(ff), type = b.str(ft), code = b.str(fc);
      // One admitting rule is enough, so several rules for the same form widen the selection.
      if (std::none_of(qualify.begin(), qualify.end(),
                       [&](const Qualify& q) { return q.form == form && q.admits(type, code); }))
        continue;
      int onRow = 0;  // lines shown for this row so far
      onPage_.clear();
      firstOfSeen_ = false;
      for (const Comparison& cmp : rules_->comparisons) {
        if (!cmp.appliesTo(form, type, code)) continue;
        Finding f;
        // Headers and page breaks come after this test, so a unit or form without differences
        // never appears on the screen.
        if (!compare(cmp, b, cols, f)) continue;
        // Saved before `lastUnit` changes below, because the form prompt further down also needs
        // to know whether anything was shown yet.
        const bool first = lastUnit.empty();
        const bool newForm = !c_.formHeader.empty() && form != lastForm;
        if (u != lastUnit || (newForm && !c_.formPromptApart)) {
          if (!first) {
            // The finished page waits for a key before the next unit's header replaces it.
            if (!pagePrompt()) return false;
            if (!c_.unitChangeWait.empty()) sc::Field(s_, s_.rows() - 1, 0, c_.unitChangeWait, 1).endWhenFull().read();
          }
          lastUnit = u;
          // For a single unit the header was already drawn by chooseUnit().
          if (unit.empty()) unitHeader();
          if (newForm && !c_.formPromptApart) formHeader(form);
          clearBody();
        } else if (pageFull() && !(newForm && c_.formPromptApart)) {  // a new form waits below
          if (!pagePrompt()) return false;
          clearBody();
        }
        if (newForm && c_.formPromptApart) {
          // When unit and form change together, the form gets this second prompt of its own.
          if (!first && !pagePrompt()) return false;
          formHeader(form);
          clearBody();
        }
        lastForm = form;
        // This flag reaches just a check's own formatter; the standard line decides through
        // omitsTypeCode(). It is also true at the top of a page, where the row's earlier lines are
        // no longer visible.
        show(f, c_.codeOnEveryLine || onRow++ == 0 || row_ == kFirstLine);
        if (!c_.table.empty() && !write(f)) return false;
      }
    }
    return true;
  }

  // caut_nume: the register is read once per unit shown.
  void unitHeader() {
    const std::string sect = o_.batch.str("codsect"), ord = o_.batch.str("codord");
    // The form header of the last form shown stays until the next form's.
    s_.fill(2, 0, c_.formHeader.empty() ? kFirstLine - 2 : 1, s_.cols());
    if (c_.header == Header::sectorAndCode) {
      s_.put(2, 0, kHolder + sect + " " + rtrim(ord));
    } else {
      // The asterisks stay when the register has no such unit. A check's own writer receives this
      // holder too, so it is set before the seek.
      holder_ = {"**", "**"};
      if (o_.nomopc.seek(padTo(sect, 1) + padTo(ord, 10), tb::Match::Whole))
        holder_ = {o_.nomopc.str("codclas"), o_.nomopc.str("texts")};
      s_.put(2, 0, c_.holderHeader + ord + " " + holder_.clas + " " + holder_.name);
    }
    if (!c_.captions.empty() || c_.headerCaption) captions();
  }

  void formHeader(const std::string& form) {
    s_.fill(3, 0, 1, s_.cols());
    s_.put(3, 0, c_.formHeader + form);
  }

  void show(const Finding& f, bool withCode) {
    std::string l;
    if (c_.format) {
      l = c_.format(f, withCode);
    } else {
      // The 18 blanks hold the place of type, code and their spaces, keeping labels and amounts in
      // their columns.
      if (c_.line == Line::codeOnly) l = rtrim(f.codind) + " ";
      else if (omitsTypeCode(f.label)) l = std::string(18, ' ') + padTo(f.label, 8) + " ";
      else l = f.tipind + " " + f.codind + " " + padTo(f.label, 8) + " ";
      l += screenAmount(f.a, c_.width);
      if (!f.oneValue) l += " " + screenAmount(f.b, c_.width) + " " + screenAmount(f.diff, c_.width);
    }
    // Recorded after the text is built, so a line never counts as its own predecessor.
    onPage_.push_back(f.label);
    s_.put(row_, 0, l);
    row_ += c_.spaced ? 2 : 1;
    ++shown_;
  }

  // scrie_ll2, scrie_ll3: one row of the difference table; the batch stays current.
  bool write(const Finding& f) {
    Step step(run_);
    return step.open(c_.table, "append " + c_.table, [&] {
      Table& t = diff();
      // A check's own writer takes over the whole row, including appending it.
      if (c_.writer) {
        c_.writer(t, o_.batch, f, holder_);
      } else {
        t.appendBlank();
        t.setStr("tipind", f.tipind);
        t.setStr("codind", f.codind);
        t.setStr("codord", f.codord);
        t.setNum("val01", f.a);
        // A single-value finding has no second side, so zeros are stored for it and its
        // difference.
        t.setNum("val02", f.oneValue ? Decimal() : f.b);
        t.setNum("val03", f.oneValue ? Decimal() : f.diff);
        t.setStr("col", f.label);
      }
      if (written_) written_(++writtenRows_);
    });
  }

  // listdif: the layout over the difference table, empty or not.
  bool list() {
    s_.clear();
    Table& t = diff();
    Step step(run_);
    bool made = false;
    bool ok = step.run(c_.layout, "listare " + c_.layout,
                       [&] { made = listdif(run_, t, c_.layout, c_.listing, c_.listTag, c_.listKey); });
    // A failed step ends the check as failed, whereas a listing that was not made merely skips the
    // notice.
    if (!ok) return false;
    // The notice names a listing: it is told only when this run made one.
    if (made && !c_.notice.empty()) sc::notify(term_, {c_.notice}, std::chrono::seconds(3));
    return true;
  }

  Run& run_;
  Open& o_;
  const Check& c_;
  const std::function<void(long)>& written_;
  sc::Terminal& term_;
  sc::Surface& s_;
  const Check* rules_ = &c_;  // the rows and comparisons walked: the check's, or its choice's
  Holder holder_;             // the unit in hand, as its header or the unit choice named it
  int row_ = kFirstLine;
  // Both run over the whole check and survive page changes; `shown_` tells the callback whether
  // any difference appeared.
  long shown_ = 0, writtenRows_ = 0;
  std::vector<std::string> onPage_;  // labels of the current row shown on this page
  bool firstOfSeen_ = false;
};

}  // namespace

bool CodeAt::matches(const std::string& code) const {
  // `at` counts from 1: {5, "56"} looks at the fifth and sixth characters, so "650256" matches and
  // "6502" does not.
  const size_t from = static_cast<size_t>(at - 1);
  for (size_t i = 0; i < text.size(); ++i)  // past the code's end it reads as blanks
    if ((from + i < code.size() ? code[from + i] : ' ') != text[i]) return false;
  return true;
}

bool Qualify::admits(const std::string& type, const std::string& code) const {
  // One test serves both senses of the list: a listed type is refused when `typesExcept` is true,
  // an unlisted one when it is false. An empty list admits all types.
  if (!types.empty() && in(types, type) == typesExcept) return false;
  // Padding lets a short or empty code be cut into chapter and source without running past its
  // end.
  const std::string c = padTo(code, 4);
  if (!sources.empty() && !in(sources, c.substr(2, 2))) return false;
  if (in(chaptersExcept, c.substr(0, 2))) return false;
  if (!std::all_of(codeHas.begin(), codeHas.end(), [&](const CodeAt& h) { return h.matches(code); })) return false;
  // Compares the first character: '9' admits codes starting with "0" to "8" and refuses those
  // starting with "9". Zero switches the test off.
  if (codeBelow != 0 && !(c[0] < codeBelow)) return false;
  return true;
}

bool Comparison::appliesTo(const std::string& f, const std::string& type, const std::string& code) const {
  if (f != form || (!types.empty() && !in(types, type))) return false;
  return std::none_of(notOn.begin(), notOn.end(), [&](const CodeAt& n) { return n.matches(code); });
}

ColumnFields columnFields(const table::Table& batch) {
  // Columns are numbered from 1 and entry 0 has no field behind it, so members must use 1 to
  // `kValues`.
  ColumnFields cols{};
  for (int c = 1; c <= batches::kValues; ++c) cols[static_cast<size_t>(c)] = batch.field(batches::valField(c));
  return cols;
}

bool compare(const Comparison& c, const table::Table& batch, const ColumnFields& cols, Finding& out) {
  const Decimal a = value(c.a, batch, cols);
  // An empty second member makes this a test of the first value itself, as in "09<>0".
  const bool one = c.b.empty();
  const Decimal b = one ? Decimal() : value(c.b, batch, cols);
  // `bMinusA` turns the difference round: with columns 04 = 100 and 05 = 130 it gives 30, which
  // `aboveZero` reports, while the plain direction would give -30.
  const Decimal d = one ? a : (c.bMinusA ? b - a : a - b);
  bool report = false;
  switch (c.rule) {
    case Reported::nonZero: report = !d.isZero(); break;
    case Reported::belowZero: report = d.sign() < 0; break;
    case Reported::aboveZero:
    case Reported::positive: report = d.sign() > 0; break;
  }
  // `out` is left untouched when nothing is reported.
  if (!report) return false;
  out = {batch.str("tipind"), batch.str("codind"), batch.str("codord"), c.label, a, b, d, one};
  return true;
}

std::string screenAmount(const Decimal& d, int width) {
  const std::string t = d.toScreen();
  // Amounts are aligned right and never cut: a text of 5 characters in width 13 gets 8 blanks, and
  // one longer than the width pushes the line out.
  return t.size() >= static_cast<size_t>(width) ? t : std::string(static_cast<size_t>(width) - t.size(), ' ') + t;
}

bool listdif(Run& run, table::Table& t, const std::string& layout, Listing listing, const std::string& tag,
             const std::string& key) {
  t.flush();
  // Indexing comes before goTop() so that the layout starts at the first row of the new order.
  if (!tag.empty()) t.indexOn({tag, key, ""});
  t.goTop();
  report::Document doc = report::runLayout(run.dataDir(), layout, t);
  // Any value but `file` goes to the dialog, so callers must rule out `Listing::none` themselves;
  // the result tells whether a listing was made.
  if (listing != Listing::file) return report::printWithDialog(*run.terminal, *run.printer, doc, layout);
  report::deliver(doc, report::Output::toPrinterFile(report::outputFile(run.workdir, layout)));
  return true;
}

table::Table& differenceTable(Open& o, const std::string& name) {
  if (name == "ll3") return o.ll3;
  if (name == "ll70") return o.ll70;
  if (name == "ll71") return o.ll71;
  // Any other name falls back to `ll2`; a check on a new table needs a branch here, or it would
  // empty and fill `ll2` instead.
  return o.ll2;
}

Ended runCheck(Run& run, Open& o, const Check& c, const std::function<void(long)>& written) {
  return Frame(run, o, c, written).go();
}

}  // namespace kempa::verification::checks
