// `fords`, the verification driver: the batch list under `cales`, the opening of everything
// the checks need under the common handler, then the bar menu `form` with its pop-ups `formt`
// (verification, period-check chains, statistics) and `forme` (take-over, end). The period
// checks are started by name from a table of chains; a missing one says so and the chain goes on.
#include <algorithm>
#include <map>
#include <set>

#include "batches/act_sortds_queue.h"
#include "batches/batch.h"
#include "batches/lopc.h"
#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/screen/screen.h"
#include "verification/checks.h"
#include "verification/verification.h"

namespace kempa::verification {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

// The short name under which go() opens its handler scope; the driver is registered under this
// same text in registerVerification.
constexpr const char* kModule = "fords";
constexpr const char* kTitle = "Verificare corelatii";
constexpr const char* kF1Line = "F1=Afisare formulare";
constexpr const char* kListTitle = "Alegere:ENTER";
constexpr const char* kVariant = "Varianta : ";
constexpr const char* kNoVariant = " inexistenta";
constexpr const char* kPressEnter = "Tastati ENTER";
constexpr const char* kF1Prompt = "Tastati Enter ";
constexpr const char* kStatsTitle = "Statistica privind numarul corelatiilor nerezolavte ";
constexpr const char* kStatsPrompt = "Tastati ENTER ";
constexpr const char* kNoOpc = "Cod OPC negasit in NOMOPC";
constexpr const char* kTakeTitle = "Actualizare / Centralizare fisier central";
constexpr const char* kTake1 = "Actualizare UNTFORIN";
constexpr const char* kTake2 = "Centralizare UNTFORIN";
constexpr const char* kTakeEnd = "Sfirsit actualizare";
constexpr const char* kTakeFailed = "Actualizare neefectuata";  // our text
constexpr const char* kTakePrompt = "Tastati Enter";
constexpr const char* kCorrect = "CORECT?(d/n) ";
constexpr const char* kAfterChoice = "Dupa alegere tastati ESC";

// Unit lines per statistics page. They are drawn from row 4, so a full page covers rows 4 to 20
// and leaves the bottom row to the prompt.
constexpr int kStatsPage = 17;

// One line of the chain table. `bar` is the number given in choose(), not the pop-up's own index;
// the two choices are 0-based button indices from quarterChoice() or monthlyChoice(). The modules
// run in the order listed.
struct ChainRow {
  int bar;
  int choice1;  // -1: any
  int choice2;  // -1: any
  std::vector<std::string> modules;
};

// Bars 14, 15: JUDETE 0 / MINISTERE 1, TRIM 0 / AN 1. Bars 19, 20: the six monthly buttons.
const std::vector<ChainRow>& chains() {
  // Built on the first call and kept for the life of the process. chainOf() returns the first row
  // that matches, so a row with -1 placed above a more specific one for the same bar would hide
  // it. The names are plain strings resolved only when startModule() runs, so the build does not
  // catch a misspelt one.
  static const std::vector<ChainRow> all = {
      {14, 0, 0, {"veriftrt_m", "verift_ven", "veribilt_trim", "veribilt_tr1", "veriflunart_a"}},
      {14, 0, 1, {"veriftrt_m", "verift_ven", "verifangt", "veribilt_trim", "veribilt_tr1", "veriflunart_a"}},
      {14, 1, 0, {"verifplt", "veriftrt_m", "verift_ven", "veribilt_trim", "veribilt_tr1", "veriflunart_a"}},
      {14, 1, 1, {"verifplt_an", "veriftrt_m", "verift_ven", "verifangt", "veribilt_trim", "veribilt_tr1", "veriflunart_a"}},
      {15, 0, 0, {"veriftr_m", "verif_ven", "veribil_trim", "veribil_tr1", "veriflunar_a"}},
      {15, 0, 1, {"veriftr_m", "verif_ven", "verifang", "veribil_trim", "veribil_tr1", "veriflunar_a"}},
      {15, 1, 0, {"verifpl", "veriftr_m", "verif_ven", "veribil_trim", "veribil_tr1", "veriflunar_a"}},
      {15, 1, 1, {"verifpl_an", "veriftr_m", "verif_ven", "verifang", "veribil_trim", "veribil_tr1", "veriflunar_a"}},
      {19, 0, -1, {"veriflunart"}},
      {19, 1, -1, {"veriflunart"}},
      {19, 2, -1, {"veriftrt", "verifangt56"}},
      {19, 3, -1, {"verifplt", "veriftrt", "verifangt56"}},
      {19, 4, -1, {"veribil_lunat", "veribil_trprect", "veribil_anprect"}},
      {20, 0, -1, {"veriflunar"}},
      {20, 1, -1, {"veriflunar"}},
      {20, 2, -1, {"veriftr", "verifang56"}},
      {20, 3, -1, {"verifpl", "veriftr", "verifang56"}},
      {20, 4, -1, {"veribil_luna", "veribil_trprec", "veribil_anprec"}},
      {29, -1, -1, {"veriftrt_m"}},
      {30, -1, -1, {"veriftr_m"}},
  };
  return all;
}

// The roles that may take a batch over. forme() tests this twice: once to decide whether the bar
// can be chosen, and again before acting on the choice.
bool mayTakeOver(const Run& run) {
  return run.parol == Role::administrator || run.parol == Role::statements_office ||
         run.parol == Role::financial_execution_office;
}

class Fords {
 public:
  // `run.terminal` is dereferenced here, so it must be set before the driver is started.
  explicit Fords(Run& run) : run_(run), term_(*run.terminal), s_(term_.screen()) {}

