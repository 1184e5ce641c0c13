// The correlation verification of `fords`: walks the pending table pair by pair (unit, form),
// evaluates each flagged correlation through the shared evaluator, offers a failing one in the
// grid `ffor`, writes corrections back into the batch (marked for take-over) and marks again
// every other correlation of a changed indicator. Flags are saved per pair under row locks,
// merging into the row as it stands, so marks set meanwhile by other workstations survive.
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>

#include "batches/batch.h"
#include "common/guard.h"
#include "correlations/blocks.h"
#include "correlations/evaluator.h"
#include "correlations/pending.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"
#include "verification/verification.h"

namespace kempa::verification {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;
namespace co = kempa::correlations;

constexpr const char* kPickTitle = "Alegere Titular = ENTER          Iesire = ESC ";
constexpr const char* kUnitLabel = "Titular:";
constexpr const char* kNoUnit = "  inexistent";
constexpr const char* kPressEnter = "Tastati ENTER";
constexpr const char* kNoRegister = "cheie negasita in NOMOPC";
constexpr const char* kFile = "Fisierul ";
constexpr const char* kIncoherent = " incoerent";
constexpr const char* kRebuild = "Asigurati refacerea fisierului!";
constexpr const char* kIncoherentPrompt = " Tastati ENTER";
constexpr const char* kWrong1 = "Corelatie eronata - Coloana>Numar sume";
constexpr const char* kWrong2 = " sau Nrsecv>Numar sume";
constexpr const char* kWrong3 = " sau Formular nedeclarat in Varianta de lucru";
constexpr const char* kWrong4 = "Revedeti corelatia:";
constexpr const char* kCorrect = "Corelatie corecta";
constexpr const char* kGridTitle = "Iesire:ESC ";
constexpr const char* kTotal = "Total col. ";
// Our own texts.
constexpr const char* kDivision = "Impartire la zero";
constexpr const char* kOverflow = "Valoare prea mare";
constexpr const char* kProtected = "Coloana protejata: nu se corecteaza";
constexpr const char* kTooWide = "Valoarea nu incape in 14 cifre intregi si 2 zecimale";

constexpr int kMaxTerms = 50;
constexpr int kMaxBlocks = 40;
constexpr int kHeadRow = 2, kCorRow = 6, kLinesRow = 13, kGridTop = 21;

struct Slot {
  bool loaded = false;
  Decimal value;
};

struct Term {
  int k = 0;
  std::string key;  // ff + tipind + codind (14): 18 characters
  int column = 0;
  long recno = 0;   // the unit's batch row, 0 for none
  bool changed = false;
  std::array<Slot, 16> slots{};  // 1..15
};

struct PairBlock {
  int number = 0;
  std::string flags;     // 254 characters
  std::string original;  // as read (blanks for a block added here)
  long recno = 0;        // 0 for a block added during the scan
};

enum class Next { goOn, abandonUnit, incoherent };

std::string padLeft(const std::string& s, size_t width, char fill = ' ') {
  return s.size() >= width ? s : std::string(width - s.size(), fill) + s;
}

int whole(const Decimal& d) {
  long long v = d.toLong();
  return v < -9999 || v > 9999 ? 0 : static_cast<int>(v);
}

// "." between thousands and "," before decimals in 18 positions.
std::string amount18(const Decimal& d) { return padLeft(d.toPrint(2), 18); }

std::string two(int n) { return padLeft(std::to_string(n), 2, '0'); }

class Walk {
 public:
  Walk(Run& run, Open& o, const SaveProbe& probe)
      : run_(run), o_(o), probe_(probe), term_(*run.terminal), s_(term_.screen()) {}

