// The overspending listings' engine and the non-selective listing `edtden`. Every line of a
// listing is one `l12` row of situation "5000"; the amount stands on the last line of the name
// below which it is listed. A holder without a class (missing from the register) is listed
// under its own code, never under the register lines that have a blank class: those belong to
// its sector's own record.
#include <unordered_map>
#include <utility>

#include "common/erori.h"
#include "common/guard.h"
#include "common/registry.h"
#include "platform/base/decimal.h"
#include "platform/base/text.h"
#include "platform/report/layout.h"
#include "platform/report/print_dialog.h"
#include "platform/report/report.h"
#include "platform/screen/terminal.h"
#include "reports/output/overspending.h"
#include "reports/output/overspending_lines.h"

namespace kempa::output {

namespace overspending {

namespace {

namespace tb = kempa::table;

constexpr const char* kSit = "5000";
constexpr const char* kAnt = "000";
constexpr int kSums = 15;

// A holder group of `edtdept`: sector and class, and the holder code where the class is blank,
// so that two holders missing from the register never merge.
constexpr const char* kHolderKey = "codsect+codclas+IIF(ALLTRIM(codclas)==\"\",codord,\"          \")";

const tb::TagSpec kIndtit{"indtit", "tipind+codind+codsect+codclas", ""};

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }
bool blank(const std::string& s) { return trim(s).empty(); }

class Writer {
 public:
  Writer(Tables& t, const Listing& l)
      : t_(t), l_(l), cod_(t.l12.field("cod")), text_(t.l12.field("text")), sit_(t.l12.field("sit")),
        cap_(t.l12.field("cap")), ant_(t.l12.field("ant")), suma_(t.l12.field("suma01")),
        oSit_(t.l50.field("sit")), oCap_(t.l50.field("cap")), oAnt_(t.l50.field("ant")), oCodi_(t.l50.field("codi")),
        oTexti_(t.l50.field("texti")) {
    for (int i = 1; i <= kSums; ++i) oSums_.push_back(t.l50.field("suma" + two(i)));
  }

  // The register lines of the indicators and classes of the rows `l21` shows, read in one pass
  // of each register in record order (the order of its lines within a key).
  void load(const std::string& type) {
    tb::Table& r = t_.l21;
    const int tipind = r.field("tipind"), codind = r.field("codind"), sect = r.field("codsect"),
              clas = r.field("codclas");
    r.setOrder("");
    for (r.goTop(); !r.eof(); r.skip(1)) {
      if (!type.empty() && r.str(tipind) != type) continue;
      indicators_.try_emplace(r.str(tipind) + r.str(codind));
      if (!blank(r.str(clas))) classes_.try_emplace(r.str(sect) + r.str(clas));
    }
    collect(t_.nomind, {"tipind", "codind"}, indicators_);
    collect(t_.nomopc, {"codsect", "codclas"}, classes_);
  }

  // cnomind: the indicator's register lines, or one line of its type and code.
  void indicator(const std::string& tipind, const std::string& codind) {
    const std::vector<std::string>& texts = indicators_[tipind + codind];
    if (texts.empty()) return line((tipind + codind).substr(0, 14), std::string());
    for (size_t i = 0; i < texts.size(); ++i) line(i == 0 ? codind : std::string(), texts[i]);
  }

  // cnomorg: the class's register lines, or one line of the key sought; a holder without a
  // class stands as its sector and holder code.
  void holder(const std::string& sect, const std::string& clas, const std::string& ord) {
    if (blank(clas)) return line(sect + ord, std::string());
    const std::vector<std::string>& texts = classes_[sect + clas];
    if (texts.empty()) return line(sect + clas, std::string());
    for (size_t i = 0; i < texts.size(); ++i) line(i == 0 ? clas : std::string(), texts[i]);
  }

  // The amount on the last line written.
  void amount(const Decimal& d) {
    t_.l12.setNum(suma_, d);
    t_.l50.setNum(oSums_[0], d);
  }
  long lines() const { return lines_; }