  // Runs the session in a fixed order: batch, variant, tables, form table, leftover queue, menu.
  // Each early return clears the screen, and the one taken after openTables() closes whatever had
  // been opened by then. The final closeTables() also serves a session that ended in takeOver(),
  // where the tables are already closed, because it skips those that are not open.
  void go() {
    // The trap lives as long as go() does, so F1 answers in the batch list as well as in the
    // menus. That is why showForms() opens its own tables and does not count on those of `o_`.
    sc::KeyTrap f1(term_, sc::key::F1, [this] { showForms(); });
    s_.clear();
    std::string file = chooseBatch();
    if (file.empty()) return s_.clear();
    auto [nl, lu] = batchOfName(file);
    o_.nl = nl;
    o_.lu = lu;
    // A file name that batchOfName() cannot split gives a blank variant, which variantExists()
    // refuses, so a malformed name ends here with the same message as an unknown variant.
    if (!variantExists()) {
      sc::MessageBox(term_, {kVariant + lu + kNoVariant}).prompt(kPressEnter).waitEnter();
      return s_.clear();
    }
    {
      // The scope covers the opening only, and ends before the menu starts. `varer` is zeroed
      // first because it is the only sign of a failed opening read below; a value left by earlier
      // work would count as a failure.
      HandlerScope scope(run_, erori, kModule);
      run_.varer = 0;
      openTables();
      if (run_.varer) {
        closeTables();
        return s_.clear();
      }
    }
    // Needs the `nrvar` table that openTables() has just built. The entries are copied into
    // `o_.forms`, so they outlast the deletion of that table in closeTables().
    o_.forms = FormTable::of(nrvar_, lu);
    markLeftQueue();
    s_.clear();
    s_.put(0, 0, heading(nl, lu));
    barLoop();
    closeTables();
    s_.clear();
  }

 private:
  // Returns the upper-cased name of the chosen file, or an empty string when the list was left
  // without Enter or holds no file. The emptiness test must come before the index is used, since
  // the list is allowed to open with no lines.
  std::string chooseBatch() {
    s_.put(1, 2, kTitle);
    s_.put(2, 2, kF1Line);
    std::vector<std::string> files = batches::listBatches(run_.batchDir());
    for (std::string& f : files) f = upperAscii(f);
    sc::PickList list(term_, {4, 40, 16, 24}, kListTitle, files);
    list.allowEmpty();
    sc::ListResult r = list.choose();
    if (r.how != sc::Exit::Enter || r.index < 0 || files.empty()) return {};
    return files[static_cast<size_t>(r.index)];
  }

  // True when `nomdet` has a row for the variant. An empty or blank code is refused before the
  // table is opened. If the opening itself fails, `found` keeps its initial false and the caller
  // reports the variant as nonexistent.
  bool variantExists() {
    if (o_.lu.empty() || trim(o_.lu).empty()) return false;
    bool found = false;
    Step step(run_);
    step.open("nomdet", "use nomdet shared order codvar", [&] {
      tb::Table nomdet = tb::Table::open(run_.shared("nomdet"), {tb::Access::Shared, true});
      nomdet.setOrder("codvar");
      found = nomdet.seek(o_.lu);
    });
    return found;
  }