  WalkEnd go(const std::string& unit) {
    tb::Table& p = o_.pending;
    p.setOrder("unitfz");
    bool any = unit.empty() ? (p.goTop(), !p.eof()) : p.seek(unit);
    if (!unit.empty() && !any) {
      sc::MessageBox(term_, {kUnitLabel + unit + kNoUnit}).prompt(kPressEnter).waitEnter();
      return WalkEnd::noUnit;
    }
    WalkEnd end = WalkEnd::done;
    while (!p.eof() && (unit.empty() || p.keyStartsWith(unit))) {
      const std::string codunit = padTo(p.str("codunit"), 12), fd = padTo(p.str("fd"), 2);
      const std::string pairKey = codunit + fd;
      if (!readPair(pairKey)) {
        incoherentWindow();
        end = WalkEnd::incoherent;
        break;
      }
      Next n = verifyPair(codunit, fd);
      savePair(codunit, fd);
      if (n != Next::goOn) {
        end = n == Next::abandonUnit ? WalkEnd::abandoned : WalkEnd::incoherent;
        break;
      }
      // On to the first key above the pair (rows appended to it meanwhile included).
      p.setOrder("unitfz");
      if (p.seek(pairKey, tb::Match::Prefix, tb::Miss::ToNext))
        while (!p.eof() && p.keyStartsWith(pairKey)) p.skip();
    }
    return end;
  }

 private:
  // The rows of the pair, as blocks; false for a block number outside 1-40.
  bool readPair(const std::string& pairKey) {
    blocks_.clear();
    tb::Table& p = o_.pending;
    for (; !p.eof() && p.keyStartsWith(pairKey); p.skip()) {
      int b = co::nrzValue(p.str("nrz"));
      if (b < 1 || b > kMaxBlocks) return false;
      PairBlock blk;
      blk.number = b;
      blk.flags = padTo(p.str("bitlog"), co::kBlockWidth);
      blk.original = blk.flags;
      blk.recno = p.recno();
      blocks_.push_back(std::move(blk));
    }
    return true;
  }

  void incoherentWindow() {
    sc::MessageBox(term_, {kFile + o_.pendingName() + kIncoherent, kRebuild}).prompt(kIncoherentPrompt).waitEnter();
  }

  void clearWork() {
    s_.fill(kHeadRow, 0, s_.rows() - kHeadRow, s_.cols());
    dirty_ = kHeadRow;
  }
  // Writes a line of the work area, remembering how far down it has been written.
  void put(int row, int col, const std::string& text) {
    s_.put(row, col, text);
    dirty_ = std::max(dirty_, row + 1);
  }
  // Clears the work area from `row` down to the last line written (the grid's window and the
  // pop-ups restore what they covered).
  void clearFrom(int row) {
    if (dirty_ > row) s_.fill(row, 0, dirty_ - row, s_.cols());
    dirty_ = std::min(dirty_, row);
  }

  Next verifyPair(const std::string& codunit, const std::string& fd) {
    unit_ = codunit;
    form_ = fd;
    rows_.clear();
    values_.clear();
    sector_ = codunit.substr(1, 1);
    std::string codclas, texts;
    if (o_.nomopc.seek(sector_ + codunit.substr(2, 10), tb::Match::Whole)) {
      codclas = o_.nomopc.str("codclas");
      texts = o_.nomopc.str("texts");
    } else {
      sc::MessageBox(term_, {kNoRegister}).waitKey();
    }
    clearWork();
    s_.put(kHeadRow, 0, "Titular :" + codunit.substr(0, 2) + " " + codclas);
    s_.put(kHeadRow + 1, 0, texts);
    s_.put(kHeadRow + 2, 0, "Formular:" + fd);
    // Blocks added during the scan come after the ones read; flags set further on are taken up.
    for (size_t bi = 0; bi < blocks_.size(); ++bi) {
      for (int pos = 1; pos <= co::kBlockWidth; ++pos) {
        if (blocks_[bi].flags[static_cast<size_t>(pos - 1)] != '1') continue;
        const int n = (blocks_[bi].number - 1) * co::kBlockWidth + pos;
        Next r = correlation(n, bi, pos);
        if (r != Next::goOn) return r;
      }
    }
    return Next::goOn;
  }

  void clearFlag(size_t bi, int pos) { blocks_[bi].flags[static_cast<size_t>(pos - 1)] = ' '; }

  void wrongWindow(int n) {
    sc::MessageBox(term_, {kWrong1, kWrong2, kWrong3, kWrong4 + co::logText(n)}).prompt(kPressEnter).waitEnter();
  }

