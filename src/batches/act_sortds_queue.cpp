// The capture's form table and its queue of changed indicators: each entry is written to the
// working table `actq` before its row is opened, marked by the marking rule under one lock of
// the term index for the whole queue, and removed only then.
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

void Capture::ensureTermIndex() {
  std::filesystem::path file = run_.shared("dfi" + code_.variant + ".dbf");
  if (files::fileExists(file)) return;
  tb::Table model = tb::Table::open(run_.shared("dfixx.dbf"));
  makeOnce(file, model, [&] { correlations::ensureTermIndex(run_, code_.variant); });
}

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
  std::optional<WholeLock> lock(std::in_place, dfi_);
  probe(CapturePoint::termIndexLocked);
  for (const QueueEntry& e : queue_) {
    correlations::BatchRow row{e.codunit.substr(0, 1), e.codunit.substr(1, 1), e.codunit.substr(2),
                               e.codform, e.tipind, e.codind};
    correlations::intcorLocked(row, code_.variant, dfi_, corel_, var_);
    probe(CapturePoint::entryMarked);
  }
  var_.flush();
  lock.reset();
  // Marked: the journal's entries of this batch go; another batch's (a killed run) stay.
  const std::string lot = lotName(code_);
  bool others = false;
  for (actq_.goTop(); !actq_.eof(); actq_.skip()) {
    if (rtrim(actq_.str("lot")) == lot) actq_.markDeleted();
    else if (!actq_.deleted()) others = true;
  }
  if (others) actq_.pack();
  else actq_.zap();
  actq_.flush();
  queue_.clear();
}

void Capture::recover() {
  const std::string lot = lotName(code_);
  std::vector<QueueEntry> left;
  for (actq_.goTop(); !actq_.eof(); actq_.skip()) {
    if (actq_.deleted() || rtrim(actq_.str("lot")) != lot) continue;
    left.push_back({actq_.str("codunit"), actq_.str("codform"), actq_.str("tipind"), actq_.str("codind")});
  }
  if (left.empty()) return;
  // A row whose entry was written keeps, or gets, its take-over mark.
  batch_.setOrder("titind");
  for (const QueueEntry& e : left) {
    if (!batch_.seek(e.codunit + e.codform + e.tipind + e.codind, tb::Match::Whole)) continue;
    if (batch_.num("octv").toLong() != 1) batch_.setNum("octv", Decimal(1));
  }
  batch_.flush();
  batch_.setOrder("k2");
  queue_ = left;
  actcor();
}

}  // namespace capture

}  // namespace kempa::batches