  // Opens each table in its own step, so one failure does not keep the others from being tried;
  // go() then judges the result by `varer`. Every table that the walks search by key is put in its
  // order here.
  void openTables() {
    Step step(run_);
    // The pending table and the batch carry batch number and variant, the term index the variant
    // alone. For LOT0102.DBF, `nl` is "01" and `lu` is "02", giving var0102, dfi02 and lot0102.
    const std::string var = "var" + o_.nl + o_.lu, dfi = "dfi" + o_.lu, lot = "lot" + o_.nl + o_.lu;
    step.open("corel", "use corel shared order cor", [&] {
      o_.corel = tb::Table::open(run_.shared("corel"), {tb::Access::Shared, true});
      o_.corel.setOrder("cor");
    });
    step.open(dfi, "use " + dfi + " shared order flog", [&] {
      o_.dfi = tb::Table::open(run_.shared(dfi + ".dbf"), {tb::Access::Shared});
      o_.dfi.setOrder("flog");
    });
    step.open(var, "use " + var + " shared order unitfz", [&] {
      o_.pending = tb::Table::open(run_.shared(var + ".dbf"), {tb::Access::Shared, false, true});
      o_.pending.setOrder("unitfz");
    });
    // The batch is held exclusively for the whole session, so no other station can open it
    // meanwhile. takeOver() has to release it before its modules start.
    step.open(lot, "use " + lot + " exclusive order titind", [&] {
      std::filesystem::path file = run_.batchDir() / (lot + ".dbf");
      file = files::locate(file);
      o_.batch = tb::Table::open(file, {tb::Access::Exclusive});
      o_.batch.setOrder("titind");
    });
    step.open("variante", "use variante shared order codvar", [&] {
      variante_ = tb::Table::open(run_.shared("variante"), {tb::Access::Shared, true});
      variante_.setOrder("codvar");
    });
    step.open("ffor", "use ffor exclusive order fpind", [&] {
      o_.ffor = tb::Table::open(run_.local("ffor.dbf"), {tb::Access::Exclusive});
      o_.ffor.setOrder("fpind");
    });
    step.open("nomcol", "use nomcol shared order cheie1", [&] {
      o_.nomcol = tb::Table::open(run_.shared("nomcol"), {tb::Access::Shared, true});
      o_.nomcol.setOrder("cheie1");
    });
    step.open("nomopc", "use nomopc shared order cheie1", [&] {
      o_.nomopc = tb::Table::open(run_.shared("nomopc"), {tb::Access::Shared, true});
      o_.nomopc.setOrder("cheie1");
    });
    // The two tables below are derived from `batch`, `nomopc` and `variante`, so they are not
    // attempted unless everything above opened.
    if (run_.varer) return;
    step.open("lopc", "create lopc", [&] { o_.lopc = batches::buildLopc(run_, o_.batch, o_.nomopc); });
    step.open("nrvar", "create nrvar", [&] { buildNrvar(); });
  }

  // Copies the distinct (variant, form, number of columns) triples of `variante` into a local
  // table indexed by variant and form, the order in which FormTable::of reads them.
  void buildNrvar() {
    const std::vector<tb::Field> fields = {{"codvar", tb::FieldType::Character, 2, 0},
                                           {"codform", tb::FieldType::Character, 2, 0},
                                           {"nrval", tb::FieldType::Numeric, 2, 0}};
    nrvar_ = tb::Table::create(run_.local("nrvar.dbf"), fields);
    std::set<std::string> seen;
    // No order is set for the walk, so rows are read as they lie in the table and the first of
    // each set of duplicates is the one copied.
    variante_.setOrder("");
    for (variante_.goTop(); !variante_.eof(); variante_.skip()) {
      const std::string k = variante_.str("codvar") + variante_.str("codform") + variante_.num("nrval").toString(0);
      // insert() reports false for a triple already seen, and the row is skipped. Two rows that
      // differ only in `nrval` are different triples and both are copied.
      if (!seen.insert(k).second) continue;
      nrvar_.appendBlank();
      nrvar_.setStr("codvar", variante_.str("codvar"));
      nrvar_.setStr("codform", variante_.str("codform"));
      nrvar_.setNum("nrval", variante_.num("nrval"));
    }
    nrvar_.indexOn({"varfor", "codvar+codform", ""});
    nrvar_.setOrder("varfor");
  }

