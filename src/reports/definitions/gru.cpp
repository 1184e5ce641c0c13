// The holder groups `unitsel`: members added from a pick list of the holder register, each
// append under the whole-table lock released at once; members deleted one by one or a whole
// group on the table held alone; the group codes and a group's members listed in the framed
// area, 16 lines at a time.
#include <functional>
#include <map>
#include <optional>

#include "common/guard.h"
#include "platform/base/text.h"
#include "platform/screen/list.h"
#include "reference/frame.h"
#include "reports/definitions/ask.h"
#include "reports/definitions/definitions.h"
#include "reports/definitions/take.h"

namespace kempa::definitions {

namespace {

using reference::Frame;
using reference::MenuItem;
namespace sk = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kTitle = "Actualizare filtru titulari ";
constexpr const char* kCodesTitle = " Lista Codurilor de grup ";
constexpr const char* kPressEnter = "Tastati ENTER ";
constexpr const char* kExitEsc = "Iesire ESC";
constexpr const char* kAskGroup = "grup ";
constexpr const char* kDeleteRow = "stergere(d,n) ";
constexpr const char* kDeleteGroup = "stergere d,n ";
constexpr const char* kListFirst = "Afisati grupul in prealabil";
constexpr const char* kListFirstPrompt = "                              Tastati ENTER";
constexpr const char* kBadGroup = "Codul grupului se scrie cu cifre: ";

constexpr const char* kGroups = "us";    // unitsel
constexpr const char* kRegister = "op";  // nomopc

// The framed area: column heads, 16 lines, the prompt under them.
constexpr int kHeadRow = 0, kAreaTop = 1, kAreaLines = 16, kPromptRow = 18, kAreaWidth = 78;
constexpr int kGruCol = 1, kNameCol = 6, kSectCol = 40, kTitCol = 48, kAskCol = 56;
constexpr sk::Rect kPickRect{4, 30, 18, 50};

// A group code: one or two digits, a blank before or after them allowed ("5 " and "05" differ).
sk::Verdict groupCheck(const std::string& code) {
  bool digit = false;
  for (char c : code) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c != ' ') return sk::Verdict::refuse({kBadGroup + code});
  }
  if (!digit) return sk::Verdict::refuse({kBadGroup + code});
  return sk::Verdict::ok();
}

// The lines of the framed area, paged by "Tastati ENTER ".
class Area {
 public:
  explicit Area(Frame& f) : f_(f) {}
  // The row of the next line; a full area waits for Enter and starts again from its top.
  int next() {
    if (n_ == kAreaLines) {
      waitEnter();
      clear();
    }
    return kAreaTop + n_++;
  }
  void back() { --n_; }  // the last line is used again
  void clear() {
    for (int i = 0; i < kAreaLines; ++i) f_.put(kAreaTop + i, 0, "", kAreaWidth);
    n_ = 0;
  }
  void waitEnter() {
    f_.put(kPromptRow, kGruCol, kPressEnter, 14);
    while (f_.term().getKey() != sk::key::Enter) {
    }
    f_.put(kPromptRow, kGruCol, "", 14);
  }
  // A member's line.
  void show(int row, const std::string& gru, const std::string& name, const std::string& sect,
            const std::string& tit) {
    f_.put(row, kGruCol, gru, 2);
    f_.put(row, kNameCol, name, 30);
    f_.put(row, kSectCol, sect, 1);
    f_.put(row, kTitCol, tit, 4);
  }

 private:
  Frame& f_;
  int n_ = 0;  // lines written since the area was cleared
};

std::optional<std::string> askGroup(Frame& f) {
  sk::FieldResult r = askText(f.term(), kAskGroup, 2, sk::Picture::any(), groupCheck);
  if (r.how == sk::Exit::Esc) return std::nullopt;
  return padTo(r.text, 2);
}

