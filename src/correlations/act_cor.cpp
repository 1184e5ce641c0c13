// The save runs in two halves: first every hold and lock (corel, the term index, each listed
// pending table), each refusal asked about; then the writes, in the order old term rows,
// correlation row, new term rows, marks. A save killed between two writes leaves the old
// correlation, the new one, or one whose expression names a term that has no row, which the
// evaluator reports as incomplete; never an expression beside another correlation's terms.
#include "correlations/act_cor.h"

#include <chrono>
#include <set>
#include <thread>

#include "common/guard.h"
#include "common/lockuse.h"
#include "correlations/blocks.h"
#include "correlations/evaluator.h"
#include "correlations/pending.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/screen/message.h"
#include "platform/table/bulk.h"

namespace kempa::correlations {

namespace tb = kempa::table;

namespace {

// Our own texts: the refusal of values that are no saveable correlation, and the closing
// notice on pending tables passed over.
constexpr const char* kNotSaved = "Corelatia nu se salveaza:";
constexpr const char* kBadKey = "varianta, formularul sau numarul eronat";
constexpr const char* kNotCompiled = "expresia compilata nu corespunde termenilor";
constexpr const char* kBadSettings = "NR-SECV, DIFERENTA sau numarul de linii eronat";
constexpr const char* kNotHeld = "tabela corel nu este retinuta exclusiv";
constexpr const char* kNotMarked = "Corelatia nu a fost marcata in:";
constexpr const char* kNoTag = " (fara eticheta ";
constexpr const char* kRequeue = "Reintroduceti loturile in validare (bara N)";

const tb::Retry kTries = tb::Retry::times(3);

bool allDigits(std::string_view s, size_t n) {
  if (s.size() != n) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// An exclusive open tried three times; false when another workstation keeps it open.
bool openAlone(const std::filesystem::path& file, tb::Table& t) {
  for (int attempt = 1;; ++attempt) {
    try {
      t = tb::Table::open(file, {tb::Access::Exclusive});
      return true;
    } catch (const Error& e) {
      if (e.number() != tb::err::kOpenRefused && e.number() != tb::err::kHeld) throw;
      if (attempt == 3) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

class Save {
 public:
  Save(Run& run, Operation op, const Correlation& c, tb::Table& corel, const WritePoint& after)
      : run_(run), op_(op), c_(c), corel_(corel), after_(after) {}

  SaveResult run() {
    run_.varer = 0;
    std::string why = refusal();
    if (!why.empty()) {
      screen::tell(*run_.terminal, {kNotSaved, why});
      res_.status = SaveResult::Status::refused;
      return res_;
    }
    res_.status = takeEverything();
    if (res_.status == SaveResult::Status::saved) res_.status = write();
    release();
    if (!notMarked_.empty()) notice();
    return res_;
  }

 private:
  using Status = SaveResult::Status;

  bool writes() const { return op_ != Operation::remove; }
  std::string key() const { return c_.codvar + c_.codform + c_.log; }

  // ---- The values

  std::string refusal() const {
    if (!allDigits(c_.codvar, 2) || c_.codvar == "00" || !allDigits(c_.codform, 2) ||
        !allDigits(c_.log, 4) || logValue(c_.log) == 0)
      return kBadKey;
    if (op_ == Operation::remove) return {};
    if (c_.nrsecv < 1 || c_.nrsecv > 15 || c_.dif < 0 || c_.dif > 9999 || c_.nrlin < 1 || c_.nrlin > kSourceLines)
      return kBadSettings;
    Expression e = Expression::parse(c_.textc, c_.pozstg);
    if (e.malformed() || c_.terms.empty() || c_.terms.size() > static_cast<size_t>(kMaxTerms) ||
        e.highestTerm() != static_cast<int>(c_.terms.size()))
      return kNotCompiled;
    for (const Term& t : c_.terms)
      if (t.code.size() < 3 || t.form.size() != 2 || t.column.empty() || t.column.size() > 2)
        return kNotCompiled;
    return {};
  }

  // ---- Holds and locks, all before the first write

  Status takeEverything() {
    Step s(run_);
    // 1. corel, which the editor holds alone: its lock is granted at once.
    if (!acquireOrAsk(run_, "corel", "flock()", [&] { return corel_.lockTable(kTries); }))
      return run_.varer ? Status::stopped : Status::declined;
    bool found = false;
    if (!s.run("corel", "seek " + key(), [&] {
          corel_.setOrder("cor");
          found = corel_.seek(key(), tb::Match::Whole);
        }))
      return Status::stopped;
    if (op_ == Operation::add && found) return Status::duplicate;
    if (op_ != Operation::add && !found) return Status::missing;
    if (op_ == Operation::remove && !corel_.exclusive()) {
      screen::tell(*run_.terminal, {kNotSaved, kNotHeld});
      return Status::refused;
    }
    // 2. The term index: created when missing; held alone for a modify or delete, locked for
    // an add.
    dfiName_ = "dfi" + c_.codvar;
    dfiFile_ = run_.shared(dfiName_ + ".dbf");
    if (!s.open(dfiName_, "copy structure dfixx to " + dfiName_, [&] { ensureTermIndex(run_, c_.codvar); }))
      return Status::stopped;
    if (op_ == Operation::add) {
      if (!s.open(dfiName_, "use " + dfiName_ + " shared", [&] { dfi_ = tb::Table::open(dfiFile_); }))
        return Status::stopped;
      if (!acquireOrAsk(run_, dfiName_, "flock()", [&] { return dfi_.lockTable(kTries); }))
        return run_.varer ? Status::stopped : Status::declined;
    } else if (!holdTermIndex()) {
      return run_.varer ? Status::stopped : Status::declined;
    }
    // 3. Each listed pending table of the variant, in list order; "n" passes one over.
    if (c_.codvar <= "50") takePendingTables();
    return Status::saved;
  }

  bool holdTermIndex() {
    for (;;) {
      Step s(run_);
      bool alone = false;
      if (!s.open(dfiName_, "use " + dfiName_ + " exclusive", [&] { alone = openAlone(dfiFile_, dfi_); }))
        return false;
      if (alone) return true;
      if (!askRetryLock(run_)) return false;
    }
  }

  void takePendingTables() {
    const PendingLayout& layout = pendingLayout(c_.codvar);
    for (const std::string& name : pendingTablesOf(pendingTableNames(run_), c_.codvar)) {
      Step s(run_);
      Pending p{name, {}};
      if (!s.open(name, "use " + name + " shared", [&] { p.t = tb::Table::open(run_.shared(name + ".dbf")); })) {
        passOver(name, {});
        continue;
      }
      if (!p.t.hasTag(layout.tag)) {
        passOver(name, kNoTag + layout.tag + ")");
        p.t.close();
        continue;
      }
      p.t.setOrder(layout.tag);
      if (!acquireOrAsk(run_, name, "flock()", [&] { return p.t.lockTable(kTries); })) {
        passOver(name, {});
        continue;
      }
      pending_.push_back(std::move(p));
    }
  }

  void passOver(const std::string& name, const std::string& why) {
    res_.passedOver.push_back(name);
    notMarked_.push_back(name + why);
  }

  // ---- The writes

  void point(const std::string& name) {
    if (after_) after_(name);
  }

  Status write() {
    Step s(run_);
    if (op_ != Operation::add) {
      if (!s.open(dfiName_, "delete for fd+log=" + c_.codform + c_.log + "; pack", [&] {
            tb::deleteAndPack(dfi_, [&](const tb::Table& t) {
              return t.str("fd") == c_.codform && t.str("log") == c_.log;
            });
            dfi_.close();
          }))
        return Status::stopped;
      point("terms deleted");
      // The pack made a new file: it is held alone again for the rows that follow.
      if (writes() && !holdTermIndex()) return Status::stopped;
    }
    if (!s.open("corel", "replace corel " + key(), [&] { writeCorrelation(); })) return Status::stopped;
    point("corel");
    if (writes()) {
      for (size_t k = 1; k <= c_.terms.size(); ++k) {
        if (!s.open(dfiName_, "append blank " + dfiName_, [&] { writeTerm(k); })) return Status::stopped;
        point("term " + std::to_string(k));
      }
    }
    for (Pending& p : pending_) {
      if (!s.open(p.name, "replace bitlog " + p.name, [&] { markTable(p.t); })) {
        passOver(p.name, {});  // the handler showed why; the other tables are still marked
        continue;
      }
      res_.marked.push_back(p.name);
      point("marks " + p.name);
    }
    return Status::saved;
  }

  void writeCorrelation() {
    if (op_ == Operation::remove) {
      corel_.seek(key(), tb::Match::Whole);
      corel_.markDeleted();
      corel_.pack();
      return;
    }
    if (op_ == Operation::add) {
      corel_.appendBlank();
      corel_.setStr("codvar", c_.codvar);
      corel_.setStr("codform", c_.codform);
      corel_.setStr("log", c_.log);
    } else {
      corel_.seek(key(), tb::Match::Whole);
    }
    std::string textl;
    for (int i = 0; i < c_.nrlin; ++i) textl += padTo(c_.lines[static_cast<size_t>(i)], kLineWidth);
    corel_.setStr("tipbl", c_.tipbl);
    corel_.setStr("sector", c_.sector);
    corel_.setStr("tipc", c_.tipc);
    corel_.setNum("nrsecv", Decimal(c_.nrsecv));
    corel_.setNum("dif", Decimal(c_.dif));
    corel_.setStr("nrlin", std::to_string(c_.nrlin));
    corel_.setStr("textl", textl);
    corel_.setStr("textc", c_.textc);
    corel_.setNum("pozstg", Decimal(c_.pozstg));
    corel_.flush();
  }

  void writeTerm(size_t k) {
    const Term& t = c_.terms[k - 1];
    dfi_.appendBlank();
    dfi_.setStr("fd", c_.codform);
    dfi_.setStr("ff", t.form);
    dfi_.setStr("tipind", t.tipind());
    dfi_.setStr("codind", termIndexCode(t, c_.codform));
    dfi_.setStr("coloana", t.column);
    std::string pos = std::to_string(k);
    dfi_.setStr("pozitie", pos.size() < 2 ? " " + pos : pos);
    dfi_.setStr("log", c_.log);
    dfi_.flush();
  }

  // Every unit that has a row in the table gets the mark (a delete: loses it); rows appended
  // on the way are walked too.
  void markTable(tb::Table& t) {
    const PendingLayout& layout = pendingLayout(c_.codvar);
    const Block b = blockOf(logValue(c_.log));
    const char mark = writes() ? '1' : ' ';
    std::set<std::string> done;
    for (long r = 1; r <= t.recordCount(); ++r) {
      t.go(r);
      if (t.deleted()) continue;
      std::string unit;
      std::vector<std::pair<std::string, std::string>> values;
      for (const std::string& f : layout.unitFields) {
        values.emplace_back(f, t.str(f));
        unit += values.back().second;
      }
      if (!done.insert(unit).second) continue;
      for (const std::string& f : layout.copied) values.emplace_back(f, t.str(f));
      setMark(t, unit, c_.codform, b, mark, false, [&](tb::Table& row) {
        for (const auto& [f, v] : values) row.setStr(f, v);
      });
    }
    t.flush();
  }

  void release() {
    for (Pending& p : pending_) {
      try {
        if (p.t.isOpen()) p.t.close();
      } catch (const Error& e) {
        raise(run_, e, "use in " + p.name);
      }
    }
    try {
      if (dfi_.isOpen()) dfi_.close();
    } catch (const Error& e) {
      raise(run_, e, "use in " + dfiName_);
    }
    try {
      if (corel_.isOpen() && corel_.tableLocked()) corel_.unlock();
    } catch (const Error& e) {
      raise(run_, e, "unlock in corel");
    }
  }

  void notice() {
    std::vector<std::string> lines{kNotMarked};
    std::string line;
    for (const std::string& n : notMarked_) {
      if (!line.empty() && line.size() + n.size() + 2 > 56) {
        lines.push_back(line);
        line.clear();
      }
      line += (line.empty() ? "" : ", ") + n;
    }
    lines.push_back(line);
    lines.push_back(kRequeue);
    screen::tell(*run_.terminal, lines);
  }

  struct Pending {
    std::string name;
    tb::Table t;
  };

  Run& run_;
  const Operation op_;
  const Correlation& c_;
  tb::Table& corel_;
  const WritePoint& after_;
  SaveResult res_;
  std::string dfiName_;                // "dfi" + variant
  std::filesystem::path dfiFile_;
  tb::Table dfi_;                      // the term index, locked or held alone
  std::vector<Pending> pending_;       // the pending tables locked for the marks
  std::vector<std::string> notMarked_; // the notice's names, with why when not plain "n"
};

}  // namespace

std::string termIndexCode(const Term& t, std::string_view correlationForm) {
  std::string code = t.codind();
  if (t.tipind() == "25" && correlationForm < "80") return (t.form + code).substr(0, 12);
  return code.substr(0, std::min<size_t>(12, code.size()));
}

void ensureTermIndex(Run& run, std::string_view variant) {
  std::filesystem::path file = run.shared("dfi" + std::string(variant) + ".dbf");
  if (files::fileExists(file)) return;
  // Made once, under the whole-table lock of its template: two workstations that reach it
  // together make it one after the other, and the second finds it made.
  tb::Table model = tb::Table::open(run.shared("dfixx.dbf"));
  if (!model.lockTable(tb::Retry::forever()))
    throw Error(tb::err::kTableLocked, "Fisier blocat de alta statie " + quote("dfixx"), "copy structure");
  if (files::fileExists(file)) return;
  std::vector<tb::TagSpec> modelTags = model.tags();
  if (modelTags.size() < 2)
    throw Error(tb::err::kTagUnknown, "Eticheta inexistenta " + quote("dfixx"), "copy structure");
  std::vector<tb::TagSpec> tags = {{"flog", modelTags[0].key, {}}, {"find", modelTags[1].key, {}}};
  // Built beside and put in place whole, so that no half-made index is ever opened.
  tb::Replacement r = tb::Replacement::begin(file, model.fields(), tags, tb::Replacement::Old::Keep);
  r.commit();
}

SaveResult act_cor(Run& run, Operation op, const Correlation& c, tb::Table& corel, const WritePoint& after) {
  return Save(run, op, c, corel, after).run();
}

}  // namespace kempa::correlations