  // What a killed capture of this batch left in its queue `actq` is marked before any walk:
  // the rows keep their take-over mark and their correlations become pending.
  void markLeftQueue() {
    const std::filesystem::path file = run_.local("actq.dbf");
    // No queue file is the ordinary case and leaves nothing to mark. The step's result is not
    // tested either, so a failure here does not keep the menu from opening.
    if (!files::fileExists(file)) return;
    Step step(run_);
    step.run("actq", "marcare actq", [&] {
      tb::Table q = tb::Table::open(file, {tb::Access::Exclusive});
      batches::markLeftQueue(q, {o_.nl, o_.lu}, o_.batch, o_.dfi, o_.corel, o_.pending);
      q.close();
    });
  }

  // May be called at any point, after a partial opening or a second time, because it touches only
  // the tables that are open. Each close has its own try, so one that fails is reported and the
  // rest are still closed. The list includes the difference tables that the period checks open
  // inside `o_`; a table added to Open must be added here too.
  void closeTables() {
    for (tb::Table* t : {&o_.corel, &o_.dfi, &o_.pending, &o_.batch, &o_.ffor, &o_.nomcol, &o_.nomopc, &o_.lopc, &o_.ll2, &o_.ll3,
                         &o_.ll70, &o_.ll71, &variante_, &nrvar_}) {
      try {
        if (t->isOpen()) t->close();
      } catch (const Error& e) {
        raise(run_, e, "close");
      }
    }
    try {
      // The files can go only after `nrvar_` is closed above. A failed deletion is ignored: they
      // are scratch files, and buildNrvar() creates the table anew for each session.
      files::deleteFile(run_.local("nrvar.dbf"));
      files::deleteFile(run_.local("nrvar.cdx"));
    } catch (const Error&) {
    }
  }

  // F1: every column of every form.
  void showForms() {
    // All lines are gathered before the first page is drawn, so an error while reading is reported
    // without leaving a half-filled window on the screen.
    std::vector<std::string> lines;
    try {
      tb::Table nomform = tb::Table::open(run_.shared("nomform"), {tb::Access::Shared, true});
      tb::Table nomcol = tb::Table::open(run_.shared("nomcol"), {tb::Access::Shared, true});
      nomcol.setOrder("cheie1");
      for (nomform.goTop(); !nomform.eof(); nomform.skip()) {
        const std::string form = nomform.str("codform");
        // With `nomcol` ordered by a key that begins with the form code, a seek lands on the
        // form's first column and the walk ends at the first key with another prefix. A form
        // without columns adds no line.
        for (bool f = nomcol.seek(form); f && !nomcol.eof() && nomcol.keyStartsWith(form); nomcol.skip())
          lines.push_back(form + " " + nomform.str("dens") + " " + nomcol.str("codcol") + " " + nomcol.str("dens"));
      }
    } catch (const Error& e) {
      raise(run_, e, "afisare formulare");
      return;
    }
    sc::Window w(term_, {0, 0, term_.rows(), term_.cols()}, {}, sc::Window::Frame::None);
    // The last row holds the prompt and the one above it stays blank. With 25 rows a page shows 23
    // lines, and the second page starts at line index 23.
    const int per = w.rows() - 2;
    // The `i == 0` test lets an empty list through once, so the user still gets a screen with a
    // prompt.
    for (size_t i = 0; i < lines.size() || i == 0; i += static_cast<size_t>(per)) {
      w.clear();
      for (size_t j = i; j < lines.size() && j < i + static_cast<size_t>(per); ++j)
        w.put(static_cast<int>(j - i), 0, lines[j]);
      sc::Field f(w, w.rows() - 1, 0, kF1Prompt, 1);
      f.read();
      if (lines.empty()) break;
    }
  }

  // ---- The bar menu and its pop-ups

