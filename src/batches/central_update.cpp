#include "batches/central_update_impl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <iostream>
#include <memory>

#include "batches/central_update_journal.h"
#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/files/files.h"
#include "platform/screen/message.h"
#include "platform/screen/window.h"
#include "platform/table/bulk.h"
#include "platform/table/table_errors.h"

namespace kempa::batches::central {

namespace tb = kempa::table;
namespace fs = std::filesystem;

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string colName(int n) { return "col" + two(n); }

namespace {

constexpr const char* kWaiting = "Asteptati: rand retinut de alta statie";  // our text
constexpr const char* kVoided = "Actualizare anterioara anulata de refacerea bazei centrale";  // our text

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
  return {tb::Field::character("faza", 1), tb::Field::character("lot", 4), tb::Field::numeric("pas", 10),
          tb::Field::numeric("rulare", 10), tb::Field::numeric("gen", 10)};
}
}  // namespace

Progress Progress::open(Run& run) {
  Progress p;
  fs::path file = run.local(std::string(kProgress) + ".dbf");
  try {
    p.t_ = tb::Table::open(file, {tb::Access::Exclusive});
    if (p.t_.recordCount() == 1 && p.t_.findField("gen") >= 0) {
      p.t_.goTop();
      return p;
    }
    p.t_.close();
  } catch (const Error& e) {
    // Missing, cut or of another layout: made again below. Held by another process of this
    // working directory: that is no reason to make it again.
    if (e.number() == tb::err::kOpenRefused) throw;
  }
  p.lost_ = true;
  // Made beside and put in place unsynced: one lost again to a stop of the machine is lost() at
  // the next open as well, and the journal still says where the update stands.
  if (auto found = findNoCase(file.parent_path(), file.filename().string())) file = *found;
  const fs::path beside = file.parent_path() / ("~" + file.filename().string());
  {
    tb::Table made = tb::Table::create(beside, progressFields());
    made.appendBlank();
    made.setStr("faza", std::string(1, kAdded));
    made.close();
  }
  files::renameFile(beside, file);
  p.t_ = tb::Table::open(file, {tb::Access::Exclusive});
  p.t_.goTop();
  return p;
}

char Progress::phase() const {
  std::string f = t_.str("faza");
  return f.empty() ? kAdded : f[0];
}
std::string Progress::batch() const { return t_.str("lot"); }
long Progress::done() const { return t_.num("pas").toLong(); }
long Progress::update() const { return t_.num("rulare").toLong(); }
long Progress::generation() const { return t_.num("gen").toLong(); }

void Progress::write() { t_.flush(); }

void Progress::begin(const std::string& batch, long update, long generation) {
  restore(kTaking, batch, update, generation);
}

void Progress::restore(char phase, const std::string& batch, long update, long generation) {
  t_.setStr("faza", std::string(1, phase));
  t_.setStr("lot", batch);
  t_.setNum("pas", 0);
  t_.setNum("rulare", update);
  t_.setNum("gen", generation);
  write();
}

void Progress::setPhase(char phase) {
  t_.setStr("faza", std::string(1, phase));
  write();
}

void Progress::recordTotal(long ordinal) {
  t_.setNum("pas", ordinal);
  write();
}

// ---- central base -------------------------------------------------------------------------

RowFields RowFields::of(const tb::Table& t) {
  RowFields f;
  std::vector<int> at;  // each field's first byte in the record, after the deletion byte
  int o = 1;
  for (const tb::Field& fd : t.fields()) {
    at.push_back(o);
    o += fd.width;
  }
  // A record longer than its fields holds hidden ones (null flags) that this reading knows not.
  const bool plain = o == t.recordLength();
  auto raw = [&](int i, tb::FieldType type) {
    return plain && i >= 0 && t.fields()[static_cast<size_t>(i)].type == type ? at[static_cast<size_t>(i)] : -1;
  };
  for (int i = 0; i < 6; ++i) {
    f.key[i] = t.findField(kKeyFields[i]);
    f.keyAt[i] = raw(f.key[i], tb::FieldType::Character);
    f.keyWidth[i] = f.key[i] >= 0 ? t.fields()[static_cast<size_t>(f.key[i])].width : 0;
  }
  for (int i = 0; i < kCols; ++i) {
    f.val[i] = t.findField(valField(i + 1));
    f.col[i] = t.findField(colName(i + 1));
    f.valAt[i] = raw(f.val[i], tb::FieldType::Numeric);
    if (f.valAt[i] >= 0) {
      const tb::Field& fd = t.fields()[static_cast<size_t>(f.val[i])];
      f.valShape[i] = tb::NumericShape(fd.width, fd.decimals);
    }
  }
  f.nrval = t.findField("nrval");
  f.octv = t.findField("octv");
  return f;
}