  static std::string classOf(const std::string& text) {
    size_t eq = text.find('=');
    std::string c = eq == std::string::npos ? text.substr(0, 2) : text.substr(eq + 1, 2);
    if (c == "01" || c == "02" || c == "03") return "Functionala";
    if (c == "25" || c == "26") return "Formular/rand";
    return "Economica";
  }

  // A correlation as `corel` and the term index hold it, read once for the run: neither
  // changes while a verification holds `corel` open.
  struct Definition {
    bool found = false;
    std::string sector, tipbl, textl;
    int nrsecv = 0, nrlin = 1;
    Decimal dif;
    co::Expression e = co::Expression::parse("", 0);
    bool wrong = false;        // wrongly defined by its terms
    std::vector<Term> terms;   // by k, nothing loaded
    bool horizontal = false;
  };

  const Definition& definition(int n) {
    const std::string key = form_ + co::logText(n);
    auto it = defs_.find(key);
    if (it != defs_.end()) return it->second;
    Definition d;
    tb::Table& c = o_.corel;
    if (c.seek(o_.lu + key, tb::Match::Whole)) {
      d.found = true;
      d.sector = trim(c.str("sector"));
      d.tipbl = trim(c.str("tipbl"));
      d.nrsecv = whole(c.num("nrsecv"));
      d.dif = c.num("dif");
      d.textl = c.str("textl");
      d.nrlin = std::clamp(toInt(c.str("nrlin")), 1, 4);
      d.e = co::Expression::parse(c.str("textc"), whole(c.num("pozstg")));
      d.wrong = !readTerms(key, d) || d.e.malformed();
    }
    return defs_.emplace(key, std::move(d)).first->second;
  }

  // The term rows of the correlation; false when they make it wrongly defined.
  bool readTerms(const std::string& key, Definition& def) {
    tb::Table& d = o_.dfi;
    d.setOrder("flog");
    for (bool f = d.seek(key, tb::Match::Whole); f && !d.eof() && d.keyStartsWith(key); d.skip()) {
      Term t;
      t.k = toInt(d.str("pozitie"));
      t.column = toInt(d.str("coloana"));
      t.key = padTo(d.str("ff"), 2) + padTo(d.str("tipind"), 2) + padTo(d.str("codind"), 14);
      if (t.k < 1 || t.k > kMaxTerms || t.column < 1 || t.column > batches::kValues) return false;
      const int nrval = o_.forms.nrval(t.key.substr(0, 2));
      if (nrval == 0 || def.nrsecv > nrval || t.column > nrval) return false;
      def.terms.push_back(std::move(t));
    }
    if (def.terms.empty() || def.nrsecv < 1) return false;
    std::sort(def.terms.begin(), def.terms.end(), [](const Term& a, const Term& b) { return a.k < b.k; });
    def.horizontal = true;
    for (const Term& t : def.terms)
      if (t.key != def.terms[0].key) def.horizontal = false;
    return true;
  }

  Next correlation(int n, size_t bi, int pos) {
    const std::string log = co::logText(n);
    const Definition& d = definition(n);
    if (!d.found) {
      incoherentWindow();
      return Next::incoherent;
    }
    if (!d.sector.empty() && d.sector != sector_) {
      clearFlag(bi, pos);
      return Next::goOn;
    }
    if (d.tipbl != "n") return Next::goOn;
    const int nrsecv = d.nrsecv;
    const Decimal dif = d.dif;
    const co::Expression& e = d.e;
    // The correlation on the work screen.
    clearFrom(kCorRow);
    put(kCorRow, 0, o_.lu + " " + form_ + " " + log + " Scv:" + padLeft(std::to_string(nrsecv), 2));
    put(kCorRow + 1, 0, "Clasificatie " + classOf(d.textl));
    for (int l = 0; l < d.nrlin; ++l)
      put(kCorRow + 2 + l, 0, rtrim(d.textl.substr(std::min(d.textl.size(), static_cast<size_t>(l * 60)), 60)));
    if (d.wrong) {
      wrongWindow(n);
      return Next::goOn;
    }
    loadTerms(d);
    current_ = n;
    for (;;) {
      co::Verdict v = evaluate(e, nrsecv, dif);
      if (v.outcome == co::Outcome::malformed || v.outcome == co::Outcome::incomplete ||
          v.outcome == co::Outcome::wronglyDefined) {
        wrongWindow(n);
        return Next::goOn;
      }
      clearFrom(kLinesRow);
      if (v.outcome == co::Outcome::holds) {
        put(kLinesRow, 0, kCorrect);
        clearFlag(bi, pos);
        writeBack();
        return Next::goOn;
      }
      showFailing(v);
      char action = correct(nrsecv);
      writeBack();
      if (action == 'c') return Next::goOn;
      if (action == 't') return Next::abandonUnit;
    }
  }

