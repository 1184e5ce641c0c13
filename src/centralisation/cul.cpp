// The calculation of derived indicators. Per correlation of the variant in `cor` order its
// terms are read from the term index (`flog`), checked against the column map, the units that
// hold a row of any term collected into `varcul`, and each unit loaded (`titind`), evaluated
// pass by pass on the shared evaluator and written back under a lock of the whole target table.
// A correlation that cannot be evaluated as stored writes nothing; a unit whose formula divides
// by zero writes nothing and is counted.
#include "centralisation/cul.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include "batches/central_update.h"
#include "centralisation/rows.h"
#include "common/erori.h"
#include "common/guard.h"
#include "common/registry.h"
#include "correlations/evaluator.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/screen/confirm.h"
#include "platform/screen/field.h"
#include "platform/screen/menu.h"
#include "platform/screen/message.h"
#include "platform/screen/pace.h"
#include "platform/screen/terminal.h"
#include "platform/table/table.h"

namespace kempa::centralisation {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;
namespace co = kempa::correlations;
namespace fs = std::filesystem;

constexpr const char* kTitle = "Calcul pe baza de corelatii, in BD centrala - UNTFORIN";
constexpr const char* kVariantPrompt = "CORELATII*varianta de lucru:";
constexpr const char* kUnit = "Titular:";
constexpr const char* kConfirmMap = " Corect d,n ";
constexpr const char* kNoCorrelations = " Varianta de lucru lipsa in corelatii";
constexpr const char* kBadMap = " Varianta de lucru nedefinita sau coloane eronate";
constexpr const char* kEnterBlank = " Tastati ENTER";
constexpr const char* kTotals = "-A.total ";
constexpr const char* kHolders = "-B.titulari";
constexpr const char* kExit = "-Iesire ";
constexpr const char* kDone = " Sfirsit calcul";
constexpr const char* kErr1 = "Corelatie eronata - Coloana>Numar sume";
constexpr const char* kErr2 = " sau Nrsecv>Numar sume";
constexpr const char* kErr3 = " sau Formular nedeclarat in Varianta de lucru";
constexpr const char* kErr4 = "Revedeti corelatia:";
constexpr const char* kDivZero1 = "Impartire la zero in corelatia ";
constexpr const char* kDivZero2 = " titulari necalculati";
constexpr const char* kEscLine = "Iesire ESC";
constexpr const char* kBatchPrompt = "COD LOT(pentru care se calculeaza form. 40,73:)";
constexpr const char* kBatchDigits = "Codul lotului are 4 cifre!";
constexpr const char* kCorrect = "CORECT?(d/n) ";
constexpr const char* kVariant = "Varianta : ";
constexpr const char* kMissing = " inexistenta";
constexpr const char* kNoBatch = " nu exista";
constexpr const char* kNoBatchEnter = "    Tastati ENTER ";
// Only a calculation variant may write its first terms into the data.
constexpr const char* kNotCalculation = "Varianta de calcul este un numar peste 50";

const CulTwin kTwins[] = {
    {"cul", false, "  ", true},
    {"cul_lot", true, "91", false},
    {"cul_lot_49", true, "95", false},
};

// One entry of the column map.
struct MapEntry {
  std::string form;
  int nrval = 0;
  int colufi = 0;  // 1..15
};

// A form's entries in the column map.
struct FormColumns {
  size_t first = 0, count = 0;
  int nrval = 0;
};

// A unit's row of a term as the walk of the term's rows found it: the row a seek of the unit
// and the term in `titind` order lands on, with the values of the span.
struct HeldRow {
  long recno = 0;
  std::array<Decimal, kVals> values{};
  std::optional<Error> bad;  // an amount that could not be read, reported at the unit's load
};

// One term of the correlation in hand.
struct Term {
  int k = 0;
  std::string form, type, code;  // as the term index keeps them
  int column = 0;
  FormColumns cols;
  std::array<Decimal, kVals> values{};
  std::unordered_map<std::string, HeldRow> rows;  // by unit key
  // The indicator part of a row key: a code held whole (or cut at the index's 12 characters)
  // is sought as a prefix of the row's code.
  std::string indicator() const { return form + type + code; }
};

struct Correlation {
  std::string form, log, sector, textl, textc;
  int nrsecv = 1, nrlin = 0, pozstg = 0;
};

class Calculation {
 public:
  Calculation(Run& run, const CulTwin& twin, const CalcProbe& probe)
      : run_(run), twin_(twin), probe_(probe), term_(*run.terminal), s_(term_.screen()), pace_(term_) {}