void RowFields::appendKey(const tb::Table& t, int i, std::string& to) const {
  if (keyAt[i] >= 0) to.append(t.record() + keyAt[i], static_cast<size_t>(keyWidth[i]));
  else to += t.str(key[i]);
}

Decimal RowFields::amount(const tb::Table& t, int i) const {
  if (valAt[i] < 0) return t.num(val[i]);
  const tb::NumericShape& s = valShape[i];
  const char* p = t.record() + valAt[i];
  long long m;
  if (tb::fastDecimal(s, p, m)) return Decimal::fromScaled(m, s.decimals);
  // A blank amount is 0 as the table reads it; anything else is the table's to read (or refuse).
  int k = 0;
  for (uint64_t w; k + 8 <= s.width; k += 8) {
    std::memcpy(&w, p + k, sizeof w);
    if (w != 0x2020202020202020ull) return t.num(val[i]);
  }
  for (; k < s.width; ++k)
    if (p[k] != ' ') return t.num(val[i]);
  return Decimal();
}

Amounts readAmounts(const tb::Table& t, const RowFields& f) {
  Amounts a;
  for (int i = 0; i < kCols; ++i) a[i] = f.amount(t, i);
  return a;
}

namespace {
// Equal amounts; most have the field's decimals both, compared without rescaling.
bool same(const Decimal& a, const Decimal& b) {
  return a.scale() == b.scale() ? a.mantissa() == b.mantissa() : a == b;
}
}  // namespace

void writeAmounts(tb::Table& t, const RowFields& f, const Amounts& a, const Amounts* old) {
  for (int i = 0; i < kCols; ++i)
    if (!old || !same((*old)[i], a[i])) t.setNum(f.val[i], a[i]);
}

void writeKey(tb::Table& t, const RowFields& f, const std::string& key) {
  const std::string_view k(key);
  size_t off = 0;
  for (int i = 0; i < 6; ++i) {
    t.setStr(f.key[i], k.substr(std::min(off, k.size()), kKeyWidths[i]));
    off += kKeyWidths[i];
  }
}

std::string rowKey(const tb::Table& t, const RowFields& f) {
  std::string k;
  k.reserve(kKeyWidth);
  for (int i = 0; i < 6; ++i) f.appendKey(t, i, k);
  return k;
}

void lockWaiting(Run& run, const std::function<bool(tb::Retry)>& lock) {
  if (lock(tb::Retry::once())) return;
  std::unique_ptr<screen::Window> w;
  if (run.terminal) {
    w = std::make_unique<screen::Window>(*run.terminal, screen::centered(*run.terminal, 3, 46));
    w->put(0, 2, kWaiting);
    run.terminal->refresh();
  }
  lock(tb::Retry::forever());
}