  // The terms of `d` with their values for the unit in hand.
  void loadTerms(const Definition& d) {
    terms_ = d.terms;
    horizontal_ = d.horizontal;
    nrsecv_ = d.nrsecv;
    for (Term& t : terms_) {
      t.recno = findRow(t.key);
      if (nrsecv_ == 1) {
        load(horizontal_ ? terms_[0] : t, t.recno, t.column);
      } else {
        for (int col = t.column; col <= nrsecv_; ++col) load(t, t.recno, col);
      }
    }
  }

  static int toInt(const std::string& s) {
    std::string t = trim(s);
    if (t.empty() || t.size() > 4) return 0;
    for (char ch : t)
      if (ch < '0' || ch > '9') return 0;
    return std::stoi(t);
  }

  // The unit's batch row of a term key, 0 for none; remembered for the pair.
  long findRow(const std::string& key) {
    auto it = rows_.find(key);
    if (it != rows_.end()) return it->second;
    tb::Table& b = o_.batch;
    long r = b.seek(unit_ + rtrim(key)) ? b.recno() : 0;
    rows_[key] = r;
    return r;
  }

  void load(Term& into, long recno, int col) {
    Slot& s = into.slots[static_cast<size_t>(col)];
    s.loaded = true;
    s.value = Decimal(0);
    if (recno == 0) return;
    s.value = rowValues(recno)[static_cast<size_t>(col)];
  }

  // The value columns of a batch row, read once for the pair.
  std::array<Decimal, 16>& rowValues(long recno) {
    auto it = values_.find(recno);
    if (it != values_.end()) return it->second;
    tb::Table& b = o_.batch;
    if (valField_[1] < 0)
      for (int col = 1; col <= batches::kValues; ++col) valField_[static_cast<size_t>(col)] = b.field(batches::valField(col));
    b.go(recno);
    std::array<Decimal, 16> v{};
    for (int col = 1; col <= batches::kValues; ++col) v[static_cast<size_t>(col)] = b.num(valField_[static_cast<size_t>(col)]);
    return values_.emplace(recno, v).first->second;
  }

  Term& slotsOf(Term& t) { return horizontal_ && nrsecv_ == 1 ? terms_[0] : t; }

  co::Verdict evaluate(const co::Expression& e, int nrsecv, const Decimal& dif) {
    std::vector<co::TermColumn> cols;
    for (const Term& t : terms_) cols.push_back({t.k, t.column});
    return co::evaluate(e, cols, nrsecv, dif, false, [&](int k, int column) {
      for (Term& t : terms_)
        if (t.k == k) {
          const Slot& s = slotsOf(t).slots[static_cast<size_t>(column)];
          return s.loaded ? s.value : Decimal(0);
        }
      return Decimal(0);
    });
  }

  void showFailing(const co::Verdict& v) {
    int row = kLinesRow;
    for (size_t i = 0; i < v.passes.size() && row < kGridTop; ++i) {
      const co::Pass& p = v.passes[i];
      if (p.outcome == co::Outcome::holds) continue;
      std::string line = padLeft(std::to_string(i + 1), 2) + " ";
      if (p.outcome == co::Outcome::divisionByZero) line += kDivision;
      else if (p.outcome == co::Outcome::overflow) line += kOverflow;
      else line += amount18(p.left) + amount18(p.right) + amount18(p.difference);
      put(row++, 0, line);
    }
    linesEnd_ = row;
  }

  // ---- The grid