// Walks the rows of group `code` in tag order, calling `each` on every one.
void eachMember(Frame& f, const std::string& code, const std::function<void(tb::Table&)>& each) {
  tb::Table& u = f.t(kGroups);
  Step s(f.run());
  s.run("unitsel", "seek " + code, [&] {
    for (u.seek(code, tb::Match::Whole); !u.eof() && u.str("gru") == code; u.skip(1)) each(u);
  });
}

// The class code of the first register record (in codclas order) of each holder code.
std::map<std::string, std::string> classByHolder(Frame& f) {
  std::map<std::string, std::string> out;
  tb::Table& op = f.t(kRegister);
  Step s(f.run());
  s.run("nomopc", "scan", [&] {
    for (op.goTop(); !op.eof(); op.skip(1)) out.emplace(op.str("codord"), op.str("codclas"));
  });
  return out;
}

// A member's line on the next row of the area, with the register's class code of its holder
// code; returns the row.
int showMember(Area& area, const tb::Table& u, const std::map<std::string, std::string>& classes) {
  int row = area.next();
  auto it = classes.find(u.str("codord"));
  area.show(row, u.str("gru"), u.str("dengru"), u.str("codsect"), it == classes.end() ? "" : it->second);
  return row;
}

// The register's pick list: one entry per record, codsect, codclas and texts.
struct Register {
  std::vector<std::string> lines;
  std::vector<std::string> holders;  // codord of each entry
};

Register registerList(Frame& f) {
  Register r;
  tb::Table& op = f.t(kRegister);
  Step s(f.run());
  s.run("nomopc", "scan", [&] {
    for (op.goTop(); !op.eof(); op.skip(1)) {
      r.lines.push_back(padTo(op.str("codsect"), 1) + " " + padTo(op.str("codclas"), 4) + " " + op.str("texts"));
      r.holders.push_back(op.str("codord"));
    }
  });
  return r;
}

// -adaugare: one member per line until Esc at the group code.
void gruadd(Frame& f) {
  f.setFoot(kExitEsc);
  Area area(f);
  area.clear();
  Register reg = registerList(f);
  std::string prevCode, name;
  bool first = true;
  tb::Table& u = f.t(kGroups);
  for (;;) {
    int row = area.next();
    sk::FieldResult r = f.input(row, kGruCol, 2, sk::Picture::any(), {}, groupCheck);
    if (r.how == sk::Exit::Esc) break;
    std::string code = padTo(r.text, 2);
    if (first || code != prevCode) {
      bool held = false;
      Step s(f.run());
      s.run("unitsel", "seek " + code, [&] {
        held = u.seek(code, tb::Match::Whole);
        if (held) name = u.str("dengru");
      });
      if (!held) name = f.input(row, kNameCol, 30, sk::Picture::any(), name).text;
      prevCode = code;
      first = false;
    }
    f.put(row, kNameCol, name, 30);

    sk::PickList list(f.term(), kPickRect, {}, reg.lines);
    Take t = takeEntry(list);
    if (t.index < 0) {
      area.show(row, "", "", "", "");
      area.back();
      continue;
    }
    const std::string& entry = reg.lines[static_cast<size_t>(t.index)];
    std::string sect = entry.substr(0, 1), clas = entry.substr(2, 4);
    const std::string& holder = reg.holders[static_cast<size_t>(t.index)];
    std::string tipunt = rtrim(clas).empty() ? "1" : "3";
    area.show(row, code, name, sect, clas);
    f.underLock(kGroups, [&] {
      u.appendBlank();
      u.setStr("gru", code);
      u.setStr("dengru", name);
      u.setStr("tipunt", tipunt);
      u.setStr("codsect", sect);
      u.setStr("codord", holder);
      u.setStr("codclas", clas);
      u.flush();
    });
  }
  f.setFoot("");
}

// Holds `unitsel` alone for a deletion; a table that could not be opened shared again after it
// ends the module (its handler window was shown).
struct Deletion {
  Frame& f;
  reference::ExclusiveUse ex;
  explicit Deletion(Frame& frame) : f(frame), ex(frame, kGroups, reference::deleteRefusal()) {}
  ~Deletion() {
    ex.release();
    if (!f.t(kGroups).isOpen()) f.leave();
  }
};