  void barLoop() {
    // The verification pad returns to the bar when its pop-up is left, whereas the second pad ends
    // the session whatever was done there. This matters after takeOver(), which closes the tables:
    // no path leads from it back to the checks.
    for (;;) {
      s_.put(0, 0, heading(o_.nl, o_.lu));
      sc::BarMenu bar(term_, 1, 0);
      // The bar is a local rebuilt on each pass, so the pointer must be set again every time.
      // runBar() uses it only while formt() is running, when this object is still alive.
      bar_ = &bar;
      int pTit = bar.add("Titulari/Indicatori", 'T');
      bar.add("Iesire", 'I');
      int pad = bar.choose();
      if (pad == sc::BarMenu::kEscaped) continue;
      if (pad == pTit) {
        formt(bar.popupCorner(pad));
      } else {
        forme(bar.popupCorner(pad));
        bar_ = nullptr;
        return;
      }
    }
  }

  void formt(std::pair<int, int> at) {
    for (;;) {
      int chosen = choose(at);
      if (chosen == 33) return;
      if (chosen > 0) runBar(chosen);
    }
  }

  // The bar of `formt` chosen (its number), 0 after Esc; the pop-up is hidden once chosen.
  int choose(std::pair<int, int> at) {
    {
      sc::PopupMenu m(term_, at.first, at.second);
      // Indexed by bar number, holding the index the pop-up gave to that bar. The numbers run from
      // 1 to 33, hence 34 places; 0 and 31 are not used and stay at -1.
      std::vector<int> bars(34, -1);
      auto heading = [&](int n, const char* p) { bars[static_cast<size_t>(n)] = m.add(sc::Bar::heading(p)); };
      auto sep = [&](int n, const char* p) { bars[static_cast<size_t>(n)] = m.add(sc::Bar::separator(p)); };
      auto choice = [&](int n, const char* p) { bars[static_cast<size_t>(n)] = m.add(sc::Bar::choice(p, '\0')); };
      const char* heads[] = {"VERIFICARE", "VERIF.COL. TOTAL", "VERIF.TRIMESTRIALE", "VERIF.LUNARE",
                             "VERIF. TITL.85", "VERIF.TRIM.TREZORERII"};
      const char* lines[] = {"----------", "----------------", "------------------", "-------------",
                             "--------------", "------------------"};
      for (int g = 0; g < 6; ++g) {
        // Each group takes five numbers: heading, separator, subheading, all units, one unit. The
        // third group (g = 2) starts at 11, so its choices are 14 and 15, the numbers used in
        // runBar() and in the chain table. Adding or moving a group changes them all.
        const int b = 1 + g * 5;
        heading(b, heads[g]);
        sep(b + 1, lines[g]);
        heading(b + 2, "-toti  ");
        choice(b + 3, "  titularii");
        choice(b + 4, "-un titular");
      }
      choice(32, "-statistica");
      choice(33, "Iesire ");
      int idx = m.choose();
      if (idx == sc::PopupMenu::kEscaped) return 0;
      // Turns the pop-up's index back into the bar number by its position in `bars`. An index that
      // was not recorded would give 34, which runBar() ignores.
      return static_cast<int>(std::find(bars.begin(), bars.end(), idx) - bars.begin());
    }
  }

  void runBar(int bar) {
    // The period checks and their choices have the whole screen; the bar comes back after them.
    struct Hidden {
      // Hides the bar for bars 9 to 30 and shows it again when runBar() ends, by an exception too.
      // The destructor runs after the heading has been rewritten, so the bar is drawn last. The
      // pointer is null for the other bars, which leave the menu row in place.
      sc::BarMenu* b;
      explicit Hidden(sc::BarMenu* m) : b(m) {
        if (b) b->hide();
      }
      ~Hidden() {
        if (b) b->show();
      }
    } hidden(bar >= 9 && bar <= 30 ? bar_ : nullptr);
    switch (bar) {
      case 4: verifyCorrelations(run_, o_, ""); break;
      case 5: verifyOneUnit(run_, o_); break;
      case 9: runChain({"veritott"}); break;
      case 10: runChain({"veritot"}); break;
      case 24: runChain({"verif85"}); break;
      case 25: runChain({"verif85t"}); break;
      // Bars 29 and 30 ask the same two questions as 14 and 15, but their rows in the table accept
      // any answer, so each leads to a single chain.
      case 14: case 15: case 29: case 30: quarterChoice(bar); break;
      case 19: case 20: monthlyChoice(bar); break;
      case 32: statistics(); break;
      default: break;
    }
    // The checks have had the whole screen: the heading comes back with the pop-up.
    s_.fill(2, 0, s_.rows() - 2, s_.cols());
    s_.clearRow(0);
    s_.put(0, 0, heading(o_.nl, o_.lu));
  }

