// The four rebuilds of the central base as data over one engine. The gathered rows are read
// once in record order and ordered by key in memory (key and record number a row); the unit
// rows go into a new set of the base's files in key order, the totals are summed on the way by
// indicator for all sectors, each sector and each composite, and follow the unit rows. The
// zero purge and the tags are applied to the new set, which commit() swaps in as one step:
// whatever fails before that leaves the old base whole.
#include "centralisation/rebuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>

#include "batches/central_update.h"
#include "centralisation/rows.h"
#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/screen/confirm.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/screen/window.h"
#include "platform/table/bulk.h"

namespace kempa::centralisation {

namespace {

namespace tb = kempa::table;
namespace fs = std::filesystem;
namespace sc = kempa::screen;

constexpr const char* kHeading = "Centralizare initiala";
constexpr const char* kCancelled = "Baza de date centrala se anuleaza!";
constexpr const char* kExclusive = "Baza in lucru exclusiv!";
constexpr const char* kEmptyL4 = "ATENTIE!! Goliti fisierul L4,existent pe server? d,n:";
constexpr const char* kDone = "Centralizare terminata!";
constexpr const char* kDoubles = "Randuri duble in L4: ";
constexpr const char* kDoublesAsk = "Randuri duble in L4. Continuati? (d/n)";
constexpr const char* kWouldBeEmpty = "Baza centrala ar ramane goala: refacere neefectuata";

const std::vector<std::pair<std::string, std::string>> kSparedD = {
    {"01", "04"}, {"12", "12"}, {"17", "19"}, {"26", "29"}};
const std::vector<std::pair<std::string, std::string>> kSparedD1 = {
    {"01", "04"}, {"17", "19"}, {"26", "29"}, {"60", "63"}, {"66", "73"}, {"90", "97"}};
const std::vector<std::pair<std::string, std::string>> kSparedD2 = {
    {"01", "04"}, {"17", "19"}, {"26", "29"}, {"60", "63"}, {"70", "73"}, {"90", "97"}};
const std::vector<std::string> kComposite3 = {"13574005", "11370190", "11697800",
                                              "28735088", "4420490",  "27926330"};

std::vector<RebuildConfig> makeConfigs() {
  using K = RebuildConfig::Keep;
  return {
      {"cends", "D.Centralizare Obisnuita", K::all, {}, {{"3", kComposite3, {}, "l9"}}, kSparedD},
      {"cends_bnr",
       "D1.Centralizare -fara CNVM, CSA, CSSPP",
       K::allBut,
       {"6367015", "14045240", "18210625", "31588130"},
       {{"3", kComposite3, {}, "l9"}, {"8", {}, {"1", "6"}, "l10"}},
       kSparedD1},
      {"cends_bnr_3tit",
       "D2.Centralizare -3 tit.(CNVM, CSA, CSSPP)",
       K::only,
       {"6367015", "14045240", "18210625"},
       {{"8", {}, {"1", "6"}, "l10"}},
       kSparedD2},
      {"cends_tit_pensii",
       "D3.Centralizare -MAPN,MAI,SRI(activ.proprie+pensii)",
       K::only,
       {"11424532", "28735088", "4267095", "4420490", "4204275", "27926330"},
       {{"7", {"11424532", "28735088"}, {}, "l8"},
        {"8", {"4267095", "4420490"}, {}, "l9"},
        {"9", {"4204275", "27926330"}, {}, "l10"}},
       kSparedD2},
  };
}

bool startsWithAny(std::string_view codord, const std::vector<std::string>& prefixes) {
  for (const std::string& p : prefixes)
    if (codord.substr(0, p.size()) == p) return true;
  return false;
}

// One gathered row in key order: its key and record number.
struct Entry {
  char key[kKeyWidth];
  long recno;
};

using Sums = std::map<std::string, Cents>;  // by codform + tipind + codind

constexpr char kBlankUnit[] = "          ";

// The totals summed while the unit rows go by: each indicator numbered at its first row, each
// group's sums held by that number; Sums by indicator at the end.
class Totals {
 public:
  struct Group {
    std::vector<Cents> sum;  // by indicator number
    std::vector<char> in;    // whether a row of the indicator came into the group
    void add(int ind, const Cents& v) {
      if (sum.size() <= static_cast<size_t>(ind)) {
        sum.resize(static_cast<size_t>(ind) + 1, Cents{});
        in.resize(static_cast<size_t>(ind) + 1, 0);
      }
      Cents& c = sum[static_cast<size_t>(ind)];
      for (int i = 0; i < kVals; ++i) c[static_cast<size_t>(i)] += v[static_cast<size_t>(i)];
      in[static_cast<size_t>(ind)] = 1;
    }
  };

