// The correlation editor: its start, screen, menu and navigation. The change, list and help
// procedures live beside it (corel_edit.cpp, corel_lists.cpp, helpco.cpp).
#include "correlations/corel.h"

#include "common/erori.h"
#include "common/guard.h"
#include "common/registry.h"
#include "correlations/blocks.h"
#include "correlations/corel_impl.h"
#include "correlations/pending.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace kempa::correlations {

namespace editor {

namespace {

constexpr const char* kLastRow = "      Ultimul articol";
constexpr const char* kFirstRow = "      Primul articol";

// The table of these is indexed by field id, so its entries must stay in the order of the ids.
struct FieldSpec {
  int row, col;
  const char* prompt;
  int width;
};

// Rows and columns inside the frame.
constexpr FieldSpec kSpecs[kFieldCount] = {
    {0, 1, "VARIANTA:", 2}, {0, 15, "FORMULAR:", 2}, {0, 29, "NR-COR:", 4}, {0, 44, "TIPBL:", 1},
    {2, 1, "SECTOR:", 1},   {2, 15, "TIP-COR:", 1},  {4, 1, "Rd-1 ", kLineWidth},
    {5, 1, "Rd-2 ", kLineWidth}, {6, 1, "Rd-3 ", kLineWidth}, {7, 1, "Rd-4 ", kLineWidth},
    {9, 1, "NR-SECV:", 2},  {9, 15, "DIFERENTA:", 4},
};

// Right-aligns with blanks; a number wider than `width` is kept whole, not cut.
std::string number(int n, int width) {
  std::string t = std::to_string(n);
  return std::string(t.size() < static_cast<size_t>(width) ? static_cast<size_t>(width) - t.size() : 0, ' ') + t;
}

}  // namespace

sc::Field makeField(sc::Surface& frame, int id) {
  const FieldSpec& f = kSpecs[id];
  return sc::Field(frame, f.row, f.col, f.prompt, f.width);
}

std::string fieldText(const Correlation& c, int id) {
  switch (id) {
    case kVar: return c.codvar;
    case kForm: return c.codform;
    case kNr: return c.log;
    case kTipbl: return c.tipbl;
    case kSector: return c.sector;
    case kTipc: return c.tipc;
    case kNrsecv: return number(c.nrsecv, 2);
    case kDif: return number(c.dif, 4);
    // The four source lines: their ids must follow one another from kRd1, as the difference is the
    // index into `lines`.
    default: return c.lines[static_cast<size_t>(id - kRd1)];
  }
}

// The terminal pointer is dereferenced here, so the run must have one before an editor is made.
Editor::Editor(Run& run) : run_(run), term_(*run.terminal), s_(term_.screen()) {}

Editor::~Editor() = default;

bool Editor::administrator() const { return run_.parol == Role::administrator; }

// Opens the three shared tables and the two local work tables, then empties the work tables. On
// false some tables may already be open; the caller closes them.
bool Editor::open() {
  Step s(run_);
  s.open("corel", "use corel shared order cor", [&] {
    corel_ = tb::Table::open(run_.shared("corel"), {tb::Access::Shared, false, true});
    corel_.setOrder("cor");
  });
  s.open("nomind", "use nomind shared order cheie1", [&] {
    nomind_ = tb::Table::open(run_.shared("nomind"), {tb::Access::Shared, true});
    nomind_.setOrder("cheie1");
  });
  s.open("variante", "use variante shared order codvar", [&] {
    variante_ = tb::Table::open(run_.shared("variante"), {tb::Access::Shared, true});
    variante_.setOrder("codvar");
  });
  s.open("vard", "use vard exclusive", [&] { vard_ = tb::Table::open(run_.local("vard"), {tb::Access::Exclusive}); });
  s.open("lc1", "use lc1 exclusive", [&] { lc1_ = tb::Table::open(run_.local("lc1"), {tb::Access::Exclusive}); });
  // A nonzero `varer` ends the start here, before either work table is emptied.
  if (run_.varer) return false;
  s.run("lc1", "zap", [&] { lc1_.zap(); });
  s.run("vard", "zap", [&] { pending_ = listPendingTables(run_, vard_); });
  return run_.varer == 0;
}

// Also runs after a failed start, hence the isOpen test. Errors are swallowed table by table, so
// one that won't close does not keep the next from being closed.
void Editor::closeTables() {
  for (tb::Table* t : {&corel_, &nomind_, &variante_, &vard_, &lc1_}) {
    try {
      if (t->isOpen()) t->close();
    } catch (const Error&) {
    }
  }
}

void Editor::ecran() {
  s_.clear();
  s_.put(kTitleRow, kTitleCol, kTitle);
  // The frame is made once and kept; a later call draws the title and foot anew and reuses it.
  if (!frame_)
    frame_ = std::make_unique<sc::Window>(term_, sc::Rect{kFrameTop, kFrameLeft, kFrameRows, kFrameCols});
  s_.put(kFootRow, kFootCol, kHelpFoot);
  markFilter();
}

// Draws from `cur_`, not from the table, and needs the frame that ecran() makes. The two compile
// rows are cleared so that an earlier outcome does not stand under another correlation.
void Editor::showCurrent() {
  frame_->clear();
  for (int id = 0; id < kFieldCount; ++id) makeField(*frame_, id).value(fieldText(cur_, id)).draw();
  s_.clearRow(kCompileRow);
  s_.clearRow(kCompileRow + 1);
}

void Editor::init_mem() {
  cur_ = Correlation{};  // TIPBL "n", NR-SECV 1, DIFERENTA 0
}

// Loads the row corel stands on, so the caller must have positioned it on one. The key is taken
// last from the loaded fields; next() and previous() find their place again by it.
void Editor::inc_mem() {
  cur_ = Correlation{};
  cur_.codvar = corel_.str("codvar");
  cur_.codform = corel_.str("codform");
  cur_.log = corel_.str("log");
  cur_.tipbl = corel_.str("tipbl");
  cur_.sector = corel_.str("sector");
  cur_.tipc = corel_.str("tipc");
  cur_.nrsecv = static_cast<int>(corel_.num("nrsecv").toLong());
  cur_.dif = static_cast<int>(corel_.num("dif").toLong());
  // When `nrlin` is not a digit from 1 to 4, four lines are read, so no stored text is lost from
  // view.
  cur_.nrlin = storedLines(corel_, kSourceLines);
  for (int i = 0; i < kSourceLines; ++i)
    cur_.lines[static_cast<size_t>(i)] = i < cur_.nrlin ? rtrim(storedLine(corel_, i)) : std::string();
  curKey_ = keyOf(cur_);
}

// Tells whether corel has a row in order `cor`. It leaves the table at the top, so callers must
// position it again themselves.
bool Editor::primacor() {
  bool any = false;
  Step s(run_);
  s.run("corel", "go top", [&] {
    corel_.setOrder("cor");
    corel_.goTop();
    any = !corel_.eof();
  });
  return any;
}

// On a miss `cur_` and `curKey_` keep the correlation shown, though the table's own position has
// moved.
bool Editor::gotoKey(const std::string& key) {
  bool found = false;
  Step s(run_);
  s.run("corel", "seek " + key, [&] {
    corel_.setOrder("cor");
    found = corel_.seek(key, tb::Match::Whole);
    if (found) inc_mem();
  });
  return found;
}

// Positions corel on the correlation shown, or on the one after its place when it is gone.
static bool onCurrent(tb::Table& corel, const std::string& key) {
  corel.setOrder("cor");
  return corel.seek(key, tb::Match::Whole, tb::Miss::ToNext);
}

// Finds its place by key because primacor() has just moved the table, and in a shared table the
// row shown may be gone.
void Editor::next() {
  if (!primacor()) return;
  Step s(run_);
  bool stays = false;
  s.run("corel", "skip", [&] {
    if (curKey_.empty()) {
      corel_.goTop();
    } else if (onCurrent(corel_, curKey_)) {
      // Skipped over only when the row shown still exists. With rows 3, 5, 7 and 5 shown but
      // deleted, the seek already stands on 7, which is the next one.
      corel_.skip();
    }
    if (corel_.eof()) {
      corel_.goBottom();
      stays = true;
    }
    inc_mem();
  });
  if (stays) scr_mes({kLastRow});
}

void Editor::previous() {
  if (!primacor()) return;
  Step s(run_);
  bool stays = false;
  s.run("corel", "skip -1", [&] {
    // If the row shown is gone and nothing follows its place, the bottom row is already the
    // previous one. If a later row was found instead, one step back from it is right: 5 gone from
    // 3, 5, 7 lands on 7, then 3.
    if (curKey_.empty() || (!onCurrent(corel_, curKey_) && corel_.eof())) corel_.goBottom();
    else corel_.skip(-1);
    if (corel_.bof()) {
      corel_.goTop();
      stays = true;
    }
    inc_mem();
  });
  if (stays) scr_mes({kFirstRow});
}

// With a group set this goes to the group's first key; if that row is no longer found, it falls
// back to the first row of the table. last() does the same at the other end.
void Editor::first() {
  if (!primacor()) return;
  if (group_ && gotoKey(group_->first)) return;
  Step s(run_);
  s.run("corel", "go top", [&] {
    corel_.goTop();
    inc_mem();
  });
}

void Editor::last() {
  if (!primacor()) return;
  if (group_ && gotoKey(group_->last)) return;
  Step s(run_);
  s.run("corel", "go bottom", [&] {
    corel_.goBottom();
    inc_mem();
  });
}

void Editor::scr_mes(const std::vector<std::string>& lines) {
  sc::MessageBox(term_, lines).prompt(kPressEnter).waitEnter();
}

// Brings the mark and the F9 trap into line with `group_`. It may be called repeatedly: an
// existing trap is kept while a group stands and released once there is none.
void Editor::markFilter() {
  if (group_) {
    s_.put(kFilterRow, kFilterCol, kFilterMark, sc::attr::Bold);
    if (!f9_) f9_ = std::make_unique<sc::KeyTrap>(term_, sc::key::F9, [this] { lis_filtr(); });
  } else {
    s_.putField(kFilterRow, kFilterCol, "", 20);
    f9_.reset();
  }
}

// Runs one session: start, first correlation, menu loop, teardown. The F1 trap is set before the
// tables open and released on both ways out.
void Editor::run() {
  f1_ = std::make_unique<sc::KeyTrap>(term_, sc::key::F1, [this] { helpco(); });
  s_.clear();
  if (!open()) {
    closeTables();
    f1_.reset();
    s_.clear();
    return;
  }
  // Blank fields and an empty key are the state for an empty table; otherwise the first row
  // replaces them.
  init_mem();
  curKey_.clear();
  if (primacor()) {
    Step s(run_);
    s.run("corel", "go top", [&] { inc_mem(); });
  }
  ecran();
  showCurrent();

  // cor_popup: the bars and their rules.
  sc::PopupMenu menu(term_, kMenuTop, kMenuLeft);
  auto notAdmin = [this] { return !administrator(); };
  menu.add(sc::Bar::heading("CORELATII"));
  // Adaugare is withheld from anyone but an administrator and also while a group is set.
  const int add = menu.add(sc::Bar::choice("Adaugare", 'A', [this] { return !administrator() || group_.has_value(); }));
  const int modify = menu.add(sc::Bar::choice("Modificare", 'M', notAdmin));
  const int remove = menu.add(sc::Bar::choice("Stergere", 'S', notAdmin));
  menu.add(sc::Bar::separator("----------------"));
  const int nextBar = menu.add(sc::Bar::choice("Urmatorul", 'U'));
  const int prevBar = menu.add(sc::Bar::choice("Precedent", 'P'));
  const int firstBar = menu.add(sc::Bar::choice("Primul", 'r'));
  const int lastBar = menu.add(sc::Bar::choice("Ultimul", 't'));
  const int find = menu.add(sc::Bar::choice("Specificat", 'e', [this] { return group_.has_value(); }));
  menu.add(sc::Bar::separator("----------------"));
  const int display = menu.add(sc::Bar::choice("Afisare", 'f'));
  const int groupBar = menu.add(sc::Bar::choice("Grup cor", 'G'));
  const int count = menu.add(sc::Bar::choice("Numar cor", 'N'));
  const int list = menu.add(sc::Bar::choice("Listare", 'L'));
  const int source = menu.add(sc::Bar::choice("Listare sursa", 'L'));
  const int leave = menu.add(sc::Bar::choice("Iesire", 'I'));
  // Esc does not leave the editor; the loop ends with Iesire.
  menu.onEsc(sc::OnEsc::ShowAgain);

  for (;;) {
    int bar = menu.choose();
    if (bar == leave) break;
    // Cleared before the command, so that an error left by the last one does not count against
    // this one.
    run_.varer = 0;
    if (bar == add) intr_mod(true);
    else if (bar == modify) intr_mod(false);
    else if (bar == remove) stergere();
    else if (bar == nextBar) next();
    else if (bar == prevBar) previous();
    else if (bar == firstBar) first();
    else if (bar == lastBar) last();
    else if (bar == find) sel_cor();
    else if (bar == display) listare();
    else if (bar == groupBar) grup();
    else if (bar == count) nr_art();
    else if (bar == list) corlis();
    else if (bar == source) lsur();
    // A command may have changed the group or the correlation in hand, so both displays are
    // refreshed after it.
    markFilter();
    showCurrent();
  }
  // The group must go first: markFilter() then takes its other branch and releases the F9 trap.
  group_.reset();
  markFilter();
  frame_.reset();
  s_.clear();
  closeTables();
  f1_.reset();
}

// Takes `nrlin` as valid when it is a single digit from 1 to 4 once trimmed; otherwise the
// caller's own default stands.
int storedLines(const tb::Table& corel, int otherwise) {
  const std::string nl = trim(corel.str("nrlin"));
  return nl.size() == 1 && nl[0] >= '1' && nl[0] <= '4' ? nl[0] - '0' : otherwise;
}

std::string storedLine(const tb::Table& corel, int i) {
  const std::string textl = corel.str("textl");
  // `textl` holds the lines end to end in slots of 60 characters, so line index 2 starts at 120. A
  // text that ends before the slot gives an empty line.
  const size_t at = static_cast<size_t>(i * kLineWidth);
  return at < textl.size() ? textl.substr(at, kLineWidth) : std::string();
}

// Refills lc1 with one row per source line, in order `corre`: a three-line correlation gives three
// rows with the same heading fields and `nrlin` 1 to 3. An empty `take` accepts every row.
void fillListing(tb::Table& corel, tb::Table& lc1, const std::function<bool(const tb::Table&)>& take) {
  lc1.zap();
  corel.setOrder("corre");
  for (corel.goTop(); !corel.eof(); corel.skip()) {
    if (take && !take(corel)) continue;
    const int lines = storedLines(corel, 1);
    for (int i = 0; i < lines; ++i) {
      lc1.appendBlank();
      for (const char* f : {"codvar", "codform", "log", "sector", "tipc", "tipbl"}) lc1.setStr(f, corel.str(f));
      lc1.setStr("nrlin", std::to_string(i + 1));
      lc1.setNum("dif", corel.num("dif"));
      lc1.setNum("nrsecv", corel.num("nrsecv"));
      lc1.setStr("textl", storedLine(corel, i));
    }
  }
  // Restores the order the navigation works in; corel is left past its last row, not where it
  // stood before.
  corel.setOrder("cor");
}

}  // namespace editor

void corel(Run& run) {
  HandlerScope scope(run, erori, editor::kModule);
  // open() gives up on a nonzero `varer`, so a value left from earlier work would stop the editor
  // at its start. The handler scope is made before the editor and so outlives it.
  run.varer = 0;
  editor::Editor e(run);
  e.run();
}

void registerCorrelations(Registry& r) { r.add("corel", corel); }

}  // namespace kempa::correlations