 private:
  // The `textl` of every row of `reg` whose key fields give a key of `into`.
  static void collect(tb::Table& reg, const std::vector<std::string>& key,
                      std::unordered_map<std::string, std::vector<std::string>>& into) {
    const int a = reg.field(key[0]), b = reg.field(key[1]), text = reg.field("textl");
    reg.setOrder("");
    for (reg.goTop(); !reg.eof(); reg.skip(1)) {
      auto it = into.find(reg.str(a) + reg.str(b));
      if (it != into.end()) it->second.push_back(reg.str(text));
    }
  }

  void line(const std::string& cod, const std::string& text) {
    t_.l12.appendBlank();
    t_.l12.setStr(cod_, cod);
    t_.l12.setStr(text_, text);
    t_.l12.setStr(sit_, kSit);
    t_.l12.setStr(cap_, l_.cap);
    t_.l12.setStr(ant_, kAnt);
    // Its report row, written with it rather than read back.
    t_.l50.appendBlank();
    t_.l50.setStr(oSit_, kSit);
    t_.l50.setStr(oCap_, l_.cap);
    t_.l50.setStr(oAnt_, kAnt);
    t_.l50.setStr(oCodi_, cod.substr(0, l_.codi));
    t_.l50.setStr(oTexti_, text);
    for (int f : oSums_) t_.l50.setNum(f, zero_);
    ++lines_;
  }