  // Each module runs to its end; one that is missing says so and the chain goes on; a check
  // that sets `stopChain` ends it.
  void runChain(const std::vector<std::string>& modules) {
    // Cleared before the chain so that a stop left by an earlier one does not end this one after
    // its first module, and cleared again afterwards so that it does not leak out.
    run_.stopChain = false;
    // Publishes `o_` for the length of the chain: the modules are started by name with nothing but
    // the run, and reach the open tables through heldOpen().
    HoldOpen hold(run_, o_);
    for (const std::string& m : modules) {
      startModule(run_, m);
      if (run_.stopChain) break;
    }
    run_.stopChain = false;
    s_.fill(2, 0, s_.rows() - 2, s_.cols());
  }

  // "d" runs the chain; "n", and Esc with it, shows the choice again.
  bool confirm(int row) {
    for (;;) {
      sc::Answer a = sc::Confirm(s_, row, 10, kCorrect, "dDnN").ask();
      if (a.yes()) return true;
      if (a.no() || a.how != sc::Exit::Enter) return false;
    }
  }

  void quarterChoice(int bar) {
    const bool all = bar == 14 || bar == 29;
    for (;;) {
      s_.clear();
      s_.put(0, 10, all ? "ALEGERE TIP BUGET - TRIM./AN - TOTI TIT." : "ALEGERE TIP BUGET - TRIM./AN - 1 TIT.");
      s_.put(1, 10, kAfterChoice);
      sc::RadioGroup kind(s_, 3, 10, {"JUDETE", "MINISTERE", "IESIRE"});
      // The button indices are used directly as `choice1` and `choice2` in the chain table, so the
      // order of the labels must match its rows: 0 for JUDETE, 1 for MINISTERE. Index 2 is the way
      // out and has no row.
      int k = kind.run().selected;
      if (k == 2) return s_.clear();
      sc::RadioGroup period(s_, 3, 30, {"TRIM", "AN"});
      int p = period.run().selected;
      if (!confirm(8)) continue;
      s_.clear();
      return runChain(chainOf(bar, k, p));
    }
  }

  void monthlyChoice(int bar) {
    const bool all = bar == 19;
    for (;;) {
      s_.clear();
      s_.put(0, 10, all ? "ALEGERE TIP BUGET - LUNARA - TOTI TIT." : "ALEGERE TIP BUGET - LUNARA - 1 TIT.");
      s_.put(1, 10, kAfterChoice);
      sc::RadioGroup kind(s_, 3, 10,
                          {"Cont exec. Judete", "Cont exec.Ministere", "Art.56 Judete", "Art.56 Ministere", "Bilant",
                           "IESIRE"});
      int k = kind.run().selected;
      if (k == 5) return s_.clear();
      if (!confirm(11)) continue;
      s_.clear();
      // There is no second question for the monthly bars, so -1 is passed; it is accepted because
      // their rows have -1 there as well.
      return runChain(chainOf(bar, k, -1));
    }
  }

  void statistics() {
    s_.fill(2, 0, s_.rows() - 2, s_.cols());
    s_.put(2, 0, kStatsTitle);
    Statistics st;
    Step step(run_);
    // The count is finished, and its table lock released, before any page waits for a key, so a
    // user who leaves the screen standing does not block other stations.
    if (!step.run(o_.pendingName(), "statistica", [&] { st = countPending(o_.pending, o_.nomopc); })) return;
    int row = 0;
    for (size_t i = 0; i < st.lines.size(); ++i) {
      // Tested before a line is drawn, so the page turns only when there is another line to show.
      // Seventeen units give just the closing prompt; an eighteenth clears the rows from 4 down
      // and starts again there.
      if (row == kStatsPage) {
        sc::Field(s_, s_.rows() - 1, 0, kStatsPrompt, 1).read();
        s_.fill(4, 0, s_.rows() - 4, s_.cols());
        row = 0;
      }
      if (st.missing[i]) sc::MessageBox(term_, {kNoOpc}).waitKey();
      s_.put(4 + row++, 0, st.lines[i]);
    }
    sc::Field(s_, s_.rows() - 1, 0, kStatsPrompt, 1).read();
    s_.fill(2, 0, s_.rows() - 2, s_.cols());
  }

