// The indicator maintainer `actindds`: the frame's full shape over `nomind`, with the type and
// code rules of each indicator type, the nine long-text lines, the rewrite and removal of the
// combined indicators that a modified or deleted indicator carries, the views, the listing and
// the generation of the combined indicators.
#include "reference/actindds.h"

#include <array>
#include <memory>
#include <optional>

#include "common/guard.h"
#include "common/registry.h"
#include "platform/screen/form.h"
#include "platform/screen/message.h"
#include "platform/screen/window.h"
#include "reference/actindds_rules.h"
#include "reference/actindds_store.h"
#include "reference/frame.h"
#include "reference/modgeni.h"
#include "reference/stggeni.h"

namespace kempa::reference {

namespace {

namespace sk = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kModule = "actindds";
constexpr const char* kTitle = "Nomenclatorul indicatorilor ";
constexpr const char* kTypeWindow = " Alegeti tip indicator";
constexpr const char* kSourceWindow = " Alegeti cod sursa";
constexpr const char* kFormWindow = " Alegeti cod formular";
constexpr const char* kSourceRequired = "Cod sursa trebuie";
constexpr const char* kFormRequired = "Cod formular trebuie";
constexpr const char* kMandatory = "obligatoriu preluat!!";
constexpr const char* kSourceWrong = "Cod sursa eronat";
constexpr const char* kFormError = "Eroare!";
constexpr const char* kDeleteWarning = "ATENTIE!!! SE STERG TOATE COMBINATIILE CE CONTIN INDICATORUL";
constexpr const char* kDone = "SFIRSIT PRELUCRARE!!!";
constexpr const char* kPartialCode = "cod indicator(partial):";
constexpr const char* kTypeAsk = "tip indicator:";

constexpr const char* kTable = "nomind";
constexpr const char* kStepTypeView = "typeView";
constexpr const char* kStepGenerate = "generare";

// Where the entry screen shows each value.
constexpr int kRowType = 1, kColType = 18;
constexpr int kRowCode = 3, kColCode = 17, kColParentLabel = 35, kColParent = 48;
constexpr int kRowSource = 5, kColSource = 12, kColForm = 21, kColTexts = 31;
constexpr int kRowLine = 7, kColLine = 6;
constexpr int kRowAsk = kRowLine + kLongLines + 1;

const std::vector<std::string> kShortFields{"tipind", "codind", "codform", "codsur",
                                            "codparin", "texts", "codsort"};
const std::vector<std::string> kLongFields{"tipind", "codind", "codform", "codsur",
                                           "codparin", "nrrd", "textl", "codsort"};
const std::vector<std::string> kTypeFields{"tipind", "codind", "codform", "codsur",
                                           "codparin", "textl", "codsort"};
const std::vector<std::string> kAllFields{"tipind", "codind",  "codform", "codsur", "codparin",
                                          "texts",  "textl",   "nrrd",    "codsort"};

// The type and code given at the key entry.
struct Typed {
  std::string tipind;
  std::string codind;  // without trailing blanks
  std::string key() const { return indicatorKey(tipind, codind); }
  std::string shown() const { return tipind + codind; }
};

// -- The entry screen ------------------------------------------------------------------------

void show(Frame& f, const Indicator& ind) {
  f.put(kRowType, kColType, ind.tipind, kTipindWidth);
  f.put(kRowCode, kColCode, ind.codind, kCodindWidth);
  f.put(kRowCode, kColParent, ind.codparin, kCodindWidth);
  f.put(kRowSource, kColSource, ind.codsur, 2);
  f.put(kRowSource, kColForm, ind.codform, 2);
  f.put(kRowSource, kColTexts, ind.texts, kTextsWidth);
  for (int i = 0; i < kLongLines; ++i) {
    const std::size_t n = static_cast<std::size_t>(i);
    f.put(kRowLine + i, kColLine, n < ind.lines.size() ? ind.lines[n] : "", kTextlWidth);
  }
}

// `nomafs`: shows the indicator at the row pointer. The pointer moves past its rows, or with
// `stay` goes back to its first row. Returns it with the record numbers of its rows.
std::optional<Indicator> nomafs(Frame& f, bool stay, std::vector<long>* recnos = nullptr) {
  tb::Table& t = f.t("nom");
  std::optional<Indicator> ind;
  Step s(f.run());
  s.run(kTable, "skip", [&] {
    if (t.eof()) return;
    const long first = t.recno();
    ind = readIndicator(t, recnos);
    if (stay) t.go(first);
  });
  if (ind) show(f, *ind);
  return ind;
}

// A question of one field in a small window; nullopt after Esc with nothing typed.
std::optional<std::string> askText(Frame& f, const std::string& prompt, int width,
                                   sk::Picture pic = sk::Picture::any()) {
  sk::Window w(f.term(), sk::centered(f.term(), 3, static_cast<int>(prompt.size()) + width + 4));
  sk::Field field(w, 0, 1, prompt, width);
  field.picture(std::move(pic));
  sk::FieldResult r = field.read();
  if (r.how == sk::Exit::Esc) return std::nullopt;
  return rtrim(r.text);
}

// A notice that waits for any key.
void notice(Frame& f, const std::string& text) {
  sk::MessageBox box(f.term(), {text});
  box.prompt("");
  box.waitKey();
}

// -- Pick lists ------------------------------------------------------------------------------

struct Choices {
  std::vector<std::string> codes;
  std::vector<std::string> lines;
};

// The rows of a maintainer table as code and the first `nameWidth` characters of its name.
Choices choices(Frame& f, const std::string& alias, const std::string& file, const std::string& code,
                const std::string& name, std::size_t nameWidth, bool (*keep)(std::string_view) = nullptr) {
  Choices c;
  Step s(f.run());
  s.run(file, "select " + file, [&] {
    tb::Table& t = f.t(alias);
    for (t.goTop(); !t.eof(); t.skip(1)) {
      if (t.deleted()) continue;
      std::string k = rtrim(t.str(code));
      if (keep && !keep(k)) continue;
      c.codes.push_back(k);
      c.lines.push_back(padTo(k, 2) + " " + rtrim(headOf(t.str(name), nameWidth)));
    }
    t.goTop();
  });
  return c;
}

// The chosen code, or nullopt after Esc (or an empty list).
std::optional<std::string> pickFrom(Frame& f, const std::string& title, const Choices& c,
                                    const std::string& preset = {}) {
  int at = 0;
  for (std::size_t i = 0; i < c.codes.size(); ++i) {
    if (c.codes[i] == preset) at = static_cast<int>(i);
  }
  int i = f.pick(title, c.lines, at);
  if (i < 0 || c.codes.empty()) return std::nullopt;
  return c.codes[static_cast<std::size_t>(i)];
}

Choices sources(Frame& f) { return choices(f, "sur", "nomsurse", "codsur", "densursa", 20); }
Choices forms(Frame& f) { return choices(f, "frm", "nomform", "codform", "denl", 30); }

// -- Key entry (`nomver`) ----------------------------------------------------------------------

std::optional<Typed> nomver(Frame& f) {
  f.redraw();
  f.setFoot(ft::kExitEsc);
  Choices types = choices(f, "tip", "nomtipi", "tipind", "dentip", 30,
                          [](std::string_view t) { return typeOfferedForEntry(t); });
  auto type = pickFrom(f, kTypeWindow, types);
  if (!type) return std::nullopt;
  f.put(kRowType, kColType, *type, kTipindWidth);
  sk::FieldResult r = f.input(kRowCode, kColCode, kCodindWidth, sk::Picture::any(), {},
                              [&](const std::string& text) {
                                CodeCheck c = checkCode(*type, text);
                                if (c.ok) return sk::Verdict::ok();
                                std::vector<std::string> lines;
                                if (!c.message.empty()) lines.push_back(c.message);
                                lines.push_back(kCodeError + rtrim(text));
                                return sk::Verdict::refuse(lines);
                              });
  if (r.how == sk::Exit::Esc) return std::nullopt;
  return Typed{*type, rtrim(r.text)};
}

bool seekKey(Frame& f, const Typed& k) {
  bool found = false;
  Step s(f.run());
  s.run(kTable, "seek " + k.shown(), [&] { found = f.t("nom").seek(k.key(), tb::Match::Whole); });
  return found;
}

// -- Entry of the other fields ---------------------------------------------------------------

// The short text and the nine long-text lines, offered from `ind`'s values.
void enterTexts(Frame& f, Indicator& ind) {
  ind.texts = rtrim(f.input(kRowSource, kColTexts, kTextsWidth, sk::Picture::any(), ind.texts).text);
  std::vector<std::unique_ptr<sk::Field>> fields;
  sk::Form form;
  for (int i = 0; i < kLongLines; ++i) {
    const std::size_t n = static_cast<std::size_t>(i);
    fields.push_back(std::make_unique<sk::Field>(f.entry(), kRowLine + i, kColLine, "", kTextlWidth));
    fields.back()->value(n < ind.lines.size() ? ind.lines[n] : "");
    form.add(*fields.back());
  }
  form.read();
  std::array<std::string, kLongLines> typed;
  for (int i = 0; i < kLongLines; ++i) typed[static_cast<std::size_t>(i)] = form.field(i).text();
  ind.lines = storedLines(typed);
}

// The funding source of an addition: required, and for types 01, 02, 03 and 26 the one the
// code carries. When no listed source fits, the addition can be left after the refusal.
std::optional<std::string> enterSource(Frame& f, const Typed& k) {
  Choices list = sources(f);
  bool anyFits = false;
  for (const auto& c : list.codes) anyFits = anyFits || sourceFitsCode(k.tipind, k.codind, c);
  for (;;) {
    auto src = pickFrom(f, kSourceWindow, list);
    if (!src || src->empty()) {
      f.message({kSourceRequired, kMandatory});
    } else if (!sourceFitsCode(k.tipind, k.codind, *src)) {
      f.message({kSourceWrong});
    } else {
      return src;
    }
    if (!anyFits) return std::nullopt;
  }
}

std::optional<std::string> enterForm(Frame& f) {
  Choices list = forms(f);
  for (;;) {
    auto form = pickFrom(f, kFormWindow, list);
    if (form && !form->empty()) return form;
    f.message({kFormRequired, kMandatory});
    if (list.codes.empty()) return std::nullopt;
  }
}

// -- Add, modify, delete -----------------------------------------------------------------------

void nomadd(Frame& f) {
  auto k = nomver(f);
  if (!k) return;
  if (seekKey(f, *k)) {
    f.message({ft::kDuplicate + k->shown()});
    return;
  }
  Indicator ind;
  ind.tipind = k->tipind;
  ind.codind = k->codind;
  if (auto p = parentFromCode(k->tipind, k->codind)) {
    ind.codparin = *p;
    f.put(kRowCode, kColParent, ind.codparin, kCodindWidth);
  } else {
    ind.codparin = rtrim(f.input(kRowCode, kColParent, kCodindWidth, sk::Picture::digits()).text);
  }
  auto src = enterSource(f, *k);
  if (!src) return;
  ind.codsur = *src;
  f.put(kRowSource, kColSource, ind.codsur, 2);
  auto form = enterForm(f);
  if (!form) return;
  ind.codform = *form;
  f.put(kRowSource, kColForm, ind.codform, 2);
  if (!formFitsCode(ind.tipind, ind.codind, ind.codform)) {
    f.message({kFormError, "Form:" + ind.codform + " indic.:" + ind.codind});
    return;
  }
  enterTexts(f, ind);
  ind.codsort = sortKey(ind.tipind, ind.codind);
  f.lockedAdd("nom", k->key(), k->shown(), [&](tb::Table& t) { appendIndicator(t, ind); });
}

// `modgeni`: the combinations that carry the modified indicator take its new texts.
void modgeni(Frame& f, const Indicator& modified) {
  tb::Table& t = f.t("nom");
  Step s(f.run());
  std::function<void(const Indicator&)> before;
  if (modified.tipind == "26") {
    const std::string row = modified.codind.size() > 4 ? modified.codind.substr(4, 5) : "";
    before = [&f, &t, &s, row](const Indicator&) {
      s.run(kTable, "browse", [&] {
        // Rows already replaced are marked and not yet purged: the grid shows the rows as
        // they will be stored.
        t.setFilter([row](const tb::Table& r) {
          return !r.deleted() && rtrim(r.str("tipind")) == "26" &&
                 r.str("codind").substr(4, 5) == padTo(row, 5);
        });
      });
      f.view("nom", kAllFields, 2);
    };
    before(modified);
  }
  if (carriersOf(modified.tipind).empty()) return;
  s.run(kTable, "replace all", [&] {
    rewriteCarriers(t, modified, before);
    t.pack();
  });
  const std::string end = modgeniEndNotice(modified.tipind);
  if (!end.empty()) notice(f, end);
}

void nommod(Frame& f) {
  auto k = nomver(f);
  if (!k) return;
  ExclusiveUse ex(f, "nom", modifyRefusal());
  if (!ex.ok()) return;
  if (!seekKey(f, *k)) {
    f.message({ft::kMissingModify + k->shown()});
    return;
  }
  // The rows stay as they are on disk while the operator types; they are replaced at the end.
  std::vector<long> old;
  auto cur = nomafs(f, false, &old);
  if (!cur) return;
  Indicator ed = *cur;
  ed.codparin = rtrim(f.input(kRowCode, kColParent, kCodindWidth, sk::Picture::digits(), ed.codparin).text);
  if (auto src = pickFrom(f, kSourceWindow, sources(f), ed.codsur); src && !src->empty()) ed.codsur = *src;
  f.put(kRowSource, kColSource, ed.codsur, 2);
  if (auto form = pickFrom(f, kFormWindow, forms(f), ed.codform); form && !form->empty()) ed.codform = *form;
  f.put(kRowSource, kColForm, ed.codform, 2);
  enterTexts(f, ed);
  ed.codsort = sortKey(ed.tipind, ed.codind);
  tb::Table& t = f.t("nom");
  Step s(f.run());
  if (!s.run(kTable, "replace " + k->shown(), [&] {
        replaceIndicator(t, old, ed);
        t.pack();
      }))
    return;
  modgeni(f, ed);
}

void nomstg(Frame& f) {
  auto k = nomver(f);
  if (!k) return;
  ExclusiveUse ex(f, "nom", deleteRefusal());
  if (!ex.ok()) return;
  if (!seekKey(f, *k)) {
    f.message({ft::kMissing + k->shown()}, false, ft::kPressEnterSp);
    return;
  }
  std::vector<long> rows;
  if (!nomafs(f, false, &rows)) return;
  notice(f, kDeleteWarning);
  sk::Answer a;
  do {
    a = f.confirm(kRowAsk, 2, ft::kDeleteDN, "dn");
  } while (!a.is('d') && !a.is('n'));
  // The rows are marked only once the answer is "d", so "n" leaves the file as it was.
  if (!a.is('d')) return;
  tb::Table& t = f.t("nom");
  Step s(f.run());
  s.run(kTable, "delete " + k->shown(), [&] {
    for (long r : rows) {
      t.go(r);
      t.markDeleted();
    }
    t.flush();
    removeCarried(t, k->tipind, k->codind);  // `stggeni`
    t.pack();
  });
  notice(f, kDone);
}

// -- Search, previous, next ------------------------------------------------------------------

void nomcat(Frame& f) {
  auto k = nomver(f);
  if (!k) return;
  if (!seekKey(f, *k)) {
    f.message({ft::kMissing + k->shown()}, false, ft::kPressEnterSp);
    return;
  }
  nomafs(f, false);
}

void nomaip(Frame& f) {
  f.previous("nom", [&] {
    f.redraw();
    nomafs(f, true);
  });
}

void nomaiu(Frame& f) {
  f.next("nom", [&] {
    f.redraw();
    nomafs(f, true);
  });
}

// -- Views -----------------------------------------------------------------------------------

void viewWhere(Frame& f, const std::vector<std::string>& fields,
               std::function<bool(const tb::Table&)> keep) {
  Step s(f.run());
  if (keep && !s.run(kTable, "set filter", [&] { f.t("nom").setFilter(std::move(keep)); })) return;
  f.view("nom", fields, 2);
}

bool firstLine(const tb::Table& t) { return rtrim(t.str("nrrd")) == "1"; }

void groupView(Frame& f, bool shortText) {
  auto prefix = askText(f, kPartialCode, 11);
  if (!prefix) return;
  const std::string p = *prefix;
  viewWhere(f, shortText ? kShortFields : kLongFields, [p, shortText](const tb::Table& t) {
    return (!shortText || firstLine(t)) && t.str("codind").compare(0, p.size(), p) == 0;
  });
}

void typeView(Frame& f) {
  auto type = askText(f, kTypeAsk, 2, sk::Picture::digits());
  if (!type) return;
  const std::string want = *type;
  viewWhere(f, kTypeFields, [want](const tb::Table& t) { return rtrim(t.str("tipind")) == want; });
}

std::vector<MenuItem> menu() {
  std::vector<MenuItem> m = fullMenu(true);
  std::vector<MenuItem> out;
  for (MenuItem item : m) {
    if (item.step == step::kDelete) item.hot = 't';  // "g" is the holder maintainer's
    if (item.step == step::kListing) out.push_back(MenuItem::bar("-tip indic.", 'd', kStepTypeView));
    if (item.step == step::kExit) {
      out.push_back(MenuItem::separator());
      out.push_back(MenuItem::bar("-GENERARE -", 'N', kStepGenerate));
      out.push_back(MenuItem::separator());
    }
    out.push_back(item);
  }
  return out;
}

Maintainer maintainer() {
  Maintainer d;
  d.module = kModule;
  d.tables = {{"nomind", "nom", "cheie1", false},
              {"nomtipi", "tip", "tipind", false},
              {"nomsurse", "sur", "codsur", false},
              {"nomform", "frm", "codform", false}};
  d.menu = menu();
  d.title = kTitle;
  d.labels = {{kRowType, 2, "Tip indicator :"},
              {kRowCode, 2, "Cod indicator:"},
              {kRowCode, kColParentLabel, "Cod parinte: "},
              {kRowSource, 2, "Cod sursa:   Form:    Texts:"}};
  for (int i = 0; i < kLongLines; ++i) d.labels.push_back({kRowLine + i, 2, "R-" + std::to_string(i + 1)});
  d.help = {""};  // F1 opens an empty page
  d.steps[step::kAdd] = nomadd;
  d.steps[step::kModify] = nommod;
  d.steps[step::kDelete] = nomstg;
  d.steps[step::kSearch] = nomcat;
  d.steps[step::kPrevious] = nomaip;
  d.steps[step::kNext] = nomaiu;
  d.steps[step::kGroupShort] = [](Frame& f) { groupView(f, true); };
  d.steps[step::kGroupLong] = [](Frame& f) { groupView(f, false); };
  d.steps[step::kFullShort] = [](Frame& f) { viewWhere(f, kShortFields, firstLine); };
  d.steps[step::kFullLong] = [](Frame& f) { viewWhere(f, kLongFields, {}); };
  d.steps[kStepTypeView] = typeView;
  d.steps[step::kListing] = lisind;
  d.steps[kStepGenerate] = generare;
  return d;
}

}  // namespace

void actindds(Run& run) {
  const Maintainer m = maintainer();
  runMaintainer(run, m);
}

void registerIndicators(Registry& r) {
  r.add("actindds", actindds);
  r.add("actopc", actopc);
}

}  // namespace kempa::reference