  void buildGrid() {
    tb::Table& g = o_.ffor;
    g.zap();
    const size_t rows = horizontal_ ? 1 : terms_.size();
    for (size_t i = 0; i < rows; ++i) {
      Term& t = terms_[i];
      g.appendBlank();
      g.setStr("pozind", horizontal_ ? std::string("01") : two(t.k));
      g.setStr("ff", t.key.substr(0, 2));
      g.setStr("tipind", t.key.substr(2, 2));
      g.setStr("indicat", t.key.substr(4, 14));
      for (int col = 1; col <= batches::kValues; ++col) {
        const Slot& s = t.slots[static_cast<size_t>(col)];
        g.setNum("v" + std::to_string(col), s.loaded ? s.value : Decimal(0));
      }
      // The h-th column record of the form gives flag h.
      int h = 0;
      const std::string form = t.key.substr(0, 2);
      for (bool f = o_.nomcol.seek(form); f && !o_.nomcol.eof() && o_.nomcol.keyStartsWith(form) && h < 15;
           o_.nomcol.skip())
        g.setStr("p" + std::to_string(++h), o_.nomcol.str("colpro"));
    }
    g.flush();
    g.setOrder("fpind");
  }

  void editGrid() {
    tb::Table& g = o_.ffor;
    g.setOrder("");
    g.goTop();
    // The grid stays drawn under the action pop-up, so the values are seen while choosing.
    grid_.reset();
    grid_ = std::make_unique<sc::BrowseGrid>(term_, g, sc::Rect{kGridTop, 0, s_.rows() - kGridTop, s_.cols()},
                                             kGridTitle);
    sc::BrowseGrid& grid = *grid_;
    grid.keepShown();
    grid.column("ff", "ff", true).column("tipind", "tipind", true).column("indicat", "indicat", true).frozen(3);
    for (int col = 1; col <= batches::kValues; ++col) {
      sc::GridColumn c;
      c.field = "v" + std::to_string(col);
      c.onLeave = [col](const sc::GridCell& cell, const std::string& typed) {
        if (trim(cell.table.str("p" + std::to_string(col))) == "b") return sc::Verdict::refuse({kProtected});
        try {
          std::string t = trim(typed);
          (t.empty() ? Decimal(0) : Decimal::parse(t)).toField(17, 2);
        } catch (const Error&) {
          return sc::Verdict::refuse({kTooWide});
        }
        return sc::Verdict::ok();
      };
      grid.column(std::move(c));
    }
    grid.run();
    g.setOrder("fpind");
  }

  // The grid's values into the terms' loaded slots; edits of columns not loaded are ignored.
  void takeOverGrid() {
    tb::Table& g = o_.ffor;
    g.setOrder("fpind");
    for (Term& t : terms_) {
      if (horizontal_ && t.k != terms_[0].k) continue;
      const std::string key = (horizontal_ ? std::string("01") : two(t.k)) + t.key;
      if (!g.seek(key, tb::Match::Whole)) continue;
      for (int col = 1; col <= batches::kValues; ++col) {
        Slot& s = t.slots[static_cast<size_t>(col)];
        if (!s.loaded) continue;
        Decimal v = g.num("v" + std::to_string(col));
        if (v != s.value) {
          s.value = v;
          t.changed = true;
        }
      }
    }
  }

  // 'c', 't' or 'E' (after "Introducere totaluri " the loop evaluates again too).
  char correct(int nrsecv) {
    struct Drop {
      std::unique_ptr<sc::BrowseGrid>& g;
      ~Drop() { g.reset(); }
    } drop{grid_};
    buildGrid();
    editGrid();
    for (;;) {
      sc::PopupMenu ver(term_, kGridTop - 6, 70);
      ver.add(sc::Bar::choice("Abandon corelatie", 'c'));
      ver.add(sc::Bar::choice("Abandon titular", 't'));
      ver.add(sc::Bar::choice("Evaluare corelatie", 'E'));
      ver.add(sc::Bar::choice("Introducere totaluri ", 'I'));
      int bar = ver.choose();
      if (bar == sc::PopupMenu::kEscaped) continue;
      takeOverGrid();
      if (bar == 0) return 'c';
      if (bar == 1) return 't';
      if (bar == 3) totals(nrsecv);
      return 'E';
    }
  }