  void forme(std::pair<int, int> at) {
    for (;;) {
      sc::PopupMenu m(term_, at.first, at.second);
      m.add(sc::Bar::heading("ACTUALIZARE"));
      m.add(sc::Bar::separator("-----------"));
      // With `cales` set the batch lies under the data path, where the take-over does not look.
      int central = m.add(sc::Bar::choice("Centralizare", 'C', [this] {
        // True here makes the bar unavailable; it is the negation of the condition tested after
        // the choice, and the two must be changed together.
        return !mayTakeOver(run_) || !run_.cales.empty();
      }));
      int leave = m.add(sc::Bar::choice("Iesire", 'I'));
      int i = m.choose();
      if (i == leave) return;
      if (i == central && mayTakeOver(run_) && run_.cales.empty()) takeOver();
    }
  }

  void takeOver() {
    // Gives up the exclusive hold on the batch and the other open tables before the take-over
    // modules start. Nothing reopens them, and the session can only end after this.
    closeTables();
    s_.clear();
    sc::Window w(term_, sc::centered(term_, 8, 50), kTakeTitle);
    w.put(1, 2, kTake1);
    // Each step clears `varer` as it starts: a failure of either is told.
    run_.varer = 0;
    // The module receives the variant first and the batch number second, the reverse of their
    // order in file names.
    bool failed = !startModule(run_, "actdat", {o_.lu, o_.nl}) || run_.varer != 0;
    w.put(2, 2, kTake2);
    // `failed` stands last on purpose: placed first, it would short-circuit the expression and
    // `actcen` would not be started after a failure of `actdat`. As written both are started, and
    // either failure decides the closing text.
    failed = !startModule(run_, "actcen") || run_.varer != 0 || failed;
    w.put(3, 2, failed ? kTakeFailed : kTakeEnd);
    sc::Field(w, 5, 2, kTakePrompt, 1).read();
  }

  Run& run_;
  // Members are initialised in the order of declaration, and `s_` is obtained from `term_`, so
  // `term_` must stay above it.
  sc::Terminal& term_;
  sc::Surface& s_;
  sc::BarMenu* bar_ = nullptr;  // the verification's bar while it is shown
  Open o_;
  // Kept outside Open because only the building of the form table needs them; the checks use
  // `o_.forms`.
  tb::Table variante_, nrvar_;
};

}  // namespace

int FormTable::nrval(const std::string& form) const {
  if (entries.empty()) return 0;
  // Testing the first entry is enough because the entries follow the index on variant and form,
  // where "00" sorts ahead of the other numeric codes. When it is present, entries after it are
  // not consulted.
  if (entries[0].first == "00") return entries[0].second;
  for (const auto& e : entries)
    if (e.first == form) return e.second;
  return 0;
}

FormTable FormTable::of(table::Table& nrvar, const std::string& variant) {
  FormTable f;
  nrvar.setOrder("varfor");
  // Reads the consecutive index keys that begin with the variant. An unknown variant fails the
  // seek and gives an empty table, for which nrval() returns 0. The form code is padded to two
  // characters so that it compares equal to the codes callers pass.
  for (bool ok = nrvar.seek(variant); ok && !nrvar.eof() && nrvar.keyStartsWith(variant); nrvar.skip())
    f.entries.emplace_back(padTo(nrvar.str("codform"), 2), static_cast<int>(nrvar.num("nrval").toLong()));
  return f;
}