// -stergere selectiva
void grustg(Frame& f) {
  Deletion d(f);
  if (!d.ex.ok()) return;
  f.setFoot(kExitEsc);
  auto classes = classByHolder(f);
  Area area(f);
  for (;;) {
    auto code = askGroup(f);
    if (!code) break;
    area.clear();
    bool marked = false;
    eachMember(f, *code, [&](tb::Table& u) {
      int row = showMember(area, u, classes);
      sk::Answer a = f.confirm(row, kAskCol, kDeleteRow, "dn");
      if (a.how != sk::Exit::Esc && a.is('d')) {
        u.markDeleted();
        marked = true;
      }
    });
    if (marked) f.purge(kGroups);
  }
  f.setFoot("");
}

// -stergere grup
void grusgr(Frame& f) {
  Deletion d(f);
  if (!d.ex.ok()) return;
  f.message({kListFirst}, false, kListFirstPrompt);
  f.setFoot(kExitEsc);
  auto code = askGroup(f);
  f.setFoot("");
  if (!code) return;
  if (!f.ask({}, kDeleteGroup, "dn").is('d')) return;
  bool marked = false;
  eachMember(f, *code, [&](tb::Table& u) {
    u.markDeleted();
    marked = true;
  });
  if (marked) f.purge(kGroups);
}

// -titulari
void grutit(Frame& f) {
  f.setFoot(kExitEsc);
  auto classes = classByHolder(f);
  Area area(f);
  for (;;) {
    auto code = askGroup(f);
    if (!code) break;
    area.clear();
    eachMember(f, *code, [&](tb::Table& u) { showMember(area, u, classes); });
    area.waitEnter();
    area.clear();
  }
  f.setFoot("");
}

// -coduri grup
void grucod(Frame& f) {
  Area area(f);
  area.clear();
  f.put(kHeadRow, 0, kCodesTitle, kAreaWidth);
  tb::Table& u = f.t(kGroups);
  Step s(f.run());
  s.run("unitsel", "list", [&] {
    std::string last;
    bool any = false;
    for (u.goTop(); !u.eof(); u.skip(1)) {
      std::string code = u.str("gru");
      if (any && code == last) continue;
      int row = area.next();
      f.put(row, kGruCol, code, 2);
      f.put(row, kNameCol, u.str("dengru"), 30);
      last = code;
      any = true;
    }
  });
  area.waitEnter();
  f.redraw();
}

}  // namespace

std::vector<MenuItem> gruMenu() {
  return {
      MenuItem::heading("   Actualizare "),
      MenuItem::separator("   =========== "),
      MenuItem::bar("-adaugare", 'a', "add", true),
      MenuItem::bar("-stergere selectiva", 's', "deleteRows", true),
      MenuItem::bar("-stergere grup", 't', "deleteGroup", true),
      MenuItem::heading("   AFISARE"),
      MenuItem::separator("   ======="),
      MenuItem::bar("-coduri grup", 'c', "codes"),
      MenuItem::bar("-titulari", 'u', "members"),
      MenuItem::bar("-Iesire    ", 'I', reference::step::kExit),
  };
}

void gru(Run& run) {
  reference::Maintainer m;
  m.module = "gru";
  m.tables = {{"unitsel", kGroups, "gru"}, {"nomopc", kRegister, "codclas"}};
  m.menu = gruMenu();
  m.lockTries = tb::Retry::times(2);
  m.title = kTitle;
  m.labels = {{kHeadRow, kGruCol, "Grup"}, {kHeadRow, kNameCol, "Denumire"}, {kHeadRow, kSectCol, "Sector"},
              {kHeadRow, kTitCol, "Titular"}};
  m.steps["add"] = gruadd;
  m.steps["deleteRows"] = grustg;
  m.steps["deleteGroup"] = grusgr;
  m.steps["codes"] = grucod;
  m.steps["members"] = grutit;
  reference::runMaintainer(run, m);
}

}  // namespace kempa::definitions