  void totals(int nrsecv) {
    std::array<Decimal, 16> sum{};
    Term& first = terms_[0];
    std::vector<int> into;  // the columns the totals go to
    if (nrsecv == 1) {
      Decimal total;
      for (size_t i = 1; i < terms_.size(); ++i) {
        const Slot& s = slotsOf(terms_[i]).slots[static_cast<size_t>(terms_[i].column)];
        if (s.loaded) total = total + s.value;
      }
      sum[static_cast<size_t>(first.column)] = total;
      into.push_back(first.column);
    } else {
      for (int col = first.column; col <= nrsecv; ++col) {
        for (size_t i = 1; i < terms_.size(); ++i) {
          const Slot& s = terms_[i].slots[static_cast<size_t>(col)];
          if (s.loaded) sum[static_cast<size_t>(col)] = sum[static_cast<size_t>(col)] + s.value;
        }
        into.push_back(col);
      }
    }
    // Under the failing passes' lines, or in their place when they leave no room.
    int row = linesEnd_;
    if (row + static_cast<int>(into.size()) > kGridTop) {
      clearFrom(kLinesRow);
      row = kLinesRow;
    }
    tb::Table& g = o_.ffor;
    g.setOrder("");
    g.goTop();
    for (int col : into) {
      if (row < kGridTop) put(row++, 0, std::string(kTotal) + " V" + std::to_string(col) + " " +
                            amount18(sum[static_cast<size_t>(col)]));
      if (trim(g.str("p" + std::to_string(col))) == "b") continue;
      g.setNum("v" + std::to_string(col), sum[static_cast<size_t>(col)]);
    }
    g.flush();
    editGrid();
    first.changed = true;
    takeOverGrid();
  }

  // ---- Write-back and re-flagging

  void writeBack() {
    tb::Table& b = o_.batch;
    for (Term& t : terms_) {
      if (!t.changed) continue;
      if (t.recno == 0) t.recno = findRow(t.key);
      if (t.recno == 0) {
        const std::string form = t.key.substr(0, 2);
        const int nrval = o_.forms.nrval(form);
        b.appendBlank();
        b.setStr("tipunt", unit_.substr(0, 1));
        b.setStr("codsect", unit_.substr(1, 1));
        b.setStr("codord", unit_.substr(2, 10));
        b.setStr("codform", form);
        b.setStr("tipind", t.key.substr(2, 2));
        b.setStr("codind", t.key.substr(4, 14));
        b.setNum("octv", Decimal(0));
        b.setNum("nrval", Decimal(nrval));
        for (int col = 1; col <= nrval; ++col) b.setNum(batches::valField(col), Decimal(0));
        t.recno = b.recno();
        rows_[t.key] = t.recno;
      }
      b.go(t.recno);
      for (int col = 1; col <= batches::kValues; ++col) {
        const Slot& s = t.slots[static_cast<size_t>(col)];
        if (s.loaded && b.num(batches::valField(col)) != s.value) b.setNum(batches::valField(col), s.value);
        if (s.loaded) values_.erase(t.recno);
      }
      b.setNum("octv", Decimal(1));
      b.flush();
      // Other terms of the same row see it.
      for (Term& o : terms_)
        if (o.recno == 0 && o.key == t.key) o.recno = t.recno;
      reflag(t);
      t.changed = false;
    }
  }

  void reflag(const Term& t) {
    tb::Table& d = o_.dfi;
    d.setOrder("find");
    const std::string key = t.key.substr(0, 16);
    for (bool f = d.seek(key, tb::Match::Whole); f && !d.eof() && d.key() == key; d.skip()) {
      const std::string fd = padTo(d.str("fd"), 2);
      const int n = co::logValue(d.str("log"));
      if (n == 0) continue;
      const co::Block blk = co::blockOf(n);
      if (fd == form_) {
        if (n == current_) continue;
        PairBlock* mine = nullptr;
        for (PairBlock& pb : blocks_)
          if (pb.number == blk.number) mine = &pb;
        if (!mine) {
          blocks_.push_back({blk.number, std::string(co::kBlockWidth, ' '), std::string(co::kBlockWidth, ' '), 0});
          mine = &blocks_.back();
        }
        mine->flags[static_cast<size_t>(blk.position - 1)] = '1';
      } else {
        const std::string unit = unit_;
        co::setMark(o_.pending, unit, fd, blk, '1', true, [&unit](tb::Table& p) { p.setStr("codunit", unit); });
        o_.pending.flush();
      }
    }
    d.setOrder("flog");
  }

