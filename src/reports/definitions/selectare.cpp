// The selection run: the situations of the work, the members of the group, and for every
// selection row the central-base rows it takes, one `l11` row per amount group.
#include <unordered_map>
#include <vector>

#include "platform/base/text.h"
#include "platform/table/bulk.h"
#include "reports/definitions/parel.h"
#include "reports/definitions/selection.h"

namespace kempa::definitions {

namespace {

namespace tb = kempa::table;

constexpr const char* kAllHolders = "**";
constexpr size_t kStarPart = 4, kStarWidth = 6;  // characters 5-10 of the code
// Where the parts stand in the keys of the two tags.
constexpr size_t kIndtitCode = 4, kIndtitUnit = 18, kTitindCode = 16, kCodeWidth = 14;
constexpr size_t kSortCacheLimit = 100000;       // indicators whose sort code is kept

struct Situation {
  std::string sit, cap, ant;
};

// A selection row of `paspar` as the loop uses it.
struct SelRow {
  std::string form, tipind, untsel;
  std::string key;     // codform + tipind + indsel without its trailing blanks
  bool starred = false;
  std::string part;    // starred: characters 5-10 of indsel, stripped at both ends
  std::vector<Group> groups;  // the amount groups whose column is 01 to 15
  std::vector<int> cols;      // for each group, the base's field of its column
};

// A member of a group: codsect + codord, 11 characters.
using Member = std::string;

// The column of an amount group, 1 to 15; 0 for any other text ("  ", "00", "16", "5 ").
int columnOf(const std::string& col) {
  if (col.size() != 2 || col[0] < '0' || col[0] > '9' || col[1] < '0' || col[1] > '9') return 0;
  int n = (col[0] - '0') * 10 + (col[1] - '0');
  return n >= 1 && n <= 15 ? n : 0;
}

bool starMatch(std::string_view codind, const std::string& part) {
  std::string own = trim(codind.size() > kStarPart ? codind.substr(kStarPart, kStarWidth) : std::string_view{});
  return own.compare(0, part.size(), part) == 0;
}

class Selector {
 public:
  Selector(const SelectionTables& t, Zeros zeros) : t_(t), zeros_(zeros) {
    tb::Table& b = *t.untforin;
    fSect_ = b.field("codsect");
    fOrd_ = b.field("codord");
    fForm_ = b.field("codform");
    fTip_ = b.field("tipind");
    fInd_ = b.field("codind");
    for (int i = 1; i <= 15; ++i) fVal_[i] = b.field(std::string("val") + (i < 10 ? "0" : "") + std::to_string(i));
    tb::Table& l = *t.l11;
    for (int i = 0; i < kL11Fields; ++i) fL11_[i] = l.field(kL11Names[i]);
  }

  SelectionCount run(const std::string& work, const std::string& group, const SelectionNotices& n) {
    std::vector<std::string> sits = situations(work);
    std::vector<Member> members;
    bool all = group == kAllHolders;
    if (!all) {
      members = membersOf(group);
      if (members.empty()) {
        if (n.noGroup) n.noGroup();
        return count_;
      }
    }
    selobs(sits, all, members, n);
    return count_;
  }

 private:
  static constexpr int kL11Fields = 11;
  static constexpr const char* kL11Names[kL11Fields] = {"sit",  "cap",   "ant", "tit",  "form", "tipind",
                                                        "ind",  "linie", "poz", "suma", "inds"};
  enum L11 { lSit, lCap, lAnt, lTit, lForm, lTip, lInd, lLinie, lPoz, lSuma, lInds };

  // The situation codes of the work in the order of the tag codluc; every one of them.
  std::vector<std::string> situations(const std::string& work) {
    tb::Table& lu = *t_.lucrare;
    lu.setOrder("codluc");
    std::vector<std::string> out;
    std::string code = padTo(work, 2);
    for (lu.seek(code, tb::Match::Whole); !lu.eof() && lu.str("codluc") == code; lu.skip(1))
      out.push_back(lu.str("codsit"));
    return out;
  }

  // The members of the group in the order of the tag gru; every one of them.
  std::vector<Member> membersOf(const std::string& group) {
    tb::Table& u = *t_.unitsel;
    u.setOrder("gru");
    std::vector<Member> out;
    std::string code = padTo(group, 2);
    for (u.seek(code, tb::Match::Whole); !u.eof() && u.str("gru") == code; u.skip(1))
      out.push_back(padTo(u.str("codsect"), 1) + padTo(u.str("codord"), 10));
    return out;
  }

