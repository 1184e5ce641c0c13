// The first step of the central update: every marked row of the batch over its unit's row in
// the central base, the differences into `l1`.
#include <iostream>
#include <vector>

#include "batches/central_update_impl.h"
#include "batches/central_update_journal.h"
#include "common/erori.h"
#include "platform/base/text.h"
#include "platform/screen/message.h"
#include "platform/table/bulk.h"

namespace kempa::batches {

namespace tb = kempa::table;
namespace fs = std::filesystem;
using namespace central;

namespace {

constexpr const char* kModule = "actdat";
constexpr const char* kErrorTitle = "Eroare";
constexpr const char* kFormMissing = "Formular lipsa in variante";
constexpr const char* kCountMismatch = "nrval<>nrcol";
constexpr const char* kFormPrefix = "formular ";
constexpr const char* kSeeToIt = "Asigurati corectarea";
constexpr const char* kPressEnter = "Tastati ENTER";
constexpr const char* kBadCodes = "Varianta si numarul lotului au cate doua cifre";
constexpr const char* kTotalHolder = "TOTC00";
constexpr int kRun = 100;  // unit rows written under one table lock
constexpr const char* kColumnCodes = "00010203040506070809101112131415";  // two(n) for n up to 15

// A data error in the window "Eroare": the lines, a beep, then each prompt in turn.
void stop(Run& run, std::vector<std::string> lines, std::vector<std::string> prompts) {
  if (!run.terminal) {
    for (auto& l : lines) std::cerr << l << "\n";
    return;
  }
  bool first = true;
  for (auto& pr : prompts) {
    screen::MessageBox box(*run.terminal, lines);
    box.title(kErrorTitle).prompt(pr);
    if (first) box.beep();
    first = false;
    box.waitEnter();
  }
}

bool passedOver(const tb::Table& lot, const RowFields& f) {
  if (lot.num(f.octv).isZero()) return true;
  std::string ord = lot.str(f.key[2]);
  return ord.find_first_not_of(' ') == std::string::npos || ord.rfind(kTotalHolder, 0) == 0;
}

// The taking of the batch's marked rows, once the tables are open. The unit rows go in runs
// under the table lock, which other workstations get between two runs; each run first settles
// what stopped writers left, reads its rows, writes their `l1` rows at once, then their intents
// at once, then the rows themselves, and clears the batch marks once the run is done.
class Taking {
 public:
  Taking(Run& run, Progress& p, Journal& j, tb::Table& l1, tb::Table& base, tb::Table& lot,
         const std::map<std::string, FormMap>& map, const TakeOverProbe& probe)
      : run_(run), p_(p), j_(j), l1_(l1), base_(base), lot_(lot), map_(map), probe_(probe),
        l1f_(RowFields::of(l1)), basef_(RowFields::of(base)), lotf_(RowFields::of(lot)) {
    rows_.reserve(kRun);
  }

  void run() {
    std::string lastForm;
    const FormMap* form = nullptr;
    lot_.setOrder("titind");
    for (lot_.goTop(); !lot_.eof(); lot_.skip()) {
      if (passedOver(lot_, lotf_)) continue;
      std::string code = lot_.str(lotf_.key[3]);
      if (code != lastForm || !form) {
        auto it = map_.find(code);
        if (it == map_.end()) {
          writeRun();  // nobody waits on the operator
          stop(run_, {kFormMissing, code}, {kPressEnter});
          return;
        }
        form = &it->second;
        lastForm = code;
      }
      // Every row against the map: a row with more values would write outside it.
      if (!form->sound || lot_.num(lotf_.nrval).toLong() != form->nrval) {
        writeRun();
        stop(run_, {kCountMismatch, kFormPrefix + code}, {kSeeToIt, kPressEnter});
        return;
      }
      plan(*form);
    }
    writeRun();
  }

 private:
  // One row of the run in hand: where it stands and what it writes.
  struct Row {
    long lotRec = 0, baseRec = 0, l1Rec = 0;  // baseRec 0: a new unit row
    long ordinal = 0;                         // among the rows taken
    std::string key;
    const FormMap* form = nullptr;
    Amounts old{}, image{}, diff{};
    bool changed = false, anyDiff = false;
  };

