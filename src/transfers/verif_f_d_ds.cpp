// The section checks: the saved selections of a section work's functioning (F), development (D)
// and total (T) runs compared key by key (`tit` + `ind` + `poz`) in one comparison table, then
// the rows to print sorted into their copy and printed. The two checks are one engine over the
// table of modules below. The comparison is held in memory, about 60 bytes a key; the total
// copy's purge and the comparison table's refill are each put in place whole.
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/report/output.h"
#include "platform/report/print_dialog.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "transfers/beside.h"
#include "transfers/batch_checks.h"

namespace kempa::transfers {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kHeading = "Introducere sectiuni FUNCTIONARE/DEZVOLTARE";
constexpr const char* kTagKey = "tit+ind+poz";
constexpr int kTitleRow = 2, kMessageRow = 5;
constexpr size_t kTit = 11, kInd = 14, kPoz = 2, kKey = kTit + kInd + kPoz;

// A comparison row: the key, the type, and the functioning, development and total amounts in
// cents.
struct Row {
  std::array<char, kKey> key;
  std::array<char, 2> type;
  std::array<__int128, 3> sums{};
  std::string_view tit() const { return {key.data(), kTit}; }
  std::string_view ind() const { return {key.data() + kTit, kInd}; }
  std::string_view poz() const { return {key.data() + kTit + kInd, kPoz}; }
  __int128 dif() const { return sums[2] - sums[0] - sums[1]; }
};

struct SectionCheck {
  const char* module;
  std::array<const char*, 3> copies;   // F, D, T
  std::array<const char*, 3> missing;  // the text after a missing copy's name
  const char* table;                   // the comparison table
  bool expenditure;                    // suma03 and dif are set
  bool (*prints)(const Row& r);        // the rows of the sorted copy
  std::array<const char*, 3> order;    // of the sorted copy
  const char* sorted;
  const char* layout;
};

bool notIndependent(const Row& r) { return std::string_view(r.type.data(), 2) != "30"; }
bool differs(const Row& r) {
  const std::string_view chapter = r.ind().substr(0, 2);
  return notIndependent(r) && r.dif() != 0 && chapter != "98" && chapter != "99";
}

const SectionCheck kRevenues = {
    "verif_f_d_ds",
    {"l11F_V", "l11D_V", "l11T_V"},
    {" nu exista - Reluati editare venituri", " nu exista- Reluati editare venituri",
     " nu exista- Reluati editare venituri"},
    "functdez",
    false,
    notIndependent,
    {"tit", "ind", "poz"},
    "S_FUNCT",
    "capfd_ds",
};

const SectionCheck kExpenditure = {
    "verif_f_d_ch_ds",
    {"l11F_C", "l11D_C", "l11T_C"},
    {" nu exista- Reluati editare cheltuieli", " nu exista - Reluati editare cheltuieli",
     " nu exista- Reluati editare cheltuieli"},
    "functdez_c",
    true,
    differs,
    {"tit", "poz", "ind"},
    "SS_FUNCT",
    "capfd_dsc",
};

__int128 cents(const Decimal& d) {
  const Decimal r = d.round(2);
  __int128 m = r.mantissa();
  for (int s = r.scale(); s < 2; ++s) m *= 10;
  return m;
}

Decimal amount(__int128 c) { return Decimal::fromScaled(c, 2); }

// The comparison rows in the order they were added, found by key through an open-addressing
// table of row numbers.
class Comparison {
 public:
  explicit Comparison(size_t expected) {
    size_t n = 16;
    while (n < expected * 2) n *= 2;
    slots_.assign(n, 0);
    rows_.reserve(expected);
  }
  // The row of `key`, added with `type` when missing.
  Row& at(const std::array<char, kKey>& key, const std::array<char, 2>& type, bool& added) {
    size_t i = hash(key) & (slots_.size() - 1);
    for (; slots_[i]; i = (i + 1) & (slots_.size() - 1))
      if (rows_[slots_[i] - 1].key == key) return added = false, rows_[slots_[i] - 1];
    added = true;
    rows_.push_back(Row{key, type, {}});
    slots_[i] = static_cast<uint32_t>(rows_.size());
    if (rows_.size() * 2 > slots_.size()) grow();
    return rows_.back();
  }
  const std::vector<Row>& rows() const { return rows_; }

