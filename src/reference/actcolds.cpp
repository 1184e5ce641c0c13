// The column maintainer: `nomcol`, the columns of each form of `nomform`, with the grid that
// edits the shared table row by row.
#include "common/guard.h"
#include "reference/frame.h"
#include "reference/frame_forms.h"
#include "reference/frame_lists.h"
#include "reference/reference.h"

namespace kempa::reference {

namespace {

constexpr const char* kTitle = "Coloane  aplicatie ";
constexpr const char* kMissingColumn = "Coloana lipseste ";
constexpr const char* kNoColumnDelete = "Nu exista coloana  pt. Stergere ";
constexpr const char* kCorrect = "     corect d/n      ";
constexpr const char* kGridTitle = "Modificare  Iesire=CTRL+W";

constexpr const char* kForms = "fo";
constexpr const char* kColumns = "co";

constexpr int kFormRow = 2, kColRow = 4, kProtRow = 6, kShortRow = 8, kLongRow = 10, kAskRow = 14;
constexpr int kValueCol = 21;

const std::vector<std::string> kProtection = {"Blocat", "Neblocat"};

bool seekColumn(Frame& f, const std::string& key) {
  bool found = false;
  Step s(f.run());
  s.run("nomcol", "seek " + key, [&] { found = f.t(kColumns).seek(key, table::Match::Whole); });
  return found;
}

void showColumn(Frame& f) {
  table::Table& co = f.t(kColumns);
  f.put(kProtRow, kValueCol, co.str("colpro") == "b" ? kProtection[0] : kProtection[1], 20);
  f.put(kShortRow, kValueCol, co.str("dens"), 30);
  for (int i = 0; i < 3; ++i) f.put(kLongRow + i, kValueCol, longNameLine(co.str("denl"), i), 35);
}

// The form from the forms list, its list line shown; nullopt after Esc.
std::optional<std::string> pickForm(Frame& f, std::string* line = nullptr) {
  f.redraw();
  PickLines forms = formLines(f, kForms);
  int i = f.pick("Formular:", forms.lines);
  if (i < 0) return std::nullopt;
  f.put(kFormRow, kValueCol, forms.lines[static_cast<size_t>(i)], 40);
  if (line) *line = forms.lines[static_cast<size_t>(i)];
  return forms.codes[static_cast<size_t>(i)];
}

void add(Frame& f) {
  std::string formLine;
  auto form = pickForm(f, &formLine);
  if (!form) return;
  screen::FieldResult r = f.input(kColRow, kValueCol, 2, screen::Picture::any(), {}, codeInRange);
  if (r.how == screen::Exit::Esc || rtrim(r.text).empty()) return;
  const std::string col = r.text;
  if (seekColumn(f, *form + col)) {
    f.message({ft::kDuplicate + rtrim(formLine) + " " + col});
    return;
  }
  int prot = f.buttons(kProtRow, kValueCol, kProtection, 0);
  if (prot < 0) prot = 0;
  std::string dens = f.input(kShortRow, kValueCol, 30).text;
  std::string denl = editLongName(f, kLongRow, kValueCol, std::string());
  if (f.confirm(kAskRow, 2, kCorrect, "dDnN", 'd').no()) return;
  f.lockedAdd(kColumns, *form + col, *form + " " + col, [&](table::Table& co) {
    co.appendBlank();
    co.setStr("codform", *form);
    co.setStr("codcol", col);
    co.setStr("colpro", prot == 0 ? "b" : "n");
    co.setStr("dens", dens);
    co.setStr("denl", denl);
  });
}

void modify(Frame& f) {
  GridSpec g;
  g.title = kGridTitle;
  g.fixed = 2;
  g.rowLocks = true;
  g.columns = {{"codform", "Formular", true, {}},
               {"codcol", "Coloana", true, {}},
               {"colpro", "Protectie", false, {}},
               {"dens", "Dens", false, {}},
               {"denl", "Denumire lunga", false, {}}};
  f.grid(kColumns, g);
}

void remove(Frame& f) {
  auto form = pickForm(f);
  if (!form) return;
  auto col = pickCode(f, "Coloane:", columnLines(f, kColumns, *form));
  std::string code = col ? *col : std::string();
  f.put(kColRow, kValueCol, code, 2);
  if (code.empty() || !seekColumn(f, *form + code)) {
    f.message({kMissingColumn + code});
    return;
  }
  ExclusiveUse ex(f, kColumns, deleteRefusal());
  if (!ex.ok()) return;
  if (!seekColumn(f, *form + code)) return;
  showColumn(f);
  if (!f.confirm(kAskRow, 2, ft::kDeleteQuestion, "dDnN", 'd').yes()) return;
  f.underLock(kColumns, [&] {
    if (!seekColumn(f, *form + code)) {
      f.message({kNoColumnDelete + code});
      return;
    }
    Step s(f.run());
    if (s.run("nomcol", "delete", [&] {
          f.t(kColumns).markDeleted();
          f.t(kColumns).flush();
        }))
      f.purge(kColumns);
  });
}

}  // namespace

void actcolds(Run& run) {
  Maintainer m;
  m.module = "actcolds";
  m.tables = {{"nomform", kForms, "codform"}, {"nomcol", kColumns, "cheie1"}};
  m.menu = formMenu(true);
  m.title = kTitle;
  m.labels = {{kFormRow, 2, "Cod formular :"},
              {kColRow, 2, "Cod coloane :"},
              {kProtRow, 2, "Protectie coloane:"},
              {kShortRow, 2, "Denumire scurta:"},
              {kLongRow, 2, "Denumire lunga: "}};
  m.foot = {ft::kExitEsc, ft::kHelpFoot};
  m.help = columnsHelp();
  m.helpTitle = "COLOANE";
  m.steps[step::kAdd] = add;
  m.steps[step::kModify] = modify;
  m.steps[step::kDelete] = remove;
  m.steps[step::kView] = [](Frame& f) {
    f.view(kColumns, {"codform", "codcol", "colpro", "dens", "denl"}, 2, "Formulare ");
  };
  runMaintainer(run, m);
}

}  // namespace kempa::reference
