// The block walker of the print modules: opens, the walk of `l12` into `l50` with the header and
// title texts, the text list, and the page layouts stretch by stretch. What differs between the
// modules is in their PrintMember row.
#include "reports/output/print.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/decimal.h"
#include "platform/files/files.h"
#include "platform/report/layout.h"
#include "platform/report/output.h"
#include "platform/report/print_dialog.h"
#include "platform/report/report.h"
#include "platform/report/textlist.h"
#include "platform/screen/confirm.h"
#include "platform/screen/field.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/table.h"
#include "reports/output/textfile.h"

namespace kempa::output {

namespace {

namespace tb = kempa::table;
namespace sk = kempa::screen;

constexpr const char* kDatePrompt = "Data (zz ll aaaa) :";
constexpr int kDateWidth = 18, kDateRow = 5, kDateCol = 10, kHeadingRow = 2;
constexpr const char* kAnnexPrompt = "Anexa nr.:";
constexpr const char* kAnnexCorrect = "Corect d,n:";
constexpr int kAnnexRow = 7, kAnnexCorrectRow = 9;
constexpr const char* kCodtit = "codtit";
constexpr const char* kShowOnScreen = "Doriti afisare pe ecran d,n:";
constexpr const char* kHeaderFile = "lis1.txt";
constexpr const char* kTitleFile = "titt.txt";
constexpr const char* kPdf = "lis3.pdf";
constexpr const char* kLis3 = "lis3.";
constexpr int kSums = 29;

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

// A memo holds its file's text less the last character (the header's final line break, the
// last title's last letter or blank).
std::string lessLast(std::string s) {
  if (!s.empty()) s.pop_back();
  return s;
}

// A tag the module needs, built when an older installation lacks it.
void ensureTag(tb::Table& t, const tb::TagSpec& tag) {
  if (!t.hasTag(tag.name)) t.indexOn(tag);
}

struct Tables {
  tb::Table l12, l14x, l50;
};

// The values of a block, from its first line.
struct Block {
  std::string sit, cap, ant, cod;
};

class Walker {
 public:
  Walker(Run& run, const PrintMember& m, Tables& t, std::string date, std::string annex)
      : run_(run), m_(m), l12_(t.l12), l14x_(t.l14x), l50_(t.l50), date_(std::move(date)), annex_(std::move(annex)),
        cod_(l12_.field("cod")), text_(l12_.field("text")), octs_(l12_.field("octs")), sit_(l12_.field("sit")),
        cap_(l12_.field("cap")), ant_(l12_.field("ant")), codfisc_(l12_.field("codfisc")),
        oSit_(l50_.field("sit")), oCap_(l50_.field("cap")), oAnt_(l50_.field("ant")), oCodt_(l50_.field("codt")),
        oCodfisc_(l50_.field("codfisc")), oCodi_(l50_.field("codi")), oTexti_(l50_.field("texti")),
        oTextt_(l50_.field("textt")), oText1_(l50_.field("text1")) {
    for (int i = 0; i < kSums; ++i) {
      std::string f = "suma" + two(i + 1);
      sums_[static_cast<size_t>(i)] = l12_.findField(f);
      oSums_[static_cast<size_t>(i)] = l50_.findField(f);
    }
  }

  // Walks every print line; throws the first failure (a header layout, a table).
  void run() {
    l12_.goTop();
    switch (m_.blocks) {
      case Blocks::situation: situations(); break;
      case Blocks::fromFirstData: fromFirstData(); break;
      case Blocks::titlesAndData: titlesAndData(); break;
      case Blocks::dataRuns: dataRuns(); break;
    }
    l50_.flush();
    scratchFiles();
  }

  long lines() const { return lines_; }
  long rows() const { return rows_; }
  const std::string& lastCap() const { return lastCap_; }

