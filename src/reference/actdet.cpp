// The detail-mode maintainer: `nomdet`, the economic and functional detail types of each
// variant and form that `variante` holds.
#include "common/guard.h"
#include "reference/actvar.h"
#include "reference/frame.h"
#include "reference/reference.h"
#include "reference/tabvar.h"

namespace kempa::reference {

namespace {

constexpr const char* kTitle = "NOMENCLATORUL DETALIERE";
constexpr const char* kGridTitle = "Modificare/stergere detaliere   F2=tasta de sterger";

constexpr const char* kDet = "nomde";
constexpr const char* kTypes = "nomtip";
constexpr const char* kVar = "vrn";

constexpr int kVarRow = 2, kFormRow = 3, kEcoRow = 5, kFunRow = 6;
constexpr int kValueCol = 30, kNameCol = 34;

// The name of a type in `nomtipi`; blank when the table does not hold it.
std::string typeName(Frame& f, const std::string& type) {
  std::string name;
  Step s(f.run());
  s.run("nomtipi", "seek " + type, [&] {
    table::Table& t = f.t(kTypes);
    if (!rtrim(type).empty() && t.seek(type, table::Match::Whole)) name = t.str("dentip");
  });
  return name;
}

void showKey(Frame& f, const std::string& var, const std::string& form) {
  f.put(kVarRow, kValueCol, var, 2);
  f.put(kFormRow, kValueCol, form, 2);
}

void showTypes(Frame& f, const std::string& eco, const std::string& fun) {
  f.put(kEcoRow, kValueCol, eco, 2);
  f.put(kEcoRow, kNameCol, typeName(f, eco), 30);
  f.put(kFunRow, kValueCol, fun, 2);
  f.put(kFunRow, kNameCol, typeName(f, fun), 30);
}

void showRow(Frame& f) {
  table::Table& d = f.t(kDet);
  showKey(f, d.str("codvar"), d.str("codform"));
  showTypes(f, d.str("tipinde"), d.str("tipindf"));
}

// A variant and form pair of `variante`, picked from `tabvar`.
std::optional<TabvarRow> pickPair(Frame& f) {
  f.redraw();
  std::vector<TabvarRow> pairs = buildTabvar(f.run(), f.t(kVar), true);
  std::vector<std::string> lines;
  for (const auto& r : pairs) lines.push_back(tabvarLine(r, true));
  int i = f.pick("Variante", lines);
  if (i < 0) return std::nullopt;
  const TabvarRow& r = pairs[static_cast<size_t>(i)];
  showKey(f, r.codvar, r.codform);
  f.setFoot(ft::kExitEsc);
  return r;
}

// A type from `nomtipi` whose code satisfies `fits`; blank after Esc.
std::string pickType(Frame& f, const std::string& title, bool (*fits)(const std::string&)) {
  std::vector<std::string> codes, lines;
  Step s(f.run());
  s.run("nomtipi", "scan", [&] {
    table::Table& t = f.t(kTypes);
    for (t.goTop(); !t.eof(); t.skip(1)) {
      if (!fits(t.str("tipind"))) continue;
      codes.push_back(t.str("tipind"));
      lines.push_back(t.str("tipind") + " " + t.str("dentip"));
    }
  });
  int i = f.pick(title, lines);
  return i < 0 ? std::string(2, ' ') : codes[static_cast<size_t>(i)];
}

bool economic(const std::string& t) { return t > "03"; }
bool functional(const std::string& t) { return t >= "01" && t <= "03"; }

bool hasPair(Frame& f, const std::string& var, const std::string& form) {
  bool found = false;
  Step s(f.run());
  s.run("nomdet", "seek " + var + form, [&] {
    table::Table& d = f.t(kDet);
    d.setOrder("varfor");
    found = d.seek(var + form, table::Match::Whole);
    d.setOrder("codvar");
  });
  return found;
}

void add(Frame& f) {
  auto pair = pickPair(f);
  if (!pair) return;
  if (hasPair(f, pair->codvar, pair->codform)) {
    f.message({ft::kDuplicate + tabvarLine(*pair, true)});
    return;
  }
  std::string eco = pickType(f, "Tipuri indicatori-economic", economic);
  f.put(kEcoRow, kValueCol, eco, 2);
  std::string fun = pickType(f, "Tipuri indicatori-functional", functional);
  f.put(kFunRow, kValueCol, fun, 2);
  f.append(kDet, [&](table::Table& d) {
    d.setStr("codvar", pair->codvar);
    d.setStr("codform", pair->codform);
    d.setStr("tipinde", eco);
    d.setStr("tipindf", fun);
  });
}

void grid(Frame& f, const std::string& var, bool deleting) {
  GridSpec g;
  g.title = kGridTitle;
  g.fixed = 2;
  g.markWithF2 = deleting;
  if (deleting) {
    g.columns = {{"codvar", "Cod varianta", true, {}},
                 {"codform", "Cod formular", true, {}},
                 {"tipinde", "Tipind economic", false, {}},
                 {"tipindf", "Tipind functional", false, {}}};
  } else {
    g.columns = {{"codvar", "Varianta", true, {}},
                 {"codform", "Formular", true, {}},
                 {"tipinde", "tipind economic", false, checkDetailType},
                 {"tipindf", "tipind functional", false, checkDetailType}};
  }
  table::Table& d = f.t(kDet);
  Step s(f.run());
  s.run("nomdet", "browse", [&] {
    d.setOrder("");
    if (!var.empty()) d.setFilter([var](const table::Table& t) { return t.str("codvar") == var; });
  });
  f.grid(kDet, g);
  s.run("nomdet", "set order to codvar", [&] {
    d.clearFilter();
    d.setOrder("codvar");
  });
}

void modify(Frame& f) {
  auto pair = pickPair(f);
  if (!pair) return;
  ExclusiveUse ex(f, kDet, modifyRefusal());
  if (!ex.ok()) return;
  bool found = false;
  Step s(f.run());
  s.run("nomdet", "seek " + pair->codvar, [&] { found = f.t(kDet).seek(pair->codvar, table::Match::Whole); });
  if (!found) {
    f.message({ft::kMissingModify + pair->codvar});
    return;
  }
  grid(f, pair->codvar, false);
  f.message({ft::kModifyDone}, false);
}

void remove(Frame& f) {
  f.redraw();
  ExclusiveUse ex(f, kDet, deleteRefusal());
  if (!ex.ok()) return;
  grid(f, {}, true);
  f.purge(kDet);
}

std::optional<std::string> askVariant(Frame& f) {
  f.redraw();
  screen::FieldResult r = f.input(kVarRow, kValueCol, 2, screen::Picture::digits(), {},
                                  [](const std::string& t) {
                                    return t[0] != ' ' ? screen::Verdict::ok() : screen::Verdict::refuse();
                                  });
  if (r.how == screen::Exit::Esc) return std::nullopt;
  f.setFoot(ft::kExitEsc);
  return r.text;
}

void search(Frame& f) {
  auto var = askVariant(f);
  if (!var) return;
  if (!f.search(kDet, *var, [&] { showRow(f); }))
    f.message({ft::kMissing + *var}, false, ft::kPressEnterSp);
}

void previous(Frame& f) {
  f.previous(kDet, [&] {
    f.redraw();
    showRow(f);
  });
}

// One row forward, that row's variant and form shown, then over the rest of the variant's rows,
// each one's types shown in turn; the pointer ends on the next variant's first row.
void next(Frame& f) {
  table::Table& d = f.t(kDet);
  Step s(f.run());
  s.run("nomdet", "skip", [&] {
    if (d.eof()) return;
    d.skip(1);
    if (d.eof()) return;
    f.redraw();
    const std::string var = d.str("codvar");
    showKey(f, var, d.str("codform"));
    while (!d.eof() && d.str("codvar") == var) {
      showTypes(f, d.str("tipinde"), d.str("tipindf"));
      d.skip(1);
    }
  });
}

}  // namespace

void actdet(Run& run) {
  Maintainer m;
  m.module = "actdet";
  m.tables = {{"nomdet", kDet, "codvar"}, {"nomtipi", kTypes, "tipind"}, {"variante", kVar, "kvar"}};
  m.menu = shortMenu();
  m.title = kTitle;
  m.picksBeside = true;  // the pair and the types chosen stay in sight while picking
  m.labels = {{kVarRow, 2, "Cod varianta :"},
              {kFormRow, 2, "Cod formular :"},
              {kEcoRow, 2, "Tip indicator(economic):"},
              {kFunRow, 2, "Tip indicator(functional):"}};
  m.steps[step::kAdd] = add;
  m.steps[step::kModify] = modify;
  m.steps[step::kDelete] = remove;
  m.steps[step::kSearch] = search;
  m.steps[step::kPrevious] = previous;
  m.steps[step::kNext] = next;
  m.steps[step::kIntegral] = [](Frame& f) { f.view(kDet, {"codvar", "codform", "tipinde", "tipindf"}, 1); };
  runMaintainer(run, m);
}

}  // namespace kempa::reference
