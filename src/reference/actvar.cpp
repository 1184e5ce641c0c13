// The variant maintainer: the value columns of each variant and form in `variante`, held by
// this workstation alone for the whole run.
#include "reference/actvar.h"

#include <algorithm>
#include <cctype>

#include "common/guard.h"
#include "platform/base/decimal.h"
#include "reference/frame.h"
#include "reference/frame_lists.h"
#include "reference/reference.h"
#include "reference/tabvar.h"

namespace kempa::reference {

namespace {

constexpr const char* kTitle = "NOMENCLATORUL VARIANTELOR";
constexpr const char* kNothingPicked = "Atentie! Nu ati selectat nici o coloana !Tastati ENTER";
constexpr const char* kForcedExit = "IESIRE FORTATA, fisierul ramine necompletat";
constexpr const char* kCompleted = "S-au completat coloanele de suma-tastati ENTER";
constexpr const char* kGridTitle = "Modificare/stergere coloane F2=tasta stergere";

constexpr const char* kVar = "nomv";
constexpr const char* kCols = "nomc";
constexpr const char* kForms = "nomf";

constexpr int kVarRow = 2, kFormRow = 3, kCountRow = 4, kHeadRow = 6, kPairRow = 7;
constexpr int kValueCol = 17;

std::string two(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

std::string width(long n, int w) {
  std::string s = std::to_string(n);
  return std::string(static_cast<size_t>(std::max(0, w - static_cast<int>(s.size()))), ' ') + s;
}

bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

screen::Verdict checkColumn(const std::string&, const std::string& now) {
  if (now.size() == 2 && allDigits(now) && now >= "01" && now <= "15") return screen::Verdict::ok();
  return screen::Verdict::refuse({"Coloana eronata: " + now, "Coloana este intre 01 si 15"});
}

screen::Verdict checkValueCount(const std::string&, const std::string& now) {
  std::string t = now;
  t.erase(0, t.find_first_not_of(' '));
  t.erase(t.find_last_not_of(' ') + 1);
  if (allDigits(t) && t.size() <= 2) {
    int n = std::stoi(t);
    if (n >= 1 && n <= 15) return screen::Verdict::ok();
  }
  return screen::Verdict::refuse({"Numar coloane eronat: " + now, "Numarul de coloane este intre 1 si 15"});
}

screen::Verdict checkDetailType(const std::string&, const std::string& now) {
  std::string t = padTo(now, 2);
  if (t > "00" && t < "55") return screen::Verdict::ok();
  return screen::Verdict::refuse({"Tip indicator eronat: " + now});
}

namespace {

struct VarRow {
  long recno;
  std::string collot, colufi;
  Decimal nrval;
};

// The rows of a variant and form in `kvar` order.
std::vector<VarRow> rowsOf(table::Table& v, const std::string& var, const std::string& form) {
  std::vector<VarRow> rows;
  v.setOrder("kvar");
  v.seek(var + form, table::Match::Prefix);
  for (; !v.eof() && v.keyStartsWith(var + form); v.skip(1))
    rows.push_back({v.recno(), v.str("collot"), v.str("colufi"), v.num("nrval")});
  return rows;
}

// Rewrites the rows of a variant and form so that their stored order is their batch-column
// order: the take-over pairs the values with the rows as they stand in the table.
void storeInColumnOrder(table::Table& v, const std::string& var, const std::string& form) {
  std::vector<VarRow> rows = rowsOf(v, var, form);
  std::vector<long> recs;
  for (const auto& r : rows) recs.push_back(r.recno);
  std::sort(recs.begin(), recs.end());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].recno == recs[i]) continue;
    v.go(recs[i]);
    v.setStr("collot", rows[i].collot);
    v.setStr("colufi", rows[i].colufi);
    v.setNum("nrval", rows[i].nrval);
  }
  v.flush();
}

void setCount(table::Table& v, const std::string& var, const std::string& form, int n) {
  for (const auto& r : rowsOf(v, var, form)) {
    v.go(r.recno);
    v.setNum("nrval", Decimal(n));
  }
  v.flush();
}

// Every variant and form, after a grid that may have changed columns of any of them.
void storeAllInColumnOrder(table::Table& v) {
  std::vector<std::pair<std::string, std::string>> groups;
  v.setOrder("kvar");
  for (v.goTop(); !v.eof(); v.skip(1)) {
    std::pair<std::string, std::string> g{v.str("codvar"), v.str("codform")};
    if (groups.empty() || groups.back() != g) groups.push_back(g);
  }
  for (const auto& [var, form] : groups) storeInColumnOrder(v, var, form);
}

// Where the pair p is shown: two blocks of eight pairs side by side.
std::pair<int, int> pairAt(int p) { return {kPairRow + (p - 1) % 8, (p - 1) / 8 == 0 ? 2 : 40}; }

std::optional<long> findRow(table::Table& v, const std::string& key) {
  v.setOrder("kvar");
  if (v.seek(key, table::Match::Whole)) return v.recno();
  return std::nullopt;
}

void add(Frame& f) {
  f.redraw();
  screen::FieldResult r = f.input(kVarRow, kValueCol, 2, screen::Picture::digits().mustFill(), {},
                                  [](const std::string& t) {
                                    if (t >= "01" && t <= "99") return screen::Verdict::ok();
                                    return screen::Verdict::refuse({"Cod varianta eronat: " + t});
                                  });
  if (r.how == screen::Exit::Esc) return;
  const std::string var = r.text;
  PickLines forms = formLines(f, kForms);
  int fi = f.pick("Formular", forms.lines);
  if (fi < 0) return;
  const std::string form = forms.codes[static_cast<size_t>(fi)];
  f.put(kFormRow, kValueCol, forms.lines[static_cast<size_t>(fi)], 40);
  f.setFoot(ft::kExitEsc);

  screen::FieldResult c = f.input(kCountRow, kValueCol, 2, screen::Picture::number(0), {},
                                  [](const std::string& t) { return checkValueCount({}, t); });
  if (c.how == screen::Exit::Esc) return;
  const int n = static_cast<int>(std::stoi(c.trimmed()));
  f.put(kHeadRow, 2, "Sint " + width(n, 2) + " coloane sume:", 30);

  PickLines cols = columnLines(f, kCols, form);
  table::Table& v = f.t(kVar);
  Step s(f.run());
  auto notices = [&](int p, const char* between) {
    f.message({kNothingPicked, std::string("S-au ales ") + width(p, 2) + between + width(n, 10)}, true, "");
  };
  for (int p = 1; p <= n; ++p) {
    const std::string pos = two(p);
    auto [row, col] = pairAt(p);
    f.put(row, col, "Coloana lot :", 13);
    f.put(row, col + 18, "Coloana ufi :", 13);

    std::string lot;
    bool refused = false;
    for (;;) {
      int i = f.pick("Coloane LOT", cols.lines);
      if (i == -2) {
        notices(p, " coloane si nr. total coloane este=");
        continue;
      }
      if (i == -1) {
        f.message({kForcedExit});
        break;
      }
      lot = cols.codes[static_cast<size_t>(i)];
      // Rewriting the picked column's row onto this position must not leave two rows with the
      // same batch column.
      std::optional<long> picked, here;
      s.run("variante", "seek", [&] {
        picked = findRow(v, var + form + lot);
        here = findRow(v, var + form + pos);
      });
      refused = lot != pos && picked && here;
      if (refused) {
        f.message({"Pozitia " + pos + " are deja coloana lot " + pos, "Alegeti coloana " + pos + " sau o coloana noua"});
        lot.clear();
        continue;
      }
      break;
    }

    std::string ufi;
    for (;;) {
      int i = f.pick("Coloane UFI", cols.lines);
      if (i == -2) {
        notices(p, " coloane si nr.total coloane este=");
        continue;
      }
      if (i == -1) {
        f.message({kForcedExit});
        return;
      }
      ufi = cols.codes[static_cast<size_t>(i)];
      break;
    }
    f.put(row, col + 14, lot, 2);
    f.put(row, col + 32, ufi, 2);

    s.run("variante", "replace", [&] {
      std::optional<long> target;
      if (!lot.empty()) target = findRow(v, var + form + lot);
      if (!target) target = findRow(v, var + form + pos);
      if (target) {
        v.go(*target);
      } else {
        v.appendBlank();
        v.setStr("codvar", var);
        v.setStr("codform", form);
      }
      v.setStr("collot", pos);
      v.setStr("colufi", ufi);
      v.setNum("nrval", Decimal(n));
      v.flush();
      setCount(v, var, form, n);
      storeInColumnOrder(v, var, form);
    });
  }
  f.message({kCompleted}, false, "");
}

GridColumn column(const char* field, const char* heading, bool readOnly,
                  std::function<screen::Verdict(const std::string&, const std::string&)> check = {}) {
  return GridColumn{field, heading, readOnly, std::move(check)};
}

void modify(Frame& f) {
  f.redraw();
  table::Table& v = f.t(kVar);
  std::vector<TabvarRow> vars = buildTabvar(f.run(), v, false);
  std::vector<std::string> lines;
  for (const auto& r : vars) lines.push_back(tabvarLine(r, false));
  int vi = f.pick("Variante", lines);
  if (vi < 0) return;
  const std::string var = vars[static_cast<size_t>(vi)].codvar;
  f.put(kVarRow, kValueCol, var, 2);
  PickLines forms = formLines(f, kForms);
  int fi = f.pick("Formular", forms.lines);
  if (fi < 0) return;
  const std::string form = forms.codes[static_cast<size_t>(fi)];
  f.put(kFormRow, kValueCol, forms.lines[static_cast<size_t>(fi)], 40);
  f.setFoot(ft::kExitEsc);

  std::optional<int> count;  // the number of values last accepted in the grid
  GridSpec g;
  g.title = kGridTitle;
  g.fixed = 2;
  g.columns = {column("codvar", "Varianta", true), column("codform", "Formular", true),
               column("nrval", "Nr.coloane", false,
                      [&](const std::string& b, const std::string& now) {
                        screen::Verdict r = checkValueCount(b, now);
                        if (r.accepted) count = std::stoi(now);
                        return r;
                      }),
               column("collot", "Coloana lot", false, checkColumn),
               column("colufi", "Coloana ufi", false, checkColumn)};
  Step s(f.run());
  s.run("variante", "browse", [&] {
    v.setOrder("");
    v.setFilter([var, form](const table::Table& t) { return t.str("codvar") == var && t.str("codform") == form; });
  });
  f.grid(kVar, g);
  s.run("variante", "set order to kvar", [&] {
    v.clearFilter();
    // The number of values stays the same on every row of the variant and form.
    if (count) setCount(v, var, form, *count);
    storeInColumnOrder(v, var, form);
    v.setOrder("kvar");
    v.goTop();
  });
  f.message({ft::kModifyDone}, false);
}

void remove(Frame& f) {
  f.redraw();
  table::Table& v = f.t(kVar);
  GridSpec g;
  g.title = kGridTitle;
  g.fixed = 2;
  g.markWithF2 = true;
  g.columns = {column("codvar", "Varianta", true), column("codform", "Formular", true),
               column("nrval", "Numar coloane", false, checkValueCount),
               column("collot", "Coloana lot", false, checkColumn),
               column("colufi", "Coloana ufi", false, checkColumn)};
  Step s(f.run());
  s.run("variante", "set order to kvar", [&] { v.setOrder("kvar"); });
  f.grid(kVar, g);
  if (f.purge(kVar)) s.run("variante", "replace", [&] { storeAllInColumnOrder(v); });
  s.run("variante", "go top", [&] {
    v.setOrder("kvar");
    v.goTop();
  });
}

}  // namespace

void actvar(Run& run) {
  Maintainer m;
  m.module = "actvar";
  m.tables = {{"variante", kVar, "kvar", true}, {"nomcol", kCols, "cheie1"}, {"nomform", kForms, "codform"}};
  m.menu = shortMenu(false);
  m.title = kTitle;
  m.picksBeside = true;  // the pairs picked so far stay in sight while the next is picked
  m.labels = {{kVarRow, 2, "Cod varianta :"}, {kFormRow, 2, "Cod formular :"}, {kCountRow, 2, "NR.VAL. :"}};
  m.steps[step::kAdd] = add;
  m.steps[step::kModify] = modify;
  m.steps[step::kDelete] = remove;
  m.steps[step::kIntegral] = [](Frame& f) {
    f.view(kVar, {"codvar", "codform", "nrval", "collot", "colufi"}, 1);
    f.t(kVar).setOrder("kvar");
  };
  runMaintainer(run, m);
}

}  // namespace kempa::reference
