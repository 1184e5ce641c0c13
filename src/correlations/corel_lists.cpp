// The correlation editor's reading bars: "Specificat", the group and its F9 window, "Afisare",
// "Numar cor" and the two listings through the layout `cap999`.
#include "common/guard.h"
#include "correlations/blocks.h"
#include "correlations/corel_impl.h"
#include "platform/base/text.h"
#include "platform/report/output.h"
#include "platform/report/print_dialog.h"

namespace kempa::correlations::editor {

namespace {

constexpr const char* kFindTitle = "Selectare corelatie specificata";
constexpr const char* kNotFound = "Corelatie inexistenta - Reluati(d,n)?";
constexpr const char* kGroupExists = "Exista grup de corelatii selectat";
constexpr const char* kDropFilter = "Dezactivati acest filtru(d,n)?";
constexpr const char* kSelectGroup = "Selectati grup corelatii(d,n)?";
constexpr const char* kGroupHint = "Puteti completa una sau mai multe pozitii.";
constexpr const char* kNoneFound = "Nici o corelatie gasita - Reluati(d,n)?";
constexpr const char* kDisplayHeading = " VV FF LOG TIPBL SCT SCV    TEXT CORELATII";
constexpr const char* kNextPage = "    Tastati ENTER pt.a continua sau ESC pentru iesire";
constexpr const char* kListEnd = "    Lista terminata";
constexpr const char* kCountTitle = "== NUMAR CORELATII ==";
constexpr const char* kCountText = "In fisier sunt: ";
constexpr const char* kCountUnit = " corelatii";
constexpr const char* kListed = "Listare terminata";
constexpr const char* kListFile = "   Listati fisierul COREL.,Tastati ENTER";
constexpr const char* kSourceTitle = "Listarea corelatiilor dupa sursa";
constexpr const char* kSource = "=SURSA=";
constexpr const char* kLayout = "cap999";
constexpr const char* kListing = "corel.";  // "corel" without extension

constexpr int kPageLines = 17;
constexpr int kTextAt = 28;  // the text lines of "Afisare"

struct KeyParts {
  std::string var, form, nr;
  bool left = false;  // Esc at the first field with nothing typed
};

// "VAR:", "FORM:" and "NR-COR:" in `w` from row `row` on.
KeyParts readKey(sc::Surface& w, int row) {
  // Only Esc on "VAR:" sets `left`; the other two fields are taken as returned, however they were
  // left. Parts may come back empty or shorter than their column, and each caller decides what
  // that means.
  KeyParts k;
  sc::Field var(w, row, 2, "VAR:", 2), form(w, row + 1, 2, "FORM:", 2), nr(w, row + 2, 2, "NR-COR:", 4);
  for (sc::Field* f : {&var, &form, &nr}) f->picture(sc::Picture::digits());
  // All three fields are drawn before the first read, so the whole form is visible while "VAR:" is
  // being filled.
  for (sc::Field* f : {&var, &form, &nr}) f->draw();
  sc::FieldResult r = var.read();
  if (r.how == sc::Exit::Esc) {
    k.left = true;
    return k;
  }
  k.var = trim(r.text);
  k.form = trim(form.read().text);
  k.nr = trim(nr.read().text);
  return k;
}

std::string padLeft(std::string s, size_t width, char c) {
  if (s.size() < width) s.insert(0, width - s.size(), c);
  return s;
}

// The lines a correlation fills in "Afisare".
std::vector<std::string> displayLines(const tb::Table& corel) {
  // A correlation with no valid line count is shown with one line, so it still appears in the
  // list.
  const int n = storedLines(corel, 1);
  std::string head = " " + corel.str("codvar") + " " + corel.str("codform") + " " + corel.str("log");
  // The paddings set the columns under `kDisplayHeading`: `tipbl` at 13, `sector` at 18, `nrsecv`
  // right-aligned at 21 and 22, the text at 28. A change to one side needs the same change to the
  // other.
  head = padTo(head, 13) + corel.str("tipbl");
  head = padTo(head, 18) + corel.str("sector");
  head = padTo(head, 21) + padLeft(std::to_string(corel.num("nrsecv").toLong()), 2, ' ');
  std::vector<std::string> out;
  // Only the first line carries the key and attributes; the following ones have blanks there, so
  // the text stays aligned.
  for (int i = 0; i < n; ++i) out.push_back(padTo(i == 0 ? head : std::string(), kTextAt) + rtrim(storedLine(corel, i)));
  return out;
}

}  // namespace

// Does nothing while a group is active. It repeats until a correlation is found, "VAR:" is left by
// Esc or the user declines another try.
void Editor::sel_cor() {
  if (group_ || !primacor()) return;
  for (;;) {
    KeyParts k;
    {
      sc::Window w(term_, sc::centered(term_, 7, 40), kFindTitle);
      k = readKey(w, 1);
    }
    if (k.left) return;
    // Numbers are stored with leading zeros, so 02, 21 and 5 search for "02210005". Variant and
    // form are filled to their width instead, to keep the parts of the key in place.
    std::string nr = padLeft(k.nr, 4, '0');
    if (gotoKey(padTo(k.var, 2) + padTo(k.form, 2) + nr)) return;
    sc::Answer a = sc::confirmBox(term_, {}, kNotFound, "dn", 'n');
    if (!a.is('d')) {
      // The search may have moved the table, so the correlation shown before is made current
      // again.
      if (!curKey_.empty()) gotoKey(curKey_);
      return;
    }
  }
}

void Editor::lis_filtr() {
  if (!group_) return;
  sc::MessageBox(term_, {kFilterUsed, group_->description}).waitEnter();
}

// An active group must be given up before another can be selected, and it stays dropped even if
// the new selection is then abandoned. The new group is stored as the keys of its first and last
// rows.
void Editor::grup() {
  if (group_) {
    sc::Answer a = sc::confirmBox(term_, {kGroupExists, kFilterUsed, group_->description}, kDropFilter, "dn", 'd');
    if (!a.is('d')) return;
    group_.reset();
    markFilter();
  }
  for (;;) {
    sc::Answer a = sc::confirmBox(term_, {}, kSelectGroup, "dn", 'd');
    if (!a.is('d')) return;
    KeyParts k;
    {
      sc::Window w(term_, sc::centered(term_, 8, 48));
      w.put(0, 2, kGroupHint);
      k = readKey(w, 2);
    }
    if (k.left || k.var.empty()) return;
    Group g;
    g.description = " varianta = " + k.var;
    if (!k.form.empty()) g.description += " formular = " + k.form;
    if (!k.nr.empty()) g.description += " nr-cor = " + k.nr;
    // The key joins variant, form and number without separators, so a part can lengthen the prefix
    // only when those before it are complete. 02, 21 and 00 give "022100", but 0 and 21 give just
    // "0", because "021" would look for variant 02 with a form starting with 1.
    std::string prefix = k.var;
    if (k.var.size() == 2 && !k.form.empty()) {
      prefix += k.form;
      if (k.form.size() == 2 && !k.nr.empty()) prefix += k.nr;
    }
    // Tests each part against the start of its own column, which covers the parts that could not
    // enter the prefix.
    auto meets = [&](const tb::Table& t) {
      return t.str("codvar").rfind(k.var, 0) == 0 && (k.form.empty() || t.str("codform").rfind(k.form, 0) == 0) &&
             (k.nr.empty() || t.str("log").rfind(k.nr, 0) == 0);
    };
    bool found = false;
    Step s(run_);
    s.run("corel", "seek " + prefix, [&] {
      corel_.setOrder("cor");
      // The first row with the prefix need not meet all parts, hence the skipping that follows
      // before the group begins.
      if (!corel_.seek(prefix)) return;
      while (!corel_.eof() && !meets(corel_)) corel_.skip();
      if (corel_.eof()) return;
      found = true;
      g.first = corel_.str("codvar") + corel_.str("codform") + corel_.str("log");
      // The group ends at the first row that does not meet the parts, even if later rows would.
      // Over the demo correlations, 0 and 21 pass over 02200001, take 02210001 to 02210005 and
      // stop at 02800001.
      for (; !corel_.eof() && meets(corel_); corel_.skip())
        g.last = corel_.str("codvar") + corel_.str("codform") + corel_.str("log");
    });
    if (found) {
      group_ = g;
      markFilter();
      if (!curKey_.empty()) gotoKey(curKey_);
      return;
    }
    sc::Answer again = sc::confirmBox(term_, {}, kNoneFound, "dn", 'n');
    if (!again.is('d')) return;
  }
}

// Copies all lines into memory before showing any, so the table is not in use while keys are
// awaited. It reads in `corre` order, then sets `cor` again, and takes no account of an active
// group.
void Editor::listare() {
  std::vector<std::vector<std::string>> all;
  Step s(run_);
  s.run("corel", "list", [&] {
    corel_.setOrder("corre");
    for (corel_.goTop(); !corel_.eof(); corel_.skip()) all.push_back(displayLines(corel_));
    corel_.setOrder("cor");
  });
  const int width = kTextAt + kLineWidth + 4;
  sc::Window w(term_, sc::centered(term_, kPageLines + 6, width));
  size_t next = 0;
  for (;;) {
    w.clear();
    w.put(0, 0, kDisplayHeading);
    int row = 0;
    // A correlation is not split between pages: with 15 rows used, one of two lines still fits and
    // one of three waits for the next page. The `row == 0` case lets each page take at least one,
    // so the loop moves forward.
    while (next < all.size() && (row == 0 || row + static_cast<int>(all[next].size()) <= kPageLines)) {
      for (const std::string& l : all[next]) {
        if (row < kPageLines) w.put(row + 1, 0, l);
        ++row;
      }
      ++next;
    }
    // Also reached at once when the table is empty: the heading and the end message are shown, and
    // only Enter closes the window.
    if (next >= all.size()) {
      w.put(kPageLines + 2, 0, kListEnd);
      w.put(kPageLines + 3, 0, sc::kPressEnter);
      while (term_.getKey() != sc::key::Enter) {
      }
      break;
    }
    w.put(kPageLines + 2, 0, kNextPage);
    sc::Key k;
    do k = term_.getKey();
    while (k != sc::key::Enter && k != sc::key::Esc);
    if (k == sc::key::Esc) break;
  }
  if (!curKey_.empty()) gotoKey(curKey_);
}

void Editor::nr_art() {
  long n = 0;
  Step s(run_);
  s.run("corel", "count", [&] {
    // Rows marked as deleted are hidden before counting. The count covers the whole table, not
    // just an active group.
    corel_.setHideDeleted(true);
    n = corel_.count();
  });
  sc::MessageBox(term_, {kCountTitle, kCountText + std::to_string(n) + kCountUnit}).waitEnter();
  if (!curKey_.empty()) gotoKey(curKey_);
}

void Editor::corlis() {
  Step s(run_);
  bool ok = s.run("lc1", "report form cap999 to file corel.", [&] {
    fillListing(corel_, lc1_, {});
    // Filling leaves `lc1` away from its first row, so it is rewound before the layout runs over
    // it.
    lc1_.goTop();
    report::Document doc = report::runLayout(run_.dataDir(), kLayout, lc1_);
    report::deliver(doc, report::Output::toText(report::outputFile(run_.workdir, kListing)));
  });
  if (!curKey_.empty()) gotoKey(curKey_);
  // The message appears only if filling, layout and writing all went through.
  if (ok) sc::MessageBox(term_, {kListed}).prompt(kListFile).waitEnter();
}

// Prints only the correlations whose text has the given two digits in its sixth and seventh
// characters. Esc leaves before any table is touched.
void Editor::lsur() {
  std::string source;
  {
    sc::Window w(term_, sc::centered(term_, 6, 40));
    w.put(0, 2, kSourceTitle);
    sc::Field f(w, 2, 2, kSource, 2);
    f.picture(sc::Picture::digits());
    for (;;) {
      sc::FieldResult r = f.read();
      if (r.how == sc::Exit::Esc) return;
      source = r.text;
      // The length and blank tests are needed because a partly filled field can hold one digit, or
      // a digit beside a blank, which must not be taken as a source.
      if (source.size() == 2 && source[0] != ' ' && source[1] != ' ') break;
      sc::tell(term_, {"SURSA: doua cifre"});
      f.value(r.text).reentered();
    }
  }
  Step s(run_);
  bool ok = s.run("lc1", "report form cap999 to print", [&] {
    // Offset 5 counts from 0: a text starting with "01/6502" gives "02", so it is listed for
    // source 02.
    fillListing(corel_, lc1_, [&](const tb::Table& t) { return t.str("textl").substr(5, 2) == source; });
    lc1_.goTop();
    report::Document doc = report::runLayout(run_.dataDir(), kLayout, lc1_);
    report::printWithDialog(term_, *run_.printer, doc, kLayout);
  });
  if (!curKey_.empty()) gotoKey(curKey_);
  if (ok) sc::MessageBox(term_, {kListed}).prompt(kListFile).waitEnter();
}

}  // namespace kempa::correlations::editor
