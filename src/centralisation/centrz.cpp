// Treasury batches summed into one resulting batch. Every batch of the variant is opened for
// this workstation alone before anything is written; the new `l4` and the resulting batch are
// built beside their old files and put in place only when complete, so a stopped run leaves no
// partial resulting batch marked for the take-over. A code naming a batch that already has
// rows is refused: the run would empty that batch before gathering it.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "batches/central_update.h"
#include "centralisation/consolidation.h"
#include "centralisation/gathering.h"
#include "common/erori.h"
#include "platform/base/decimal.h"
#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/screen/confirm.h"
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

constexpr const char* kHeading1 = "Centralizare loturi trezorerii in lotul rezultant";
constexpr const char* kHeading2 = "Se executa numai pe statie!!";
constexpr const char* kHeading3 = "Toate lot-urile de la trezorerii trebuie sa se afle pe aceeasi statie";
constexpr const char* kWindow = "Iesire=ESC";
constexpr const char* kCode = "Cod LOTxxll rezultant: ";
constexpr const char* kBadCode = "Codul lotului rezultant are 4 cifre";
constexpr const char* kResult = "Lotul rezultat LOT";
constexpr const char* kVariant = "Varianta de lucru: ";
constexpr const char* kNoVariant = "Varianta de lucru lipsa in NOMDET";
constexpr const char* kEnter = "Tastati ENTER ";
constexpr const char* kExists1 = "Lotul LOT";
constexpr const char* kExists2 = " exista deja";
constexpr const char* kUnified = "LOTURI UNIFICATE ";
constexpr const char* kEmptyBase = "Anulati continutul bazei centrale UNTFORIN ? [d,n] : ";
constexpr const char* kSure = "Corect d,n:";
constexpr const char* kAfter1 = "Dupa terminarea centralizarii,asigurati introducerea in UNTFORIN";
constexpr const char* kAfter2 = "prin optiunea Preluare,actualizare(Iesire,centralizare),alegind lotul rezultat";

