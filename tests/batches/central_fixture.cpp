/*
 * Builds small central bases and batches on disk for the take-over tests and reads them back in
 * forms that are easy to compare. A test installs the tables, adds batch and base rows, runs the
 * take-over, possibly in a child killed midway, and then looks at single rows, the whole base or
 * its totals. The methods share no open table, just the files under work_ and data_: each opens
 * what it needs and releases it before the code under test runs.
 */
#include "batches/central_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/base/text.h"
#include "platform/table/table.h"

namespace kempa::test {

namespace fs = std::filesystem;
namespace tb = kempa::table;

namespace {
std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Appends `r`'s key and values to `t` (a batch or the central base).
void appendRow(tb::Table& t, const ValueRow& r) {
  // Sets just the columns that a batch and the central base have in common. Values go by position,
  // the first into val01; columns past the end of `vals` stay as the blank row left them.
  t.appendBlank();
  t.setStr("tipunt", r.tipunt);
  t.setStr("codsect", r.sect);
  t.setStr("codord", r.ord);
  t.setStr("codform", r.form);
  t.setStr("tipind", r.type);
  t.setStr("codind", r.ind);
  for (size_t i = 0; i < r.vals.size(); ++i) t.setNum("val" + two(static_cast<int>(i) + 1), r.vals[i]);
}
}  // namespace

// The parts are padded to fixed widths because base() seeks the whole key in the order `titind`.
// `tipunt` is not padded and must be one character. For a total the empty `ord` becomes ten
// blanks.
std::string ValueRow::key() const {
  return tipunt + padTo(sect, 1) + padTo(ord, 10) + padTo(form, 2) + padTo(type, 2) + padTo(ind, 14);
}

ValueRow total(const std::string& sect, std::vector<long> vals, std::string form, std::string type,
               std::string ind) {
  ValueRow r{sect, "", form, type, ind, std::move(vals)};
  // An empty `ord` with `tipunt` 1 is what makes the row a total; totalsMatch() tells totals from
  // units by `tipunt`.
  r.tipunt = "1";
  return r;
}

// Runs `fn` in a child process that dies at once (SIGKILL) when the probe reaches `at` for the
// `n`-th time; returns whether it died there.
bool killedAt(batches::TakeOverPoint at, long n, const std::function<void(const batches::TakeOverProbe&)>& fn) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 2);
    fn([&](batches::TakeOverPoint p, long k) {
      // SIGKILL cannot be caught, so no cleanup runs and the files stay as they were at that
      // instant. The count `k` comes from the code under test and is not kept here.
      if (p == at && k == n) kill(getpid(), SIGKILL);
    });
    // Reached when `fn` returns without the point coming up: a normal exit, which the caller sees
    // as false.
    _exit(3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

CentralFixture::CentralFixture() { networkMode(); }

void CentralFixture::reset() {
  for (const fs::path& d : {work_, data_}) {
    fs::remove_all(d);
    fs::create_directories(d);
  }
}

void CentralFixture::install(const std::vector<VarRow>& variante) {
  install::Catalogue c;
  install::addCentralTables(c);
  install::TableDef v = *install::systemCatalogue().find("variante");
  // Works on a copy of the definition; the demo rows go and the caller's rows are added.
  v.demo.clear();
  for (const VarRow& r : variante) v.rows.push_back({r.var, r.form, r.collot, r.colufi, std::to_string(r.nrval)});
  c.add(v);
  std::ostringstream log;
  install::installTables(c, work_, data_, false, log);
}

void CentralFixture::installDefault() {
  install({{"02", "20", "01", "01", 3}, {"02", "20", "02", "02", 3}, {"02", "20", "03", "03", 3},
           {"02", "21", "01", "01", 4}, {"02", "21", "02", "02", 4}, {"02", "21", "03", "03", 4},
           {"02", "21", "04", "04", 4}});
}

void CentralFixture::makeBatch(const std::string& name, const std::vector<ValueRow>& rows,
                               const fs::path& dir) {
  // The batch as the template makes it.
  tb::Table t = install::createTable(*install::systemCatalogue().find("lot0000"),
                                     (dir.empty() ? work_ : dir) / (name + ".dbf"));
  for (const ValueRow& r : rows) {
    appendRow(t, r);
    t.setNum("nrval", r.nrval);
    t.setNum("octv", r.octv);
    t.setStr("octbl", "n");
  }
  t.close();
}

// Appends the rows as given and sums nothing, so a base meant to pass totalsMatch() needs its
// total rows among them.
void CentralFixture::addBase(const std::vector<ValueRow>& rows) {
  tb::Table t = tb::Table::open(data_ / "untforin.dbf", {tb::Access::Exclusive});
  for (const ValueRow& r : rows) appendRow(t, r);
  t.close();
}

// Returns the fifteen values in hundredths, 12.34 as 1234, or an empty vector when the key is not
// found.
std::vector<long long> CentralFixture::base(const ValueRow& r) const {
  tb::Table t = tb::Table::open(data_ / "untforin.dbf", {.readOnly = true});
  t.setOrder("titind");
  std::vector<long long> v;
  if (!t.seek(r.key(), tb::Match::Whole)) return v;
  for (int i = 1; i <= 15; ++i) v.push_back((t.num("val" + two(i)) * Decimal(100)).toLong());
  return v;
}

// `col` counts from 1, as in val01; a missing row gives -1.
long long CentralFixture::baseVal(const ValueRow& r, int col) const {
  auto v = base(r);
  return v.empty() ? -1 : v[static_cast<size_t>(col - 1)];
}

std::vector<std::string> CentralFixture::baseRows() const {
  tb::Table t = tb::Table::open(data_ / "untforin.dbf", {.readOnly = true});
  // Rows are listed in key order, whatever order they were appended in.
  t.setOrder("titind");
  std::vector<std::string> out;
  for (t.goTop(); !t.eof(); t.skip()) {
    std::string s;
    for (const char* f : {"tipunt", "codsect", "codord", "codform", "tipind", "codind"}) s += t.str(f);
    s = rtrim(s);
    for (int i = 1; i <= 15; ++i) s += "|" + t.num("val" + two(i)).toString(2);
    out.push_back(s);
  }
  return out;
}

int CentralFixture::marks(const std::string& batch) const {
  tb::Table t = tb::Table::open(work_ / (batch + ".dbf"), {.readOnly = true});
  int n = 0;
  // Counts rows, not the sum of `octv`: a row with 2 adds one.
  for (t.goTop(); !t.eof(); t.skip()) n += t.num("octv").isZero() ? 0 : 1;
  return n;
}

long CentralFixture::l1Rows() const {
  // Deleting in a dbf only flags the row, so flagged rows are hidden to count those still live.
  tb::Table t = tb::Table::open(work_ / "l1.dbf", {.readOnly = true, .hideDeleted = true});
  return t.count();
}

// Sums the units again and compares them with the stored totals in both directions. Stops at the
// first mismatch and describes it in `why`, which may be null.
bool CentralFixture::totalsMatch(std::string* why) const {
  tb::Table t = tb::Table::open(data_ / "untforin.dbf", {.readOnly = true});
  using Sums = std::vector<Decimal>;
  std::map<std::string, Sums> units, totals;  // indicator + sector
  for (t.goTop(); !t.eof(); t.skip()) {
    std::string ind = t.str("codform") + t.str("tipind") + t.str("codind");
    std::string sect = t.str("codsect");
    Sums v;
    for (int i = 1; i <= 15; ++i) v.push_back(t.num("val" + two(i)));
    auto add = [&](const std::string& k) {
      Sums& s = units[k];
      // A key seen for the first time has an empty vector; this gives it fifteen places and
      // changes nothing later.
      s.resize(15);
      for (int i = 0; i < 15; ++i) s[i] += v[i];
    };
    if (t.str("tipunt") == "1") {
      totals[ind + sect] = v;
    } else {
      add(ind + sect);
      add(ind + "0");
      // A unit counts in its own sector and in sector 0, and those of sectors 1 and 2 also in 3. A
      // value of 5 in sector 2 thus goes into totals 2, 0 and 3, one in sector 4 into 4 and 0.
      if (sect == "1" || sect == "2") add(ind + "3");
    }
  }
  for (auto& [k, s] : units) {
    auto it = totals.find(k);
    if (it == totals.end() || it->second != s) {
      if (why) *why = "total " + k + (it == totals.end() ? " missing" : " differs");
      return false;
    }
  }
  for (auto& [k, s] : totals)
    if (!units.count(k)) {
      // A total whose units are gone is accepted as long as all its values are zero.
      bool zero = true;
      for (auto& d : s) zero = zero && d.isZero();
      if (!zero) {
        if (why) *why = "total " + k + " without units";
        return false;
      }
    }
  return true;
}

}  // namespace kempa::test