  void run() {
    if (twin_.batch && !askBatch()) return;
    HandlerScope scope(run_, erori, twin_.module);
    run_.varer = 0;
    Step step(run_);
    step_ = &step;
    settler_.emplace(run_);
    start();
    for (tb::Table* t : {&corel_, &variante_, &target_, &varcul_, &dfi_})
      if (t->isOpen()) step.run("", "use in " + t->name(), [&] { t->close(); });
    step.run("", "use in untjur", [&] { settler_.reset(); });
    s_.clear();
  }

 private:
  // ---- The batch code of the twins

  bool askBatch() {
    s_.clear();
    char previous = ' ';
    for (;;) {
      s_.put(20, 2, kEscLine);
      sc::Field f(s_, 18, 2, kBatchPrompt, 4);
      f.picture(sc::Picture::digits()).validate([](const std::string& text) {
        for (char c : text)
          if (c < '0' || c > '9') return sc::Verdict::refuse({kBatchDigits});
        return sc::Verdict::ok();
      });
      sc::FieldResult r = f.read();
      if (r.how == sc::Exit::Esc && !r.changed) return false;
      code_ = r.text;
      if (rtrim(code_).size() != 4) continue;
      sc::Answer a = sc::Confirm(s_, 19, 2, kCorrect, "dDnN", previous).ask();
      char answer = (a.how == sc::Exit::Esc) ? previous : a.ch;
      previous = answer;
      if (answer == 'n' || answer == 'N') continue;
      break;
    }
    const std::string variant = code_.substr(2, 2);
    const bool known = variantKnown(run_, variant, twin_.module);
    if (!known) sc::MessageBox(term_, {kVariant + variant + kMissing}).waitEnter();
    batchFile_ = run_.local("LOT" + code_ + ".DBF");
    if (!fs::exists(batchFile_)) {
      sc::MessageBox(term_, {"lot" + code_ + kNoBatch}).prompt(kNoBatchEnter).waitEnter();
      s_.clear();
      return false;
    }
    return true;
  }

  // ---- The start

  void start() {
    Step& step = *step_;
    step.open("corel", "use " + run_.cale + "corel order cor", [&] {
      corel_ = tb::Table::open(run_.shared("corel.dbf"), {tb::Access::Shared});
      corel_.setOrder("cor");
    });
    step.open("variante", "use " + run_.cale + "variante order kvar", [&] {
      variante_ = tb::Table::open(run_.shared("variante.dbf"), {tb::Access::Shared});
      variante_.setOrder("kvar");
    });
    fs::path target = twin_.batch ? batchFile_ : run_.shared("untforin.dbf");
    step.open("target", "use " + target.filename().string() + " order titind", [&] {
      target_ = tb::Table::open(target, {tb::Access::Shared});
      target_.setOrder("titind");
      f_ = {target_.field("tipunt"), target_.field("codsect"), target_.field("codord"), target_.field("codind"),
            target_.field("codform"), target_.field("tipind")};
      for (int i = 1; i <= kVals; ++i) valField_[static_cast<size_t>(i)] = target_.field(valName(i));
    });
    step.open("varcul", "use varcul exclusive", [&] {
      varcul_ = tb::Table::open(run_.local("varcul.dbf"), {tb::Access::Exclusive});
      varcul_.setOrder("unit");
      unitField_ = {varcul_.field("tipunt"), varcul_.field("codsect"), varcul_.field("codord")};
    });
    if (run_.varer) return;
    culecr();
    bool haveMap = false, mapOk = culcol(haveMap);
    if (!hasCorrelations_) {
      sc::MessageBox(term_, {variant_ + kNoCorrelations}).beep().prompt(kEnterBlank).waitEnter();
      return;
    }
    if (!step.open("dfi", "use " + run_.cale + "dfi" + variant_ + " exclusive order flog", [&] {
          dfi_ = tb::Table::open(run_.shared("dfi" + variant_ + ".dbf"), {tb::Access::Exclusive});
          dfi_.setOrder("flog");
        }))
      return;
    if (!haveMap || !mapOk) {
      sc::MessageBox(term_, {variant_ + kBadMap}).beep().prompt(kEnterBlank).waitEnter();
      return;
    }
    culdef();
  }

