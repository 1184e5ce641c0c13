// The situation maintenance: the entry loop that defines situations and adds or deletes their
// selection rows, the deletion of a whole situation, and the listings (pas_list.cpp).
#include <memory>

#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/screen/help.h"
#include "platform/screen/message.h"
#include "reports/definitions/ask.h"
#include "reports/definitions/definitions.h"
#include "reports/definitions/pas_impl.h"

namespace kempa::definitions {

namespace {

using reference::Frame;
using reference::MenuItem;
namespace sk = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kTitle = "ACTUALIZARE PARAMETRII DE SELECTARE ";
constexpr const char* kSitHead = "SIT        CAP    ANT";
constexpr const char* kNameHead = "DENUMIRE:";
constexpr const char* kSectHead = " SECT        TITULAR";
constexpr const char* kRowsHead = "LINIE   FORM  TIPind.   INDICATOR           COL    POZ";
constexpr const char* kHelpFoot = "F1 =  Explicatii suplimentare";
constexpr const char* kExitEsc = "Iesire ESC";
constexpr const char* kAutoPos = "Doriti calcul automat de pozitie(d/n) ";
constexpr const char* kTypeList = " Alegeti tip indicator";
constexpr const char* kAskSit = "sit ";
constexpr const char* kHelpTitle = "Explicatii suplimentare";
constexpr const char* kHelpPrompt = "  Tastati ENTER";
constexpr const char* kFullRow = "Rind cu 20 grupe, grupa nu s-a adaugat";

// Every position typed with a digit.
sk::Picture allDigits() { return sk::Picture::digits().mustFill(); }


bool escaped(const sk::FieldResult& r) { return r.how == sk::Exit::Esc; }

// The state of one run of the entry loop.
struct Entry {
  explicit Entry(Frame& frame) : f(frame) {}
  Frame& f;
  // Set once by pasint; rowsOfLine reads it to send the selection rows to passtg instead of
  // passcr.
  bool deleting = false;
  std::string sit;              // 4 characters as typed
  bool autoPos = true;
  std::string sect;             // 2 digits
  UnitChoice choice = UnitChoice::total;
  std::string line;             // 2 digits
  // Goes back to 0 in `sectors` after each sector and unit choice, so it runs on over all the
  // lines typed under that sector, even when the screen rows are cleared and used again.
  int counter = 0;              // the automatic position
};

// ---- Situation (step 1)

void writeDef(tb::Table& pd, const std::string& sit, const std::string& cap, const std::string& ant,
              const std::string& name) {
  pd.setStr("codsit", sit);
  pd.setStr("cap", cap);
  pd.setStr("antet", ant);
  pd.setStr("densit", name);
}

// The `pasdef` row of a new situation, appended at once under the table's lock without the
// lock dialog; a situation stored meanwhile by another workstation is used as stored.
bool defineSituation(Frame& f, const std::string& sit) {
  // A stored situation is shown and needs no typing; the inputs below are for a code the seek did
  // not find.
  if (showSituation(f, sit)) return true;
  sk::FieldResult cap = f.input(kSitRow, kCapCol, 3, allDigits());
  if (escaped(cap)) return false;
  sk::FieldResult ant = f.input(kSitRow, kAntCol, 3, allDigits());
  if (escaped(ant)) return false;
  sk::FieldResult typed = f.input(kNameRow, kNameCol, 30);
  if (escaped(typed)) return false;  // Esc at the name stores nothing, as at the codes
  const std::string name = typed.text;
  tb::Table& pd = f.t(kDef);
  Step s(f.run());
  bool locked = s.open("pasdef", "flock()", [&] {
    if (!pd.lockTable(f.def().lockTries))
      throw Error(tb::err::kTableLocked, "Fisier blocat de alta statie " + quote(pd.path().filename().string()));
  });
  if (!locked) return false;
  bool stored = false;
  // Sought again under the lock, since the operator's typing left time for another workstation to
  // append the same code. Without this second seek two rows could carry one `codsit`.
  s.run("pasdef", "seek " + rtrim(sit), [&] { stored = pd.seek(sit, tb::Match::Whole); });
  bool ok = true;
  if (!stored)
    ok = s.open("pasdef", "append blank", [&] {
      pd.appendBlank();
      writeDef(pd, sit, cap.text, ant.text, name);
      pd.flush();
    });
  // Released whether the row was found or appended; the append flushes first, so the new row is
  // written out before others can take the table.
  s.run("pasdef", "unlock", [&] { pd.unlock(); });
  // When another workstation was first, the typed CAP, ANT and name are dropped and the stored
  // ones are put over them on the screen.
  if (stored) showSituation(f, sit);
  return ok;
}

// ---- Adding a group (passcr)

// Adds `g` behind the run of the current `paspar` row: under the table lock this workstation
// keeps, or else under the row's own lock.
void addToRow(Frame& f, const Group& g) {
  tb::Table& pp = f.t(kPar);
  Step s(f.run());
  long rec = pp.recno();
  bool rowLock = !pp.tableLocked();
  if (rowLock && !s.open("paspar", "rlock()", [&] {
        if (!pp.lockRow(rec, f.def().lockTries))
          throw Error(tb::err::kRowLocked, "Inregistrare blocata de alta statie " + quote(std::to_string(rec)));
        // Goes to the record again once the lock is held, so that addGroup extends a run that
        // includes groups stored by others during the wait. Extending an older run would overwrite
        // those groups.
        pp.go(rec);  // the run as it stands now
      }))
    return;
  std::optional<std::string> run = addGroup(pp.str("parel"), g);
  // addGroup gave nullopt because the run already holds 20 groups. The row stays unchanged, and
  // control still reaches the unlock below.
  if (!run) {
    f.message({kFullRow});
  } else {
    s.run("paspar", "replace parel", [&] {
      pp.setStr("parel", *run);
      pp.flush();
    });
  }
  // A table lock found at entry is left to its holder; this releases just the row lock taken here,
  // by the record number saved before locking.
  if (rowLock) s.run("paspar", "unlock", [&] { pp.unlockRow(rec); });
}

// Stores one group under the key of `row`: an existing row gets it behind its run through
// addToRow, otherwise a new row is appended under the table lock. Nothing compares `g` with the
// groups already there, so entering the same group twice stores it twice.
void passcr(Frame& f, const std::string& sit, const SelRow& row, const Group& g) {
  tb::Table& pp = f.t(kPar);
  const std::string key = row.key(sit);
  Step s(f.run());
  bool found = false;
  // A seek that failed cannot tell a missing key from a stored one, so it stops here instead of
  // going on to append a second row.
  if (!s.run("paspar", "seek", [&] { found = pp.seek(key, tb::Match::Whole); })) return;
  if (found) {
    addToRow(f, g);
    return;
  }
  f.underLock(kPar, [&] {
    // Another workstation may have stored the key since it was sought.
    Step u(f.run());
    bool again = false;
    if (!u.run("paspar", "seek", [&] { again = pp.seek(key, tb::Match::Whole); })) return;
    if (again) {
      addToRow(f, g);
      return;
    }
    u.open("paspar", "append blank", [&] {
      pp.appendBlank();
      pp.setStr("codsit", sit);
      pp.setStr("codform", row.codform);
      pp.setStr("tipind", row.tipind);
      pp.setStr("indsel", row.indsel);
      pp.setStr("untsel", row.untsel);
      // The new row starts with a run of one group, filled up to 120 characters by writeRun; later
      // groups for the same key arrive through addToRow.
      pp.setStr("parel", writeRun({g}));
      pp.flush();
    });
  });
}

// ---- Deleting rows (passtg)

// The rows of one typed row are deleted under one exclusive use of `paspar`.
void passtg(Frame& f, const std::string& sit, const std::vector<SelRow>& rows) {
  // `ex` stays in scope to the end of the function, so the purge at the end falls under the same
  // exclusive use as the marking. When it is refused, nothing is marked.
  reference::ExclusiveUse ex(f, kPar, reference::deleteRefusal());
  if (!ex.ok()) return;
  tb::Table& pp = f.t(kPar);
  Step s(f.run());
  bool any = false;
  bool ok = s.run("paspar", "delete", [&] {
    for (const auto& r : rows) {
      std::string key = r.key(sit);
      // Rows with equal keys stand next to each other in the tag, so the walk marks each of them
      // and ends at the first different key or at the end of the table.
      for (bool found = pp.seek(key, tb::Match::Whole); found && !pp.eof() && pp.key() == key; pp.skip(1)) {
        pp.markDeleted();
        any = true;
      }
    }
    pp.flush();
  });
  // The purge is skipped when no key was found, and also when the marking step failed part of the
  // way.
  if (ok && any) f.purge(kPar);
}

// ---- The entry loop (pasint)

std::vector<std::string> typeLines(Frame& f, std::vector<std::string>& codes) {
  std::vector<std::string> lines;
  tb::Table& ti = f.t(kTypes);
  Step s(f.run());
  s.run("nomtipi", "scan", [&] {
    for (ti.goTop(); !ti.eof(); ti.skip(1)) {
      // `codes` and the returned lines grow together, one entry each per table row; rowsOfLine
      // relies on this when it uses the index picked from the lines to take the code.
      codes.push_back(ti.str("tipind"));
      lines.push_back(ti.str("tipind") + " " + ti.str("dentip"));
    }
  });
  return lines;
}

void clearRow(Frame& f, int row) { f.put(row, 0, "", 78); }

// How far the entry steps back. `line` makes `lines` ask for a new line number, `sector` makes
// `sectors` ask for a new sector, and `menu` passes through both and ends pasint.
enum class Back { sector, line, menu };

// Steps 4: the rows of one line; returns where the entry goes on.
Back rowsOfLine(Entry& e) {
  Frame& f = e.f;
  int row = kRowTop;
  for (;;) {
    f.put(row, kLineCol, e.line, 2);
    sk::FieldResult form = f.input(row, kFormCol, 2, allDigits());
    if (escaped(form)) return Back::line;
    std::vector<std::string> codes;
    std::vector<std::string> lines = typeLines(f, codes);
    int chosen = f.pick(kTypeList, lines);
    // Leaving the type list without a choice ends the whole entry loop, whereas Esc at the form
    // just returns to the line number.
    if (chosen < 0) return Back::menu;
    const std::string tipind = codes[static_cast<size_t>(chosen)];
    f.put(row, kTypeCol, tipind, 2);
    sk::FieldResult pattern = f.input(row, kIndCol, kPatternWidth, sk::Picture::oneOf(kPatternChars));
    sk::FieldResult col;
    if (!escaped(pattern)) col = f.input(row, kColCol, 2, allDigits(), {}, columnCheck);
    // After Esc at the pattern, `col` was not asked for and is still default-constructed; the
    // order of this test keeps it from being looked at. Either Esc blanks the row and starts it
    // again on the same screen row.
    if (escaped(pattern) || escaped(col)) {
      clearRow(f, row);
      continue;
    }
    std::string pos;
    if (e.autoPos) {
      // Counted after the form, type, pattern and column are in, so a row abandoned with Esc uses
      // up no position. The first row of a sector gets "01", the twelfth "12".
      ++e.counter;
      pos = (e.counter < 10 ? "0" : "") + std::to_string(e.counter % 100);
      f.put(row, kPosCol, pos, 2);
    } else {
      sk::FieldResult p = f.input(row, kPosCol, 2, allDigits());
      if (escaped(p)) {
        clearRow(f, row);
        continue;
      }
      pos = p.text;
    }
    Expansion x = pasind(tipind, pattern.text, form.text);
    if (!x.ok()) {
      // The same refusal is shown as many times as refusalCount gives for this sector and unit
      // choice; then the entry returns to the sector, and nothing of the refused row is stored or
      // deleted.
      for (int i = refusalCount(e.sect, e.choice); i > 0; --i) f.message(x.refusal);
      return Back::sector;
    }
    std::vector<SelRow> rows = selectionRows(form.text, e.sect, e.choice, x);
    if (e.deleting) {
      // The typed column, position and line are not handed over: deletion goes by the key of the
      // selection row and takes the row with its whole run.
      passtg(f, e.sit, rows);
    } else {
      Group g{col.text, pos, e.line};
      // One typed row can expand to several selection rows, and each gets the same group. passcr
      // seeks and locks for each row separately, so they are not stored as one unit.
      for (const auto& r : rows) passcr(f, e.sit, r, g);
    }
    // Screen rows 6 to 18 hold 13 entries. After the thirteenth, `row` becomes 19; the full screen
    // then stays until Enter, and the entry goes on from row 6 with the same line number.
    if (++row > kRowLast) {
      while (f.term().getKey() != sk::key::Enter) {
      }
      clearRows(f);
      row = kRowTop;
    }
  }
}

// Step 3: the line; Esc goes back to the sector.
Back lines(Entry& e) {
  for (;;) {
    clearRows(e.f);
    sk::FieldResult r = e.f.input(kRowTop, kLineCol, 2, allDigits());
    if (escaped(r)) return Back::sector;
    e.line = r.text;
    clearRows(e.f);
    Back b = rowsOfLine(e);
    // `line` stays in this loop and asks for the next line number; `sector` and `menu` are passed
    // up to `sectors`.
    if (b != Back::line) return b;
  }
}

// Step 2: sector and unit choice; false when the entry loop ends.
bool sectors(Entry& e) {
  Frame& f = e.f;
  for (;;) {
    clearRows(f);
    f.put(kSectRow, 0, "", 78);
    sk::FieldResult sect = f.input(kSectRow, kSectCol, 2, allDigits());
    // Esc at the sector returns true, which sends pasint back to ask for another situation; false
    // is kept for leaving to the menu.
    if (escaped(sect)) return true;
    e.sect = sect.text;
    sk::FieldResult unit = f.input(kSectRow, kUnitCol, 10, sk::Picture::oneOf(" t*"), {},
                                   [](const std::string& t) {
                                     // Refusing text that unitChoiceOf cannot read is what allows
                                     // its result to be dereferenced after the input without a
                                     // further test.
                                     return unitChoiceOf(t) ? sk::Verdict::ok() : sk::Verdict::refuse();
                                   });
    // Esc at the unit does not go back: it stands for the sector total, and the field is blanked
    // to match.
    e.choice = escaped(unit) ? UnitChoice::total : *unitChoiceOf(unit.text);
    if (escaped(unit)) f.put(kSectRow, kUnitCol, "", 10);
    e.counter = 0;
    if (lines(e) == Back::menu) return false;
  }
}

// Each pass takes one situation through definition, sector, line and rows. Esc at the situation
// code ends the loop, and so does a false from `sectors`.
void pasint(Frame& f, bool deleting) {
  Entry e(f);
  e.deleting = deleting;
  for (;;) {
    f.redraw();
    f.setFoot(kExitEsc);
    sk::FieldResult sit = f.input(kSitRow, kSitCol, 4, sk::Picture::digits().notBlank());
    if (escaped(sit)) return;
    e.sit = sit.text;
    // Automatic positions are the default: just an answer that counts as no() makes rowsOfLine ask
    // for each position.
    e.autoPos = !f.confirm(kSitRow, kAskCol, kAutoPos, "dDnN").no();
    f.put(kSitRow, kAskCol, "", 48);
    // Esc during the definition, or a failed lock or append, comes back here as false; the screen
    // is redrawn and the situation code is asked again.
    if (!defineSituation(f, e.sit)) continue;
    if (!sectors(e)) return;
  }
}

// ---- Deleting a situation (passgs)

void passgs(Frame& f) {
  sk::FieldResult r = askText(f.term(), kAskSit, 4, sk::Picture::digits().notBlank());
  if (escaped(r)) return;
  const std::string sit = r.text;
  // Both tables are held before anything is deleted.
  reference::ExclusiveUse par(f, kPar, reference::deleteRefusal());
  if (!par.ok()) return;
  reference::ExclusiveUse def(f, kDef, reference::deleteRefusal());
  if (!def.ok()) return;
  tb::Table& pp = f.t(kPar);
  tb::Table& pd = f.t(kDef);
  Step s(f.run());
  bool ok = s.run("paspar", "delete", [&] {
    // `sit` is the leading part of the `paspar` key, so the seek lands on the first row of the
    // situation and the walk runs while keys still start with it.
    for (bool found = pp.seek(sit); found && !pp.eof() && pp.keyStartsWith(sit); pp.skip(1)) pp.markDeleted();
    pp.flush();
  });
  // The definition is marked after its selection rows, and not at all if that step failed, so a
  // failure there leaves the situation defined and the deletion can be started again.
  ok = ok && s.run("pasdef", "delete", [&] {
    for (bool found = pd.seek(sit, tb::Match::Whole); found && !pd.eof() && pd.key() == sit; pd.skip(1))
      pd.markDeleted();
    pd.flush();
  });
  // Rows have so far just been marked; neither table is purged unless both marking steps
  // succeeded.
  if (ok) {
    f.purge(kPar);
    f.purge(kDef);
  }
}

}  // namespace

// Leaves `pd` on the row it found. A miss puts nothing on the screen, so defineSituation can go
// straight on to its inputs. The code is padded to 4 characters because the match is on the whole
// key.
bool showSituation(Frame& f, const std::string& sit) {
  tb::Table& pd = f.t(kDef);
  bool found = false;
  Step s(f.run());
  s.run("pasdef", "seek " + rtrim(sit), [&] { found = pd.seek(padTo(sit, 4), tb::Match::Whole); });
  if (!found) return false;
  f.put(kSitRow, kSitCol, pd.str("codsit"), 4);
  f.put(kSitRow, kCapCol, pd.str("cap"), 3);
  f.put(kSitRow, kAntCol, pd.str("antet"), 3);
  f.put(kNameRow, kNameCol, pd.str("densit"), 30);
  return true;
}

void clearRows(Frame& f) {
  for (int r = kRowTop; r <= kRowLast; ++r) clearRow(f, r);
}

// The name in each bar, such as "add" or "work", has to equal a key of `m.steps` in `pas`; the
// exit bar uses kExit, which has no step there.
std::vector<MenuItem> pasdbMenu() {
  auto empty = [] { return MenuItem::separator(""); };
  return {
      MenuItem::heading("ACTUALIZARE"),
      MenuItem::separator("==========="),
      MenuItem::bar("adaugare sit.", 'a', "add", true),
      empty(),
      MenuItem::bar("stergere", 's', "deleteRows", true),
      MenuItem::bar("stergere sit. ", 't', "deleteSituation", true),
      empty(),
      empty(),
      MenuItem::heading("AFISARE"),
      MenuItem::separator("======="),
      MenuItem::bar(" o situatie", 'o', "one"),
      empty(),
      MenuItem::heading("toate sit. "),  // shown, never chosen: nothing stands behind it
      MenuItem::bar("unei lucrari ", 'l', "work"),
      empty(),
      empty(),
      empty(),
      MenuItem::bar("Iesire", 'I', reference::step::kExit),
  };
}

void pas(Run& run) {
  reference::Maintainer m;
  m.module = "pas";
  m.tables = {{"pasdef", kDef, "sit"}, {"paspar", kPar, "par"}, {"lucrare", kWork, "codluc"},
              {"nomtipi", kTypes, "tipind"}};
  m.menu = pasdbMenu();
  // Because of this the table lock can still be held when the next group is added; addToRow tests
  // tableLocked() for that case and then takes no row lock.
  m.keepAddLock = true;
  m.title = kTitle;
  // Each heading stands one row above its input: the situation's at row 0 over row 1, the sector's
  // at 3 over 4, the rows' at 5 over 6. The name's label shares row 2 with its field.
  m.labels = {{0, 0, kSitHead}, {kNameRow, 0, kNameHead}, {kSectRow - 1, 0, kSectHead},
              {kRowTop - 1, 0, kRowsHead}};
  m.foot = {kHelpFoot};
  m.steps["add"] = [](Frame& f) { pasint(f, false); };
  m.steps["deleteRows"] = [](Frame& f) { pasint(f, true); };
  m.steps["deleteSituation"] = passgs;
  m.steps["one"] = pasafs;
  m.steps["work"] = pasafl;
  // F1 shows the four help pages for as long as `pas` runs.
  sk::KeyTrap f1(*run.terminal, sk::key::F1,
                 [&run] { sk::showHelp(*run.terminal, kHelpTitle, helppaPages(), kHelpPrompt); });
  reference::runMaintainer(run, m);
}

}  // namespace kempa::definitions
