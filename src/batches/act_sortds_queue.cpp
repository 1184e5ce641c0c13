// The capture's form table and its queue of changed indicators: each entry is written to the
// working table `actq` before its row is opened, marked by the marking rule under one lock of
// the term index for the whole queue, and removed only then.
#include "batches/act_sortds_queue.h"

#include <filesystem>
#include <functional>
#include <optional>

#include "batches/act_sortds_impl.h"
#include "correlations/act_cor.h"
#include "correlations/intcor.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/table/bulk.h"
#include "platform/table/table_errors.h"

namespace kempa::batches {

namespace tb = kempa::table;

// -- The form table ----------------------------------------------------------------------------

bool FormEntry::open(int n) const {
  size_t at = static_cast<size_t>(3 * n - 1);
  return at >= protection.size() || protection[at] != 'b';
}

const FormEntry* FormTable::find(const std::string& form) const {
  if (entries.empty()) return nullptr;
  if (entries.front().form == "00") return &entries.front();
  for (const FormEntry& e : entries)
    if (e.form == form) return &e;
  return nullptr;
}

FormTable actcol(tb::Table& variante, tb::Table& nomcol, const std::string& variant) {
  FormTable out;
  variante.setOrder("kvar");
  nomcol.setOrder("cheie1");
  for (variante.seek(variant); !variante.eof() && variante.keyStartsWith(variant); variante.skip()) {
    const std::string form = variante.str("codform");
    if (out.entries.empty() || out.entries.back().form != form) {
      if (out.entries.size() == FormTable::kMaxForms) break;
      out.entries.push_back({form, static_cast<int>(variante.num("nrval").toLong()), ""});
    }
    const std::string collot = padTo(variante.str("collot"), 2);
    std::string flag = "b";
    if (nomcol.seek(form + collot, tb::Match::Whole)) flag = padTo(nomcol.str("colpro"), 1);
    out.entries.back().protection += collot + flag;
  }
  return out;
}

// -- Rules of the search and of new rows --------------------------------------------------------

std::string searchForm(const std::string& type, const std::string& code, const std::string& inHand) {
  const std::string c = padTo(code, 14);
  if (type < "25") return c.substr(0, 2) < "50" ? "20" : "21";
  if (type == "25") return c.substr(0, 2);
  if (type == "26") return c.substr(4, 2);
  return inHand;
}

std::string newRowsForm(const std::string& type, const std::string& code) {
  return searchForm(type == "01" ? "01" : type, code, "");
}

bool newRowCandidate(const std::string& e, const std::string& f, const std::string& chosen, const std::string& chapter,
                     const std::string& form, const std::string& t, const std::string& code) {
  auto in = [](const std::string& x, const char* lo, const std::string& hi) { return x >= lo && x <= hi; };
  const bool functional = in(f, "01", "03");
  const bool noFunctional = trim(f).empty();
  const bool chapterOk = code.rfind(chapter, 0) == 0;
  if (chosen == "01" && (functional || noFunctional)) {
    const char* low = in(e, "10", "14") ? "09" : in(e, "15", "17") ? "15" : in(e, "18", "20") ? "18" : nullptr;
    if (low) return chapterOk && (in(t, low, e) || (functional && in(t, "01", f)));
  }
  if (e == "25" && chosen == "25") return t == "25" && padTo(code, 2).substr(0, 2) == form;
  return t == e && t == chosen && chapterOk;
}

namespace capture {

// -- The pending table ----------------------------------------------------------------------------

WholeLock::WholeLock(tb::Table& t) : t_(t) {
  if (!t_.lockTable(tb::Retry::forever()))
    throw Error(tb::err::kTableLocked, "Fisier blocat de alta statie " + quote(t_.name()), "flock()");
}

WholeLock::~WholeLock() {
  try {
    if (t_.isOpen()) t_.unlock();
  } catch (const Error&) {
    // Closing the table releases the lock as well.
  }
}

namespace {

// Runs `make` when `file` is missing, under the whole-table lock of the template it is made
// from, so that two workstations opening batches of one code make it once, one after the other.
void makeOnce(const std::filesystem::path& file, tb::Table& model, const std::function<void()>& make) {
  if (files::fileExists(file)) return;
  WholeLock lock(model);
  if (!files::fileExists(file)) make();
}

}  // namespace

bool Capture::ensurePendingTable() {
  std::filesystem::path file = run_.shared("var" + code_.code() + ".dbf");
  if (files::fileExists(file)) return false;
  tb::Table model = tb::Table::open(run_.shared("varx.dbf"));
  makeOnce(file, model, [&] {
    std::vector<tb::TagSpec> modelTags = model.tags();
    if (modelTags.empty())
      throw Error(tb::err::kTagUnknown, "Eticheta inexistenta " + quote("varx"), "copy structure");
    std::vector<tb::TagSpec> tags = {{"unitfz", modelTags[0].key, {}}};
    // Made beside and put in place whole: another workstation never opens half a table.
    tb::Replacement r = tb::Replacement::begin(file, model.fields(), tags, tb::Replacement::Old::Keep);
    r.commit();
  });
  return true;
}

// Made once under the lock of its template by the correlation store itself.
void Capture::ensureTermIndex() { correlations::ensureTermIndex(run_, code_.variant); }

// -- The queue ----------------------------------------------------------------------------------

void Capture::queue(const QueueEntry& e) {
  actq_.appendBlank();
  actq_.setStr("lot", lotName(code_));
  actq_.setStr("codunit", e.codunit);
  actq_.setStr("codform", e.codform);
  actq_.setStr("tipind", e.tipind);
  actq_.setStr("codind", e.codind);
  actq_.flush();
  queue_.push_back(e);
}

void Capture::actcor() {
  if (queue_.empty()) return;
  markQueue(queue_, code_.variant, dfi_, corel_, var_, probe_);
  // Marked: the journal's entries of this batch go; another batch's (a killed run) stay.
  dropQueued(actq_, lotName(code_));
  queue_.clear();
}

void Capture::recover() { markLeftQueue(actq_, code_, batch_, dfi_, corel_, var_, probe_); }

}  // namespace capture

// -- The journal ----------------------------------------------------------------------------------

namespace {

// Gives a table back in the order it had when the guard began, after a failure as well.
class KeepOrder {
 public:
  explicit KeepOrder(tb::Table& t) : t_(t), order_(t.order()) {}
  ~KeepOrder() {
    try {
      if (t_.isOpen() && t_.order() != order_) t_.setOrder(order_);
    } catch (const Error&) {
      // The failure that ended the caller's step is the one told.
    }
  }
  KeepOrder(const KeepOrder&) = delete;
  KeepOrder& operator=(const KeepOrder&) = delete;