  std::vector<SelRow> rowsOf(const std::string& sit) {
    tb::Table& p = *t_.paspar;
    p.setOrder("par");
    std::vector<SelRow> out;
    std::string code = padTo(sit, 4);
    for (p.seek(code, tb::Match::Prefix); !p.eof() && p.str("codsit") == code; p.skip(1)) {
      SelRow r;
      r.form = padTo(p.str("codform"), 2);
      r.tipind = padTo(p.str("tipind"), 2);
      r.untsel = padTo(p.str("untsel"), 2);
      std::string indsel = padTo(p.str("indsel"), 14);
      r.key = r.form + r.tipind + rtrim(indsel);
      r.starred = indsel.compare(0, 4, "****") == 0;
      if (r.starred) r.part = trim(std::string_view(indsel).substr(kStarPart, kStarWidth));
      for (const Group& g : readRun(p.str("parel"))) {
        int c = columnOf(g.col);
        if (c == 0) continue;  // names no amount field: passed over
        r.groups.push_back(g);
        r.cols.push_back(fVal_[c]);
      }
      out.push_back(std::move(r));
    }
    return out;
  }

  // selobs: situation by situation, selection row by selection row.
  void selobs(const std::vector<std::string>& sits, bool all, const std::vector<Member>& members,
              const SelectionNotices& n) {
    tb::Table& pd = *t_.pasdef;
    pd.setOrder("sit");
    for (const std::string& code : sits) {
      if (!pd.seek(padTo(code, 4), tb::Match::Whole)) {
        if (n.noParameters) n.noParameters(rtrim(code));
        continue;
      }
      Situation s{pd.str("codsit"), pd.str("cap"), pd.str("antet")};
      if (n.working) n.working(rtrim(code));
      for (const SelRow& r : rowsOf(code)) {
        if (r.groups.empty()) continue;
        if (all) {
          if (r.starred) selecn(s, r);
          else plainAll(s, r);
        } else {
          for (const Member& m : members) {
            if (r.starred) selgrec(s, r, m);
            else plainMember(s, r, m);
          }
        }
      }
    }
  }

  // All holders, plain and starred rows: under indtit the rows of the key (plain) or of the
  // form and type whose code matches (starred) and whose tipunt + codsect equal untsel. Within
  // one code the rows stand in tipunt + codsect order, so the walk seeks past the other units
  // and past the codes that do not match instead of reading them; rows and order stay those of
  // the whole reading.
  void walkIndtit(const Situation& s, const SelRow& r, const std::string& prefix) {
    tb::Table& b = *t_.untforin;
    b.setOrder("indtit");
    b.seek(prefix, tb::Match::Prefix, tb::Miss::ToNext);
    while (!b.eof() && b.keyStartsWith(prefix)) {
      ++count_.read;
      std::string k = b.key();
      std::string code = k.substr(0, kIndtitUnit);
      if (r.starred && !starMatch(std::string_view(code).substr(kIndtitCode), r.part)) {
        b.seek(code + '\xff', tb::Match::Prefix, tb::Miss::ToNext);
        continue;
      }
      std::string_view unit = std::string_view(k).substr(kIndtitUnit, 2);
      if (unit == r.untsel) {
        write(s, r);
        b.skip(1);
      } else if (unit < r.untsel) {
        b.seek(code + r.untsel, tb::Match::Prefix, tb::Miss::ToNext);
      } else {
        b.seek(code + '\xff', tb::Match::Prefix, tb::Miss::ToNext);
      }
    }
  }

  void plainAll(const Situation& s, const SelRow& r) { walkIndtit(s, r, r.key); }
  // selecn: all holders, starred row.
  void selecn(const Situation& s, const SelRow& r) { walkIndtit(s, r, r.form + r.tipind); }

  // Group, plain row: under titind the rows of the member's key; a blank holder code is a
  // sector total, whatever untsel says.
  void plainMember(const Situation& s, const SelRow& r, const Member& m) {
    tb::Table& b = *t_.untforin;
    b.setOrder("titind");
    bool sector = m.find_first_not_of(' ', 1) == std::string::npos;
    std::string key = (sector ? "1" : "3") + m + r.key;
    for (b.seek(key, tb::Match::Prefix); !b.eof() && b.keyStartsWith(key); b.skip(1)) {
      ++count_.read;
      write(s, r);
    }
  }

  // selgrec: group, starred row, one member: the rows of the member's sector and holder code of
  // the row's form and type, whatever their tipunt, in titind order (each tipunt in turn).
  void selgrec(const Situation& s, const SelRow& r, const Member& m) {
    if (r.untsel[0] != '3') return;
    tb::Table& b = *t_.untforin;
    b.setOrder("titind");
    b.goTop();
    while (!b.eof()) {
      char tu = b.key()[0];
      std::string key = std::string(1, tu) + m + r.form + r.tipind;
      for (b.seek(key, tb::Match::Prefix); !b.eof() && b.keyStartsWith(key); b.skip(1)) {
        ++count_.read;
        if (starMatch(std::string_view(b.key()).substr(kTitindCode, kCodeWidth), r.part)) write(s, r);
      }
      if (static_cast<unsigned char>(tu) == 0xff) break;
      b.seek(std::string(1, static_cast<char>(tu + 1)), tb::Match::Prefix, tb::Miss::ToNext);
    }
  }