 private:
  static size_t hash(const std::array<char, kKey>& k) { return keyHash({k.data(), k.size()}); }
  void grow() {
    std::vector<uint32_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    for (uint32_t n = 1; n <= rows_.size(); ++n) {
      size_t i = hash(rows_[n - 1].key) & (slots_.size() - 1);
      while (slots_[i]) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = n;
    }
  }
  std::vector<Row> rows_;
  std::vector<uint32_t> slots_;  // row number + 1 by hash; 0 empty
};

// Where a copy's compared fields are.
struct CopyFields {
  int tit, type, ind, poz, suma;
  explicit CopyFields(const tb::Table& t)
      : tit(t.field("tit")), type(t.field("tipind")), ind(t.field("ind")), poz(t.field("poz")), suma(t.field("suma")) {}
  std::array<char, kKey> key(const tb::Table& t) const {
    std::array<char, kKey> k;
    const std::string s = padTo(t.str(tit), kTit) + padTo(t.str(ind), kInd) + padTo(t.str(poz), kPoz);
    std::memcpy(k.data(), s.data(), kKey);
    return k;
  }
  std::array<char, 2> typeOf(const tb::Table& t) const {
    const std::string s = padTo(t.str(type), 2);
    return {s[0], s[1]};
  }
};

// Carries the amounts of copy `which` (0 F, 1 D, 2 T) into the comparison. Later F rows of a key
// already there are passed over: one indicator on two lines of the work carries one amount.
void carry(tb::Table& copy, Comparison& cmp, int which) {
  const CopyFields f(copy);
  copy.setOrder("");
  for (copy.goTop(); !copy.eof(); copy.skip()) {
    bool added = false;
    Row& r = cmp.at(f.key(copy), f.typeOf(copy), added);
    if (which == 0 && !added) continue;
    r.sums[static_cast<size_t>(which)] = cents(copy.num(f.suma));
  }
}

// The total copy's rows of types 02 and 03 of the expenditure chapters (50 and above).
bool expenditureDetail(const tb::Table& t, int type, int ind) {
  const std::string ty = t.str(type);
  return (ty == "02" || ty == "03") && t.str(ind).substr(0, 2) >= "50";
}

void writeComparison(tb::Table& t, const Comparison& cmp, bool expenditure) {
  const int tit = t.field("tit"), type = t.field("tipind"), ind = t.field("ind"), poz = t.field("poz");
  const int sums[3] = {t.field("suma"), t.field("suma01"), t.field("suma02")};
  const int s03 = expenditure ? t.field("suma03") : -1, dif = expenditure ? t.field("dif") : -1;
  for (const Row& r : cmp.rows()) {
    t.appendBlank();
    t.setStr(tit, r.tit());
    t.setStr(type, std::string_view(r.type.data(), 2));
    t.setStr(ind, r.ind());
    t.setStr(poz, r.poz());
    for (size_t i = 0; i < 3; ++i) t.setNum(sums[i], amount(r.sums[i]));
    if (expenditure) {
      t.setNum(s03, amount(r.sums[0] + r.sums[1]));
      t.setNum(dif, amount(r.dif()));
    }
  }
}

void check(Run& run, const SectionCheck& c, const SwapProbe& probe) {
  sc::Surface& s = run.terminal->screen();
  s.clear();
  s.put(kTitleRow, 10, kHeading);
  for (size_t i = 0; i < 3; ++i)
    if (!files::fileExists(run.workdir, std::string(c.copies[i]) + ".dbf")) {
      noticeEnter(run, kMessageRow, std::string(c.copies[i]) + c.missing[i]);
      return s.clear();
    }
  HandlerScope scope(run, erori, c.module);
  run.varer = 0;
  Step step(run);
  const tb::TagSpec k = {"k", kTagKey, ""};
  tb::Table f, d;
  Beside t, cmpTable;
  const auto file = [&](const char* name) { return run.local(std::string(name) + ".dbf"); };
  // Every table is held before the first write.
  step.open(c.copies[0], std::string("use ") + c.copies[0] + " exclusive",
            [&] { f = tb::Table::open(file(c.copies[0]), {tb::Access::Exclusive}); });
  step.open(c.copies[1], std::string("use ") + c.copies[1] + " exclusive",
            [&] { d = tb::Table::open(file(c.copies[1]), {tb::Access::Exclusive}); });
  step.open(c.copies[2], std::string("use ") + c.copies[2] + " exclusive", [&] { t.begin(file(c.copies[2]), {k}); });
  step.open(c.table, std::string("use ") + c.table + " exclusive", [&] { cmpTable.begin(file(c.table), {k}); });
  bool ok = !run.varer;
  Comparison cmp(ok ? static_cast<size_t>(f.recordCount() + d.recordCount() + t.old()->recordCount()) : 0);
  ok = ok && step.run(c.copies[0], std::string("index on tit+ind+poz tag k of ") + c.copies[0], [&] { f.indexOn(k); }) &&
       step.run(c.copies[1], std::string("index on tit+ind+poz tag k of ") + c.copies[1], [&] { d.indexOn(k); }) &&
       step.run(c.table, std::string("append from ") + c.copies[0], [&] { carry(f, cmp, 0); }) &&
       step.run(c.table, std::string("replace suma01 from ") + c.copies[1], [&] { carry(d, cmp, 1); }) &&
       step.run(c.copies[2], std::string("pack ") + c.copies[2], [&] {
         tb::Table& old = *t.old();
         const int type = old.field("tipind"), ind = old.field("ind");
         for (old.goTop(); !old.eof(); old.skip())
           if (expenditureDetail(old, type, ind)) t.drop(old.recno());
         t.purge();
         t.commit(probe.afterCommit);
       });
  tb::Table total;
  ok = ok && step.open(c.copies[2], std::string("use ") + c.copies[2] + " exclusive",
                       [&] { total = tb::Table::open(file(c.copies[2]), {tb::Access::Exclusive}); }) &&
       step.run(c.table, std::string("replace suma02 from ") + c.copies[2], [&] { carry(total, cmp, 2); }) &&
       step.run(c.table, std::string("replace ") + c.table, [&] {
         writeComparison(cmpTable.table(), cmp, c.expenditure);
         cmpTable.commit();
       });
  t.abandon();
  cmpTable.abandon();
  for (tb::Table* x : {&f, &d, &total})
    if (x->isOpen()) step.run("", "close all", [&] { x->close(); });
  if (!ok) return s.clear();
  // The rows to print, sorted into their copy, through the layout and the print dialog.
  tb::Table comparison, sorted;
  report::Document doc;
  std::vector<tb::SortKey> keys;
  for (const char* o : c.order) keys.push_back({o});
  ok = step.open(c.table, std::string("use ") + c.table + " exclusive",
                 [&] { comparison = tb::Table::open(file(c.table), {tb::Access::Exclusive}); }) &&
       step.run(c.sorted, std::string("sort to ") + c.sorted, [&] {
         const CopyFields cf(comparison);
         const int s01 = comparison.field("suma01"), s02 = comparison.field("suma02");
         tb::CopySpec how;
         how.where = [&](const tb::Table& row) {
           Row r{cf.key(row), cf.typeOf(row), {}};
           r.sums = {cents(row.num(cf.suma)), cents(row.num(s01)), cents(row.num(s02))};
           return c.prints(r);
         };
         tb::sortTo(comparison, file(c.sorted), keys, how);
         sorted = tb::Table::open(file(c.sorted), {tb::Access::Exclusive});
       }) &&
       step.run(c.layout, std::string("report form ") + c.layout,
                [&] { doc = report::runLayout(run.dataDir(), c.layout, sorted); }) &&
       step.run(c.layout, std::string("report form ") + c.layout + " to printer prompt",
                [&] { report::printWithDialog(*run.terminal, *run.printer, doc, c.layout); });
  for (tb::Table* x : {&sorted, &comparison})
    if (x->isOpen()) step.run("", "close all", [&] { x->close(); });
  s.clear();
}

}  // namespace

void verif_f_d_ds(Run& run, const SwapProbe& probe) { check(run, kRevenues, probe); }
void verif_f_d_ch_ds(Run& run, const SwapProbe& probe) { check(run, kExpenditure, probe); }

}  // namespace kempa::transfers
