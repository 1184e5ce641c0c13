#include "batches/central_update_impl.h"

#include <algorithm>

#include "platform/table/bulk.h"

namespace kempa::batches::central {

namespace tb = kempa::table;
namespace fs = std::filesystem;

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string colName(int n) { return "col" + two(n); }

namespace {

// 1..15 for a column code "01".."15", else 0.
int columnOf(const std::string& code) {
  if (!digits(code, 2)) return 0;
  int n = std::stoi(code);
  return n >= 1 && n <= kCols ? n : 0;
}

const int kKeyWidths[6] = {1, 1, 10, 2, 2, 14};
const char* const kKeyFields[6] = {"tipunt", "codsect", "codord", "codform", "tipind", "codind"};

}  // namespace

// ---- column map ---------------------------------------------------------------------------

std::map<std::string, FormMap> columnMap(tb::Table& variante, const std::string& variant) {
  struct Col {
    int collot, colufi, nrval;
  };
  std::map<std::string, std::vector<Col>> rows;
  std::vector<std::string> order;
  variante.setOrder("kvar");
  for (bool f = variante.seek(variant); f && variante.keyStartsWith(variant); variante.skip()) {
    std::string form = variante.str("codform");
    if (!rows.count(form)) order.push_back(form);
    rows[form].push_back({columnOf(variante.str("collot")), columnOf(variante.str("colufi")),
                          static_cast<int>(variante.num("nrval").toLong())});
  }
  std::map<std::string, FormMap> map;
  for (auto& [form, cols] : rows) {
    FormMap m;
    m.nrval = cols.front().nrval;
    m.sound = m.nrval >= 1 && m.nrval <= kCols;
    for (int j = 1; m.sound && j <= m.nrval; ++j) {
      int seen = 0;
      for (const Col& c : cols)
        if (c.collot == j) {
          ++seen;
          m.colufi[j - 1] = c.colufi;
          if (c.colufi == 0) m.sound = false;
        }
      if (seen != 1) m.sound = false;
    }
    map[form] = m;
  }
  return map;
}

// ---- progress -----------------------------------------------------------------------------

namespace {
std::vector<tb::Field> progressFields() {
  std::vector<tb::Field> f = {tb::Field::character("faza", 1), tb::Field::character("lot", 4),
                              tb::Field::numeric("pas", 10), tb::Field::character("tip", 1),
                              tb::Field::numeric("rand", 10), tb::Field::character("cheie", kKeyWidth)};
  for (int i = 1; i <= kCols; ++i) f.push_back(tb::Field::numeric("nou" + two(i), 17, 2));
  return f;
}
}  // namespace

Progress Progress::open(Run& run) {
  Progress p;
  fs::path file = run.local(std::string(kProgress) + ".dbf");
  bool fresh = !fs::exists(file);
  if (!fresh) {
    p.t_ = tb::Table::open(file, {tb::Access::Exclusive});
    fresh = p.t_.recordCount() == 0 || p.t_.findField("nou15") < 0;
    if (fresh) p.t_.close();
  }
  if (fresh) {
    auto fields = progressFields();
    p.t_ = tb::Table::create(file, fields);
    p.t_.appendBlank();
    p.t_.setStr("faza", std::string(1, kAdded));
    p.t_.flush();
  }
  p.t_.goTop();
  p.faza_ = p.t_.field("faza");
  p.pas_ = p.t_.field("pas");
  p.tip_ = p.t_.field("tip");
  p.rand_ = p.t_.field("rand");
  p.cheie_ = p.t_.field("cheie");
  for (int i = 0; i < kCols; ++i) p.nou_[i] = p.t_.field("nou" + two(i + 1));
  return p;
}

char Progress::phase() const {
  std::string f = t_.str("faza");
  return f.empty() ? kAdded : f[0];
}
std::string Progress::batch() const { return t_.str("lot"); }
long Progress::done() const { return t_.num("pas").toLong(); }
char Progress::pending() const {
  std::string f = t_.str("tip");
  return f.empty() ? ' ' : f[0];
}
long Progress::pendingRow() const { return t_.num("rand").toLong(); }
std::string Progress::pendingKey() const { return t_.str("cheie"); }
Amounts Progress::pendingImage() const {
  Amounts a;
  for (int i = 0; i < kCols; ++i) a[i] = t_.num(nou_[i]);
  return a;
}

void Progress::write() { t_.flush(); }

void Progress::begin(const std::string& batch) {
  t_.setStr("faza", std::string(1, kTaking));
  t_.setStr("lot", batch);
  t_.setNum("pas", 0);
  t_.setStr("tip", " ");
  t_.setNum("rand", 0);
  write();
}

void Progress::setPhase(char phase) {
  t_.setStr("faza", std::string(1, phase));
  t_.setStr("tip", " ");
  write();
}

void Progress::keep(char kind, long row, const std::string& key, const Amounts& image) {
  t_.setStr(tip_, std::string(1, kind));
  t_.setNum(rand_, row);
  t_.setStr(cheie_, key);
  for (int i = 0; i < kCols; ++i) t_.setNum(nou_[i], image[i]);
  write();
}

void Progress::recordTotal(long ordinal) {
  t_.setNum("pas", ordinal);
  t_.setStr("tip", " ");
  write();
}

// ---- central base -------------------------------------------------------------------------

RowFields RowFields::of(const tb::Table& t) {
  RowFields f;
  for (int i = 0; i < 6; ++i) f.key[i] = t.findField(kKeyFields[i]);
  for (int i = 0; i < kCols; ++i) {
    f.val[i] = t.findField(valField(i + 1));
    f.col[i] = t.findField(colName(i + 1));
  }
  f.nrval = t.findField("nrval");
  f.octv = t.findField("octv");
  return f;
}

Amounts readAmounts(const tb::Table& t, const RowFields& f) {
  Amounts a;
  for (int i = 0; i < kCols; ++i) a[i] = t.num(f.val[i]);
  return a;
}

void writeAmounts(tb::Table& t, const RowFields& f, const Amounts& a, const Amounts* old) {
  for (int i = 0; i < kCols; ++i)
    if (!old || (*old)[i] != a[i]) t.setNum(f.val[i], a[i]);
}

void writeKey(tb::Table& t, const RowFields& f, const std::string& key) {
  size_t off = 0;
  for (int i = 0; i < 6; ++i) {
    t.setStr(f.key[i], key.substr(std::min(off, key.size()), kKeyWidths[i]));
    off += kKeyWidths[i];
  }
}

std::string rowKey(const tb::Table& t, const RowFields& f) {
  std::string k;
  for (int i : f.key) k += t.str(i);
  return k;
}

bool lockOrAppend(tb::Table& base, const std::string& tag, const std::string& key, tb::Match match,
                  bool tableHeld) {
  base.setOrder(tag);
  if (!tableHeld && base.seek(key, match)) {
    base.lockRow(tb::Retry::forever());
    return true;
  }
  // Appends go one at a time over the whole table, so two workstations never add one row twice.
  if (!tableHeld) base.lockTable(tb::Retry::forever());
  if (base.seek(key, match)) {
    if (!tableHeld) base.lockRow(tb::Retry::forever());
    return true;
  }
  // Under the table lock no live writer is between its append and its key: a blank row is
  // what a killed one left.
  base.setOrder("titind");
  bool blank = base.seek(std::string(kKeyWidth, ' '), tb::Match::Whole) &&
               (tableHeld || base.lockRow(tb::Retry::once()));
  if (!blank) {
    if (tableHeld)
      base.appendBlank();
    else
      base.appendLocked(tb::Retry::forever());
  }
  base.setOrder(tag);
  return false;
}

// ---- settling and adding ------------------------------------------------------------------

void settleUnit(Progress& p, tb::Table& l1, tb::Table& base) {
  if (p.pending() != 'u') return;
  long r = p.pendingRow();
  if (r < 1 || r > l1.recordCount()) return;  // its l1 row never came: nothing was written
  l1.go(r);
  if (l1.deleted() || rowKey(l1, RowFields::of(l1)) != p.pendingKey()) return;
  base.setOrder("titind");
  bool written = base.seek(p.pendingKey(), tb::Match::Whole) &&
                 readAmounts(base, RowFields::of(base)) == p.pendingImage();
  if (!written) {
    // The batch row kept its mark: the next take-over of that batch takes it again.
    l1.markDeleted();
    l1.flush();
  }
}

namespace {

struct Group {
  std::string form, type, ind;
  int nval = 0;
  std::array<int, kCols> cols{};
};

}  // namespace

void addTotals(Run& run, Progress& p, tb::Table& l1, tb::Table& base, const TakeOverProbe& probe) {
  l1.setHideDeleted(true);
  fs::path l2file = run.local(std::string(kSorted) + ".dbf");
  const std::vector<tb::SortKey> keys = {{"codform"}, {"tipind"}, {"codind"},
                                         {"tipunt"}, {"codsect"}, {"codord"}};
  tb::CopySpec how;
  how.where = tb::Condition([](const tb::Table& t) { return t.str("codform") != "  "; });
  tb::sortTo(l1, l2file, keys, how);
  tb::Table l2 = tb::Table::open(l2file, {tb::Access::Exclusive});
  const RowFields bf = RowFields::of(base), lf = RowFields::of(l2);

  long ordinal = 0;
  auto add = [&](const Group& g, const std::string& sector, const Amounts& sums) {
    ++ordinal;
    if (ordinal <= p.done()) return;  // added by the run that stopped
    const std::string key = g.form + g.type + g.ind + "1" + sector;
    base.setOrder("indtit");
    if (p.pending() == 't' && p.pendingRow() == ordinal && p.pendingKey().substr(0, key.size()) == key &&
        base.seek(key) && readAmounts(base, bf) == p.pendingImage()) {
      p.recordTotal(ordinal);  // written before the stop, its record not
      if (probe) probe(TakeOverPoint::totalDone, ordinal);
      return;
    }
    bool existed = lockOrAppend(base, "indtit", key, tb::Match::Prefix);
    const Amounts old = existed ? readAmounts(base, bf) : Amounts{};
    Amounts image = old;
    for (int j = 0; j < g.nval; ++j)
      if (g.cols[j] > 0) image[g.cols[j] - 1] += sums[j];
    p.keepTotal(ordinal, key, image);
    if (probe) probe(TakeOverPoint::totalIntent, ordinal);
    if (!existed) writeKey(base, bf, std::string("1") + sector + std::string(10, ' ') + g.form + g.type + g.ind);
    writeAmounts(base, bf, image, existed ? &old : nullptr);  // a new row gets every column
    base.flush();
    base.unlock();
    if (probe) probe(TakeOverPoint::totalRow, ordinal);
    p.recordTotal(ordinal);
    if (probe) probe(TakeOverPoint::totalDone, ordinal);
  };

  l2.goTop();
  while (!l2.eof()) {
    Group g{l2.str(lf.key[3]), l2.str(lf.key[4]), l2.str(lf.key[5])};
    g.nval = std::clamp(static_cast<int>(l2.num(lf.nrval).toLong()), 0, kCols);
    for (int j = 0; j < g.nval; ++j) g.cols[j] = columnOf(l2.str(lf.col[j]));
    auto same = [&] {
      return !l2.eof() && l2.str(lf.key[3]) == g.form && l2.str(lf.key[4]) == g.type &&
             l2.str(lf.key[5]) == g.ind;
    };
    Amounts all{}, s12{};
    bool had12 = false;
    while (same()) {
      const std::string sector = l2.str(lf.key[1]);
      const bool in12 = sector == "1" || sector == "2";
      had12 = had12 || in12;
      Amounts sect{};
      while (same() && l2.str(lf.key[1]) == sector) {
        int n = std::clamp(static_cast<int>(l2.num(lf.nrval).toLong()), 0, kCols);
        for (int j = 0; j < n; ++j) {
          Decimal v = l2.num(lf.val[j]);
          sect[j] += v;
          all[j] += v;
          if (in12) s12[j] += v;
        }
        l2.skip();
      }
      add(g, sector, sect);
    }
    add(g, "0", all);
    if (had12) add(g, "3", s12);
  }
  l2.close();
  p.setPhase(kAdded);
}

bool openBase(Run& run, Step& s, tb::Table& base, const std::string& tag) {
  return s.open(kBase, "use " + std::string(kBase) + " shared order " + tag, [&] {
    base = tb::Table::open(run.shared(std::string(kBase) + ".dbf"));
    base.setOrder(tag);
  });
}

bool openDiffs(Run& run, Step& s, tb::Table& l1) {
  return s.open(kDiffs, "use l1 exclusive", [&] {
    l1 = tb::Table::open(run.local(std::string(kDiffs) + ".dbf"), {tb::Access::Exclusive});
  });
}

bool finishPending(Run& run, Step& s, Progress& p, const TakeOverProbe& probe) {
  if (p.phase() == kAdded) return true;
  if (!fs::exists(run.local(std::string(kDiffs) + ".dbf"))) {
    p.setPhase(kAdded);  // nothing left to add
    return true;
  }
  tb::Table l1, base;
  if (!openDiffs(run, s, l1) || !openBase(run, s, base, "titind")) return false;
  bool ok = s.run(kBase, "actualizare totaluri lot " + p.batch(), [&] {
    if (p.phase() == kTaking) {
      settleUnit(p, l1, base);
      p.setPhase(kTaken);
    }
    addTotals(run, p, l1, base, probe);
  });
  base.close();
  l1.close();
  return ok;
}

}  // namespace kempa::batches::central