bool fourDigits(const std::string& s) {
  return s.size() == 4 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string pad2(long n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? std::string(2 - s.size(), ' ') + s : s;
}

// One gathered row in key order: its key and record number in `l4`.
struct Entry {
  char key[kKeyWidth];
  long recno;
};

class Centrz {
 public:
  Centrz(Run& run, const WriteProbe& probe) : run_(run), probe_(probe), term_(*run.terminal), s_(term_.screen()) {}

  void run() {
    s_.clear();
    s_.put(1, 2, kHeading1);
    s_.put(2, 2, kHeading2);
    s_.put(3, 2, kHeading3);
    term_.refresh();
    if (!askCode()) return s_.clear();
    s_.put(5, 2, kResult + code_);
    s_.put(6, 2, kVariant + variant());
    HandlerScope scope(run_, erori, "centrz");
    run_.varer = 0;
    Step step(run_);
    if (!knownVariant(step)) return s_.clear();
    if (resultHasRows()) {
      sc::MessageBox(term_, {kExists1 + code_ + kExists2}).beep().prompt(kEnter).waitEnter();
      return s_.clear();
    }
    if (!gather(step)) return s_.clear();
    s_.put(8, 2, kUnified + pad2(count_));
    term_.refresh();
    if (askEmpty() && !emptyBase(step)) return s_.clear();
    scope.remove();
    sc::MessageBox(term_, {kAfter1, kAfter2}).prompt(kEnter).waitEnter();
    s_.clear();
  }

 private:
  std::string variant() const { return code_.substr(2, 2); }
  std::string resultName() const { return "lot" + code_; }

  bool askCode() {
    sc::Window w(term_, sc::Rect{10, 20, 4, 50}, kWindow);
    sc::Field f(w, 0, 2, kCode, 4);
    f.validate([](const std::string& t) {
      return fourDigits(t) ? sc::Verdict::ok() : sc::Verdict::refuse({kBadCode});
    });
    sc::FieldResult r = f.read();
    if (r.how != sc::Exit::Enter) return false;
    code_ = r.text;
    return true;
  }

  bool knownVariant(Step& step) { return variantKnown(run_, step, variant(), kNoVariant); }

  bool resultHasRows() {
    std::optional<fs::path> f = findNoCase(run_.workdir, resultName() + ".dbf");
    if (!f) return false;
    try {
      return tb::Table::open(*f, {tb::Access::Shared, true}).recordCount() > 0;
    } catch (const Error&) {
      return true;  // unreadable: not ours to replace
    }
  }

  void stop(long point) {
    if (probe_) probe_(point);
  }

  bool gather(Step& step) {
    std::vector<std::string> listed = batchListing(run_.workdir, variant());
    std::vector<std::string> files;
    for (const std::string& f : listed)
      if (batchDataFile(f) && upperAscii(f.substr(0, 7)) != upperAscii(resultName())) files.push_back(f);
    // Every batch for this workstation alone first.
    std::vector<tb::Table> batches(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      std::string name = files[i].substr(0, 7);
      if (!step.open(name, "use " + name + " exclusive",
                     [&] { batches[i] = tb::Table::open(run_.workdir / files[i], {tb::Access::Exclusive}); }))
        return false;
    }
    std::vector<tb::Field> fields;
    if (!step.open("l4x", "use l4x", [&] {
          fields = tb::Table::open(run_.local("l4x.dbf"), {tb::Access::Shared, true}).fields();
        }))
      return false;
    tb::Replacement l4, result;
    const tb::TagSpec titind[] = {{"titind", "tipunt+codsect+codord+codform+tipind+codind", ""}};
    if (!step.open("l4", "copy structure to l4", [&] {
          l4 = tb::Replacement::begin(run_.local("l4.dbf"), fields, {}, tb::Replacement::Old::Discard);
        }) ||
        !step.open(resultName(), "copy structure to " + resultName(), [&] {
          result = tb::Replacement::begin(run_.local(resultName() + ".dbf"), fields, titind,
                                          tb::Replacement::Old::Discard);
        }))
      return false;
    {
      sc::Window w(term_, sc::Rect{6, 30, std::min(20, static_cast<int>(listed.size()) + 4), 40}, kWindow);
      int row = 0;
      for (const std::string& f : listed)
        if (row < w.rows() - 2) w.put(row++, 2, f);
      w.put(w.rows() - 1, 2, kEnter);
      term_.getKey();
    }
    if (!step.run("vard", "append into vard", [&] { fillVard(run_, listed); })) return false;
    for (size_t i = 0; i < files.size(); ++i) {
      std::string name = files[i].substr(0, 7);
      if (!step.run("l4", "append from " + name, [&] { tb::appendFrom(l4.table(), batches[i]); })) return false;
      ++count_;
    }
    if (!step.run(resultName(), "cenpar", [&] { cenpar(l4.table(), result.table()); })) return false;
    if (!step.run("l4", "close l4", [&] { l4.commit(); })) return false;
    // The marks go before the resulting batch appears: a run stopped in between, run again,
    // still finds every row and gives the whole.
    for (size_t i = 0; i < files.size(); ++i) {
      const tb::Assignment clear[] = {{"octv", "0"}};
      std::string name = files[i].substr(0, 7);
      if (!step.run(name, "replace all octv with 0", [&] {
            tb::replaceWhere(batches[i], {}, clear);
            batches[i].close();
          }))
        return false;
    }
    return step.run(resultName(), "close " + resultName(),
                    [&] { result.commit([&](int s) { stop(1000 + s); }); }) &&
           run_.varer == 0;
  }

  // Sums the gathered rows key by key into the resulting batch; sector totals and typed total
  // pseudo-holders are passed over. Each row adds its own values; the row written carries the
  // largest `nrval` of its key.
  void cenpar(tb::Table& l4, tb::Table& out) {
    RowLayout in(l4), lo(out);
    int nrval = l4.field("nrval");
    std::vector<Entry> entries;
    for (long r = 1; r <= l4.recordCount(); ++r) {
      l4.go(r);
      Entry e;
      std::string k = in.key(l4);
      std::memcpy(e.key, k.data(), kKeyWidth);
      e.recno = r;
      entries.push_back(e);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return std::memcmp(a.key, b.key, kKeyWidth) < 0; });
    long written = 0;
    RunWalker w({[](const KeyView& k) {
                   return !totalPseudo(k.codord()) && k.codord().find_first_not_of(' ') != std::string_view::npos;
                 },
                 [](const KeyView& k) { return std::string(k.k); }},
                [&](const Summed& s) {
                  out.appendBlank();
                  lo.set(out, s.first, s.sums);
                  out.setNum("octv", Decimal::fromScaled(1, 0));
                  out.setNum("nrval", Decimal::fromScaled(s.nrval, 0));
                  stop(++written);
                });
    for (const Entry& e : entries) {
      l4.go(e.recno);
      w.add(std::string_view(e.key, kKeyWidth), in.cents(l4), static_cast<int>(l4.num(nrval).toLong()));
    }
    w.finish();
  }

  // Both questions until the second is answered d; true when the first was d.
  bool askEmpty() {
    for (;;) {
      sc::Answer first = sc::confirmBox(term_, {}, kEmptyBase, "dDnN", ' ');
      sc::Answer sure = sc::confirmBox(term_, {}, kSure, "dDnN", ' ');
      if (sure.yes()) return first.yes();
    }
  }

  bool emptyBase(Step& step) {
    run_.varer = 0;
    BaseWork base(run_, step);
    bool ok = base.take() && step.run("untforin", "zap " + run_.cale + "untforin", [&] {
      batches::raiseGeneration(run_);
      base.table().zap();
    });
    base.release();
    return ok && run_.varer == 0;
  }

  Run& run_;
  const WriteProbe& probe_;
  sc::Terminal& term_;
  sc::Surface& s_;
  std::string code_;  // the four digits: batch number and variant
  long count_ = 0;    // batches gathered
};

}  // namespace

void centrz(Run& run, const WriteProbe& probe) { Centrz(run, probe).run(); }
void centrz(Run& run) { centrz(run, {}); }

}  // namespace kempa::centralisation
