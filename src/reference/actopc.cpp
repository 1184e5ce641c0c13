// The budget-holder maintainer `actopc`: the frame's full shape over `nomopc`, with the key of
// sector and whole holder code (a sector total typed "00"), the fiscal-code check, the nine
// long-name lines, search and moves by sector and classification, the views and the listing.
#include <array>
#include <memory>
#include <optional>

#include "common/guard.h"
#include "platform/screen/form.h"
#include "platform/screen/window.h"
#include "reference/actindds.h"
#include "reference/actindds_rules.h"
#include "reference/actopc_rules.h"
#include "reference/actopc_store.h"
#include "reference/fcodf.h"
#include "reference/frame.h"

namespace kempa::reference {

namespace {

namespace sk = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kModule = "actopc";
constexpr const char* kTitle = "Nomenclatorul institutiilor/organelor centrale ";
constexpr const char* kFoot = " Iesire <ESC> ";
constexpr const char* kHelpFoot = "F1= Explicatii privind SECTORUL";
constexpr const char* kFiscalError = "Eroare cod fiscal:";
constexpr const char* kCodeError = "Eroare cod:";
constexpr const char* kSearchError = "Eroare cod ";
constexpr const char* kGroupShortAsk = "cod ordonator(clasificatie):";
constexpr const char* kGroupLongAsk = "Cod ordonator (clasificatie):";
constexpr const char* kTable = "nomopc";

// Where the entry screen shows each value.
constexpr int kLabelCol = 2, kValueCol = 23;
constexpr int kRowRule1 = 1, kRowType = 2, kRowSector = 3, kRowCode = 4, kRowClass = 5,
              kRowShort = 6, kRowRule2 = 7, kRowLine = 8, kColLine = 6;
constexpr int kColFiscal = kValueCol + 12;
constexpr int kRowAsk = kRowLine + kLongLines + 1;

const std::vector<std::string> kShortFields{"tipunt", "codsect", "codclas", "texts", "codord"};
const std::vector<std::string> kLongFields{"tipunt", "codsect", "codclas", "nrrd", "textl", "codord"};

// What the module keeps between steps: the last search key (`wcod`).
struct State {
  std::optional<std::string> wcod;
};

// The key given at the key entry.
struct Typed {
  std::string tipu;    // "1" or "3"
  std::string sect;    // one digit
  std::string codfis;  // the code as typed, without trailing blanks
  std::string key() const { return holderKey(tipu, sect, codfis); }
  std::string codx() const { return holderKeyShown(sect, codfis); }
};

void show(Frame& f, const Unit& u) {
  // The type and code rows are written to their end, over the buttons of the key entry.
  const int rest = f.entry().cols() - kValueCol - 1;
  f.put(kRowType, kValueCol, u.tipunt == "1" ? "total sector" : "titular", rest);
  f.put(kRowSector, kValueCol, u.codsect, 1);
  f.put(kRowCode, kValueCol, u.codord, rest);
  f.put(kRowClass, kValueCol, u.codclas, kCodclasWidth);
  f.put(kRowShort, kValueCol, u.texts, kTextsWidth);
  for (int i = 0; i < kLongLines; ++i) {
    const std::size_t n = static_cast<std::size_t>(i);
    f.put(kRowLine + i, kColLine, n < u.lines.size() ? u.lines[n] : "", kTextlWidth);
  }
}

// `nomafs`: shows the unit at the pointer; the pointer moves past its rows, or with `stay`
// goes back to its first row.
std::optional<Unit> nomafs(Frame& f, bool stay, std::vector<long>* recnos = nullptr) {
  tb::Table& t = f.t("nom");
  std::optional<Unit> u;
  Step s(f.run());
  s.run(kTable, "skip", [&] {
    if (t.eof()) return;
    const long first = t.recno();
    u = readUnit(t, recnos);
    if (stay) t.go(first);
  });
  if (u) show(f, *u);
  return u;
}

bool setOrder(Frame& f, const std::string& tag) {
  Step s(f.run());
  return s.run(kTable, "set order to " + tag, [&] {
    tb::Table& t = f.t("nom");
    if (t.isOpen()) t.setOrder(tag);
  });
}

// Puts the table back in sector and holder-code order when a step ends, after the shared
// reopen of an exclusive step (declare it before the ExclusiveUse).
struct HolderOrderAtEnd {
  Frame& f;
  ~HolderOrderAtEnd() { setOrder(f, "cheie1"); }
};

// The unit type and the sector; nullopt after Esc at either.
std::optional<std::pair<std::string, std::string>> typeAndSector(Frame& f) {
  int type = f.buttons(kRowType, kValueCol, {"total sector", "titular"}, 0);
  if (type < 0) return std::nullopt;
  sk::FieldResult r = f.input(kRowSector, kValueCol, 1, sk::Picture::digits().notBlank());
  if (r.how == sk::Exit::Esc) return std::nullopt;
  return std::make_pair(std::string(type == 0 ? "1" : "3"), r.text.substr(0, 1));
}

// `nomver`: the key entry of add, modify and delete.
std::optional<Typed> nomver(Frame& f) {
  f.redraw();
  f.setFoot(kFoot);
  auto ts = typeAndSector(f);
  if (!ts) return std::nullopt;
  Typed k{ts->first, ts->second, {}};
  // After a refused fiscal code the code and the choice are asked again as the clerk left
  // them, and the whole code is checked again.
  std::string offered;
  int kind = 0;
  for (bool refused = false;; refused = true) {
    sk::FieldResult r = f.input(kRowCode, kValueCol, kCodordWidth, sk::Picture::digits(), offered, {}, refused);
    offered = r.text;
    kind = f.buttons(kRowCode, kColFiscal, {"nefiscal", "fiscal"}, kind);
    if (kind < 0) return std::nullopt;
    k.codfis = rtrim(r.text);
    if (kind == 1 && fcodf(r.text) != 't') {
      f.message({kFiscalError + k.codfis});
      continue;
    }
    return k;
  }
}

bool seekKey(Frame& f, const Typed& k) {
  bool found = false;
  Step s(f.run());
  s.run(kTable, "seek " + k.codx(), [&] {
    tb::Table& t = f.t("nom");
    t.setOrder("cheie1");
    found = t.seek(k.key(), tb::Match::Whole);
  });
  return found;
}

// The short name and the nine long-name lines, offered from `u`'s values.
void enterTexts(Frame& f, Unit& u) {
  u.texts = rtrim(f.input(kRowShort, kValueCol, kTextsWidth, sk::Picture::any(), u.texts).text);
  std::vector<std::unique_ptr<sk::Field>> fields;
  sk::Form form;
  for (int i = 0; i < kLongLines; ++i) {
    const std::size_t n = static_cast<std::size_t>(i);
    fields.push_back(std::make_unique<sk::Field>(f.entry(), kRowLine + i, kColLine, "", kTextlWidth));
    fields.back()->value(n < u.lines.size() ? u.lines[n] : "");
    form.add(*fields.back());
  }
  form.read();
  std::array<std::string, kLongLines> typed;
  for (int i = 0; i < kLongLines; ++i) typed[static_cast<std::size_t>(i)] = form.field(i).text();
  u.lines = storedLines(typed);
}

void nomadd(Frame& f) {
  auto k = nomver(f);
  if (!k) return;
  if (seekKey(f, *k)) {
    f.message({ft::kDuplicate + k->codx()});
    return;
  }
  sk::FieldResult cls = f.input(kRowClass, kValueCol, kCodclasWidth, sk::Picture::any(), {},
                                [](const std::string& text) {
                                  if (classCharsValid(text)) return sk::Verdict::ok();
                                  return sk::Verdict::refuse({kCodeError + rtrim(text)});
                                });
  if (classStarRefused(cls.text, k->codfis)) {
    f.message({kCodeError + rtrim(cls.text)});
    return;
  }
  Unit u;
  u.tipunt = k->tipu;
  u.codsect = k->sect;
  u.codord = storedHolderCode(k->tipu, k->sect, k->codfis);
  u.codclas = padTo(cls.text, kCodclasWidth);
  enterTexts(f, u);
  f.lockedAdd("nom", k->key(), k->codx(), [&](tb::Table& t) { appendUnit(t, u); });
}

void nommod(Frame& f) {
  auto k = nomver(f);
  if (!k) return;
  HolderOrderAtEnd order{f};
  ExclusiveUse ex(f, "nom", modifyRefusal());
  if (!ex.ok()) return;
  if (!seekKey(f, *k)) {
    f.message({ft::kMissingModify + k->codx()});
    return;
  }
  // The rows stay as they are on disk while the operator types; they are replaced at the end.
  std::vector<long> old;
  auto cur = nomafs(f, false, &old);
  if (!cur) return;
  Unit u = *cur;
  u.tipunt = k->tipu;  // a modify may change the unit's type
  sk::FieldResult cls = f.input(kRowClass, kValueCol, kCodclasWidth, sk::Picture::any(), u.codclas,
                                [](const std::string& text) {
                                  if (modifyClassValid(text)) return sk::Verdict::ok();
                                  return sk::Verdict::refuse({kCodeError + rtrim(text)});
                                });
  u.codclas = padTo(cls.text, kCodclasWidth);
  enterTexts(f, u);
  tb::Table& t = f.t("nom");
  Step s(f.run());
  s.run(kTable, "replace " + k->codx(), [&] {
    replaceUnit(t, old, u);
    t.pack();
  });
}

void nomstg(Frame& f) {
  auto k = nomver(f);
  if (!k) return;
  HolderOrderAtEnd order{f};
  ExclusiveUse ex(f, "nom", deleteRefusal());
  if (!ex.ok()) return;
  if (!seekKey(f, *k)) {
    f.message({ft::kMissing + k->codx()}, false, ft::kPressEnterSp);
    return;
  }
  std::vector<long> rows;
  if (!nomafs(f, false, &rows)) return;
  sk::Answer a;
  do {
    a = f.confirm(kRowAsk, kLabelCol, ft::kDeleteDN, "dn");
  } while (!a.is('d') && !a.is('n'));
  // The rows are marked only once the answer is "d", so "n" leaves the file as it was.
  if (!a.is('d')) return;
  tb::Table& t = f.t("nom");
  Step s(f.run());
  s.run(kTable, "delete " + k->codx(), [&] {
    for (long r : rows) {
      t.go(r);
      t.markDeleted();
    }
    t.pack();
  });
}

// `nomcat`: the first unit whose sector and classification begin with the key typed.
void nomcat(Frame& f, State& st) {
  f.redraw();
  f.setFoot(kFoot);
  auto ts = typeAndSector(f);
  if (!ts) return;
  sk::FieldResult cls = f.input(kRowClass, kValueCol, kCodclasWidth, sk::Picture::any(), {},
                                [](const std::string& text) {
                                  if (searchClassValid(text)) return sk::Verdict::ok();
                                  return sk::Verdict::refuse({kSearchError + rtrim(text)});
                                });
  const std::string key = holderSearchKey(ts->second, trim(cls.text));
  st.wcod = key;
  bool found = false;
  Step s(f.run());
  s.run(kTable, "seek " + key, [&] {
    tb::Table& t = f.t("nom");
    t.setOrder("codclas");
    found = t.seek(key, tb::Match::Prefix);
  });
  if (!found) {
    f.message({ft::kMissing + key}, false, ft::kPressEnterSp);
    return;
  }
  nomafs(f, false);
}

// `nomaip`: measured from the last search key.
void nomaip(Frame& f, State& st) {
  if (!st.wcod) return;
  tb::Table& t = f.t("nom");
  Step s(f.run());
  bool shown = false;
  s.run(kTable, "skip -1", [&] {
    t.setOrder("codclas");
    t.seek(*st.wcod, tb::Match::Prefix);
    if (t.eof()) {
      t.goBottom();
    } else {
      t.skip(-1);
    }
    if (t.eof() || t.bof()) return;
    const std::string sect = t.str("codsect");
    const std::string cls = t.str("codclas");
    t.seek(sect + cls, tb::Match::Whole);
    st.wcod = sect + rtrim(cls);
    shown = true;
  });
  if (!shown) return;
  f.redraw();
  nomafs(f, true);
}

// `nomaiu`: the unit at the pointer, in the order the last step left.
void nomaiu(Frame& f) {
  bool atEnd = true;
  Step s(f.run());
  s.run(kTable, "skip", [&] { atEnd = f.t("nom").eof(); });
  if (atEnd) return;
  f.redraw();
  nomafs(f, false);
}

std::optional<std::string> askClass(Frame& f, const std::string& prompt) {
  sk::Window w(f.term(), sk::centered(f.term(), 3, static_cast<int>(prompt.size()) + kCodclasWidth + 4));
  sk::Field field(w, 0, 1, prompt, kCodclasWidth);
  sk::FieldResult r = field.read();
  if (r.how == sk::Exit::Esc) return std::nullopt;
  return rtrim(r.text);
}

bool firstLine(const tb::Table& t) { return rtrim(t.str("nrrd")) == "1"; }

void viewWhere(Frame& f, const std::vector<std::string>& fields, std::function<bool(const tb::Table&)> keep) {
  Step s(f.run());
  if (!s.run(kTable, "set order to codclas", [&] {
        tb::Table& t = f.t("nom");
        t.setOrder("codclas");
        if (keep) t.setFilter(std::move(keep));
      }))
    return;
  f.view("nom", fields, 3, {}, ft::kExitEsc);
}

void groupView(Frame& f, bool shortText) {
  auto cls = askClass(f, shortText ? kGroupShortAsk : kGroupLongAsk);
  if (!cls) return;
  const std::string p = *cls;
  viewWhere(f, shortText ? kShortFields : kLongFields, [p, shortText](const tb::Table& t) {
    return (!shortText || firstLine(t)) && t.str("codclas").compare(0, p.size(), p) == 0;
  });
}

Maintainer maintainer() {
  auto st = std::make_shared<State>();
  Maintainer d;
  d.module = kModule;
  d.tables = {{"nomopc", "nom", "", false}};
  d.menu = fullMenu(true);
  d.lockTries = tb::Retry{};  // the engine's default tries before the question
  d.title = kTitle;
  d.labels = {{kRowRule1, 1, std::string(76, '=')},
              {kRowType, kLabelCol, "Tip unitate        :"},
              {kRowSector, kLabelCol, "Cod sector         :"},
              {kRowCode, kLabelCol, "Cod fiscal OPC     :"},
              {kRowClass, kLabelCol, "Cod clasificatie   :"},
              {kRowShort, kLabelCol, "Text scurt         :"},
              {kRowRule2, 1, std::string(76, '=')}};
  for (int i = 0; i < kLongLines; ++i) d.labels.push_back({kRowLine + i, kLabelCol, "R-" + std::to_string(i + 1)});
  d.foot = {kHelpFoot};
  d.help = helpsec();
  d.helpTitle = helpsecTitle();
  d.steps[step::kAdd] = nomadd;
  d.steps[step::kModify] = nommod;
  d.steps[step::kDelete] = nomstg;
  d.steps[step::kSearch] = [st](Frame& f) { nomcat(f, *st); };
  d.steps[step::kPrevious] = [st](Frame& f) { nomaip(f, *st); };
  d.steps[step::kNext] = nomaiu;
  d.steps[step::kGroupShort] = [](Frame& f) { groupView(f, true); };
  d.steps[step::kGroupLong] = [](Frame& f) { groupView(f, false); };
  d.steps[step::kFullShort] = [](Frame& f) { viewWhere(f, kShortFields, firstLine); };
  d.steps[step::kFullLong] = [](Frame& f) { viewWhere(f, kLongFields, {}); };
  d.steps[step::kListing] = lisorg;
  return d;
}

}  // namespace

void actopc(Run& run) {
  const Maintainer m = maintainer();
  runMaintainer(run, m);
}

}  // namespace kempa::reference