  void culecr() {
    s_.clear();
    s_.put(1, 10, kTitle);
    s_.put(3, 2, kVariantPrompt);
    s_.put(8, 2, kUnit);
  }

  // The variant, its correlations and its column map with the confirmation; false when the
  // map is refused or holds a column outside 01..15.
  bool culcol(bool& haveMap) {
    sc::Field f(s_, 3, 2, kVariantPrompt, 2);
    f.value(twin_.proposed).validate([](const std::string& text) {
      if (isCalculationVariant(text)) return sc::Verdict::ok();
      return sc::Verdict::refuse({kVariant + rtrim(text), kNotCalculation});
    });
    sc::FieldResult r = f.read();
    variant_ = r.how == sc::Exit::Esc ? padTo(twin_.proposed, 2) : r.text;
    step_->run("corel", "seek " + variant_, [&] { hasCorrelations_ = corel_.seek(variant_); });
    bool valid = true;
    step_->run("variante", "seek " + variant_, [&] {
      for (variante_.seek(variant_); !variante_.eof() && variante_.str("codvar") == variant_; variante_.skip()) {
        if (variante_.deleted()) continue;
        MapEntry e;
        e.form = variante_.str("codform");
        e.nrval = static_cast<int>(variante_.num("nrval").toLong());
        const std::string c = variante_.str("colufi");
        bool digits = c.size() == 2 && std::isdigit(static_cast<unsigned char>(c[0])) &&
                      std::isdigit(static_cast<unsigned char>(c[1]));
        e.colufi = digits ? std::stoi(c) : 0;
        if (e.colufi < 1 || e.colufi > kVals) valid = false;
        map_.push_back(e);
      }
    });
    if (map_.empty()) return false;
    haveMap = true;
    std::string list;
    for (const MapEntry& e : map_) list += " " + (e.colufi ? pad2(e.colufi) : std::string("??"));
    s_.put(4, 2, list.substr(0, static_cast<size_t>(std::max(0, s_.cols() - 4))));
    sc::Answer a = sc::Confirm(s_, 5, 2, kConfirmMap, "dDnN").ask();
    if (a.how != sc::Exit::Esc && a.no()) return false;
    return valid;
  }

  static bool isCalculationVariant(const std::string& v) {
    return v.size() == 2 && std::isdigit(static_cast<unsigned char>(v[0])) &&
           std::isdigit(static_cast<unsigned char>(v[1])) && v > "50";
  }

