// The header and page layouts: lists of the "ANT" and "CAP" layouts under the data path, and
// the designer on one of them for the administrator, over `l14x` (header) or `l50` (page),
// which the module holds for this workstation alone while it runs.
#include <algorithm>
#include <cctype>

#include "common/erori.h"
#include "common/guard.h"
#include "common/registry.h"
#include "common/run.h"
#include "platform/base/fsname.h"
#include "platform/base/text.h"
#include "platform/report/designer.h"
#include "platform/report/layout.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"
#include "reports/definitions/checklists.h"

namespace kempa::definitions {

namespace {

namespace sc = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kModule = "anc";
constexpr const char* kTitle = "Capete si antete pentru situatii de iesire";
constexpr const char* kHeaderLabel = "ANTETE";
constexpr const char* kPageLabel = "CAPETE";
constexpr const char* kListExit = "Iesire <Esc>";
constexpr const char* kHeaderCode = "Tastati cod antet:";
constexpr const char* kPageCode = "Tastati cod cap :";
constexpr const char* kThreeDigits = "Codul are 3 cifre";
constexpr const char* kHeaderTable = "l14x";
constexpr const char* kPageTable = "l50";

// The bars of the menu, in order; a bar that starts nothing is a heading or a separator.
enum class Op { None, ListHeaders, DesignHeader, ListPages, DesignPage, Exit };
struct AncBar {
  const char* prompt;
  char hot;
  bool adminOnly;
  Op op;
};
constexpr AncBar kBars[] = {
    {"ACTUALIZARE", 0, false, Op::None},
    {"============", 0, false, Op::None},
    {" ANTETE(ANTxxx)", 0, false, Op::None},
    {" -afisare   ", 'a', false, Op::ListHeaders},
    {" -creare/modificare", 'c', true, Op::DesignHeader},
    {" CAPETE(CAPxxx)", 0, false, Op::None},
    {" -afisare   ", 'f', false, Op::ListPages},
    {" -creare/modificare", 'r', true, Op::DesignPage},
    {"Iesire", 'I', false, Op::Exit},
};

// The run values the print steps give the layouts.
const std::vector<report::ValueOffer>& runValues() {
  static const std::vector<report::ValueOffer> v = {
      {"ln", 18, "data tastata"},         {"wln", 18, "data tastata"},
      {"anexa", 4, "anexa nr."},          {"tit", 14, "codul blocului"},
      {"wsit", 4, "situatia blocului"},   {"wcap", 3, "capul blocului"},
      {"want", 3, "antetul blocului"},
  };
  return v;
}

// defpopa / defpopc: the names of the layouts of a family under the data path.
std::vector<std::string> layoutsOf(Run& run, const std::string& prefix) {
  std::vector<std::string> names;
  for (const std::string& n : report::listLayouts(run.dataDir(), prefix)) names.push_back(upperAscii(n));
  return names;
}
std::vector<std::string> defpopa(Run& run) { return layoutsOf(run, "ANT"); }
std::vector<std::string> defpopc(Run& run) { return layoutsOf(run, "CAP"); }

void showList(sc::Terminal& t, const char* label, std::vector<std::string> names) {
  sc::Surface& s = t.screen();
  int rows = std::min(t.rows() - 10, std::max(3, static_cast<int>(names.size()) + 2));
  sc::Rect r{4, t.cols() - 30, rows, 16};
  s.put(r.top - 1, r.left, label);
  s.put(r.top + r.rows, r.left, kListExit);
  {
    sc::PickList list(t, r, {}, std::move(names));
    list.choose();
  }
  s.fill(r.top - 1, r.left, 1, 16);
  s.fill(r.top + r.rows, r.left, 1, 16);
}

// The three digits typed at the code prompt; empty after Esc.
std::string askCode(sc::Terminal& t, const char* prompt) {
  sc::Window w(t, sc::centered(t, 3, 30));
  sc::Field f(w, 0, 2, prompt, 3);
  f.picture(sc::Picture::digits()).escRestores().validate([](const std::string& typed) {
    std::string code = rtrim(typed);
    if (code.size() == 3 && std::all_of(code.begin(), code.end(), ::isdigit)) return sc::Verdict::ok();
    return sc::Verdict::refuse({kThreeDigits});
  });
  sc::FieldResult r = f.read();
  if (r.how == sc::Exit::Esc || r.how == sc::Exit::EscChanged) return {};
  return rtrim(r.text);
}

class Anc {
 public:
  explicit Anc(Run& run) : run_(run), term_(*run.terminal), step_(run) {}

  void run() {
    term_.screen().clear();
    term_.screen().put(1, (term_.cols() - static_cast<int>(std::string(kTitle).size())) / 2, kTitle);
    bool ok = step_.open(kHeaderTable, "use l14x exclusive", [&] {
      l14x_ = tb::Table::open(run_.local(kHeaderTable), {tb::Access::Exclusive});
    });
    ok = step_.open(kPageTable, "use l50 exclusive", [&] {
      l50_ = tb::Table::open(run_.local(kPageTable), {tb::Access::Exclusive});
    }) && ok;
    if (!ok || run_.varer) return close();
    sc::PopupMenu menu(term_, 4, 30);
    bool admin = run_.parol && *run_.parol == Role::administrator;
    for (const AncBar& b : kBars) {
      if (b.op == Op::None) {
        menu.add(b.prompt[0] == '=' ? sc::Bar::separator(b.prompt) : sc::Bar::heading(b.prompt));
      } else {
        std::function<bool()> skip;
        if (b.adminOnly) skip = [admin] { return !admin; };
        menu.add(sc::Bar::choice(b.prompt, b.hot, skip));
      }
    }
    menu.onEsc(sc::OnEsc::ShowAgain);
    for (;;) {
      int chosen = menu.choose();
      if (chosen < 0) continue;
      Op op = kBars[chosen].op;
      if (op == Op::Exit) break;
      anccas(op);
      term_.screen().put(1, (term_.cols() - static_cast<int>(std::string(kTitle).size())) / 2, kTitle);
    }
    close();
  }

 private:
  // Runs the chosen bar.
  void anccas(Op op) {
    switch (op) {
      case Op::ListHeaders: return showList(term_, kHeaderLabel, defpopa(run_));
      case Op::ListPages: return showList(term_, kPageLabel, defpopc(run_));
      case Op::DesignHeader: return design("ANT", kHeaderCode, l14x_);
      case Op::DesignPage: return design("CAP", kPageCode, l50_);
      default: return;
    }
  }

  void design(const std::string& prefix, const char* prompt, tb::Table& over) {
    std::string code = askCode(term_, prompt);
    if (code.empty()) return;
    report::DesignOffer offer = report::DesignOffer::of(over);
    offer.values = runValues();
    term_.screen().clear();
    step_.run(prefix + code, "modify report " + prefix + code, [&] {
      report::design(term_, run_.dataDir(), prefix + code, offer);
    });
    term_.screen().clear();
  }

  void close() {
    l14x_.close();
    l50_.close();
    term_.screen().clear();
  }

  Run& run_;
  sc::Terminal& term_;
  Step step_;
  tb::Table l14x_, l50_;  // the design tables, held alone while the module runs
};

}  // namespace

void anc(Run& run) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Anc(run).run();
}

}  // namespace kempa::definitions