bool lockOrAppend(Run& run, tb::Table& base, const std::string& tag, const std::string& key, tb::Match match,
                  bool tableHeld) {
  auto row = [&](tb::Retry r) { return base.lockRow(r); };
  base.setOrder(tag);
  if (!tableHeld && base.seek(key, match)) {
    lockWaiting(run, row);
    return true;
  }
  // Appends go one at a time over the whole table, so two workstations never add one row twice.
  if (!tableHeld) lockWaiting(run, [&](tb::Retry r) { return base.lockTable(r); });
  if (base.seek(key, match)) {
    if (!tableHeld) lockWaiting(run, row);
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

namespace {
// Settles this workstation's open intent under the lock of the whole base: the verdict needs
// the row as the stopped write left it, and nobody writes meanwhile.
void settleMine(Run& run, Journal& j, tb::Table& base) {
  if (j.reread().state != kOpen) return;
  lockWaiting(run, [&](tb::Retry r) { return base.lockTable(r); });
  j.settleAll(base);
  base.unlock();
}
}  // namespace

void settleUnits(Run& run, Progress& p, Journal& j, tb::Table& l1, tb::Table& base) {
  settleMine(run, j, base);
  const Intent& mine = j.mine();
  const bool ours = mine.run == p.update() && mine.kind == kUnitWrite;
  // The runs before the entry's were done; of its own run, the rows judged written stay.
  const long first = ours ? mine.row : 1;
  const std::vector<long> kept = ours ? j.unitsWritten() : std::vector<long>{};
  l1.setHideDeleted(false);
  auto k = kept.begin();
  for (long r = first; r <= l1.recordCount(); ++r) {
    while (k != kept.end() && *k < r) ++k;
    if (k != kept.end() && *k == r) continue;
    l1.go(r);
    // The batch row kept its mark: the next take-over of that batch takes it again.
    if (!l1.deleted()) l1.markDeleted();
  }
  l1.flush();
}

namespace {

struct Group {
  std::string form, type, ind;
  int nval = 0;
  std::array<int, kCols> cols{};
};

// The differences of one indicator (form + type + code) of `l1`, summed by `tipunt` + sector,
// with the number of values and column codes of its first row in key order (unit, then record).
struct Indicator {
  std::string first;  // tipunt + codsect + codord of that row
  Group g;
  std::map<std::string, Amounts> sums;  // by tipunt + codsect
};

// `l1`'s visible rows with a form, summed in memory: the additions come in the order of the
// rows sorted by indicator, tipunt, sector and holder.
std::map<std::string, Indicator> indicators(tb::Table& l1) {
  const RowFields f = RowFields::of(l1);
  std::map<std::string, Indicator> out;
  auto put = [&](std::string& to, int i) { f.appendKey(l1, i, to); };
  std::string name, unit, group;  // made again for every row without a new string
  for (l1.goTop(); !l1.eof(); l1.skip()) {
    name.clear();
    put(name, 3);
    if (name == "  ") continue;
    const size_t formEnd = name.size();
    put(name, 4);
    const size_t typeEnd = name.size();
    put(name, 5);  // form + type + ind
    unit.clear();
    put(unit, 0);
    put(unit, 1);
    group.assign(unit);  // tipunt + sector
    put(unit, 2);
    auto it = out.find(name);
    const bool fresh = it == out.end();
    if (fresh) it = out.try_emplace(name).first;
    Indicator& in = it->second;
    const int n = std::clamp(static_cast<int>(l1.num(f.nrval).toLong()), 0, kCols);
    if (fresh || unit < in.first) {
      in.first = unit;
      in.g = Group{name.substr(0, formEnd), name.substr(formEnd, typeEnd - formEnd), name.substr(typeEnd), n, {}};
      for (int j = 0; j < n; ++j) in.g.cols[j] = columnOf(l1.str(f.col[j]));
    }
    Amounts& s = in.sums[group];
    for (int j = 0; j < n; ++j) s[j] += f.amount(l1, j);
  }
  return out;
}

}  // namespace

void addTotals(Run& run, Progress& p, Journal& j, tb::Table& l1, tb::Table& base, const TakeOverProbe& probe) {
  l1.setHideDeleted(true);
  l1.setOrder("");
  const RowFields bf = RowFields::of(base);

  long ordinal = 0;
  auto add = [&](const Group& g, const std::string& sector, const Amounts& sums) {
    ++ordinal;
    if (ordinal <= p.done()) return;  // added by the run that stopped
    const std::string key = g.form + g.type + g.ind + "1" + sector;
    bool existed = lockOrAppend(run, base, "indtit", key, tb::Match::Prefix);
    const std::string rowkey =
        existed ? rowKey(base, bf) : std::string("1") + sector + std::string(10, ' ') + g.form + g.type + g.ind;
    const Amounts old = existed ? readAmounts(base, bf) : Amounts{};
    j.settleRow(rowkey, existed ? &old : nullptr);
    Intent in{p.update(), p.generation(), p.batch(), kTotalWrite, kOpen, ordinal, rowkey, old, {}};
    Amounts image = old;
    for (int k = 0; k < g.nval; ++k)
      if (g.cols[k] > 0) {
        image[g.cols[k] - 1] += sums[k];
        in.diff[g.cols[k] - 1] += sums[k];
      }
    j.keep(in);
    if (probe) probe(TakeOverPoint::totalIntent, ordinal);
    if (!existed) writeKey(base, bf, rowkey);
    writeAmounts(base, bf, image, existed ? &old : nullptr);  // a new row gets every column
    base.flush();
    if (probe) probe(TakeOverPoint::totalRow, ordinal);
    j.mark(kDone);
    base.unlock();
    if (probe) probe(TakeOverPoint::totalMarked, ordinal);
    p.recordTotal(ordinal);
    if (probe) probe(TakeOverPoint::totalDone, ordinal);
  };

  for (const auto& [name, in] : indicators(l1)) {
    Amounts all{}, s12{};
    bool had12 = false;
    // Runs of one sector, as the sorted rows give them (a sector's run goes on across tipunt).
    for (auto it = in.sums.begin(); it != in.sums.end();) {
      const std::string sector = it->first.substr(1);
      const bool in12 = sector == "1" || sector == "2";
      had12 = had12 || in12;
      Amounts sect{};
      for (; it != in.sums.end() && it->first.substr(1) == sector; ++it)
        for (int k = 0; k < kCols; ++k) {
          sect[k] += it->second[k];
          all[k] += it->second[k];
          if (in12) s12[k] += it->second[k];
        }
      add(in.g, sector, sect);
    }
    add(in.g, "0", all);
    if (had12) add(in.g, "3", s12);
  }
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

namespace {

// A lost `l1s` takes the state of this workstation's last write in the journal: until the first
// intent of an update nothing of its `l1` is in the base.
void restoreFromJournal(Progress& p, const Intent& mine) {
  if (mine.kind == kNoWrite) {
    p.restore(kAdded, mine.batch, mine.run, mine.gen);
    return;
  }
  p.restore(mine.kind == kUnitWrite ? kTaking : kTaken, mine.batch, mine.run, mine.gen);
}

void tell(Run& run, const std::string& text) {
  if (!run.terminal) {
    std::cerr << text << "\n";
    return;
  }
  screen::MessageBox(*run.terminal, {text}).waitEnter();
}

}  // namespace

bool finishPending(Run& run, Step& s, Progress& p, Journal& j, tb::Table& base, const TakeOverProbe& probe) {
  if (!openBase(run, s, base, "titind")) return false;
  if (!s.open(kJournal, "use " + std::string(kJournal) + " shared", [&] { j = Journal::open(run); })) return false;
  if (p.lost() && !s.run(kProgress, "l1s from " + std::string(kJournal), [&] { restoreFromJournal(p, j.mine()); }))
    return false;
  bool ok = s.run(kBase, "actualizare totaluri lot " + p.batch(), [&] {
    settleMine(run, j, base);
    if (p.phase() != kAdded && p.generation() != j.generation()) {
      // The base this l1 was made against is gone; the rebuilt one already has its rows.
      p.setPhase(kAdded);
      tell(run, kVoided);
    }
    if (p.phase() == kAdded) return;
    if (!fs::exists(run.local(std::string(kDiffs) + ".dbf"))) {
      p.setPhase(kAdded);  // nothing left to add
      return;
    }
    tb::Table l1 = tb::Table::open(run.local(std::string(kDiffs) + ".dbf"), {tb::Access::Exclusive});
    if (p.phase() == kTaking) {
      settleUnits(run, p, j, l1, base);
      p.setPhase(kTaken);
    }
    const Intent& mine = j.reread();
    if (mine.run == p.update() && mine.kind == kTotalWrite) {
      long done = mine.state == kDone ? mine.row : mine.row - 1;
      if (done > p.done()) p.recordTotal(done);
    }
    addTotals(run, p, j, l1, base, probe);
    l1.close();
  });
  if (ok) ok = s.run(kJournal, "lock " + std::string(kJournal), [&] { j.hold(); });
  return ok;
}

}  // namespace kempa::batches::central
