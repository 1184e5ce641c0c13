// The form maintainer: `nomform`, with `nomcol` beside it, since deleting a form deletes its
// columns.
#include <algorithm>

#include "common/guard.h"
#include "reference/frame.h"
#include "reference/frame_forms.h"
#include "reference/frame_lists.h"
#include "reference/reference.h"

namespace kempa::reference {

namespace {

constexpr const char* kTitle = "Formulare aplicatie ";
constexpr const char* kNoFormModify = "Nu exista formularul pt. modificare ";
constexpr const char* kNoFormDelete = "Nu exista formularul pt. Stergere ";
constexpr const char* kColumnsBlocked = "Fisier coloane blocat";
constexpr const char* kCorrect = "      corect d/n ";

constexpr const char* kForms = "fo";
constexpr const char* kColumns = "co";

// The entry screen.
constexpr int kCodeRow = 2, kTypeRow = 4, kShortRow = 6, kLongRow = 8, kAskRow = 12;
constexpr int kValueCol = 19;

const std::vector<std::string> kTypeWords = {"validare", "editare", "calcul", "fictiv"};

int typeIndex(const std::string& tipform) {
  for (size_t i = 0; i < kTypeWords.size(); ++i)
    if (!tipform.empty() && kTypeWords[i][0] == tipform[0]) return static_cast<int>(i);
  return 0;
}

struct FormValues {
  std::string code;
  int type = 0;       // index in kTypeWords
  std::string dens;   // 30
  std::string denl;   // 100
};

void show(Frame& f, const FormValues& v) {
  f.put(kCodeRow, kValueCol, v.code, 2);
  f.put(kTypeRow, kValueCol, kTypeWords[static_cast<size_t>(v.type)], 10);
  f.put(kShortRow, kValueCol, v.dens, 30);
  for (int i = 0; i < 3; ++i) f.put(kLongRow + i, kValueCol, longNameLine(v.denl, i), 35);
}

FormValues read(table::Table& fo) {
  return {fo.str("codform"), typeIndex(fo.str("tipform")), fo.str("dens"), fo.str("denl")};
}

void write(table::Table& fo, const FormValues& v) {
  fo.setStr("codform", v.code);
  fo.setStr("tipform", kTypeWords[static_cast<size_t>(v.type)].substr(0, 1));
  fo.setStr("dens", v.dens);
  fo.setStr("denl", v.denl);
}

// The type, short and long name, each offered from its current value.
void edit(Frame& f, FormValues& v) {
  int t = f.pick("Tip formular:", kTypeWords, v.type);
  if (t >= 0) v.type = t;
  f.put(kTypeRow, kValueCol, kTypeWords[static_cast<size_t>(v.type)], 10);
  v.dens = f.input(kShortRow, kValueCol, 30, screen::Picture::any(), v.dens).text;
  v.denl = editLongName(f, kLongRow, kValueCol, v.denl);
}

bool correct(Frame& f) { return !f.confirm(kAskRow, 2, kCorrect, "dDnN", 'd').no(); }

bool seekForm(Frame& f, const std::string& code) {
  bool found = false;
  Step s(f.run());
  s.run("nomform", "seek " + code, [&] { found = f.t(kForms).seek(code, table::Match::Whole); });
  return found;
}

void add(Frame& f) {
  f.redraw();
  screen::FieldResult r = f.input(kCodeRow, kValueCol, 2, screen::Picture::any(), {}, codeInRange);
  if (r.how == screen::Exit::Esc || rtrim(r.text).empty()) return;
  FormValues v;
  v.code = r.text;
  f.setFoot(ft::kExitEsc);
  if (seekForm(f, v.code)) {
    f.message({ft::kDuplicate + v.code});
    return;
  }
  edit(f, v);
  if (!correct(f)) return;
  f.lockedAdd(kForms, v.code, v.code, [&](table::Table& fo) {
    fo.appendBlank();
    write(fo, v);
  });
}

std::optional<std::string> pickForm(Frame& f) {
  f.redraw();
  auto code = pickCode(f, "Formular:", formLines(f, kForms));
  if (!code || code->empty()) return std::nullopt;
  f.put(kCodeRow, kValueCol, *code, 2);
  f.setFoot(ft::kExitEsc);
  return code;
}

void modify(Frame& f) {
  auto code = pickForm(f);
  if (!code) return;
  ExclusiveUse ex(f, kForms, modifyRefusal());
  if (!ex.ok()) return;
  if (!seekForm(f, *code)) return;
  FormValues v = read(f.t(kForms));
  show(f, v);
  edit(f, v);
  if (!correct(f)) return;
  f.underLock(kForms, [&] {
    if (!seekForm(f, *code)) {
      f.message({kNoFormModify + *code});
      return;
    }
    Step s(f.run());
    s.run("nomform", "replace", [&] {
      write(f.t(kForms), v);
      f.t(kForms).flush();
    });
  });
}

void remove(Frame& f) {
  auto code = pickForm(f);
  if (!code) return;
  ExclusiveUse forms(f, kForms, deleteRefusal());
  if (!forms.ok()) return;
  if (!seekForm(f, *code)) return;
  show(f, read(f.t(kForms)));
  if (!f.confirm(kAskRow, 2, ft::kDeleteQuestion, "dDnN", 'd').yes()) return;
  // Both tables are held before anything is deleted, so a form never loses only part of what
  // goes with it; refused on the columns, the form stays too, and the message says so.
  ExclusiveUse columns(f, kColumns, {kColumnsBlocked, ft::kDeleteNotDone, ft::kRetry});
  if (!columns.ok()) return;
  f.underLock(kForms, [&] {
    if (!seekForm(f, *code)) {
      f.message({kNoFormDelete + *code});
      return;
    }
    table::Table& fo = f.t(kForms);
    table::Table& co = f.t(kColumns);
    Step s(f.run());
    bool marked = s.run("nomform", "delete", [&] {
      while (!fo.eof() && fo.key() == *code) {
        fo.markDeleted();
        fo.skip(1);
      }
      fo.flush();
    });
    marked = marked && s.run("nomcol", "delete", [&] {
      co.seek(*code, table::Match::Prefix);
      while (!co.eof() && co.keyStartsWith(*code)) {
        co.markDeleted();
        co.skip(1);
      }
      co.flush();
    });
    if (marked) {
      f.purge(kColumns);
      f.purge(kForms);
    }
  });
}

}  // namespace

void actfrm(Run& run) {
  Maintainer m;
  m.module = "actfrm";
  m.tables = {{"nomform", kForms, "codform"}, {"nomcol", kColumns, "cheie1"}};
  m.menu = formMenu(true);
  m.title = kTitle;
  m.labels = {{kCodeRow, 2, "Cod formular :"},
              {kTypeRow, 2, "Tip formular :"},
              {kShortRow, 2, "Denumire scurta:"},
              {kLongRow, 2, "Denumire lunga: "}};
  m.foot = {ft::kHelpFoot};
  m.help = formsHelp();
  m.helpTitle = "FORMULARE";
  m.steps[step::kAdd] = add;
  m.steps[step::kModify] = modify;
  m.steps[step::kDelete] = remove;
  m.steps[step::kView] = [](Frame& f) { f.view(kForms, {"codform", "tipform", "dens", "denl"}, 1, "Formulare "); };
  runMaintainer(run, m);
}

}  // namespace kempa::reference
