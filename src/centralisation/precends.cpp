// The gathering of one variant's batches into the station's gathered table `l4`. Every batch
// found is opened for this workstation alone before anything is written; the new `l4` is built
// beside the old one and swapped in whole, and only then are the batches' take-over marks
// cleared, so a refusal writes nothing and a run stopped anywhere, run again, gives the whole.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "centralisation/centralisation.h"
#include "centralisation/gathering.h"
#include "centralisation/rows.h"
#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/files/files.h"
#include "platform/screen/field.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/screen/window.h"
#include "platform/table/bulk.h"
#include "platform/table/codec.h"

namespace kempa::centralisation {

namespace {

namespace tb = kempa::table;
namespace fs = std::filesystem;
namespace sc = kempa::screen;

constexpr const char* kHeading = "Pregatire centralizare Loturi ";
constexpr const char* kWindow = "Iesire=ESC";
constexpr const char* kVariant = "Varianta de lucru:";
constexpr const char* kUndefined = " nu este definita in nomenclatoare!";
constexpr const char* kAgain = "Reluati!";
constexpr const char* kEscHint = "Iesire ESC";
constexpr const char* kNoVariant = "Nu s-a ales nici o varianta, Tastati ENTER";
constexpr const char* kBatch = "Lot: ";
constexpr const char* kUnified = "Loturi Unificate ";
constexpr const char* kNoBatches1 = "Atentie! Pentru varianta de lucru ";
constexpr const char* kNoBatches2 = " nu exista loturi";
constexpr const char* kNoBatches3 = "Alegeti varianta de lucru corecta ";
constexpr const char* kEnter = "Tastati ENTER ";
// Rows of one key in two batches: the rebuild keeps only the later, so they are listed.
constexpr const char* kDoubles = "Randuri duble in L4: ";
constexpr const char* kDoublesFile = "dublel4.txt";
constexpr const char* kDoublesListed = "Lista lor in fisierul dublel4.txt";

// What tells the two gatherings apart.
struct Gathering {
  const char* module;
  const char* fixed;  // the only variant accepted, or nullptr: any that `nomdet` holds
};

// The listing: every file of `dir` named "LOT" + two characters + `variant`, with any
// extension, sorted without regard to case.
std::vector<std::string> listing(const fs::path& dir, const std::string& variant) {
  std::vector<std::string> out;
  for (const std::string& f : files::listFiles(dir, "*")) {
    std::string u = upperAscii(f);
    if (u.size() < 8 || u.compare(0, 3, "LOT") != 0 || u[7] != '.') continue;
    if (u.compare(5, 2, upperAscii(variant)) != 0) continue;
    out.push_back(f);
  }
  return out;
}

// Whether a listed file takes part: a data file, and not the general control's copy
// "LOT00" + variant.
bool gathered(const std::string& file) {
  std::string u = upperAscii(file);
  return u.compare(8, std::string::npos, "DBF") == 0 && u.compare(3, 2, "00") != 0;
}

// A hash of a value-row key, taken a word at a time: rows of one key have one hash.
uint64_t keyHash(const char* key) {
  static_assert(kKeyWidth == 30);
  uint64_t h = 0x9e3779b97f4a7c15ull;
  for (const int at : {0, 8, 16, kKeyWidth - 8}) {
    uint64_t w;
    std::memcpy(&w, key + at, sizeof w);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

// Where the take-over mark lies in the rows of `t` and the bytes it holds once cleared; `at` is
// -1 when that is not known, and the batch is then cleared whatever its rows hold.
struct Mark {
  int at = -1;
  std::string cleared;
};

Mark markOf(const tb::Table& t) {
  const int f = t.findField("octv");
  if (f < 0) return {};
  const std::vector<int> off = fieldOffsets(t);
  const tb::Field& d = t.fields()[static_cast<size_t>(f)];
  if (off.back() != t.recordLength() || (d.type != tb::FieldType::Numeric && d.type != tb::FieldType::Float)) return {};
  std::string cleared(static_cast<size_t>(d.width), ' ');
  tb::encodeNumber(d.type, cleared.data(), d.width, d.decimals, Decimal(0), d.name);
  return {off[static_cast<size_t>(f)], cleared};
}

class Gather {
 public:
  Gather(Run& run, const Gathering& g, const StopProbe& probe)
      : run_(run), g_(g), probe_(probe), term_(*run.terminal), s_(term_.screen()) {}

  void run() {
    run_.bifa1 = 0;
    s_.clear();
    s_.put(1, 2, kHeading);
    std::string variant;
    {
      // A failing step here only beeps twice.
      HandlerScope quiet(run_, [](Run& r, const Error&, const std::string&, const std::string&) {
        r.terminal->beep();
        r.terminal->beep();
      }, g_.module);
      if (!askVariant(variant)) {
        sc::MessageBox(term_, {kNoVariant}).prompt("").waitKey();
        s_.clear();
        return;
      }
      s_.put(2, 2, std::string(kVariant) + variant);
      listed_ = listing(run_.workdir, variant);
      for (const std::string& f : listed_)
        if (gathered(f)) files_.push_back(f);
      showListing();
    }
    HandlerScope scope(run_, erori, g_.module);
    run_.varer = 0;
    Step step(run_);
    long count = 0;
    if (!gatherAll(step, count)) {
      s_.clear();
      return;
    }
    std::vector<std::string> lines = {kUnified + pad2(count)};
    if (doubles_ > 0) {
      lines.push_back(kDoubles + std::to_string(doubles_));
      if (listedDoubles_) lines.push_back(kDoublesListed);
    }
    if (count > 0) run_.bifa1 = 1;
    else if (!g_.fixed) {
      lines.push_back(kNoBatches1 + variant + kNoBatches2);
      lines.push_back(kNoBatches3);
    }
    sc::MessageBox(term_, lines).prompt(kEnter).waitKey();
    s_.clear();
  }

 private:
  static std::string pad2(long n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? std::string(2 - s.size(), ' ') + s : s;
  }

  bool known(const std::string& code) {
    if (g_.fixed) return code == g_.fixed;
    bool found = false;
    Step step(run_);
    step.open("nomdet", "use " + run_.cale + "nomdet order codvar", [&] {
      tb::Table t = tb::Table::open(run_.shared("nomdet.dbf"), {tb::Access::Shared, true});
      t.setOrder("codvar");
      found = t.seek(code);
    });
    return found;
  }

  bool askVariant(std::string& variant) {
    sc::Window w(term_, sc::Rect{8, 20, 6, 64}, kWindow);
    std::string offered;
    for (;;) {
      sc::Field f(w, 0, 2, kVariant, 2);
      f.value(offered);
      sc::FieldResult r = f.read();
      if (r.how == sc::Exit::Esc) return false;
      std::string code = r.text;  // untrimmed: "9 " is not "09"
      if (known(code)) {
        variant = code;
        return true;
      }
      if (!g_.fixed) {
        w.clearRow(1);
        w.clearRow(2);
        w.clearRow(3);
        w.put(1, 2, std::string(kVariant) + code + kUndefined);
        w.put(2, 2, kAgain);
        w.put(3, 2, kEscHint);
      }
      offered = code;
    }
  }

  // The tables alone: the index files of the listing are not batches.
  void showListing() {
    sc::Window w(term_, sc::Rect{6, 30, std::min(20, static_cast<int>(files_.size()) + 4), 40}, kWindow);
    int row = 0;
    for (const std::string& f : files_) {
      if (row >= w.rows() - 2) break;
      w.put(row++, 2, f);
    }
    w.put(w.rows() - 1, 2, sc::kPressEnter);
    term_.getKey();
  }

  // Opens every batch for this workstation alone, then builds the new `l4` from all of them,
  // swaps it in and clears the batches' marks.
  bool gatherAll(Step& step, long& count) {
    std::vector<tb::Table> batches(files_.size());
    for (size_t i = 0; i < files_.size(); ++i) {
      std::string name = files_[i].substr(0, 7);
      if (!step.open(name, "use " + name + " exclusive", [&] {
            batches[i] = tb::Table::open(run_.workdir / files_[i], {tb::Access::Exclusive});
          }))
        return false;
    }
    long rows = 0;
    for (const tb::Table& t : batches) rows += t.recordCount();
    hashed_.reserve(static_cast<size_t>(rows));
    for (const tb::Table& t : batches) {
      marks_.push_back(markOf(t));
      marked_.push_back(marks_.back().at < 0);
    }
    std::vector<tb::Field> fields;
    tb::Replacement l4;
    if (!step.open("l4x", "use l4x", [&] {
          fields = tb::Table::open(run_.local("l4x.dbf"), {tb::Access::Shared, true}).fields();
        }))
      return false;
    if (!step.open("l4", "copy structure to l4", [&] {
          l4 = tb::Replacement::begin(run_.local("l4.dbf"), fields, {}, tb::Replacement::Old::Discard);
        }))
      return false;
    for (size_t i = 0; i < files_.size(); ++i) {
      std::string name = files_[i].substr(0, 7);
      s_.clearRow(4);
      s_.put(4, 2, kBatch + name);
      term_.refresh();
      // The rows' keys are noted for the duplicates as the rows go by.
      const RowLayout layout(batches[i]);
      const auto note = [&, i](const tb::Table& t) {
        noteKey(static_cast<uint32_t>(i), t, layout);
        return true;
      };
      if (!step.run("l4", "append from " + name, [&] { tb::appendFrom(l4.table(), batches[i], {}, note); }))
        return false;
      stop();
    }
    // The rows go to disk while the doubles are sought.
    l4.startSync();
    if (!step.run("vard", "append into vard", [&] { fillVard(); })) return false;
    if (!step.run("l4", "list " + std::string(kDoublesFile), [&] { listDoubles(batches); })) return false;
    if (!step.run("l4", "close l4", [&] { l4.commit(); })) return false;
    stop();
    for (size_t i = 0; i < files_.size(); ++i) {
      std::string name = files_[i].substr(0, 7);
      const tb::Assignment clear[] = {{"octv", "0"}};
      step.run(name, "replace all octv with 0", [&] {
        // A batch whose rows the appends found all cleared is left as it lies, unread.
        if (marked_[i]) tb::replaceWhere(batches[i], {}, clear);
        batches[i].close();
      });
      ++count;
      stop();
    }
    return run_.varer == 0;
  }

  void stop() {
    if (probe_) probe_(++stops_);
  }

  // Notes the key of the row in hand of batch `batch`: a value row (not deleted, sector totals
  // and typed total pseudo-holders aside, as the rebuild takes them) as a hash of its key, and
  // whether its take-over mark is cleared. A row is noted once, however many walks of the batch
  // the append makes.
  void noteKey(uint32_t batch, const tb::Table& t, const RowLayout& layout) {
    if (noted_.size() <= batch) noted_.resize(batch + 1);
    std::vector<bool>& seen = noted_[batch];
    const auto rec = static_cast<size_t>(t.recno());
    if (seen.size() <= rec) seen.resize(static_cast<size_t>(t.recordCount()) + 1);
    if (seen[rec]) return;
    seen[rec] = true;
    if (!marked_[batch]) {
      const Mark& m = marks_[batch];
      marked_[batch] = std::memcmp(t.record() + m.at, m.cleared.data(), m.cleared.size()) != 0;
    }
    if (t.deleted()) return;
    char key[kKeyWidth];
    layout.keyInto(t, key);
    const std::string_view codord(key + 2, 10);
    if (codord == std::string_view("          ") || totalPseudo(codord)) return;
    hashed_.push_back({keyHash(key), batch, static_cast<uint32_t>(t.recno())});
  }

  // Every value-row key that two batches hold, with each batch's name and amounts, into
  // `dublel4.txt` of the working directory; an earlier run's list is removed when there is none.
  void listDoubles(std::vector<tb::Table>& batches) {
    // Only the rows of a hash met more than once have their keys read again, and their amounts
    // only when the keys are one.
    struct Entry {
      char key[kKeyWidth];
      uint32_t batch, rec;
    };
    std::vector<RowLayout> layouts;
    for (const tb::Table& t : batches) layouts.emplace_back(t);
    std::vector<Hashed> hashed = std::move(hashed_);
    // The hashes met twice, first by their low bits (none held twice is missed), then among
    // the few rows those pick, whole.
    const size_t bits = size_t{1} << 25;
    std::vector<bool> once(bits), twice(bits);
    for (const Hashed& h : hashed) {
      const size_t b = static_cast<size_t>(h.hash) & (bits - 1);
      if (once[b]) twice[b] = true;
      else once[b] = true;
    }
    std::vector<Hashed> shared;
    for (const Hashed& h : hashed)
      if (twice[static_cast<size_t>(h.hash) & (bits - 1)]) shared.push_back(h);
    hashed = {};
    std::sort(shared.begin(), shared.end(), [](const Hashed& a, const Hashed& b) { return a.hash < b.hash; });
    std::vector<Entry> entries;
    for (size_t i = 0, j = 0; i < shared.size(); i = j) {
      for (j = i + 1; j < shared.size() && shared[j].hash == shared[i].hash;) ++j;
      if (j - i < 2) continue;
      for (size_t k = i; k < j; ++k) {
        const Hashed& h = shared[k];
        Entry e;
        tb::Table& t = batches[h.batch];
        t.go(h.rec);
        layouts[h.batch].keyInto(t, e.key);
        e.batch = h.batch;
        e.rec = h.rec;
        entries.push_back(e);
      }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      const int c = std::memcmp(a.key, b.key, kKeyWidth);
      return c != 0 ? c < 0 : a.batch != b.batch ? a.batch < b.batch : a.rec < b.rec;
    });
    std::string text;
    for (size_t i = 0, j = 0; i < entries.size(); i = j) {
      for (j = i + 1; j < entries.size() && std::memcmp(entries[i].key, entries[j].key, kKeyWidth) == 0;) ++j;
      if (j - i < 2) continue;
      doubles_ += static_cast<long>(j - i) - 1;
      const std::string key(entries[i].key, kKeyWidth);
      std::string shown;
      for (int f = 0, at = 0; f < 6; at += kKeyFieldWidths[f], ++f) shown += key.substr(at, kKeyFieldWidths[f]) + " ";
      for (size_t k = i; k < j; ++k) {
        tb::Table& t = batches[entries[k].batch];
        t.go(entries[k].rec);
        const int nrval = t.findField("nrval");
        long n = nrval >= 0 ? t.num(nrval).toLong() : kVals;
        n = std::clamp(n, 1L, static_cast<long>(kVals));
        text += shown + upperAscii(files_[entries[k].batch].substr(0, 7));
        for (int c = 1; c <= n; ++c) text += " " + t.num(valName(c)).toString(2);
        text += "\n";
      }
    }
    fs::path file = run_.workdir / kDoublesFile;
    if (doubles_ == 0) {
      files::deleteFile(file);
      return;
    }
    files::writeText(file, kDoubles + std::to_string(doubles_) + "\n" + text);
    listedDoubles_ = true;
  }

  void fillVard() { centralisation::fillVard(run_, listed_); }

  Run& run_;
  const Gathering& g_;
  const StopProbe& probe_;  // the test's stop points, or empty
  sc::Terminal& term_;
  sc::Surface& s_;
  long stops_ = 0;                  // stop points passed
  long doubles_ = 0;                // gathered rows whose key another batch holds too
  // A value row of a batch as the appends took it: the hash of its key, its batch and record.
  struct Hashed {
    uint64_t hash;
    uint32_t batch, rec;
  };
  std::vector<Hashed> hashed_;      // of every value row appended
  std::vector<std::vector<bool>> noted_;  // of each batch, the records noted
  std::vector<Mark> marks_;         // of each batch, its take-over mark
  std::vector<bool> marked_;        // of each batch, a row met whose mark is not cleared
  bool listedDoubles_ = false;      // dublel4.txt written by this run
  std::vector<std::string> listed_;  // the files listed, in the listing's order
  std::vector<std::string> files_;   // the batches among them, in the same order
};

const Gathering kPrecends{"precends", nullptr};
const Gathering kPrecenS{"precen_s", "06"};

}  // namespace

std::vector<std::string> batchListing(const fs::path& dir, const std::string& variant) {
  return listing(dir, variant);
}

bool batchDataFile(const std::string& file) { return upperAscii(file).compare(8, std::string::npos, "DBF") == 0; }

void fillVard(Run& run, const std::vector<std::string>& listed) {
  tb::Table v = tb::Table::open(run.local("vard.dbf"), {tb::Access::Exclusive});
  v.zap();
  for (const std::string& f : listed) {
    v.appendBlank();
    v.setStr("nume", f.substr(0, 7));
    v.setStr("ext", f.substr(8));
  }
  v.close();
}

void precends(Run& run) { Gather(run, kPrecends, {}).run(); }
void precends(Run& run, const StopProbe& probe) { Gather(run, kPrecends, probe).run(); }
void precen_s(Run& run) { Gather(run, kPrecenS, {}).run(); }

}  // namespace kempa::centralisation
