#include "centralisation/consolidation.h"

#include <algorithm>
#include <map>

#include "batches/central_update.h"
#include "common/registry.h"
#include "platform/base/decimal.h"
#include "platform/base/fsname.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"

namespace kempa::centralisation {

namespace tb = kempa::table;

std::string_view KeyView::ind(int from, int n) const {
  return codind().substr(static_cast<size_t>(from - 1), static_cast<size_t>(n));
}

std::string makeKey(std::string_view tipunt, std::string_view codsect, std::string_view codord,
                    std::string_view codform, std::string_view tipind, std::string_view codind) {
  std::string k;
  k.reserve(kKeyWidth);
  const std::string_view parts[6] = {tipunt, codsect, codord, codform, tipind, codind};
  for (int i = 0; i < 6; ++i) {
    std::string p(parts[i].substr(0, static_cast<size_t>(kKeyFieldWidths[i])));
    p.resize(static_cast<size_t>(kKeyFieldWidths[i]), ' ');
    k += p;
  }
  return k;
}

// -- Runs ------------------------------------------------------------------------------------

void RunWalker::add(std::string_view key, const Cents& v, int nrval) {
  KeyView kv{key};
  if (!rule_.input(kv)) return;
  std::string named = rule_.named(kv);
  if (open_ && named != named_) finish();
  if (!open_) {
    open_ = true;
    named_ = std::move(named);
    run_ = Summed{std::string(key), Cents{}, 0};
  }
  int n = std::clamp(nrval, 0, kVals);
  for (int i = 0; i < n; ++i) run_.sums[static_cast<size_t>(i)] += v[static_cast<size_t>(i)];
  run_.nrval = std::max(run_.nrval, n);
}

void RunWalker::finish() {
  if (!open_) return;
  open_ = false;
  emit_(run_);
}

void walk(tb::Table& t, RunWalker& w, bool withNrval) {
  RowLayout l(t);
  int nrval = withNrval ? t.field("nrval") : -1;
  for (t.goTop(); !t.eof(); t.skip()) {
    int n = nrval < 0 ? kVals : static_cast<int>(t.num(nrval).toLong());
    w.add(l.key(t), l.cents(t), n);
  }
  w.finish();
}

// -- The central base ------------------------------------------------------------------------

bool BaseWork::take() {
  std::filesystem::path file = run_.shared("untforin.dbf");
  if (!step_.open("untforin", "hold " + run_.cale + "untforin", [&] { hold_ = tb::Hold::take(file); }))
    return false;
  return step_.open("untforin", "use " + run_.cale + "untforin exclusive",
                    [&] { base_ = tb::Table::open(file, {tb::Access::Exclusive}); });
}

bool BaseWork::order(const std::string& name, const std::string& key) {
  return step_.run("untforin", "index on " + name, [&] { base_.indexOn({name, key, ""}); });
}

namespace {

void setCols(tb::Table& t, const RowLayout& l, std::string_view key, const Cents& v, const std::vector<int>& cols,
             bool withKey) {
  Cents c{};
  for (int i : cols) c[static_cast<size_t>(i - 1)] = v[static_cast<size_t>(i - 1)];
  if (withKey) {
    l.set(t, key, c);
    return;
  }
  for (int i : cols) t.setNum(valName(i), Decimal::fromScaled(v[static_cast<size_t>(i - 1)], 2));
}

}  // namespace

bool BaseWork::write(const std::vector<ResultRow>& rows, int cols, const std::string& scratch, bool keepScratch,
                     const std::function<bool(const KeyView&)>& drop, const WriteProbe& probe) {
  WriteColumns which;
  for (int i = 1; i <= cols; ++i) which.cols.push_back(i);
  return write(rows, which, scratch, keepScratch, drop, probe);
}

bool BaseWork::write(const std::vector<ResultRow>& rows, const WriteColumns& which, const std::string& scratch,
                     bool keepScratch, const std::function<bool(const KeyView&)>& drop, const WriteProbe& probe) {
  const std::vector<int>& cols = which.cols;
  std::vector<tb::Field> fields = base_.fields();
  std::vector<tb::TagSpec> tags;
  for (const tb::TagSpec& t : base_.tags()) {
    bool isScratch = !scratch.empty() && equalNoCase(t.name, scratch);
    if (!isScratch || keepScratch) tags.push_back(t);
  }
  if (!step_.run("untforin", "use in untforin", [&] { base_.close(); })) return false;
  tb::Replacement rep;
  if (!step_.open("untforin", "use " + run_.cale + "untforin exclusive", [&] {
        rep = tb::Replacement::begin(run_.shared("untforin.dbf"), fields, tags, tb::Replacement::Old::Keep);
      }))
    return false;
  return step_.run("untforin", "replace untforin", [&] {
    std::map<std::string, size_t> last;  // by key: the last result row of that key
    for (size_t i = 0; i < rows.size(); ++i) last[rows[i].key] = i;
    std::vector<char> done(rows.size(), 0);
    tb::Table& out = rep.table();
    RowLayout lo(out);
    long written = 0;
    auto wrote = [&] {
      if (probe) probe(++written);
    };
    if (tb::Table* old = rep.old()) {
      RowLayout li(*old);
      old->setOrder("");
      for (long r = 1; r <= old->recordCount(); ++r) {
        old->go(r);
        std::string key = li.key(*old);
        if (drop && drop(KeyView{key})) continue;
        out.appendBlank();
        out.setFrom(*old);
        if (old->deleted()) {
          out.markDeleted();
        } else if (auto it = last.find(key); it != last.end() && !done[it->second]) {
          done[it->second] = 1;
          setCols(out, lo, key, rows[it->second].v, cols, false);
        } else if (which.clear && which.clear(KeyView{key})) {
          setCols(out, lo, key, Cents{}, cols, false);
        }
        wrote();
      }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      size_t at = last[rows[i].key];
      if (at != i || done[i]) continue;
      done[i] = 1;
      out.appendBlank();
      setCols(out, lo, rows[i].key, rows[i].v, cols, true);
      wrote();
    }
    batches::raiseGeneration(run_);
    rep.commit([&](int s) {
      if (probe) probe(1000 + s);
    });
  });
}

void BaseWork::release() {
  if (base_.isOpen()) step_.run("", "use in untforin", [&] { base_.close(); });
  hold_.release();
}

tb::Table workTable(Run& run, tb::Table& base, const std::string& name) {
  return tb::Table::createFrom(run.local(name + ".dbf"), base, true);
}

void appendRows(tb::Table& t, const std::vector<ResultRow>& rows) {
  RowLayout l(t);
  for (const ResultRow& r : rows) {
    t.appendBlank();
    l.set(t, r.key, r.v);
  }
}

std::vector<ResultRow> sumRuns(tb::Table& src, RunRule rule,
                               const std::function<std::string(const KeyView& first)>& keyOf, tb::Table* work) {
  std::vector<ResultRow> out;
  RunWalker w(std::move(rule), [&](const Summed& s) { out.push_back({keyOf(KeyView{s.first}), s.sums}); });
  walk(src, w);
  if (work) appendRows(*work, out);
  return out;
}

bool variantKnown(Run& run, Step& step, const std::string& code, const std::string& missing) {
  bool found = false;
  if (!step.open("nomdet", "use " + run.cale + "nomdet order codvar", [&] {
        tb::Table t = tb::Table::open(run.shared("nomdet.dbf"), {tb::Access::Shared, true});
        t.setOrder("codvar");
        found = t.seek(code);
      }))
    return false;
  if (!found) screen::MessageBox(*run.terminal, {missing, "Asigurati corectarea si reluati "}).prompt("Tastati ENTER ").waitEnter();
  return found;
}

void waitingLine(Run& run, const std::string& text) {
  run.terminal->screen().clear();
  run.terminal->screen().put(1, 2, text);
  run.terminal->refresh();
}

void closingNotice(Run& run, const std::string& text, const std::string& wait, const std::string& title) {
  screen::MessageBox box(*run.terminal, {text});
  box.prompt(wait);
  if (!title.empty()) box.title(title);
  box.waitEnter();
  run.terminal->screen().clear();
}

void registerConsolidations(Registry& r) {
  r.add("calcdetj", [](Run& run) { calcdetj(run); });
  r.add("cencap", [](Run& run) { cencap(run); });
  r.add("cencap_s4", [](Run& run) { cencap_s4(run); });
  r.add("ceninst", [](Run& run) { ceninst(run); });
  r.add("totdet_ch_l", totdet_ch_l);
  r.add("calcdetv_l", calcdetv_l);
  r.add("centrz", [](Run& run) { centrz(run); });
  r.add("cendet", [](Run& run) { cendet(run); });
}

}  // namespace kempa::centralisation
