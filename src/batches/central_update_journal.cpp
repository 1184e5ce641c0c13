#include "batches/central_update_journal.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "platform/files/files.h"
#include "platform/table/bulk.h"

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
  j.mine_ = j.read();
  return j;
}

long Journal::generation() {
  t_.go(genRec_);
  return t_.num("gen").toLong();
}

Intent Journal::read() const {
  Intent in;
  in.run = t_.num("rulare").toLong();
  in.gen = t_.num("gen").toLong();
  in.batch = t_.str("lot");
  std::string k = t_.str("tip"), s = t_.str("stare");
  in.kind = k.empty() ? kNoWrite : k[0];
  in.state = s.empty() ? ' ' : s[0];
  in.row = t_.num("rand").toLong();
  in.key = t_.str("cheie");
  for (int i = 0; i < kCols; ++i) {
    in.old[i] = t_.num("vec" + two(i + 1));
    in.diff[i] = t_.num("dif" + two(i + 1));
  }
  return in;
}

const Intent& Journal::reread() {
  t_.go(mineRec_);
  mine_ = read();
  return mine_;
}

void Journal::hold() { t_.lockRow(mineRec_, tb::Retry::forever(), false); }

void Journal::write(const Intent& in) {
  t_.setNum("rulare", in.run);
  t_.setNum("gen", in.gen);
  t_.setStr("lot", in.batch);
  t_.setStr("tip", std::string(1, in.kind));
  t_.setStr("stare", std::string(1, in.state));
  t_.setNum("rand", in.row);
  t_.setStr("cheie", in.key);
  for (int i = 0; i < kCols; ++i) {
    t_.setNum("vec" + two(i + 1), in.old[i]);
    t_.setNum("dif" + two(i + 1), in.diff[i]);
  }
  t_.flush();
}

void Journal::keep(const Intent& in) {
  t_.go(mineRec_);
  write(in);
  mine_ = in;
}

void Journal::mark(char state) {
  t_.go(mineRec_);
  t_.setStr("stare", std::string(1, state));
  t_.flush();
  mine_.state = state;
}

void Journal::settle(long recno, const Amounts* now) {
  const bool ours = t_.rowLocked(recno);
  if (!ours) t_.lockRow(recno, tb::Retry::forever(), false);
  t_.go(recno);
  Intent in = read();
  if (in.state == kOpen) {
    bool done = now != nullptr;
    for (int i = 0; done && i < kCols; ++i) done = (*now)[i] == in.old[i] + in.diff[i];
    t_.setStr("stare", std::string(1, done ? kDone : kUndone));
    t_.flush();
    if (recno == mineRec_) mine_.state = done ? kDone : kUndone;
  }
  if (!ours) t_.unlockRow(recno);
}

void Journal::settleRow(const std::string& key, const Amounts* now) {
  for (long r = 1; r <= t_.recordCount(); ++r) {
    if (r == genRec_) continue;
    t_.go(r);
    if (t_.deleted() || t_.str("stare") != std::string(1, kOpen) || t_.str("cheie") != key) continue;
    settle(r, now);
  }
}

void Journal::settleAll(tb::Table& base) {
  const RowFields bf = RowFields::of(base);
  base.setOrder("titind");
  for (long r = 1; r <= t_.recordCount(); ++r) {
    if (r == genRec_) continue;
    t_.go(r);
    if (t_.deleted() || t_.str("stare") != std::string(1, kOpen)) continue;
    std::string key = t_.str("cheie");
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

}  // namespace kempa::batches