  Tables& t_;
  const Listing& l_;
  int cod_, text_, sit_, cap_, ant_, suma_;
  int oSit_, oCap_, oAnt_, oCodi_, oTexti_;
  std::vector<int> oSums_;  // suma01 .. suma15 of l50
  const Decimal zero_;
  // tipind + codind, and codsect + codclas, -> their register lines
  std::unordered_map<std::string, std::vector<std::string>> indicators_, classes_;
  long lines_ = 0;
};

// Opens `name` exclusively in the working directory.
tb::Table work(Run& run, const std::string& name) {
  return tb::Table::open(run.local(name), {tb::Access::Exclusive});
}

// A register under the data path, read shared in `order`.
bool shared(Run& run, Step& step, tb::Table& t, const std::string& name, const std::string& order) {
  return step.open(name, "use " + run.cale + name + " order " + order + " shared", [&] {
    t = tb::Table::open(run.shared(name), {tb::Access::Shared, true, true});
    t.setOrder(order);
  });
}

}  // namespace

const Listing& nonSelective() {
  static const Listing l{"edtden", "Editare depasiri prevederi bugetare-forma neselectiva", "500", 10,
                         {kIndtit}, "indtit", Walk::byIndicator, false};
  return l;
}

const Listing& byIndicators() {
  static const Listing l{"edtdepi", "Editare depasiri selective - INDICATORI/TITULARI", "dep", 14,
                         {kIndtit}, "indtit", Walk::byIndicator, true};
  return l;
}

const Listing& byHolders() {
  static const Listing l{"edtdept", "Editare depasiri selective - TITULARI/INDICATORI", "dep", 14,
                         {{"titind", std::string(kHolderKey) + "+tipind+codind", ""}, {"tip", "tipind", ""}, kIndtit},
                         "tip", Walk::byHolder, true};
  return l;
}

bool openTables(Run& run, Step& step, Tables& t, const Listing& l) {
  // The lines of an earlier run go before anything else can fail.
  bool ok = step.open("l12", "use l12 exclusive; zap", [&] {
    if (std::filesystem::exists(run.local("l12.dbf"))) {
      t.l12 = work(run, "l12");
      t.l12.zap();
    } else {
      // A fresh installation has no `l12` yet.
      tb::Table model = tb::Table::open(run.local("l12x"), {tb::Access::Shared, true});
      t.l12 = tb::Table::createFrom(run.local("l12.dbf"), model, false);
    }
  });
  ok = step.open("l50", "use l50 exclusive; zap", [&] {
    t.l50 = work(run, "l50");
    t.l50.zap();
  }) && ok;
  ok = ok && step.open("l21", "index on l21; use l21 exclusive", [&] {
    t.l21 = work(run, "l21");
    for (const tb::TagSpec& tag : l.tags) t.l21.indexOn(tag);
  });
  ok = ok && shared(run, step, t.nomind, "nomind", "cheie1");
  ok = ok && shared(run, step, t.nomopc, "nomopc", "codclas");
  if (l.types) ok = ok && shared(run, step, t.nomtipi, "nomtipi", "tipind");
  return ok && run.varer == 0;
}

void closeTables(Step& step, Tables& t) {
  for (tb::Table* x : {&t.l12, &t.l50, &t.l21, &t.nomind, &t.nomopc, &t.nomtipi})
    if (x->isOpen()) step.run(x->name(), "use in " + x->name(), [x] { x->close(); });
}

bool hasType(Tables& t, const Listing& l, const std::string& type) {
  t.l21.clearFilter();
  t.l21.setOrder(l.lookup);
  return t.l21.seek(padTo(type, 2));
}

long writeLines(Tables& t, const Listing& l, const std::string& type) {
  t.l12.zap();
  t.l50.zap();
  Writer w(t, l);
  const std::string wanted = type.empty() ? std::string() : padTo(type, 2);
  w.load(wanted);
  tb::Table& r = t.l21;
  const int tipind = r.field("tipind"), codind = r.field("codind"), sect = r.field("codsect"),
            clas = r.field("codclas"), ord = r.field("codord"), dif = r.field("dif");
  r.clearFilter();
  if (!wanted.empty()) r.setFilter([tipind, wanted](const tb::Table& x) { return x.str(tipind) == wanted; });
  r.setOrder(l.walk == Walk::byIndicator ? "indtit" : "titind");
  std::string last;
  bool first = true;
  for (r.goTop(); !r.eof(); r.skip(1)) {
    const std::string s = r.str(sect), c = r.str(clas), o = r.str(ord), ti = r.str(tipind), ci = r.str(codind);
    if (l.walk == Walk::byIndicator) {
      if (first || ti + ci != last) w.indicator(ti, ci);
      last = ti + ci;
      w.holder(s, c, o);
    } else {
      const std::string group = s + c + (blank(c) ? o : std::string());
      if (first || group != last) w.holder(s, c, o);
      last = group;
      w.indicator(ti, ci);
    }
    first = false;
    w.amount(r.num(dif));
  }
  r.clearFilter();
  t.l12.flush();
  t.l50.flush();
  return w.lines();
}

bool printLines(Run& run, Step& step, Tables& t, const Listing& l) {
  const std::string job = std::string("CAP") + l.cap;
  report::Document doc;
  bool ok = step.run("l50", "report form " + job, [&] {
    t.l50.setOrder("");
    report::Report rep(report::loadLayout(run.dataDir(), job), t.l50);
    doc = rep.run();
  });
  return ok && step.run("", "report form " + job + " to printer",
                        [&] { report::printWithDialog(*run.terminal, *run.printer, doc, job); });
}

void emptyLines(Tables& t) {
  t.l12.zap();
  t.l50.zap();
}

}  // namespace overspending

void edtden(Run& run) {
  namespace ov = overspending;
  const ov::Listing& l = ov::nonSelective();
  screen::Surface& s = run.terminal->screen();
  s.clear();
  s.put(1, (s.cols() - static_cast<int>(std::string(l.title).size())) / 2, l.title);
  run.varer = 0;
  HandlerScope scope(run, erori, l.module);
  Step step(run);
  ov::Tables t;
  if (ov::openTables(run, step, t, l) && step.run("l12", "scan l21; insert into l12", [&] { ov::writeLines(t, l, ""); }))
    ov::printLines(run, step, t, l);
  ov::closeTables(step, t);
  s.clear();
}

void registerOverspending(Registry& r) {
  r.add("extdep", extdep);
  r.add("edtden", edtden);
  r.add("depsel", depsel);
  r.add("edtdepi", edtdepi);
  r.add("edtdept", edtdept);
}

}  // namespace kempa::output