  explicit Totals(size_t composites) : composites(composites) {}

  int indicator(std::string_view ind) {
    auto it = numbers_.find(ind);
    if (it != numbers_.end()) return it->second;
    names_.emplace_back(ind);
    const int n = static_cast<int>(names_.size()) - 1;
    numbers_.emplace(names_.back(), n);
    return n;
  }
  Group& sector(unsigned char code) {
    auto& g = sectors[code];
    if (!g) g = std::make_unique<Group>();
    return *g;
  }
  Sums sums(const Group& g) const {
    Sums s;
    for (size_t i = 0; i < g.in.size(); ++i)
      if (g.in[i]) s.emplace(names_[i], g.sum[i]);
    return s;
  }

  Group grand;                                         // all sectors
  std::array<std::unique_ptr<Group>, 256> sectors;     // by the byte of codsect
  std::vector<Group> composites;                       // in the configuration's order

 private:
  std::deque<std::string> names_;                      // of each number (addresses stay)
  std::unordered_map<std::string_view, int> numbers_;  // over names_
};

std::vector<tb::TagSpec> baseTags() {
  return {{"titind", "tipunt+codsect+codord+codform+tipind+codind", ""},
          {"indtit", "codform+tipind+codind+tipunt+codsect+codord", ""},
          {"k1", "tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+SUBSTR(codind,1,2)+tipind+"
                 "SUBSTR(codind,5,10)", ""}};
}

class Rebuild {
 public:
  Rebuild(Run& run, const RebuildConfig& cfg, const RebuildProbe& probe)
      : run_(run), cfg_(cfg), probe_(probe), term_(*run.terminal), step_(run) {}

  void run() {
    run_.varer = 0;
    if (!takeTables()) return release();
    showHeading();
    bool built = step_.run("untforin", "cenpar", [&] { cenpar(); }) && !declined_ &&
                 step_.run("untforin", "censim", [&] { censim(); }) && !refusedEmpty() &&
                 step_.run("untforin", "commit untforin", [&] {
                   // Before the new base is in place: a stop in between voids take-overs
                   // pending against the old one rather than adding them to the new.
                   batches::raiseGeneration(run_);
                   base_.commit(probe_.afterCommit);
                 });
    if (!built || run_.varer) {
      base_.abandon();
      return release();
    }
    if (run_.network()) askEmptyL4();
    release();
    std::vector<std::string> lines = {kDone};
    if (doubles_ > 0) lines.push_back(kDoubles + std::to_string(doubles_));
    screen_.reset();
    sc::MessageBox(term_, lines).waitEnter();
    term_.screen().clear();
  }

 private:
  // The gathered table held and open for this workstation alone, and the new set of the base
  // begun (its exclusive open refuses while any other workstation has the base open): all
  // before anything is written.
  bool takeTables() {
    fs::path l4 = run_.shared("l4.dbf");
    if (!step_.open("l4", "hold " + run_.cale + "l4", [&] { hold_ = tb::Hold::take(l4); })) return false;
    if (!step_.open("l4", "use " + run_.cale + "l4 exclusive",
                    [&] { l4_ = tb::Table::open(l4, {tb::Access::Exclusive}); }))
      return false;
    std::vector<tb::Field> fields;
    if (!step_.open("l3x", "use l3x", [&] {
          tb::Table x = tb::Table::open(run_.local("l3x.dbf"), {tb::Access::Shared, true});
          fields = x.fields();
        }))
      return false;
    return step_.open("untforin", "use " + run_.cale + "untforin exclusive", [&] {
      base_ = tb::Replacement::begin(run_.shared("untforin.dbf"), fields, {}, tb::Replacement::Old::Keep);
    });
  }

  void release() {
    base_.abandon();
    for (tb::Table* t : {&l4_}) {
      if (t->isOpen()) step_.run("", "use in " + t->name(), [&] { t->close(); });
    }
    hold_.release();
    screen_.reset();
  }

