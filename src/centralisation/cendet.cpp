// Treasury batches 01 to 68 of a variant fused into `l22`, with the batch number in the holder
// code, and totalled per holder, per sector and treasury, and per sector into `l23`. Every
// batch is opened for this workstation alone before anything is written; `l22` and `l23` are
// built beside their names and put in place only when complete (the old `l23` goes first, so a
// stopped run leaves none rather than a partial one).
#include <algorithm>
#include <cstdio>
#include <optional>

#include "centralisation/consolidation.h"
#include "common/erori.h"
#include "platform/base/decimal.h"
#include "platform/base/fsname.h"
#include "platform/screen/field.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/screen/window.h"
#include "platform/table/bulk.h"

namespace kempa::centralisation {

namespace {

namespace tb = kempa::table;
namespace fs = std::filesystem;
namespace sc = kempa::screen;

// Asks for a variant, checks it, then merges that variant's numbered batches and builds the totals
// from the merged rows. `Cendet::run` drives the screen and the error scope, while `fuse` holds
// the order of work: open the batches, delete the old results, fill `l22`, then write `l23` in two
// passes over `l22`. The passes depend on the tags of `l22` and on the batch number that `fill`
// puts in characters 9 and 10 of `codord`. Both passes append to the same `l23` and share one
// count of written rows.
constexpr const char* kHeading = "Fuziune loturi trezorerie si centralizare";
constexpr const char* kWindow = "Iesire ESC";
constexpr const char* kVariant = "Varianta de lucru: ";
constexpr const char* kShown = "Varianta de lucru:";
constexpr const char* kNoVariant = "Varianta lipsa in NOMDET";
constexpr const char* kEnter = "Tastati ENTER ";
constexpr const char* kFusion = " Fuziune";
constexpr const char* kHolders = "Centralizare pe ministere";
constexpr const char* kSectors = "Centralizare pe total sector";
constexpr int kTreasuries = 68;

// `cheie1` brings together the treasuries of one holder and indicator for `centrtit`. `cheie3`
// brings together the holders of one treasury within a sector and indicator for `centrsc`. A run
// name changed there needs the matching tag changed here, or one total would split into several
// rows.
const tb::TagSpec kL22Tags[] = {
    {"cheie1", "SUBSTR(codord,1,8)+codform+tipind+codind+tipunt+codsect", ""},
    {"cheie3", "codsect+codform+tipind+codind+SUBSTR(codord,9,2)", ""}};
const tb::TagSpec kL23Tags[] = {
    {"cheie2", "codsect+SUBSTR(codord,1,8)+codform+tipind+codind+SUBSTR(codord,9,2)", ""}};

// The leading zero matters twice: batch files are looked up as lot07 plus the variant, and the two
// digits fill exactly the last two places of `codord`. The buffer holds two digits and the
// terminator.
std::string two(int n) {
  char b[3];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

// A row of the batch layout: key, marks and amounts (those beyond `nrval` 0).
void putRow(tb::Table& t, const RowLayout& l, std::string_view key, int octv, int nrval, const Cents& v) {
  // Starts from zeros and copies the first `nrval` amounts only, so with `nrval` 2 whatever stands
  // in the third amount is written as 0. The second bound keeps a larger `nrval` from reading past
  // the array.
  Cents c{};
  for (int i = 0; i < nrval && i < kVals; ++i) c[static_cast<size_t>(i)] = v[static_cast<size_t>(i)];
  t.appendBlank();
  l.set(t, key, c);
  t.setNum("octv", Decimal::fromScaled(octv, 0));
  t.setNum("nrval", Decimal::fromScaled(nrval, 0));
}

class Cendet {
 public:
  Cendet(Run& run, const WriteProbe& probe) : run_(run), probe_(probe), term_(*run.terminal), s_(term_.screen()) {}

  // The error scope is set up only after the variant has been entered, so leaving the window ends
  // the run without touching `varer`. Once it exists, an unknown variant or a failed fusion
  // returns before `scope.remove()`.
  void run() {
    s_.clear();
    s_.put(0, 2, kHeading);
    term_.refresh();
    if (!askVariant()) return s_.clear();
    s_.put(2, 2, kShown + variant_);
    HandlerScope scope(run_, erori, "cendet");
    run_.varer = 0;
    Step step(run_);
    if (!knownVariant(step)) return s_.clear();
    if (!fuse(step)) return s_.clear();
    scope.remove();
    s_.clear();
  }

 private:
  bool askVariant() {
    sc::Window w(term_, sc::Rect{8, 20, 4, 40}, kWindow);
    sc::Field f(w, 0, 2, kVariant, 2);
    sc::FieldResult r = f.read();
    // Any way out of the field other than Enter counts as giving up.
    if (r.how != sc::Exit::Enter) return false;
    variant_ = r.text;
    return true;
  }

  bool knownVariant(Step& step) { return variantKnown(run_, step, variant_, kNoVariant); }

  void stop(long point) {
    if (probe_) probe_(point);
  }

  void show(int row, const char* text) {
    s_.clearRow(row);
    s_.put(row, 2, text);
    term_.refresh();
  }

  bool fuse(Step& step) {
    std::vector<tb::Field> fields;
    // `lot0000` is opened only to read its field list, which becomes the structure of both `l22`
    // and `l23`.
    if (!step.open("lot0000", "use " + run_.cale + "lot0000", [&] {
          fields = tb::Table::open(run_.shared("lot0000.dbf"), {tb::Access::Shared, true}).fields();
        }))
      return false;
    // Every treasury batch for this workstation alone first.
    std::vector<std::pair<int, tb::Table>> batches;
    // A number without a batch file is passed over, but a file that exists and cannot be opened
    // alone ends the run. Since the deletions come after this loop, such a refusal leaves the
    // earlier `l22` and `l23` as they were.
    for (int nn = 1; nn <= kTreasuries; ++nn) {
      std::string name = "lot" + two(nn) + variant_;
      std::optional<fs::path> f = findNoCase(run_.workdir, name + ".dbf");
      if (!f) continue;
      tb::Table t;
      if (!step.open(name, "use " + name + " exclusive", [&] { t = tb::Table::open(*f, {tb::Access::Exclusive}); }))
        return false;
      batches.emplace_back(nn, std::move(t));
    }
    // The lookup ignores letter case, so an old L23.DBF is found as well. The index goes with its
    // table, and a failed deletion ends the run.
    for (const char* n : {"l22", "l23"})
      for (const char* e : {".dbf", ".cdx"})
        if (std::optional<fs::path> f = findNoCase(run_.workdir, std::string(n) + e))
          if (!step.run(n, std::string("delete file ") + n + e, [&] { fs::remove(*f); })) return false;
    tb::Replacement l22, l23;
    if (!step.open("l22", "copy structure to l22", [&] {
          l22 = tb::Replacement::begin(run_.local("l22.dbf"), fields, kL22Tags, tb::Replacement::Old::Discard);
        }) ||
        !step.open("l23", "copy structure to l23", [&] {
          l23 = tb::Replacement::begin(run_.local("l23.dbf"), fields, kL23Tags, tb::Replacement::Old::Discard);
        }))
      return false;
    show(4, kFusion);
    if (!step.run("l22", "append into l22", [&] { fill(batches, l22.table()); })) return false;
    show(5, kHolders);
    if (!step.run("l23", "centrtit", [&] { centrtit(l22.table(), l23.table()); })) return false;
    show(6, kSectors);
    if (!step.run("l23", "centrsc", [&] { centrsc(l22.table(), l23.table()); })) return false;
    sc::MessageBox(term_, {}).prompt(kEnter).waitEnter();
    // Both results get their names only after Enter has been pressed. `l22` goes first and the
    // `&&` holds back `l23` if that fails, so a new `l23` does not appear without the `l22` it was
    // totalled from.
    return step.run("l22", "close l22", [&] { l22.commit(); }) &&
           step.run("l23", "close l23", [&] { l23.commit([&](int s) { stop(1000 + s); }); }) && run_.varer == 0;
  }

  // The rows taken from each batch into `l22`, the batch number in the holder code.
  void fill(std::vector<std::pair<int, tb::Table>>& batches, tb::Table& l22) {
    RowLayout lo(l22);
    for (auto& [nn, b] : batches) {
      RowLayout in(b);
      int nrvalField = b.field("nrval"), octvField = b.field("octv");
      b.setOrder("");
      // With no order set, the rows are visited by record number, from 1 to the count.
      for (long r = 1; r <= b.recordCount(); ++r) {
        b.go(r);
        std::string key = in.key(b);
        KeyView k{key};
        // A blank holder (a sector total) would pass for a treasury total once numbered.
        if (totalPseudo(k.codord()) || k.codsect() == "2" || k.codord().find_first_not_of(' ') == std::string_view::npos)
          continue;
        // The clamp keeps the loop below within the array. A row whose counted amounts are all
        // zero is dropped, and so is one with `nrval` 0, whatever its amounts hold.
        int nrval = std::clamp(static_cast<int>(b.num(nrvalField).toLong()), 0, kVals);
        Cents v = in.cents(b);
        bool any = false;
        for (int i = 0; i < nrval; ++i) any = any || v[static_cast<size_t>(i)] != 0;
        if (!any) continue;
        // The batch number replaces characters 9 and 10 of the holder: 12345678 from batch 7
        // becomes 1234567807. The totals can then tell the treasuries apart.
        std::string ord = std::string(k.codord().substr(0, 8)) + two(nn);
        putRow(l22, lo, makeKey(k.tipunt(), k.codsect(), ord, k.codform(), k.tipind(), k.codind()),
               static_cast<int>(b.num(octvField).toLong()), nrval, v);
      }
      // Gives up the exclusive hold on this batch as soon as its rows are copied, while the later
      // ones stay held.
      b.close();
    }
  }

  // The detail rows and, after each holder's indicator, its total over every treasury.
  void centrtit(tb::Table& l22, tb::Table& l23) {
    l22.setOrder("cheie1");
    RowLayout in(l22), lo(l23);
    RunWalker w({[](const KeyView&) { return true; },
                 [](const KeyView& k) { return std::string(k.codord().substr(0, 8)) + std::string(k.k.substr(12)); }},
                [&](const Summed& s) {
                  KeyView f{s.first};
                  // Only the eight holder characters are passed on, without a batch number, which
                  // sets the total apart from its detail rows. `tipunt` and `codsect` are not in
                  // the run name and come from the run's first row.
                  std::string ord = std::string(f.codord().substr(0, 8));
                  putRow(l23, lo, makeKey(f.tipunt(), f.codsect(), ord, f.codform(), f.tipind(), f.codind()), 0,
                         s.nrval, s.sums);
                  stop(++written_);
                });
    int nrvalField = l22.field("nrval"), octvField = l22.field("octv");
    for (l22.goTop(); !l22.eof(); l22.skip()) {
      std::string key = in.key(l22);
      Cents v = in.cents(l22);
      int nrval = static_cast<int>(l22.num(nrvalField).toLong());
      // The row is added before it is written: a new run makes the walker emit the previous total
      // first, so each total lands right after its own details. `finish` emits the last one, which
      // no later row would close.
      w.add(key, v, nrval);
      putRow(l23, lo, key, static_cast<int>(l22.num(octvField).toLong()), nrval, v);  // scrieart
      stop(++written_);
    }
    w.finish();
  }

  // Per sector and indicator: a total per treasury, then the sector's total.
  void centrsc(tb::Table& l22, tb::Table& l23) {
    l22.setOrder("cheie3");
    RowLayout in(l22), lo(l23);
    auto all = [](const KeyView&) { return true; };
    auto indicator = [](const KeyView& k) { return std::string(k.codsect()) + std::string(k.k.substr(12)); };
    auto emitAs = [&](bool treasury) {
      // `treasury` is captured by value because the parameter is gone once `emitAs` returns. The
      // references are to locals of `centrsc`, which outlive the walkers.
      return [&, treasury](const Summed& s) {
        KeyView f{s.first};
        // A treasury total has eight blanks and the batch number, a sector total ten blanks.
        // Treasuries 07 and 12 with 100 and 250 thus give rows of 100, 250 and, under a blank
        // holder, 350.
        std::string ord = std::string(8, ' ') + (treasury ? std::string(f.codord().substr(8, 2)) : "  ");
        putRow(l23, lo, makeKey(f.tipunt(), f.codsect(), ord, f.codform(), f.tipind(), f.codind()), 0, s.nrval,
               s.sums);
        stop(++written_);
      };
    };
    RunWalker treasuries({all, [&](const KeyView& k) { return indicator(k) + std::string(k.codord().substr(8, 2)); }},
                         emitAs(true));
    RunWalker sector({all, indicator}, emitAs(false));
    int nrvalField = l22.field("nrval");
    std::string group;
    for (l22.goTop(); !l22.eof(); l22.skip()) {
      std::string key = in.key(l22);
      Cents v = in.cents(l22);
      int nrval = static_cast<int>(l22.num(nrvalField).toLong());
      // A sector's treasury totals come before its sector total.
      std::string g = indicator(KeyView{key});
      // Closes both sums when the sector or indicator changes, treasuries first. The empty `group`
      // marks the first row, when there is nothing to close.
      if (!group.empty() && g != group) {
        treasuries.finish();
        sector.finish();
      }
      group = g;
      treasuries.add(key, v, nrval);
      sector.add(key, v, nrval);
    }
    treasuries.finish();
    sector.finish();
  }

  Run& run_;
  // Held by reference, so the probe must outlive the object; the empty one made in the short
  // `cendet` lives until that call returns.
  const WriteProbe& probe_;
  sc::Terminal& term_;
  sc::Surface& s_;
  std::string variant_;
  long written_ = 0;  // rows of l23
};

}  // namespace

void cendet(Run& run, const WriteProbe& probe) { Cendet(run, probe).run(); }
void cendet(Run& run) { cendet(run, {}); }

}  // namespace kempa::centralisation
