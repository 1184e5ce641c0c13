#include "batches/central_update_journal.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "platform/files/files.h"
#include "platform/base/error.h"
#include "platform/table/bulk.h"
#include "platform/table/table_errors.h"

namespace kempa::batches::central {

namespace tb = kempa::table;
namespace fs = std::filesystem;

namespace {

// The workstation by its machine and working directory, short enough for a field.
std::string stationName(const Run& run) {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  std::error_code ec;
  std::string id = std::string(host) + "\n" + fs::weakly_canonical(fs::absolute(run.workdir), ec).string();
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : id) h = (h ^ c) * 1099511628211ULL;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// Made from its template under the template's lock: two workstations make it once, and the
// journal appears whole, its generation row in it.
void ensureJournal(Run& run) {
  fs::path file = run.shared(std::string(kJournal) + ".dbf");
  if (files::fileExists(file)) return;
  tb::Table model = tb::Table::open(run.shared(std::string(kJournalTemplate) + ".dbf"));
  model.lockTable(tb::Retry::forever());
  if (!files::fileExists(file)) {
    tb::Replacement r = tb::Replacement::begin(file, model.fields(), {}, tb::Replacement::Old::Keep);
    r.table().appendBlank();
    r.table().setNum("gen", 1);
    r.commit();
  }
  model.close();
}

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

}  // namespace

Journal Journal::open(Run& run) {
  ensureJournal(run);
  Journal j;
  j.station_ = stationName(run);
  j.t_ = tb::Table::open(run.shared(std::string(kJournal) + ".dbf"));
  Fields& f = j.f_;
  f.statie = j.t_.field("statie");
  f.rulare = j.t_.field("rulare");
  f.gen = j.t_.field("gen");
  f.lot = j.t_.field("lot");
  f.tip = j.t_.field("tip");
  f.stare = j.t_.field("stare");
  f.rand = j.t_.field("rand");
  f.cheie = j.t_.field("cheie");
  for (int i = 0; i < kCols; ++i) {
    f.vec[i] = j.t_.field("vec" + two(i + 1));
    f.dif[i] = j.t_.field("dif" + two(i + 1));
  }
  auto find = [&](long from) {
    for (long r = from; r <= j.t_.recordCount(); ++r) {
      j.t_.go(r);
      if (j.t_.deleted()) continue;
      std::string who = j.t_.str("statie");
      if (blank(who) && !j.genRec_) j.genRec_ = r;
      if (who == j.station_ && !j.mineRec_) j.mineRec_ = r;
    }
  };
  find(1);
  // Appended without the table lock, which would wait for every workstation at work: no other
  // process of this workstation runs a take-over meanwhile (its l1s is held).
  auto append = [&](const std::string& who) {
    j.t_.appendLocked(tb::Retry::forever());
    j.t_.setStr("statie", who);
    if (who.empty()) j.t_.setNum("gen", 1);
    long r = j.t_.recno();
    j.t_.unlock();
    return r;
  };
  if (!j.genRec_) j.genRec_ = append("");
  if (!j.mineRec_) j.mineRec_ = append(j.station_);
  j.dir_ = run.shared(std::string(kJournal) + ".dbf").parent_path();
  j.reread();
  return j;
}

long Journal::generation() {
  t_.go(genRec_);
  return t_.num("gen").toLong();
}

Intent Journal::read() const {
  Intent in;
  in.run = t_.num(f_.rulare).toLong();
  in.gen = t_.num(f_.gen).toLong();
  in.batch = t_.str(f_.lot);
  std::string k = t_.str(f_.tip), s = t_.str(f_.stare);
  in.kind = k.empty() ? kNoWrite : k[0];
  in.state = s.empty() ? ' ' : s[0];
  in.row = t_.num(f_.rand).toLong();
  in.key = t_.str(f_.cheie);
  for (int i = 0; i < kCols; ++i) {
    in.old[i] = t_.num(f_.vec[i]);
    in.diff[i] = t_.num(f_.dif[i]);
  }
  return in;
}

const Intent& Journal::reread() {
  t_.go(mineRec_);
  mine_ = read();
  return mine_;
}

void Journal::hold() {
  t_.lockRow(mineRec_, tb::Retry::forever(), false);
  // Nobody else writes the entry now: what it holds is what was read.
  reread();
  held_ = true;
  page_ = openPage(station_);
}

// Only the fields that differ from `was`, what the entry holds: most writes change a few
// columns.
void Journal::write(const Intent& in, const Intent* was) {
  if (!was || was->run != in.run) t_.setNum(f_.rulare, in.run);
  if (!was || was->gen != in.gen) t_.setNum(f_.gen, in.gen);
  if (!was || was->batch != in.batch) t_.setStr(f_.lot, in.batch);
  if (!was || was->kind != in.kind) t_.setStr(f_.tip, std::string(1, in.kind));
  if (!was || was->state != in.state) t_.setStr(f_.stare, std::string(1, in.state));
  if (!was || was->row != in.row) t_.setNum(f_.rand, in.row);
  if (!was || was->key != in.key) t_.setStr(f_.cheie, in.key);
  for (int i = 0; i < kCols; ++i) {
    if (!was || was->old[i] != in.old[i]) t_.setNum(f_.vec[i], in.old[i]);
    if (!was || was->diff[i] != in.diff[i]) t_.setNum(f_.dif[i], in.diff[i]);
  }
  t_.flush();
}

void Journal::keep(const Intent& in) {
  t_.go(mineRec_);
  write(in, held_ ? &mine_ : nullptr);
  mine_ = in;
}

void Journal::mark(char state) {
  t_.go(mineRec_);
  t_.setStr(f_.stare, std::string(1, state));
  t_.flush();
  mine_.state = state;
}

// The page of `station`, open for this process alone; made beside and put in place when missing
// or unreadable.
tb::Table Journal::openPage(const std::string& station) {
  fs::path file = dir_ / ("tj" + station + ".dbf");
  for (int made = 0;; ++made) {
    try {
      return tb::Table::open(file, {tb::Access::Exclusive});
    } catch (const Error& e) {
      if (e.number() == tb::err::kOpenRefused || made > 0) throw;
    }
    tb::Replacement r = tb::Replacement::begin(file, t_.fields(), {}, tb::Replacement::Old::Discard);
    r.commit();
  }
}

// One write for the run's rows (the engine journals those across a page first).
void Journal::unitsNamed() { page_.flush(); }

void Journal::endUnits() { mark(kDone); }

// The page's rows are written in place, row n by the run's n-th unit (appended only while the
// page grows), and go out together at unitsNamed(). A row belongs to the run in hand when it names its update and first `l1` row.
void Journal::beginUnits(long update, long generation, const std::string& batch, long first) {
  pageRow_ = 0;
  keep({update, generation, batch, kUnitWrite, kOpen, first, std::string(kKeyWidth, ' '), {}, {}});
}

void Journal::keepUnit(long l1row, const std::string& key, const Amounts& old, const Amounts& diff) {
  const long r = ++pageRow_;
  if (r > page_.recordCount()) {
    page_.appendBlank();
  } else {
    page_.go(r);
  }
  std::uint32_t& held = pageHeld_[static_cast<size_t>(r - 1) % pageHeld_.size()];
  const bool known = r <= static_cast<long>(pageHeld_.size()) && (held >> 31);
  std::uint32_t now = 1u << 31;
  page_.setNum(f_.rulare, mine_.run);
  page_.setNum(f_.gen, mine_.row);
  page_.setNum(f_.rand, l1row);
  page_.setStr(f_.stare, std::string(1, kOpen));
  page_.setStr(f_.cheie, key);
  for (int i = 0; i < kCols; ++i) {
    if (!old[i].isZero()) now |= 1u << i;
    if (!diff[i].isZero()) now |= 1u << (i + 15);
    if (!known || ((held | now) >> i & 1)) page_.setNum(f_.vec[i], old[i]);
    if (!known || ((held | now) >> (i + 15) & 1)) page_.setNum(f_.dif[i], diff[i]);
  }
  if (r <= static_cast<long>(pageHeld_.size())) held = now;
}

// The page rows of the entry's run, in order: `visit` gets each one's record number.
namespace {
template <class F>
void runRows(tb::Table& page, const Intent& entry, const Journal::Fields& f, F visit) {
  for (long r = 1; r <= page.recordCount(); ++r) {
    page.go(r);
    if (page.num(f.rulare).toLong() != entry.run || page.num(f.gen).toLong() != entry.row) break;
    visit(r);
  }
}
}  // namespace

std::vector<long> Journal::unitsWritten() {
  tb::Table own;
  tb::Table& page = page_.isOpen() ? page_ : (own = openPage(station_));
  std::vector<long> rows;
  runRows(page, mine_, f_, [&](long) {
    if (page.str(f_.stare) != std::string(1, kUndone)) rows.push_back(page.num(f_.rand).toLong());
  });
  return rows;
}

namespace {
// Whether a write of `old` + `diff` is in the row whose values are `now` (null: no row).
bool written(const Amounts* now, const Amounts& old, const Amounts& diff) {
  bool done = now != nullptr;
  for (int i = 0; done && i < kCols; ++i) done = (*now)[i] == old[i] + diff[i];
  return done;
}
}  // namespace

// A stopped run of unit writes: each of its named rows is judged in the base, which the caller
// holds whole (a run's keys differ, and nobody wrote its rows since). Then the entry is settled.
void Journal::settleUnits(long recno, const std::string& station, tb::Table& base) {
  tb::Table own;
  tb::Table& page = station == station_ && page_.isOpen() ? page_ : (own = openPage(station));
  t_.go(recno);
  const Intent entry = read();
  std::vector<long> named;
  runRows(page, entry, f_, [&](long r) {
    if (page.str(f_.stare) == std::string(1, kOpen)) named.push_back(r);  // else judged by a stopped settler
  });
  if (!named.empty()) {
    const RowFields bf = RowFields::of(base);
    base.setOrder("titind");
    for (long r : named) {
      page.go(r);
      Amounts old, diff, now;
      for (int i = 0; i < kCols; ++i) {
        old[i] = page.num(f_.vec[i]);
        diff[i] = page.num(f_.dif[i]);
      }
      bool found = base.seek(page.str(f_.cheie), tb::Match::Whole);
      if (found) now = readAmounts(base, bf);
      page.setStr(f_.stare, std::string(1, written(found ? &now : nullptr, old, diff) ? kDone : kUndone));
    }
    page.flush();
  }
  settle(recno, nullptr);
}

void Journal::settle(long recno, const Amounts* now) {
  const bool ours = t_.rowLocked(recno);
  if (!ours) t_.lockRow(recno, tb::Retry::forever(), false);
  t_.go(recno);
  Intent in = read();
  if (in.state == kOpen) {
    // A run of unit writes is settled row by row in its page, before the entry.
    bool done = in.kind == kUnitWrite || written(now, in.old, in.diff);
    t_.setStr(f_.stare, std::string(1, done ? kDone : kUndone));
    t_.flush();
    if (recno == mineRec_) mine_.state = done ? kDone : kUndone;
  }
  if (!ours) t_.unlockRow(recno);
}

void Journal::settleRow(const std::string& key, const Amounts* now) {
  for (long r = 1; r <= t_.recordCount(); ++r) {
    if (r == genRec_) continue;
    t_.go(r);
    if (t_.deleted() || t_.str(f_.stare) != std::string(1, kOpen) || t_.str(f_.cheie) != key ||
        t_.str(f_.tip) != std::string(1, kTotalWrite))
      continue;
    settle(r, now);
  }
}

void Journal::settleAll(tb::Table& base) {
  const RowFields bf = RowFields::of(base);
  base.setOrder("titind");
  for (long r = 1; r <= t_.recordCount(); ++r) {
    if (r == genRec_) continue;
    t_.go(r);
    if (t_.deleted() || t_.str(f_.stare) != std::string(1, kOpen)) continue;
    if (t_.str(f_.tip) == std::string(1, kUnitWrite)) {
      settleUnits(r, t_.str(f_.statie), base);
      continue;
    }
    std::string key = t_.str(f_.cheie);
    Amounts now{};
    bool found = base.seek(key, tb::Match::Whole);
    if (found) now = readAmounts(base, bf);
    settle(r, found ? &now : nullptr);
  }
}

}  // namespace kempa::batches::central