 private:
  tb::Table& t_;
  std::string order_;
};

}  // namespace

void markQueue(const std::vector<QueueEntry>& entries, const std::string& variant, tb::Table& dfi,
               tb::Table& corel, tb::Table& pending, const CaptureProbe& probe) {
  if (entries.empty()) return;
  KeepOrder dfiOrder(dfi), corelOrder(corel), pendingOrder(pending);
  capture::WholeLock lock(dfi);
  // The queue's marks in one locked section of the pending table, which every workstation's
  // marking takes after the term index: its rows need no lock each.
  std::optional<capture::WholeLock> marks;
  if (!pending.exclusive() && !pending.tableLocked()) marks.emplace(pending);
  if (probe) probe(CapturePoint::termIndexLocked);
  for (const QueueEntry& e : entries) {
    const std::string unit = padTo(e.codunit, 12);
    correlations::BatchRow row{unit.substr(0, 1), unit.substr(1, 1), unit.substr(2), e.codform, e.tipind, e.codind};
    correlations::intcorLocked(row, variant, dfi, corel, pending);
    if (marks) pending.flush();  // an entry's marks are in the file before the next entry
    if (probe) probe(CapturePoint::entryMarked);
  }
  pending.flush();
}

void dropQueued(tb::Table& actq, const std::string& lot) {
  bool others = false;
  for (actq.goTop(); !actq.eof(); actq.skip()) {
    if (rtrim(actq.str("lot")) == lot) actq.markDeleted();
    else if (!actq.deleted()) others = true;
  }
  if (others) actq.pack();
  else actq.zap();
  actq.flush();
}

size_t markLeftQueue(tb::Table& actq, const BatchCode& code, tb::Table& batch, tb::Table& dfi, tb::Table& corel,
                     tb::Table& pending, const CaptureProbe& probe) {
  const std::string lot = lotName(code);
  std::vector<QueueEntry> left;
  for (actq.goTop(); !actq.eof(); actq.skip()) {
    if (actq.deleted() || rtrim(actq.str("lot")) != lot) continue;
    left.push_back({actq.str("codunit"), actq.str("codform"), actq.str("tipind"), actq.str("codind")});
  }
  if (left.empty()) return 0;
  // A row whose entry was written keeps, or gets, its take-over mark.
  {
    KeepOrder batchOrder(batch);
    batch.setOrder("titind");
    for (const QueueEntry& e : left) {
      const std::string key = padTo(e.codunit, 12) + padTo(e.codform, 2) + padTo(e.tipind, 2) + padTo(e.codind, 14);
      if (!batch.seek(key, tb::Match::Whole)) continue;
      if (batch.num("octv").toLong() != 1) batch.setNum("octv", Decimal(1));
    }
    batch.flush();
  }
  markQueue(left, code.variant, dfi, corel, pending, probe);
  dropQueued(actq, lot);
  return left.size();
}

}  // namespace kempa::batches
