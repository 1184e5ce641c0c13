// The work maintenance: works as named lists of situations in `lucrare`, added under the table
// lock this workstation keeps, modified and deleted on the table held alone.
#include <optional>

#include "common/guard.h"
#include "platform/screen/grid.h"
#include "reports/definitions/definitions.h"
#include "reports/definitions/works.h"

namespace kempa::definitions {

namespace {

using reference::Frame;
using reference::MenuItem;
namespace sk = kempa::screen;
namespace tb = kempa::table;
namespace ft = kempa::reference::ft;

constexpr const char* kTitle = "Lucrari de editat ";
constexpr const char* kCodeLabel = "Cod lucrare     :";
constexpr const char* kNameLabel = "Denumire lucrare:";
constexpr const char* kSitLabel = "Cod situatie    :";
constexpr const char* kMarkHint = " Stergere CTRL+T";
constexpr const char* kRename = "Modificati denumirea lucrarii d,n:";
constexpr const char* kDeleteDN = "STERGERE d,n:";
constexpr const char* kBadSituation = "Eroare cod ";
// A work names situations to print: one that `pasdef` lacks would select nothing.
constexpr const char* kNoSituation = "Situatie nedefinita ";

constexpr const char* kWork = "lu";
constexpr const char* kDef = "pd";
constexpr int kCodeRow = 2, kNameRow = 4, kSitRow = 6, kAskRow = 8, kHintRow = 7, kValueCol = 18;

// The grid window, over the lower part of the screen.
constexpr sk::Rect kGridRect{10, 2, 23, 90};

// lucver: the work code on "Cod lucrare     :", asked again until it is a number.
std::optional<std::string> lucver(Frame& f) {
  f.redraw();
  f.setFoot(ft::kExitEsc);
  sk::FieldResult r = f.input(kCodeRow, kValueCol, 2, sk::Picture::any(), {}, workCodeCheck);
  // The callers take the empty result as a cancel and return before they lock or change anything.
  if (r.how == sk::Exit::Esc) return std::nullopt;
  return r.text;
}

// Matches by prefix because the keys go on with the situation code after the work code. On success
// the table stands on the work's first row, which lucmod uses to offer the present name. The
// result is also false when the step ends before the seek is done.
bool seekWork(Frame& f, const std::string& code) {
  bool found = false;
  Step s(f.run());
  s.run("lucrare", "seek " + rtrim(code), [&] { found = f.t(kWork).seek(code, tb::Match::Prefix); });
  return found;
}

// Shows only the rows of `code` while it lives.
struct WorkFilter {
  tb::Table& t;
  WorkFilter(tb::Table& table, const std::string& code) : t(table) {
    // The code is captured by copy, since the filter outlives the constructor's argument. It is
    // compared with the whole field, not as a prefix.
    t.setFilter([code](const tb::Table& r) { return r.str("codluc") == code; });
    t.goTop();
  }
  ~WorkFilter() {
    // The destructor may run while an error is already on its way out, and a second one thrown
    // from here would end the program.
    try {
      if (t.isOpen()) {
        t.clearFilter();
        t.goTop();
      }
    } catch (...) {
    }
  }
};

// Leaves `pd` in order `sit` and moves its position, so callers must not count on either
// afterwards.
bool situationDefined(tb::Table& pd, const std::string& sit) {
  pd.setOrder("sit");
  return pd.seek(sit, tb::Match::Whole);
}

// lucadd with lucscr: a name, then situation codes until Esc.
void lucadd(Frame& f) {
  auto code = lucver(f);
  if (!code) return;
  // A work has no record of its own: the name is repeated in each of its situation rows, so
  // nothing is stored until a first situation is accepted.
  std::string name = f.input(kNameRow, kValueCol, 30).text;
  tb::Table& lu = f.t(kWork);
  // Each accepted situation is written at once. Esc ends the entry but does not take back the rows
  // already added.
  for (;;) {
    f.put(kSitRow, kValueCol, "", 4);
    sk::FieldResult r = f.input(kSitRow, kValueCol, 4, sk::Picture::digits().mustFill());
    if (r.how == sk::Exit::Esc) return;
    const std::string sit = r.text;
    const std::string shown = *code + " " + sit;
    bool held = false;
    Step s(f.run());
    // The key is the work code followed directly by the situation: "05" and "0012" give "050012".
    // Whole matching finds just that pair.
    s.run("lucrare", "seek", [&] { held = lu.seek(*code + sit, tb::Match::Whole); });
    if (held) {
      f.message({ft::kDuplicate + shown});
      continue;
    }
    bool defined = false;
    s.run("pasdef", "seek " + sit, [&] { defined = situationDefined(f.t(kDef), sit); });
    if (!defined) {
      f.message({kNoSituation + sit});
      continue;
    }
    f.lockedAdd(kWork, *code + sit, shown, [&](tb::Table& t) {
      t.appendBlank();
      t.setStr("codluc", *code);
      t.setStr("denluc", name);
      t.setStr("codsit", sit);
    });
  }
}

// The grid's check of a changed situation code: four digits of a defined situation that the
// work does not hold yet.
sk::Verdict situationCheck(tb::Table& lu, tb::Table& pd, const std::string& code, long recno,
                           const std::string& typed) {
  // The format is tested first, before either table is moved: "123" fails on its length and "12a4"
  // on its letter.
  if (typed.size() != 4 || typed.find_first_not_of("0123456789") != std::string::npos)
    return sk::Verdict::refuse({kBadSituation + typed});
  if (!situationDefined(pd, typed)) return sk::Verdict::refuse({kNoSituation + typed});
  bool held = false;
  // Goes through the records by number. The row being edited is left out, or retyping its own code
  // would count as a duplicate, and rows marked for deletion do not block their code.
  for (long r = 1; r <= lu.recordCount() && !held; ++r) {
    if (r == recno) continue;
    lu.go(r);
    held = !lu.deleted() && lu.str("codluc") == code && lu.str("codsit") == typed;
  }
  // The scan moved the table under the grid, so it must be put back on the edited row before any
  // verdict is returned.
  lu.go(recno);
  if (held) return sk::Verdict::refuse({ft::kDuplicate + code + " " + typed});
  return sk::Verdict::ok();
}

// Edits the situations in the grid, removes the marked rows, then offers a new name for what is
// left. `ex` lives until the function returns, so the table stays held alone from the search
// through the purge to the renaming.
void lucmod(Frame& f) {
  auto code = lucver(f);
  if (!code) return;
  reference::ExclusiveUse ex(f, kWork, reference::modifyRefusal());
  if (!ex.ok()) return;
  if (!seekWork(f, *code)) {
    f.message({ft::kMissingModify + *code});
    return;
  }
  tb::Table& lu = f.t(kWork);
  f.put(kHintRow, 2, kMarkHint, 30);
  Step s(f.run());
  bool marked = false;
  s.run("lucrare", "browse", [&] {
    // The filter lives only inside this step, so it is gone before the purge and the second search
    // work on the table.
    WorkFilter only(lu, *code);
    sk::BrowseGrid g(f.term(), lu, kGridRect, kTitle);
    g.column("codluc", {}, true).column("denluc", {}, true);
    sk::GridColumn sit;
    sit.field = "codsit";
    // The check runs each time a changed code is left in the grid. It holds its own copy of the
    // work code, and refers to tables that outlive the grid.
    sit.onLeave = [&lu, &pd = f.t(kDef), c = *code](const sk::GridCell& cell, const std::string& typed) {
      return situationCheck(lu, pd, c, cell.recno, typed);
    };
    g.column(std::move(sit));
    g.markWith(sk::key::ctrl('t'));
    g.run();
    // Reads the marks from the records once the grid has closed. The filter tests only the code,
    // so it does not itself hide marked rows.
    for (lu.goTop(); !lu.eof(); lu.skip(1)) marked = marked || lu.deleted();
  });
  if (marked) f.purge(kWork);
  f.put(kHintRow, 2, "", 30);
  if (!f.confirm(kAskRow, 2, kRename, "DNdn").yes()) return;
  if (!seekWork(f, *code)) return;  // every row was marked
  std::string name = f.input(kNameRow, kValueCol, 30, sk::Picture::any(), lu.str("denluc")).text;
  // Writes the name to each row of the work, so that they keep agreeing. The filter looks only at
  // `codluc`, so changing `denluc` does not drop rows out of the walk.
  s.run("lucrare", "replace denluc", [&] {
    WorkFilter only(lu, *code);
    for (lu.goTop(); !lu.eof(); lu.skip(1)) lu.setStr("denluc", name);
    lu.flush();
  });
}

// Shows the rows of work `code` in the read-only grid; false (after "COD INEXISTENT ") when
// it has none.
bool viewWork(Frame& f, const std::string& code) {
  if (!seekWork(f, code)) {
    f.message({ft::kMissing + code}, true, ft::kPressEnterSp);
    return false;
  }
  tb::Table& lu = f.t(kWork);
  Step s(f.run());
  s.run("lucrare", "browse", [&] {
    WorkFilter only(lu, code);
    sk::BrowseGrid g(f.term(), lu, kGridRect, kTitle);
    g.column("codluc").column("denluc").column("codsit").readOnly();
    g.run();
  });
  return true;
}

// The rows are shown and the question asked while the table is already held alone, so what the
// user confirms is what gets deleted. Any answer but 'd' leaves the work as it was.
void lucstg(Frame& f) {
  auto code = lucver(f);
  if (!code) return;
  reference::ExclusiveUse ex(f, kWork, reference::deleteRefusal());
  if (!ex.ok()) return;
  if (!viewWork(f, *code)) return;
  if (!f.confirm(kAskRow, 2, kDeleteDN, "dn").is('d')) return;
  tb::Table& lu = f.t(kWork);
  Step s(f.run());
  bool ok = s.run("lucrare", "delete", [&] {
    WorkFilter only(lu, *code);
    for (lu.goTop(); !lu.eof(); lu.skip(1)) lu.markDeleted();
    lu.flush();
  });
  // The purge cannot be undone, so it runs only when the step that marks and flushes the rows has
  // succeeded.
  if (ok) f.purge(kWork);
}

// luccat and lucafs: one work in a grid, nothing changed.
void lucafs(Frame& f) {
  if (auto code = lucver(f)) viewWork(f, *code);
}

void lucint(Frame& f) {
  f.redraw();
  f.setFoot(ft::kExitEsc);
  f.view(kWork, {"codluc", "denluc", "codsit"}, 1, kTitle);
}

}  // namespace

// The step names given here must be the keys that luc fills in `m.steps`; a renamed step has to
// change in both places.
std::vector<MenuItem> lucmMenu() {
  return {
      MenuItem::heading("ACTUALIZARE"),
      MenuItem::separator("--------------------"),
      MenuItem::bar("-adaugare  ", 'a', "add", true),
      MenuItem::bar("-modificare ", 'm', "modify", true),
      MenuItem::bar("-stergere lucrare", 's', "delete", true),
      MenuItem::heading("AFISARE"),
      MenuItem::bar("-lucrare ", 'l', "one"),
      MenuItem::bar("-integrala ", 'n', "all"),
      MenuItem::bar("Iesire ", 'I', reference::step::kExit),
  };
}

void luc(Run& run) {
  reference::Maintainer m;
  m.module = "luc";
  // `lucsit` is the order that the seeks by work and situation code depend on. The steps here do
  // not set it again, so a step that changes the order must restore it.
  m.tables = {{"lucrare", kWork, "lucsit"}, {"pasdef", kDef, "sit"}};
  m.menu = lucmMenu();
  m.keepAddLock = true;
  m.title = kTitle;
  m.labels = {{kCodeRow, 0, kCodeLabel}, {kNameRow, 0, kNameLabel}, {kSitRow, 0, kSitLabel}};
  m.steps["add"] = lucadd;
  m.steps["modify"] = lucmod;
  m.steps["delete"] = lucstg;
  m.steps["one"] = lucafs;
  m.steps["all"] = lucint;
  reference::runMaintainer(run, m);
}

}  // namespace kempa::definitions
