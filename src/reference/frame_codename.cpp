#include "reference/frame_codename.h"

#include <memory>

#include "common/guard.h"

namespace kempa::reference {

namespace {

struct CodeName {
  CodeNameTable t;
  int codeCol() const { return kLabelCol + static_cast<int>(t.codeLabel.size()) + 1; }
  int nameCol() const { return kLabelCol + static_cast<int>(t.nameLabel.size()) + 1; }

  // The code, two digits, not blank; nullopt after Esc.
  std::optional<std::string> askCode(Frame& f) const {
    f.redraw();
    screen::FieldResult r = f.input(kCodeRow, codeCol(), 2, screen::Picture::digits().notBlank());
    if (r.how == screen::Exit::Esc) return std::nullopt;
    f.setFoot(ft::kExitEsc);
    return r.text;
  }

  std::string line(const std::string& name, int i) const {
    return padTo(name.size() > static_cast<size_t>(i * t.lineWidth) ? name.substr(i * t.lineWidth) : "",
               static_cast<size_t>(t.lineWidth));
  }

  void showRow(Frame& f) const {
    table::Table& tb = f.t(t.alias);
    f.put(kCodeRow, codeCol(), tb.str(t.codeField), 2);
    std::string name = tb.str(t.nameField);
    for (int i = 0; i < t.nameLines; ++i) f.put(kNameRow + i, nameCol(), line(name, i), t.lineWidth);
  }

  // The name lines, offered in turn from `name`; Esc keeps a line and goes on.
  std::string editName(Frame& f, const std::string& name) const {
    std::string out;
    for (int i = 0; i < t.nameLines; ++i)
      out += f.input(kNameRow + i, nameCol(), t.lineWidth, screen::Picture::any(), line(name, i)).text;
    return out;
  }

  void add(Frame& f) const {
    auto code = askCode(f);
    if (!code) return;
    bool found = false;
    Step s(f.run());
    s.run(t.file, "seek " + *code, [&] { found = f.t(t.alias).seek(*code, table::Match::Whole); });
    if (found) {
      f.message({ft::kDuplicate + *code});
      return;
    }
    std::string name = editName(f, std::string());
    f.append(t.alias, [&](table::Table& tb) {
      tb.setStr(t.codeField, *code);
      tb.setStr(t.nameField, name);
    });
  }

  void modify(Frame& f) const {
    auto code = askCode(f);
    if (!code) return;
    ExclusiveUse ex(f, t.alias, modifyRefusal());
    if (!ex.ok()) return;
    table::Table& tb = f.t(t.alias);
    bool found = false;
    Step s(f.run());
    s.run(t.file, "seek " + *code, [&] { found = tb.seek(*code, table::Match::Whole); });
    if (!found) {
      f.message({ft::kMissingModify + *code});
      return;
    }
    showRow(f);
    std::string name = editName(f, tb.str(t.nameField));
    s.run(t.file, "replace " + t.nameField, [&] {
      tb.setStr(t.nameField, name);
      tb.flush();
    });
  }

  void remove(Frame& f) const {
    auto code = askCode(f);
    if (!code) return;
    ExclusiveUse ex(f, t.alias, deleteRefusal());
    if (!ex.ok()) return;
    table::Table& tb = f.t(t.alias);
    bool found = false;
    Step s(f.run());
    s.run(t.file, "seek " + *code, [&] { found = tb.seek(*code, table::Match::Whole); });
    if (!found) {
      f.message({ft::kMissing + *code}, false, ft::kPressEnterSp);
      return;
    }
    showRow(f);
    screen::Answer a;
    do {
      a = f.confirm(kNameRow + t.nameLines + 1, kLabelCol, ft::kDeleteDN, "dn");
    } while (!a.is('d') && !a.is('n'));
    if (!a.is('d')) return;
    if (s.run(t.file, "delete", [&] {
          tb.markDeleted();
          tb.flush();
        }))
      f.purge(t.alias);
  }

  void search(Frame& f) const {
    auto code = askCode(f);
    if (!code) return;
    if (!f.search(t.alias, *code, [&] { showRow(f); }))
      f.message({ft::kMissing + *code}, false, ft::kPressEnterSp);
  }

  void previous(Frame& f) const {
    f.previous(t.alias, [&] {
      f.redraw();
      showRow(f);
    });
  }

  void next(Frame& f) const {
    f.next(t.alias, [&] {
      f.redraw();
      showRow(f);
    });
  }
};

}  // namespace

Maintainer codeNameMaintainer(const CodeNameTable& t) {
  auto m = std::make_shared<CodeName>(CodeName{t});
  Maintainer d;
  d.module = t.module;
  d.tables = {{t.file, t.alias, t.tag, false}};
  d.menu = shortMenu();
  d.title = t.title;
  d.labels = {{kCodeRow, kLabelCol, t.codeLabel}, {kNameRow, kLabelCol, t.nameLabel}};
  d.steps[step::kAdd] = [m](Frame& f) { m->add(f); };
  d.steps[step::kModify] = [m](Frame& f) { m->modify(f); };
  d.steps[step::kDelete] = [m](Frame& f) { m->remove(f); };
  d.steps[step::kSearch] = [m](Frame& f) { m->search(f); };
  d.steps[step::kPrevious] = [m](Frame& f) { m->previous(f); };
  d.steps[step::kNext] = [m](Frame& f) { m->next(f); };
  d.steps[step::kIntegral] = [m](Frame& f) { f.view(m->t.alias, {m->t.codeField, m->t.nameField}, 1); };
  return d;
}

}  // namespace kempa::reference