  // Reads the batch row's unit row under the table lock and keeps what it will write. A key
  // seen already in the run starts a new run, so that every row is read as the run found it.
  void plan(const FormMap& form) {
    const std::string key = rowKey(lot_, lotf_);
    if (inRun(key)) {
      const long at = lot_.recno();
      writeRun();
      lot_.go(at);
    }
    if (rows_.empty()) {
      lockWaiting(run_, [&](tb::Retry r) { return base_.lockTable(r); });
      j_.settleAll(base_);
      j_.beginUnits(p_.update(), p_.generation(), p_.batch(), l1_.recordCount() + 1);
      base_.setOrder("titind");
    }
    Row r;
    r.lotRec = lot_.recno();
    r.ordinal = ++taken_;
    r.key = key;
    r.form = &form;
    const bool existed = findUnit(key);
    if (existed) {
      r.baseRec = base_.recno();
      r.old = readAmounts(base_, basef_);
    }
    after_ = r.baseRec;
    r.image = r.old;
    r.changed = !existed;
    for (int j = 0; j < form.nrval; ++j) {
      Decimal v = lotf_.amount(lot_, j);
      int c = form.colufi[j] - 1;
      r.diff[c] = v - r.image[c];
      r.image[c] = v;
      if (!r.diff[c].isZero()) r.changed = r.anyDiff = true;
    }
    rising_ = rows_.empty() || (rising_ && rows_.back().key < r.key);
    rows_.push_back(std::move(r));
    if (static_cast<int>(rows_.size()) == kRun) {
      const long at = lot_.recno();
      writeRun();
      lot_.go(at);
    }
  }

  // Moves the base to the unit row of `key`, as a seek of the whole key does. The batch's keys
  // rise as the base's do: that row is most often the one after the previous key's.
  bool findUnit(const std::string& key) {
    if (after_ && !base_.eof() && base_.recno() == after_) {
      base_.skip();
      if (!base_.eof() && base_.key() == key) return true;
    }
    return base_.seek(key, tb::Match::Whole);
  }

  void writeRun() {
    after_ = 0;  // the base moves
    if (rows_.empty()) return;
    // The l1 rows first, then each row's intent: a stop before a row's intent leaves an l1 row
    // that the journal does not name, which is dropped.
    for (Row& r : rows_) {
      if (!r.anyDiff) continue;
      l1_.appendBlank();
      writeKey(l1_, l1f_, r.key);
      l1_.setNum(l1f_.nrval, r.form->nrval);
      for (int j = 0; j < r.form->nrval; ++j) {
        l1_.setStr(l1f_.col[j], std::string_view(kColumnCodes + 2 * r.form->colufi[j], 2));
        l1_.setNum(l1f_.val[j], r.diff[r.form->colufi[j] - 1]);
      }
      r.l1Rec = l1_.recordCount();
    }
    l1_.flush();
    // Every intent of the run before any of its rows: a stop judges each named row in the base.
    for (const Row& r : rows_) {
      if (!r.anyDiff) continue;
      probe(TakeOverPoint::l1Row, r.ordinal);
      j_.keepUnit(r.l1Rec, r.key, r.old, r.diff);
    }
    j_.unitsNamed();
    for (const Row& r : rows_)
      if (r.anyDiff) probe(TakeOverPoint::unitIntent, r.ordinal);
    for (const Row& r : rows_) {
      if (r.changed) {
        if (r.baseRec) {
          base_.go(r.baseRec);
        } else {
          lockOrAppend(run_, base_, "titind", r.key, tb::Match::Whole, true);
          writeKey(base_, basef_, r.key);
        }
        writeAmounts(base_, basef_, r.image, r.baseRec ? &r.old : nullptr);
      }
    }
    // The run's rows go out together; a stop before its end judges them one by one.
    base_.flush();
    for (const Row& r : rows_) probe(TakeOverPoint::unitRow, r.ordinal);
    // The run's entry is done once its rows are in the file, and before the base is let go:
    // nobody settles a live run.
    j_.endUnits();
    base_.unlock();
    // The marks go last: a stop before them leaves rows to be taken again, which then find
    // nothing to change.
    for (const Row& r : rows_) {
      lot_.go(r.lotRec);
      lot_.setNum(lotf_.octv, 0);
      probe(TakeOverPoint::markCleared, r.ordinal);
    }
    lot_.flush();
    rows_.clear();
  }