 private:
  char kind() const { return l12_.str(octs_)[0]; }
  std::string sit() const { return l12_.str(sit_); }
  void next() {
    lastCap_ = l12_.str(cap_);
    l12_.skip(1);
    ++lines_;
  }
  Block begin() const { return {sit(), l12_.str(cap_), l12_.str(ant_), l12_.str(cod_)}; }

  void situations() {
    while (!l12_.eof()) {
      Block b = begin();
      std::string header = headerText(b);
      bool first = true;
      for (; !l12_.eof() && sit() == b.sit; next(), first = false) row(b, first, header, {});
    }
  }

  void fromFirstData() {
    while (!l12_.eof()) {
      std::string s = sit();
      while (!l12_.eof() && sit() == s && kind() != m_.dataKind) next();
      if (l12_.eof() || sit() != s) continue;
      Block b = begin();
      std::string header = headerText(b);
      bool first = true;
      for (; !l12_.eof() && sit() == s; next(), first = false) row(b, first, header, {});
    }
  }

  bool title(char k) const { return k == m_.titleKind || (m_.alsoTitle && k == m_.alsoTitle); }

  void titlesAndData() {
    while (!l12_.eof()) {
      char k = kind();
      if (!title(k) && k != m_.dataKind) {
        next();
        continue;
      }
      Block b = begin();
      std::string header = headerText(b);
      // Read in a tag, a name's lines of two kinds come apart: they are put back in writing order.
      std::vector<std::pair<long, std::string>> lines;
      for (; !l12_.eof() && sit() == b.sit && title(kind()); next()) lines.emplace_back(l12_.recno(), l12_.str(text_));
      if (m_.alsoTitle) std::stable_sort(lines.begin(), lines.end());
      report::Capture titles(titleFile_);
      for (const auto& l : lines) titles.line(l.second);
      std::string title = lessLast(titles.text());
      lastTitles_ = std::move(titles);
      bool first = true;
      for (; !l12_.eof() && sit() == b.sit && kind() == m_.dataKind; next(), first = false)
        row(b, first, header, title);
    }
  }

  void dataRuns() {
    while (!l12_.eof()) {
      if (kind() != m_.dataKind) {
        next();
        continue;
      }
      Block b = begin();
      std::string header = headerText(b);
      bool first = true;
      for (; !l12_.eof() && sit() == b.sit && kind() == m_.dataKind; next(), first = false) row(b, first, header, {});
    }
  }

  // The header layout "ANT" + ant of the block run over `l14x` into "lis1.txt": its text.
  std::string headerText(const Block& b) {
    if (m_.header == HeaderMemo::none) return {};
    report::RunValues v;
    v.set("ln", date_).set("wln", date_).set("wsit", b.sit).set("wcap", b.cap).set("want", b.ant).set("anexa", annex_);
    if (m_.blocks == Blocks::titlesAndData) v.set("tit", b.cod);
    report::Document doc = header("ANT" + b.ant).run(v);
    std::string text = lessLast(doc.plainText());
    lastHeader_ = std::move(doc);
    return text;
  }

  // The scratch files of the walk hold the last block's header and titles, as each block's
  // replaced the one before; they are written once, since every write is flushed to disk.
  void scratchFiles() {
    if (lastHeader_) {
      std::filesystem::path file = report::outputFile(run_.workdir, kHeaderFile);
      files::deleteFile(file);
      report::deliver(*lastHeader_, report::Output::toText(file));
    }
    if (lastTitles_) lastTitles_->save();
  }

  // The compiled header layout of that name, loaded once a run.
  report::Report& header(const std::string& name) {
    auto it = headers_.find(name);
    if (it == headers_.end())
      it = headers_.emplace(name, std::make_unique<report::Report>(report::loadLayout(run_.dataDir(), name), l14x_))
               .first;
    return *it->second;
  }