  void showHeading() {
    sc::Rect r = sc::centered(term_, 5, 44);
    screen_ = std::make_unique<sc::Window>(term_, r);
    screen_->put(0, 2, kHeading);
    screen_->put(1, 2, kCancelled);
    screen_->put(2, 2, kExclusive);
    term_.refresh();
  }

  bool kept(std::string_view codord) const {
    switch (cfg_.keep) {
      case RebuildConfig::Keep::all: return true;
      case RebuildConfig::Keep::allBut: return !startsWithAny(codord, cfg_.units);
      case RebuildConfig::Keep::only: return startsWithAny(codord, cfg_.units);
    }
    return true;
  }

  bool spared(const std::string& form) const {
    for (const auto& [lo, hi] : cfg_.spared)
      if (form >= lo && form <= hi) return true;
    return false;
  }

  // Whether the zero purge takes a row of these amounts and this key.
  bool purged(std::string_view key, const Cents& v) const {
    bool zero = std::all_of(v.begin(), v.end(), [](__int128 x) { return x == 0; });
    return zero && !spared(std::string(key.substr(12, 2)));
  }

  void written() {
    ++written_;
    if (probe_.onRow) probe_.onRow(written_);
  }

  // Appends a row to the new base unless the zero purge takes it.
  void write(const RowLayout& out, std::string_view key, const Cents& v) {
    if (purged(key, v)) return;
    tb::Table& t = base_.table();
    t.appendBlank();
    out.set(t, key, v);
    written();
  }

  // The same for the gathered row in hand, its key and amounts copied as they are stored where
  // the stored text is what would be written (bit v of `asStored` for amount v).
  void copy(const RowLayout& out, std::string_view key, const Cents& v, uint32_t asStored) {
    if (purged(key, v)) return;
    tb::Table& t = base_.table();
    t.appendBlank();
    t.setFrom(l4_);
    if (asStored != (1u << kVals) - 1) out.setVals(t, v, ~asStored);
    written();
  }