  static std::string pad2(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

  // `culdef` with its handler `culexc`: shown again until "-Iesire ".
  void culdef() {
    sc::PopupMenu m(term_, 12, 60);
    int totals = twin_.totals ? m.add(sc::Bar::choice(kTotals, 'A')) : -2;
    int holders = m.add(sc::Bar::choice(kHolders, 'B'));
    m.onEsc(sc::OnEsc::ShowAgain);
    m.add(sc::Bar::choice(kExit, 'I'));
    for (;;) {
      int i = m.choose();
      if (i < 0) continue;
      if (i == totals) culexc("1");
      else if (i == holders) culexc("3");
      else break;
    }
  }

  void culexc(const std::string& kind) {
    bool done = cultit(kind);
    pace_.now();  // the last unit and correlation as they stand
    if (done) sc::MessageBox(term_, {kDone}).waitEnter();
  }

  // ---- The calculation over one kind of row; false when a lock or a write failed.

  bool cultit(const std::string& kind) {
    std::vector<Correlation> list;
    if (!step_->run("corel", "seek " + variant_, [&] {
          for (corel_.seek(variant_); !corel_.eof() && corel_.str("codvar") == variant_; corel_.skip()) {
            if (corel_.deleted()) continue;
            Correlation c;
            c.form = corel_.str("codform");
            c.log = corel_.str("log");
            c.sector = rtrim(corel_.str("sector"));
            c.textl = corel_.str("textl");
            c.textc = corel_.str("textc");
            c.nrsecv = static_cast<int>(corel_.num("nrsecv").toLong());
            const std::string n = rtrim(corel_.str("nrlin"));
            c.nrlin = (n.size() == 1 && n[0] >= '0' && n[0] <= '4') ? n[0] - '0' : 0;
            c.pozstg = static_cast<int>(corel_.num("pozstg").toLong());
            list.push_back(std::move(c));
          }
        }))
      return false;
    for (const Correlation& c : list)
      if (!correlation(c, kind)) return false;
    return true;
  }

  // `culfco`: a form's entries in the column map, or nothing when it is not declared.
  std::optional<FormColumns> culfco(const std::string& form) const {
    if (map_.empty()) return std::nullopt;
    if (map_[0].form == "00") return FormColumns{0, map_.size(), map_[0].nrval};
    for (size_t i = 0; i < map_.size(); ++i) {
      if (map_[i].form != form) continue;
      size_t n = 0;
      while (i + n < map_.size() && map_[i + n].form == form) ++n;
      return FormColumns{i, n, map_[i].nrval};
    }
    return std::nullopt;
  }

  // The columns of a term that a unit's calculation loads and writes.
  std::pair<int, int> span(const Correlation& c, const Term& t) const {
    return c.nrsecv > 1 ? std::pair{t.column, c.nrsecv} : std::pair{t.column, t.column};
  }

  int targetColumn(const Term& t, int j) const { return map_[t.cols.first + static_cast<size_t>(j - 1)].colufi; }

  void showCorrelation(const Correlation& c) {
    for (int r = 10; r < 16; ++r) s_.clearRow(r);
    std::string n = std::to_string(c.nrsecv);
    if (n.size() < 2) n = " " + n;
    s_.put(10, 2, variant_ + " " + c.form + " " + c.log + " " + n);
    for (int i = 0; i < c.nrlin; ++i) {
      size_t at = static_cast<size_t>(i) * 60;
      if (at < c.textl.size()) s_.put(11 + i, 2, c.textl.substr(at, 60));
    }
    pace_.tick();
  }

  void culerr(const Correlation& c) {
    sc::MessageBox(term_, {kErr1, kErr2, kErr3, kErr4 + c.log}).waitEnter();
  }

  // Reads the terms and checks them; false when the correlation cannot be evaluated as stored.
  bool readTerms(const Correlation& c, const co::Expression& e, std::vector<Term>& terms) {
    if (e.malformed() || c.nrsecv < 1 || c.nrsecv > kVals) return false;
    bool ok = true;
    step_->run("dfi", "seek " + c.form + c.log, [&] {
      const std::string key = c.form + c.log;
      std::set<int> seen;
      for (dfi_.seek(key, tb::Match::Whole); ok && !dfi_.eof() && dfi_.keyStartsWith(key); dfi_.skip()) {
        if (dfi_.deleted()) continue;
        Term t;
        const std::string k = trim(dfi_.str("pozitie")), col = trim(dfi_.str("coloana"));
        bool digits = !k.empty() && !col.empty() &&
                      std::all_of(k.begin(), k.end(), [](char ch) { return ch >= '0' && ch <= '9'; }) &&
                      std::all_of(col.begin(), col.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        t.k = digits ? std::stoi(k) : 0;
        t.column = digits ? std::stoi(col) : 0;
        t.form = dfi_.str("ff");
        t.type = dfi_.str("tipind");
        t.code = rtrim(dfi_.str("codind"));
        std::optional<FormColumns> fc = culfco(t.form);
        if (t.k < 1 || !seen.insert(t.k).second || t.column < 1 || !fc ||
            c.nrsecv > fc->nrval || t.column > fc->nrval) {
          ok = false;
          break;
        }
        t.cols = *fc;
        auto [from, to] = span(c, t);
        if (to > kVals || static_cast<size_t>(to) > fc->count || (c.nrsecv > 1 && from > c.nrsecv)) {
          ok = false;
          break;
        }
        terms.push_back(std::move(t));
      }
    });
    if (!ok || run_.varer) return false;
    std::sort(terms.begin(), terms.end(), [](const Term& a, const Term& b) { return a.k < b.k; });
    if (terms.empty() || terms[0].k != 1) return false;
    // Term 1 names the row written: a code of type "20" cut at the index's 12 characters
    // cannot name it.
    if (terms[0].type == "20" && terms[0].code.size() >= 12) return false;
    // A dry run finds a v[k] without a term, a term of another column and a right member
    // outside the language before any unit is touched.
    std::vector<co::TermColumn> tc;
    for (const Term& t : terms) tc.push_back({t.k, t.column});
    co::Verdict v = co::evaluate(e, tc, c.nrsecv, Decimal(), true, [](int, int) { return Decimal(1); });
    return v.outcome != co::Outcome::malformed && v.outcome != co::Outcome::incomplete &&
           v.outcome != co::Outcome::wronglyDefined;
  }

  // `culfis`: the units of one term, added to the unit list once each in the order found.
  // The walk also keeps each unit's row of the term for its load: for a fixed unit `indtit`
  // and `titind` order its rows alike, and no unit's write-back touches another's rows.
  void culfis(const Correlation& c, Term& t, const std::string& kind) {
    target_.setOrder("indtit");
    const std::string key = padTo(t.form, 2) + padTo(t.type, 2) + t.code;
    const bool whole = t.code.size() < 12;
    const auto [from, to] = span(c, t);
    t.rows.clear();
    for (target_.seek(key); !target_.eof() && target_.keyStartsWith(key); target_.skip()) {
      if (whole && rtrim(target_.str(f_.codind)) != t.code) continue;
      std::string unit = target_.str(f_.tipunt);
      if (unit != kind) continue;
      std::string sect = target_.str(f_.codsect);
      if (!c.sector.empty() && sect != c.sector) continue;
      unit += sect;
      unit += target_.str(f_.codord);
      const bool deleted = target_.deleted();
      // A whole code is sought as the whole key, which a deleted row holds too.
      if (whole || !deleted) {
        auto [it, fresh] = t.rows.try_emplace(unit);
        if (fresh) keep(it->second, t, from, to);
      }
      if (deleted) continue;
      if (!inList_.insert(unit).second) continue;
      units_.push_back(unit);
      varcul_.appendBlank();
      const std::string_view u = unit;
      varcul_.setStr(unitField_[0], u.substr(0, 1));
      varcul_.setStr(unitField_[1], u.substr(1, 1));
      varcul_.setStr(unitField_[2], u.substr(2));
    }
  }

  // The current row as term `t`'s row of its unit: its number and the span's values.
  void keep(HeldRow& h, const Term& t, int from, int to) {
    h.recno = target_.recno();
    try {
      for (int j = from; j <= to; ++j)
        h.values[static_cast<size_t>(j - 1)] = target_.num(valField_[static_cast<size_t>(targetColumn(t, j))]);
    } catch (const Error& e) {
      h.bad = e;
    }
  }

  // One correlation; false when a lock or a write failed (the bar's run ends).
  bool correlation(const Correlation& c, const std::string& kind) {
    units_.clear();
    inList_.clear();
    if (!step_->run("varcul", "zap varcul", [&] { varcul_.zap(); })) return false;
    showCorrelation(c);
    const std::string text = rtrim(c.textc);
    co::Expression e = co::Expression::parse(text, c.pozstg);
    std::vector<Term> terms;
    if (!readTerms(c, e, terms)) {
      if (run_.varer) return false;
      culerr(c);
      return true;
    }
    if (!step_->run("target", "seek", [&] {
          for (Term& t : terms) culfis(c, t, kind);
        }))
      return false;
    // The terms' columns and their lookup by k hold for every unit of the correlation.
    std::vector<co::TermColumn> tc;
    for (const Term& t : terms) tc.push_back({t.k, t.column});
    std::map<int, const Term*> byK;
    for (const Term& t : terms) byK[t.k] = &t;
    long divided = 0;
    for (const std::string& unit : units_) {
      bool zero = false;
      if (!culcor(c, e, terms, tc, byK, unit, zero)) return false;
      if (zero) ++divided;
    }
    if (divided > 0)
      sc::MessageBox(term_, {kDivZero1 + c.log + ": " + std::to_string(divided) + kDivZero2}).waitEnter();
    return true;
  }

  // `culcor`: loads, evaluates and writes one unit; `divided` when a pass divided by zero
  // (nothing is written then). False when a lock or a write failed.
  bool culcor(const Correlation& c, const co::Expression& e, std::vector<Term>& terms,
              const std::vector<co::TermColumn>& tc, const std::map<int, const Term*>& byK, const std::string& unit,
              bool& divided) {
    s_.put(8, 2 + static_cast<int>(std::string(kUnit).size()) + 1, unit);
    pace_.tick();
    if (!step_->run("target", "seek " + unit, [&] {
          t1Row_ = 0;
          for (Term& t : terms) {
            t.values.fill(Decimal());
            auto it = t.rows.find(unit);
            if (it == t.rows.end()) continue;
            if (it->second.bad) throw *it->second.bad;
            if (&t == &terms[0]) t1Row_ = it->second.recno;  // the row the write-back goes to
            t.values = it->second.values;
          }
        }))
      return false;
    co::Verdict v = co::evaluate(e, tc, c.nrsecv, Decimal(), true, [&](int k, int column) {
      auto it = byK.find(k);
      if (it == byK.end() || column < 1 || column > kVals) return Decimal();
      return it->second->values[static_cast<size_t>(column - 1)];
    });
    if (v.outcome == co::Outcome::divisionByZero) {
      divided = true;
      return true;
    }
    if (v.outcome != co::Outcome::computed) {
      // Too wide a value: the handler names the correlation, the unit is left as it was.
      step_->run("", "calcul " + c.form + c.log,
                 [&] { throw Error(err::kNumberOverflow, "Valoare prea mare " + quote(c.log + " " + unit), "calcul"); });
      return true;
    }
    return culgen(terms[0], v, unit);
  }

  // `culgen`: term 1's values of the span into the target table, under a lock of the whole
  // table waiting without limit.
  bool culgen(const Term& t1, const co::Verdict& v, const std::string& unit) {
    bool allZero = std::all_of(v.passes.begin(), v.passes.end(), [](const co::Pass& p) { return p.right.isZero(); });
    if (allZero && !t1Row_) return true;
    const long recno = t1Row_;
    if (!step_->open("target", "flock()", [&] {
          if (!target_.lockTable(tb::Retry::forever()))
            throw Error(tb::err::kTableLocked, "Fisier blocat de alta statie " + quote(target_.name()), "flock()");
          if (!twin_.batch) settler_->settle(target_);
        }))
      return false;
    bool ok = step_->run("target", "replace " + unit, [&] {
      if (recno) {
        target_.go(recno);
      } else {
        target_.appendBlank();
        const std::string_view u = unit;
        target_.setStr(f_.tipunt, u.substr(0, 1));
        target_.setStr(f_.codsect, u.substr(1, 1));
        target_.setStr(f_.codord, u.substr(2));
        target_.setStr(f_.codform, t1.form);
        target_.setStr(f_.tipind, t1.type);
        target_.setStr(f_.codind, t1.code);
        if (twin_.batch) {
          target_.setNum("nrval", Decimal(2));
          target_.setNum("octv", Decimal(0));
          target_.setStr("octbl", "n");
        }
      }
      for (const co::Pass& p : v.passes)
        if (p.column >= 1 && p.column <= kVals)
          target_.setNum(valField_[static_cast<size_t>(targetColumn(t1, p.column))], p.right);
      target_.flush();
    });
    bool unlocked = step_->run("target", "unlock", [&] { target_.unlock(); });
    if (ok && probe_) probe_(++written_);
    return ok && unlocked;
  }

  Run& run_;
  const CulTwin& twin_;
  const CalcProbe& probe_;
  sc::Terminal& term_;
  sc::Surface& s_;
  sc::Pace pace_;                    // the unit in hand shown a few times a second
  Step* step_ = nullptr;
  std::string code_;                 // the twins' batch code
  fs::path batchFile_;               // the twins' batch
  std::string variant_;              // 2 characters as typed
  bool hasCorrelations_ = false;
  std::vector<MapEntry> map_;        // the column map, in `kvar` order
  tb::Table corel_, variante_, target_, varcul_, dfi_;
  std::optional<batches::TakeOverSettler> settler_;  // the take-over journal, kept between units
  std::vector<std::string> units_;   // the unit list of the correlation in hand, in order found
  std::unordered_set<std::string> inList_;
  long t1Row_ = 0;                   // the unit's row of term 1 as loaded, 0 when it has none
  struct {
    int tipunt = -1, codsect = -1, codord = -1, codind = -1, codform = -1, tipind = -1;
  } f_;                              // the target's fields of the row key
  std::array<int, kVals + 1> valField_{};  // the target's field of val01..val15, by column
  std::array<int, 3> unitField_{};   // `varcul`'s tipunt, codsect, codord
  long written_ = 0;                 // units written in this run
};

}  // namespace

const CulTwin& culTwin(const std::string& module) {
  for (const CulTwin& t : kTwins)
    if (module == t.module) return t;
  return kTwins[0];
}

bool variantKnown(Run& run, const std::string& code, const std::string& module) {
  bool found = false;
  HandlerScope scope(run, erori, module);
  Step step(run);
  step.open("nomdet", "use " + run.cale + "nomdet order codvar", [&] {
    tb::Table t = tb::Table::open(run.shared("nomdet.dbf"), {tb::Access::Shared, true});
    t.setOrder("codvar");
    found = t.seek(code);
  });
  return found;
}

void culRun(Run& run, const CulTwin& twin, const CalcProbe& probe) { Calculation(run, twin, probe).run(); }

void cul(Run& run, const CalcProbe& probe) { culRun(run, culTwin("cul"), probe); }
void cul(Run& run) { cul(run, {}); }
void cul_lot(Run& run) { culRun(run, culTwin("cul_lot"), {}); }
void cul_lot_49(Run& run) { culRun(run, culTwin("cul_lot_49"), {}); }

}  // namespace kempa::centralisation

namespace kempa::centralisation {

void registerCalculations(Registry& r) {
  r.add("congen", [](Run& run) { congen(run); });
  r.add("cul", [](Run& run) { cul(run); });
  r.add("cul_lot", cul_lot);
  r.add("cul_lot_49", cul_lot_49);
  r.add("f12_calcul", f12_calcul);
  r.add("f79_calcul", f79_calcul);
}

}  // namespace kempa::centralisation