  void row(const Block& b, bool first, const std::string& header, const std::string& title) {
    l50_.appendBlank();
    l50_.setStr(oSit_, b.sit);
    l50_.setStr(oCap_, b.cap);
    if (m_.ant) l50_.setStr(oAnt_, b.ant);
    if (m_.codt) l50_.setStr(oCodt_, b.cod);
    if (m_.codfisc) l50_.setStr(oCodfisc_, l12_.str(codfisc_));
    l50_.setStr(oCodi_, l12_.str(cod_));
    l50_.setStr(oTexti_, l12_.str(text_));
    for (size_t i = 0; i < sums_.size(); ++i) {
      if (oSums_[i] < 0) continue;
      bool copied = static_cast<int>(i) < m_.sums && sums_[i] >= 0;
      l50_.setNum(oSums_[i], copied ? l12_.num(sums_[i]) : zero_);
    }
    if (first) {
      std::string textt = m_.blocks == Blocks::titlesAndData ? title : m_.header == HeaderMemo::textt ? header : "";
      if (!textt.empty()) l50_.setMemo(oTextt_, textt);
      if (m_.header == HeaderMemo::text1 && !header.empty()) l50_.setMemo(oText1_, header);
    }
    ++rows_;
  }

  Run& run_;
  const PrintMember& m_;
  tb::Table& l12_;
  tb::Table& l14x_;
  tb::Table& l50_;
  std::string date_;  // as typed at the date prompt
  std::string annex_;  // as accepted at the annex prompt; blank when none is asked
  int cod_, text_, octs_, sit_, cap_, ant_, codfisc_;
  int oSit_, oCap_, oAnt_, oCodt_, oCodfisc_, oCodi_, oTexti_, oTextt_, oText1_;
  std::array<int, kSums> sums_{}, oSums_{};  // field numbers of suma01.. in l12 and l50; -1 none
  const Decimal zero_;
  std::map<std::string, std::unique_ptr<report::Report>> headers_;  // by layout name
  long lines_ = 0;  // print lines read
  long rows_ = 0;   // report rows written
  std::string lastCap_;  // `cap` of the last print line read
  std::optional<report::Document> lastHeader_;  // the last block's header, for "lis1.txt"
  std::optional<report::Capture> lastTitles_;   // the last block's titles, for "titt.txt"
  std::filesystem::path titleFile_ = run_.local(kTitleFile);  // found once: a look-up lists the directory
};

// The report rows of one page layout: a run of rows, in the print order, of one `cap`.
struct Stretch {
  std::string cap;
  std::vector<long> recnos;
};

std::vector<Stretch> stretches(tb::Table& l50) {
  std::vector<Stretch> out;
  int cap = l50.field("cap");
  for (l50.goTop(); !l50.eof(); l50.skip(1)) {
    std::string c = l50.str(cap);
    if (out.empty() || out.back().cap != c) out.push_back({c, {}});
    out.back().recnos.push_back(l50.recno());
  }
  return out;
}

// The page layout of every stretch, loaded before anything is printed or written, so that a
// missing one prints nothing.
std::vector<report::Layout> pageLayouts(Run& run, const std::vector<Stretch>& parts) {
  std::vector<report::Layout> layouts;
  for (const Stretch& p : parts) layouts.push_back(report::loadLayout(run.dataDir(), "CAP" + p.cap));
  return layouts;
}

// Every stretch under its own page layout, its pages numbered on from the stretch before.
report::Document pages(tb::Table& l50, const std::vector<Stretch>& parts, const std::vector<report::Layout>& layouts,
                       const std::string& date) {
  report::RunValues v;
  v.set("ln", date).set("wln", date);
  report::Document all;
  std::vector<char> in(static_cast<size_t>(l50.recordCount()) + 2, 0);
  for (size_t k = 0; k < parts.size(); ++k) {
    if (parts.size() > 1) {
      std::fill(in.begin(), in.end(), 0);
      for (long r : parts[k].recnos) in[static_cast<size_t>(r)] = 1;
      l50.setFilter([&in](const tb::Table& t) { return in[static_cast<size_t>(t.recno())] != 0; });
    }
    report::Report r(layouts[k], l50);
    report::Document d = r.run(v, report::Scope::all().from(static_cast<int>(all.pages.size()) + 1));
    all.rows += d.rows;
    for (auto& p : d.pages) all.pages.push_back(std::move(p));
  }
  l50.clearFilter();
  return all;
}

// The no-data notice is wider than the screen: it is shown on two lines, broken after its "; ".
std::vector<std::string> noticeLines(const std::string& text) {
  size_t at = text.find("; ");
  if (at == std::string::npos) return {text};
  return {text.substr(0, at + 1), text.substr(at + 2)};
}

std::string askDate(Run& run) {
  sk::Surface& s = run.terminal->screen();
  sk::Field f(s, kDateRow, kDateCol, kDatePrompt, kDateWidth);
  return f.read().text;
}

// The annex number: asked again from a blank field while "n" answers "Corect d,n:".
std::string askAnnex(Run& run, int width) {
  sk::Surface& s = run.terminal->screen();
  for (;;) {
    sk::Field f(s, kAnnexRow, kDateCol, kAnnexPrompt, width);
    std::string annex = f.read().text;
    if (!sk::Confirm(s, kAnnexCorrectRow, kDateCol, kAnnexCorrect, "dn").ask().is('n')) return annex;
  }
}

void setOrder(tb::Table& l50, Order o) {
  switch (o) {
    case Order::codtit:
      ensureTag(l50, {kCodtit, "codt+sit", ""});
      l50.setOrder(kCodtit);
      break;
    case Order::filled: l50.setOrder(""); break;
    case Order::k1:
      ensureTag(l50, {"k1", "sit", ""});
      l50.setOrder("k1");
      break;
    case Order::codfisc:
      ensureTag(l50, {"codfisc", "codfisc+sit", ""});
      l50.setOrder("codfisc");
      break;
    case Order::k2:
      ensureTag(l50, {"k2", "left(codi,2)", ""});
      l50.setOrder("k2");
      break;
  }
}

}  // namespace

void print(Run& run, const PrintMember& m) {
  sk::Terminal& term = *run.terminal;
  term.screen().clear();
  run.varer = 0;
  HandlerScope scope(run, erori, m.name);
  Step s(run);
  if (m.heading) {
    term.screen().put(kHeadingRow, kDateCol, m.heading, sk::attr::Bold);
    term.refresh();
  }
  std::string date = m.askDate ? askDate(run) : std::string();
  std::string annex = m.annex > 0 ? askAnnex(run, m.annex) : std::string();
  if (m.deleteLis3Pdf) s.run("", "delete lis3.pdf", [&] { files::deleteFile(report::outputFile(run.workdir, kPdf)); });
  Tables t;
  // `l50` is emptied before anything else can fail, so that a failed run never leaves the
  // previous run's rows to the steps that read them next.
  bool ok = s.open("l50", "use l50 exclusive", [&] {
    t.l50 = tb::Table::open(run.local("l50"), {tb::Access::Exclusive});
    t.l50.zap();
    setOrder(t.l50, m.fillOrder);
  });
  const bool l50Opened = ok;
  if (ok)
    ok = s.open("l12", "use l12 exclusive", [&] {
      t.l12 = tb::Table::open(run.local("l12"), {tb::Access::Exclusive});
      if (m.byCod) {
        t.l12.indexOn({"cod", "sit+codfisc+octs+cod", ""});
        t.l12.setOrder("cod");
      }
    });
  if (ok && m.header != HeaderMemo::none)
    ok = s.open("l14x", "use l14x exclusive", [&] { t.l14x = tb::Table::open(run.local("l14x"), {tb::Access::Exclusive}); });
  if (ok && m.exportStep && m.exportStep->before) ok = m.exportStep->before(run, s);
  if (ok && m.deleteTitt) ok = s.run("", "delete titt.txt", [&] { files::deleteFile(run.local(kTitleFile)); });
  std::optional<Walker> w;
  if (ok) ok = s.run("l50", "scan l12", [&] {
    w.emplace(run, m, t, date, annex);
    w->run();
  });
  if (ok && m.buildCodtit) ok = s.run("l50", "index on codt+sit tag codtit", [&] { t.l50.indexOn({kCodtit, "codt+sit", ""}); });
  if (ok && m.reopen) {
    for (tb::Table* x : {&t.l12, &t.l14x, &t.l50})
      if (x->isOpen()) s.run(x->name(), "close", [x] { x->close(); });
    ok = s.open("l12", "use l12 exclusive", [&] { t.l12 = tb::Table::open(run.local("l12"), {tb::Access::Exclusive}); });
    if (ok) ok = s.open("l50", "use l50 shared", [&] { t.l50 = tb::Table::open(run.local("l50"), {tb::Access::Shared}); });
  }
  std::vector<Stretch> parts;
  if (ok) ok = s.run("l50", "set order", [&] {
    setOrder(t.l50, m.order);
    parts = stretches(t.l50);
    // A list whose lines made no row still prints its page layout over the empty table.
    if (parts.empty() || m.oneLayout) parts = {{w->lastCap(), {}}};
  });
  bool none = ok && (m.noData == NoData::noRows ? w->rows() == 0 : w->lines() == 0);
  std::vector<report::Layout> layouts;
  if (ok && !none && m.target != Target::none)
    ok = s.run("l50", "report form CAP", [&] { layouts = pageLayouts(run, parts); });
  // A failed step leaves no rows behind; a shared `l50` is opened for this run alone first.
  auto empty = [&] {
    s.run("l50", "zap l50", [&] {
      if (!t.l50.isOpen() || m.reopen) {
        if (t.l50.isOpen()) t.l50.close();
        t.l50 = tb::Table::open(run.local("l50"), {tb::Access::Exclusive});
      }
      t.l50.zap();
    });
  };
  // The pages are made after the text list, so that the two are never held at once.
  report::Document doc;
  auto makePages = [&] {
    if (m.sectorsLast && !s.run("l50", "aranjare_l50", [&] {
          t.l50.close();
          aranjareL50(run.local("l50.dbf"));
          t.l50 = tb::Table::open(run.local("l50"), {tb::Access::Shared});
        }))
      return false;
    return s.run("l50", "report form CAP", [&] { doc = pages(t.l50, parts, layouts, date); });
  };
  if (!ok) {
    if (l50Opened) empty();
  } else {
    if (m.exportStep) {
      m.exportStep->write(run, s, t.l12);
    } else if (m.listTo > 0 || m.list) {
      TextList list;
      list.columns = m.list ? *m.list : listColumns(m.listTo);
      textList(run, s, t.l12, list);
    }
    if (none) {
      sk::MessageBox(term, noticeLines(m.noDataNotice)).prompt("").waitKey();
    } else if (m.target == Target::none) {
      // the rows wait for the file step
    } else if (!makePages()) {
      empty();
    } else if (m.target == Target::printer) {
      std::string job = "CAP" + parts.back().cap;
      s.run("", "report form " + job + " to printer", [&] { report::printWithDialog(term, *run.printer, doc, job); });
    } else {
      bool written = s.run("", "report form to file lis3", [&] {
        report::deliver(doc, report::Output::toPrinterFile(report::outputFile(run.workdir, kLis3)));
      });
      if (written && sk::confirmBox(term, {}, kShowOnScreen, "DdNn").yes())
        report::preview(term, doc, "CAP" + parts.back().cap);
    }
  }
  for (tb::Table* x : {&t.l12, &t.l14x, &t.l50})
    if (x->isOpen()) s.run(x->name(), "close", [x] { x->close(); });
  term.screen().clear();
}

}  // namespace kempa::output