  // The unit rows: every gathered row but sector totals and typed total pseudo-holders, of the
  // kept units, one per key (the later in the gathered table), into the new base in key order;
  // the totals summed on the way.
  void cenpar() {
    RowLayout in(l4_);
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(l4_.recordCount()));
    const std::string_view noUnit(kBlankUnit, 10);
    for (long r = 1; r <= l4_.recordCount(); ++r) {
      l4_.go(r);
      Entry e;
      in.keyInto(l4_, e.key);
      std::string_view codord(e.key + 2, 10);
      if (codord == noUnit || totalPseudo(codord)) continue;
      if (!kept(codord)) continue;
      e.recno = r;
      entries.push_back(e);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return std::memcmp(a.key, b.key, kKeyWidth) < 0;
    });
    if (!keepDoubles(entries)) return;
    RowLayout out(base_.table());
    const bool copied = out.copiesFrom(base_.table(), l4_);
    Totals totals(cfg_.composites.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i + 1 < entries.size() && std::memcmp(entries[i].key, entries[i + 1].key, kKeyWidth) == 0) {
        ++doubles_;
        continue;
      }
      l4_.go(entries[i].recno);
      const std::string_view key(entries[i].key, kKeyWidth);
      Cents v;
      const uint32_t asStored = in.cents(l4_, v);
      const int ind = totals.indicator(key.substr(12));
      const unsigned char sect = static_cast<unsigned char>(key[1]);
      const std::string_view codord = key.substr(2, 10);
      totals.grand.add(ind, v);
      totals.sector(sect).add(ind, v);
      for (size_t c = 0; c < cfg_.composites.size(); ++c) {
        const Composite& comp = cfg_.composites[c];
        bool member = comp.sectors.empty() ? startsWithAny(codord, comp.units)
                                           : std::find(comp.sectors.begin(), comp.sectors.end(),
                                                       key.substr(1, 1)) != comp.sectors.end();
        if (member) totals.composites[c].add(ind, v);
      }
      if (copied) copy(out, key, v, asStored);
      else write(out, key, v);
    }
    grand_ = totals.sums(totals.grand);
    for (int c = 0; c < 256; ++c)
      if (totals.sectors[static_cast<size_t>(c)])
        sectors_[std::string(1, static_cast<char>(c))] = totals.sums(*totals.sectors[static_cast<size_t>(c)]);
    composites_.clear();
    for (const Totals::Group& g : totals.composites) composites_.push_back(totals.sums(g));
  }

  // The grand total, the sector totals (sectors ascending) and the composite totals, each by
  // indicator ascending; then the tags. The sector and composite totals also fill the work
  // tables `l3` and `l8`-`l10`.
  void censim() {
    RowLayout out(base_.table());
    const std::string blank(10, ' ');
    auto block = [&](const std::string& sect, const Sums& s, tb::Table* work) {
      std::unique_ptr<RowLayout> wl = work ? std::make_unique<RowLayout>(*work) : nullptr;
      for (const auto& [ind, v] : s) {
        std::string key = "1" + sect + blank + ind;
        write(out, key, v);
        if (work) {
          work->appendBlank();
          wl->set(*work, key, v);
        }
      }
    };
    block("0", grand_, nullptr);
    tb::Table l3 = workTable("l3");
    for (const auto& [sect, s] : sectors_) block(sect, s, &l3);
    l3.close();
    for (size_t c = 0; c < cfg_.composites.size(); ++c) {
      tb::Table w = workTable(cfg_.composites[c].table);
      block(cfg_.composites[c].code, composites_[c], &w);
      w.close();
    }
    // All the tags from one pass over the rows, the last one the order as each indexOn left it.
    const std::vector<tb::TagSpec> tags = baseTags();
    base_.table().reindex(tags);
    base_.table().setOrder(tags.back().name);
  }

  // A key held twice loses one of its rows: the operator decides before anything changes.
  bool keepDoubles(const std::vector<Entry>& sorted) {
    bool any = false;
    for (size_t i = 0; i + 1 < sorted.size() && !any; ++i)
      any = std::memcmp(sorted[i].key, sorted[i + 1].key, kKeyWidth) == 0;
    if (!any) return true;
    declined_ = !sc::confirmBox(term_, {}, kDoublesAsk, "dDnN", 'n').yes();
    return !declined_;
  }

  // A rebuild that would leave no row keeps the old base.
  bool refusedEmpty() {
    if (written_ > 0) return false;
    screen_.reset();
    sc::MessageBox(term_, {kWouldBeEmpty}).waitEnter();
    return true;
  }

  tb::Table workTable(const std::string& name) {
    tb::Table x = tb::Table::open(run_.local("l3x.dbf"), {tb::Access::Shared, true});
    return tb::Table::createFrom(run_.local(name + ".dbf"), x, true);
  }

  // Network mode: the gathered rows are in the new base now; they go only on "d".
  void askEmptyL4() {
    screen_.reset();
    sc::Answer a = sc::confirmBox(term_, {}, kEmptyL4, "dDnN", 'n');
    if (!a.yes()) return;
    step_.run("l4", "zap " + run_.cale + "l4", [&] { l4_.zap(); });
  }

  Run& run_;
  const RebuildConfig& cfg_;
  const RebuildProbe& probe_;
  sc::Terminal& term_;
  Step step_;
  tb::Hold hold_;            // the data path's l4, from the first open to the end
  tb::Table l4_;             // the gathered table, open for this workstation alone
  tb::Replacement base_;     // the new set of the central base
  std::unique_ptr<sc::Window> screen_;  // the heading window while the rebuild runs
  Sums grand_;               // all sectors
  std::map<std::string, Sums> sectors_;  // by codsect
  std::vector<Sums> composites_;         // in the configuration's order
  long written_ = 0;         // rows of the new base
  long doubles_ = 0;         // gathered rows dropped for a later one of the same key
  bool declined_ = false;    // "n" to the duplicates: nothing is changed
};

}  // namespace

const std::vector<RebuildConfig>& rebuildConfigs() {
  static const std::vector<RebuildConfig> all = makeConfigs();
  return all;
}

const RebuildConfig* rebuildConfig(std::string_view module) {
  for (const RebuildConfig& c : rebuildConfigs())
    if (c.module == module) return &c;
  return nullptr;
}

void rebuild(Run& run, const RebuildConfig& cfg, const RebuildProbe& probe) {
  HandlerScope scope(run, erori, cfg.module);
  Rebuild(run, cfg, probe).run();
}

}  // namespace kempa::centralisation