  // The amount groups of the current base row into `l11`.
  void write(const Situation& s, const SelRow& r) {
    tb::Table& b = *t_.untforin;
    tb::Table& l = *t_.l11;
    bool fields = false;
    std::string tit, form, tip, ind, inds;
    for (size_t g = 0; g < r.groups.size(); ++g) {
      Decimal v = b.num(r.cols[g]);
      if (zeros_ == Zeros::skip && v.isZero()) continue;
      if (!fields) {
        tit = padTo(b.str(fSect_), 1) + padTo(b.str(fOrd_), 10);
        form = b.str(fForm_);
        tip = b.str(fTip_);
        ind = b.str(fInd_);
        inds = sortCode(tip, ind);
        fields = true;
      }
      l.appendBlank();
      l.setStr(fL11_[lSit], s.sit);
      l.setStr(fL11_[lCap], s.cap);
      l.setStr(fL11_[lAnt], s.ant);
      l.setStr(fL11_[lTit], tit);
      l.setStr(fL11_[lForm], form);
      l.setStr(fL11_[lTip], tip);
      l.setStr(fL11_[lInd], ind);
      l.setStr(fL11_[lLinie], r.groups[g].line);
      l.setStr(fL11_[lPoz], r.groups[g].pos);
      l.setNum(fL11_[lSuma], v);
      l.setStr(fL11_[lInds], inds);
      ++count_.written;
    }
  }

  // codsort of the indicator in nomind under cheie1, or the text of a missing one.
  std::string sortCode(const std::string& tip, const std::string& ind) {
    std::string key = padTo(tip, 2) + padTo(ind, 14);
    auto it = sortCodes_.find(key);
    if (it != sortCodes_.end()) return it->second;
    tb::Table& n = *t_.nomind;
    if (n.order() != "CHEIE1") n.setOrder("cheie1");
    std::string code = n.seek(key, tb::Match::Whole) ? n.str("codsort") : missingSortCode(tip, ind);
    if (sortCodes_.size() >= kSortCacheLimit) sortCodes_.clear();
    sortCodes_.emplace(key, code);
    return code;
  }

  const SelectionTables& t_;
  Zeros zeros_;
  SelectionCount count_;
  int fSect_ = 0, fOrd_ = 0, fForm_ = 0, fTip_ = 0, fInd_ = 0;
  int fVal_[16] = {};       // the base's val01 to val15 by column number
  int fL11_[kL11Fields] = {};
  std::unordered_map<std::string, std::string> sortCodes_;  // tipind + codind -> inds
};

}  // namespace

void remakeL11(const std::filesystem::path& l11x, const std::filesystem::path& l11) {
  tb::Table model = tb::Table::open(l11x, {tb::Access::Shared, true});
  tb::copyStructure(model, l11, false);
}

tb::Table openForSelection(const std::filesystem::path& file, const std::string& tag) {
  tb::OpenOptions o;
  o.readOnly = true;
  o.hideDeleted = true;
  tb::Table t = tb::Table::open(file, o);
  t.setOrder(tag);
  return t;
}

void openSelection(SelectionFiles& f, const std::function<std::filesystem::path(const std::string&)>& shared,
                   const std::filesystem::path& l11) {
  f.lucrare = openForSelection(shared("lucrare"), "codluc");
  f.pasdef = openForSelection(shared("pasdef"), "sit");
  f.paspar = openForSelection(shared("paspar"), "par");
  f.unitsel = openForSelection(shared("unitsel"), "gru");
  f.untforin = openForSelection(shared("untforin"), "indtit");
  f.nomind = openForSelection(shared("nomind"), "cheie1");
  f.l11 = tb::Table::open(l11, {tb::Access::Exclusive});
}

std::string missingSortCode(const std::string& tipind, const std::string& codind) {
  std::string code;
  for (char c : codind)
    if (c != ' ') code += c;
  return "* " + rtrim(tipind) + code;
}

SelectionCount selectare(const SelectionTables& t, const std::string& work, const std::string& group,
                         Zeros zeros, const SelectionNotices& notices) {
  Selector s(t, zeros);
  return s.run(work.substr(0, std::min<size_t>(work.size(), 2)), group.substr(0, std::min<size_t>(group.size(), 2)),
               notices);
}

}  // namespace kempa::definitions