  // Whether a row of the run in hand has `key`. The batch is walked in the order of its keys:
  // while the run's keys rise, one above the last is new; else the run is searched.
  bool inRun(const std::string& key) const {
    if (rows_.empty() || (rising_ && rows_.back().key < key)) return false;
    for (const Row& r : rows_)
      if (r.key == key) return true;
    return false;
  }

  void probe(TakeOverPoint at, long ordinal) {
    if (probe_) probe_(at, ordinal);
  }

  Run& run_;
  Progress& p_;
  Journal& j_;
  tb::Table& l1_;
  tb::Table& base_;
  tb::Table& lot_;
  const std::map<std::string, FormMap>& map_;
  const TakeOverProbe& probe_;
  const RowFields l1f_, basef_, lotf_;  // where their fields stand
  long taken_ = 0;                      // rows taken so far
  std::vector<Row> rows_;               // the rows of the run in hand, in batch order
  bool rising_ = true;                  // their keys rise, byte by byte
  long after_ = 0;                      // the base row the last key found, the base still on it
};

}  // namespace

void actdat(Run& run, const std::string& variant, const std::string& number,
            const TakeOverProbe& probe) {
  if (!digits(variant, 2) || !digits(number, 2)) {
    stop(run, {kBadCodes}, {kPressEnter});
    run.varer = 1;
    return;
  }
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step s(run);
  const std::string batch = lotName({number, variant});

  Progress p;
  if (!s.open(kProgress, "use l1s exclusive", [&] { p = Progress::open(run); })) return;
  // An update that an earlier run left unfinished is finished first; until it is, no new
  // difference is taken.
  tb::Table l1, variante, base, lot;
  Journal j;
  auto closeAll = [&] {
    for (tb::Table* t : {&lot, &base, &variante, &l1}) t->close();
    j.close();
    p.close();
  };
  if (!finishPending(run, s, p, j, base, probe)) return closeAll();

  // The journal names the new update before l1 is made anew, and l1 is new before the progress
  // names it, so that no stop can add an old l1 twice.
  Intent next{j.mine().run + 1, j.generation(), number + variant, kNoWrite, ' ', 0, {}, {}, {}};
  bool made = s.run(kJournal, "replace " + std::string(kJournal), [&] { j.keep(next); }) &&
              s.open(kDiffs, "copy structure lx to l1", [&] {
                tb::Table lx = tb::Table::open(run.local(std::string(kDiffsTemplate) + ".dbf"), {.readOnly = true});
                tb::Replacement r = tb::Replacement::begin(run.local(std::string(kDiffs) + ".dbf"), lx.fields(), {},
                                                           tb::Replacement::Old::Discard);
                r.commit();
              });
  if (!made) return closeAll();
  p.begin(next.batch, next.run, next.gen);

  bool open = openDiffs(run, s, l1) &&
              s.open("variante", "use variante exclusive", [&] {
                variante = tb::Table::open(run.shared("variante.dbf"), {tb::Access::Exclusive});
              }) &&
              s.open(batch, "use " + batch + " exclusive order titind", [&] {
                lot = tb::Table::open(run.local(batch + ".dbf"), {tb::Access::Exclusive});
                lot.setOrder("titind");
              });
  if (open) {
    std::map<std::string, FormMap> map;
    if (s.run("variante", "column map", [&] { map = columnMap(variante, variant); })) {
      Taking taking(run, p, j, l1, base, lot, map, probe);
      s.run(kBase, "replace untforin from " + batch, [&] { taking.run(); });
    }
    // A failed write may have left its intent open.
    s.run(kDiffs, "settle l1", [&] { settleUnits(run, p, j, l1, base); });
  }
  p.setPhase(kTaken);
  closeAll();
}

void actdat(Run& run, const std::string& variant, const std::string& number) {
  actdat(run, variant, number, {});
}

}  // namespace kempa::batches