  // Each block's changed positions into its row as it stands under the row's lock.
  void savePair(const std::string& codunit, const std::string& fd) {
    tb::Table& p = o_.pending;
    p.setOrder("unitfz");
    for (PairBlock& b : blocks_) {
      if (b.flags == b.original) continue;
      long recno = b.recno;
      if (recno == 0 && p.seek(co::unitfzKey(codunit, fd, b.number), tb::Match::Whole)) recno = p.recno();
      if (recno != 0) {
        if (!p.lockRow(recno, tb::Retry::forever(), false))
          throw Error(tb::err::kTableLocked, "Fisier blocat de alta statie " + quote(p.name()));
        p.go(recno);
        std::string now = padTo(p.str("bitlog"), co::kBlockWidth);
        for (size_t i = 0; i < now.size(); ++i)
          if (b.flags[i] != b.original[i]) now[i] = b.flags[i];
        p.setStr("bitlog", now);
        p.flush();
        if (probe_) probe_(++saved_);
        p.unlockRow(recno);
      } else {
        if (!p.appendLocked(tb::Retry::forever()))
          throw Error(tb::err::kTableLocked, "Fisier blocat de alta statie " + quote(p.name()));
        p.setStr("codunit", codunit);
        p.setStr("fd", fd);
        p.setStr("nrz", co::nrzText(b.number));
        p.setStr("bitlog", b.flags);
        p.flush();
        if (probe_) probe_(++saved_);
        p.unlockRow(p.recno());
      }
    }
    p.flush();
  }

  Run& run_;
  Open& o_;
  const SaveProbe& probe_;
  long saved_ = 0;  // pending rows written by this run
  sc::Terminal& term_;
  sc::Surface& s_;
  std::string unit_, form_, sector_;  // the pair in hand
  std::vector<PairBlock> blocks_;
  int dirty_ = 0;                    // the work area is blank from this row down
  std::map<std::string, Definition> defs_;  // form + number -> the correlation, for the run
  std::map<std::string, long> rows_;        // term key -> the unit's batch row, for the pair
  std::map<long, std::array<Decimal, 16>> values_;  // batch row -> its values, for the pair
  std::array<int, 16> valField_ = [] {
    std::array<int, 16> a{};
    a.fill(-1);
    return a;
  }();  // the field index of val01 .. val15 in the batch
  std::vector<Term> terms_;           // of the correlation in hand, by k
  bool horizontal_ = false;
  int nrsecv_ = 1;
  int current_ = 0;                   // the correlation in hand
  int linesEnd_ = kLinesRow;          // the row under the failing passes' lines
  std::unique_ptr<sc::BrowseGrid> grid_;  // the correction grid while it stays drawn
};

}  // namespace

WalkEnd verifyCorrelations(Run& run, Open& o, const std::string& unit, const SaveProbe& probe) {
  WalkEnd end = WalkEnd::done;
  Step step(run);
  if (!step.run(o.pendingName(), "verificare corelatii", [&] { end = Walk(run, o, probe).go(unit); }))
    return WalkEnd::incoherent;
  return end;
}

WalkEnd verifyOneUnit(Run& run, Open& o) {
  std::vector<std::string> lines;
  for (o.lopc.goTop(); !o.lopc.eof(); o.lopc.skip())
    lines.push_back(o.lopc.str("codsect") + " " + o.lopc.str("codclas") + " " + o.lopc.str("texts") + " " +
                    o.lopc.str("codord"));
  std::string unit;
  {
    sc::PickList list(*run.terminal, sc::centered(*run.terminal, 16, 60), kPickTitle, lines);
    list.allowEmpty();
    sc::ListResult r = list.choose();
    if (r.how != sc::Exit::Enter || r.index < 0) return WalkEnd::noUnit;
    const std::string& l = lines[static_cast<size_t>(r.index)];
    unit = "3" + l.substr(0, 1) + l.substr(l.size() - 10);
  }
  return verifyCorrelations(run, o, unit);
}

}  // namespace kempa::verification