namespace kempa::batches {

using namespace central;

void raiseGeneration(Run& run) {
  // Without a journal no take-over has written against this base.
  fs::path file = run.shared(std::string(kJournal) + ".dbf");
  if (!files::fileExists(file)) return;
  tb::Table t = tb::Table::open(file);
  t.lockTable(tb::Retry::forever());
  bool raised = false;
  for (long r = 1; r <= t.recordCount(); ++r) {
    t.go(r);
    if (t.deleted()) continue;
    if (blank(t.str("statie"))) {
      if (raised) continue;
      t.setNum("gen", t.num("gen").toLong() + 1);
      raised = true;
    } else {
      // The old base's rows are gone: no write of an entry means anything against the new one.
      t.setStr("tip", std::string(1, kNoWrite));
      t.setStr("stare", " ");
    }
  }
  t.close();
}

void settleTakeOvers(Run& run, tb::Table& base) {
  TakeOverSettler(run).settle(base);
}

TakeOverSettler::TakeOverSettler(Run& run) : run_(run) {}
TakeOverSettler::~TakeOverSettler() {
  if (journal_) journal_->close();
}

void TakeOverSettler::settle(tb::Table& base) {
  if (!journal_) {
    std::error_code ec;
    const bool there = file_.empty() ? files::fileExists(file_ = run_.shared(std::string(kJournal) + ".dbf"))
                                     : fs::exists(file_, ec);
    if (!there) return;
    journal_ = std::make_unique<Journal>(Journal::open(run_));
  }
  const std::string order = base.order();
  const long at = base.eof() ? 0 : base.recno();
  journal_->settleAll(base);
  base.setOrder(order);
  if (at > 0) base.go(at);
}

}  // namespace kempa::batches