Statistics countPending(table::Table& pending, table::Table& nomopc) {
  Statistics st;
  struct Unit {
    std::string key;
    long count = 0;
  };
  std::vector<Unit> units;
  // Waits for the lock without a limit on retries. The throw stands before the try block, so the
  // unlock in its handler runs only when the lock was really obtained.
  if (!pending.lockTable(tb::Retry::forever()))
    throw Error(tb::err::kTableLocked, "Fisier blocat de alta statie " + quote(pending.name()));
  try {
    pending.setOrder("unitfz");
    for (pending.goTop(); !pending.eof(); pending.skip()) {
      const std::string key = padTo(pending.str("codunit"), 12);
      // A new unit starts whenever the key differs from the previous row's, which relies on
      // `unitfz` keeping the rows of one unit together; in another order a unit would appear
      // several times.
      if (units.empty() || units.back().key != key) units.push_back({key, 0});
      const std::string bits = pending.str("bitlog");
      // Each '1' is one pending position, so a row with "0110" adds 2. A unit whose rows hold no
      // '1' is still listed, with a count of 0.
      units.back().count += std::count(bits.begin(), bits.end(), '1');
    }
  } catch (...) {
    pending.unlock();
    throw;
  }
  pending.unlock();
  // The register is consulted only after the unlock, which keeps the lock as short as the count
  // itself.
  for (const Unit& u : units) {
    // In the 12-character key, position 1 is the sector and positions 2 to 11 are the ten
    // characters looked up with it. Padding the key beforehand keeps these substr() calls within
    // the string.
    const std::string sector = u.key.substr(1, 1);
    std::string line = sector + " ";
    bool found = nomopc.seek(sector + u.key.substr(2, 10), tb::Match::Whole);
    if (found) line += nomopc.str("codclas") + " " + nomopc.str("texts");
    std::string n = std::to_string(u.count);
    // The count is right-aligned on three places: 7 becomes two blanks and "7", while 1234 is
    // printed whole. A unit in sector 1 missing from the register gives "1  Nr. cor   7".
    line += " Nr. cor " + std::string(n.size() < 3 ? 3 - n.size() : 0, ' ') + n;
    st.lines.push_back(line);
    st.missing.push_back(!found);
  }
  return st;
}

std::pair<std::string, std::string> batchOfName(const std::string& fileName) {
  const std::string up = upperAscii(fileName);
  const size_t lot = up.find("LOT"), dbf = up.rfind(".DBF");
  // The test on `dbf < 4` keeps the subtractions below from wrapping around, as size_t is
  // unsigned. For "LOT0102.DBF" the extension is at 7, so the pieces start at 3 and 5 and give
  // "01" and "02".
  if (lot == std::string::npos || dbf == std::string::npos || dbf < 4) return {"  ", "  "};
  return {fileName.substr(dbf - 4, 2), fileName.substr(dbf - 2, 2)};
}

std::string heading(const std::string& nl, const std::string& lu) { return "=Verificare   Lot" + nl + lu + "="; }

// A -1 in the row matches any choice, while a -1 passed by the caller matches only such a row. Bar
// 14 with choices 1 and 1 gives the chain that begins with "verifplt_an"; a combination without a
// row gives an empty list, and runChain() then starts nothing.
std::vector<std::string> chainOf(int bar, int choice1, int choice2) {
  for (const ChainRow& r : chains())
    if (r.bar == bar && (r.choice1 == -1 || r.choice1 == choice1) && (r.choice2 == -1 || r.choice2 == choice2))
      return r.modules;
  return {};
}

namespace {
// Keyed by the address of the run, so separate runs do not see each other's tables. The pointers
// are not owned: each is valid only while its HoldOpen exists.
std::map<const Run*, Open*>& holders() {
  static std::map<const Run*, Open*> all;
  return all;
}
}  // namespace

Open* heldOpen(const Run& run) {
  auto it = holders().find(&run);
  return it == holders().end() ? nullptr : it->second;
}

// `saved_` is read before the constructor's body replaces the entry, so it keeps the holder that
// was in force before this one.
HoldOpen::HoldOpen(const Run& run, Open& o) : run_(&run), saved_(heldOpen(run)) { holders()[&run] = &o; }

// Puts the earlier holder back, or removes the entry if there was none. Nested holders must
// therefore be destroyed in the reverse order of their creation, as scoped objects are.
HoldOpen::~HoldOpen() {
  if (saved_) holders()[run_] = saved_;
  else holders().erase(run_);
}

void fords(Run& run) { Fords(run).go(); }

// Makes the driver itself available by name and leaves the registration of the checks to
// registerChecks().
void registerVerification(Registry& r) {
  r.add("fords", fords);
  checks::registerChecks(r);
}

}  // namespace kempa::verification
