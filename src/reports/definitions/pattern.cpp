/*
 * Turns a type code, a typed pattern and a form code into the indicator rows they select, then
 * repeats those rows for the sectors and unit kinds of the typed row. The pattern is padded, cut
 * by position and tested against the forms of its type in a fixed order; the first form that fits
 * decides the rows. A pattern that fits none comes back as a refusal with message lines, not as an
 * exception. No mutable state is shared, so the calls may come in any order.
 */
#include "reports/definitions/pattern.h"

#include "platform/base/text.h"

namespace kempa::definitions {

namespace {

constexpr const char* kRefused = "combinatie nepermisa ";
constexpr const char* kFormError = "Eroare!";

// The pattern cut into its pieces; positions are 1-based, as the rules name them.
class Pattern {
 public:
  // Padding to 14 lets the tests below cut any range up to character 14; on a shorter text substr
  // would throw once the start lay past the end.
  explicit Pattern(std::string_view p) : s_(padTo(p, kPatternWidth)) {}
  const std::string& text() const { return s_; }
  std::string at(int a, int b) const { return s_.substr(static_cast<size_t>(a - 1), static_cast<size_t>(b - a + 1)); }
  // Only the first character counts, so "*" and "****20" are both the star form.
  bool star() const { return s_[0] == '*'; }
  // Without leading and trailing blanks, a non-empty run of digits.
  bool num(int a, int b) const {
    std::string t = trim(at(a, b));
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
  }
  // Stricter than num: a blank anywhere in the range fails, so "12 " passes num but not this test.
  bool digits(int a, int b) const { return at(a, b).find_first_not_of("0123456789") == std::string::npos; }
  bool blank(int a, int b) const { return at(a, b).find_first_not_of(' ') == std::string::npos; }
  bool stars(int a, int b) const { return at(a, b).find_first_not_of('*') == std::string::npos; }
  bool starsOrBlank(int a, int b) const { return at(a, b).find_first_not_of("* ") == std::string::npos; }
  bool cccc() const { return at(1, 4).find_first_not_of("cC") == std::string::npos; }
  // The pieces p1..p5 (characters 1-4, 5-6, 7-8, 9-10, 11-12).
  bool pnum(int n) const { return n == 1 ? num(1, 4) : num(2 * n + 1, 2 * n + 2); }
  bool pnums(int upTo) const {
    for (int n = 1; n <= upTo; ++n)
      if (!pnum(n)) return false;
    return true;
  }
  std::string upTo(int n) const { return at(1, n == 1 ? 4 : 2 * n + 2); }  // p1 .. pn

 private:
  std::string s_;
};

using Types = std::vector<std::string>;

// Every type gets the same indsel: types 01 and 02 with "5101" give two rows, both holding "5101"
// and ten blanks.
Expansion rowsOf(const Types& types, const std::string& indsel) {
  Expansion e;
  for (const auto& t : types) e.rows.push_back({t, padTo(indsel, kPatternWidth)});
  return e;
}

// X: blank in the star form, p1 otherwise.
std::string x(const Pattern& p) { return p.star() ? std::string() : p.at(1, 4); }

// The first forms shared by several types.
bool form02(const Pattern& p) { return p.star() || (p.pnum(1) && (p.stars(5, 6) || p.blank(5, 6))); }
// Characters 5-6 and 7-8 must be both stars or both blanks: "5101****" fits, "5101**" followed by
// blanks does not.
bool form03(const Pattern& p) {
  return p.star() || (p.pnum(1) && ((p.stars(5, 6) && p.stars(7, 8)) || (p.blank(5, 6) && p.blank(7, 8))));
}
bool form14(const Pattern& p) { return p.star() || (p.pnum(1) && (p.stars(5, 10) || p.blank(5, 10))); }
bool form16(const Pattern& p) { return p.star() || (p.pnum(1) && (p.stars(5, 10) || p.blank(5, 10))); }
bool form17(const Pattern& p) { return p.star() || (p.pnum(1) && (p.stars(5, 12) || p.blank(5, 12))); }
// The full code of pieces p1..pn followed by blanks.
bool full(const Pattern& p, int n) { return p.pnums(n) && p.blank(2 * n + 3, kPatternWidth); }
// "CCCC" followed by the numeric characters 5..`end` and blanks.
bool cform(const Pattern& p, int end) { return p.cccc() && p.num(5, end) && p.blank(end + 1, kPatternWidth); }

// The first matching form returns, so the order of the tests matters. An empty optional means that
// nothing fitted and leaves the general refusal to pasind; a form clash in types 25 and 26 returns
// a filled Expansion with its own message instead.
std::optional<Expansion> expand(const std::string& t, const Pattern& p, const std::string& form) {
  if (t == "01" && (p.star() || p.pnum(1))) return rowsOf({"01"}, x(p));
  if (t == "02") {
    // A wide form gives the type together with the levels above it, a full code the type alone:
    // "5101**" gives rows 01 and 02 with "5101", "510102" gives the single row 02 with "510102".
    if (form02(p)) return rowsOf({"01", "02"}, x(p));
    if (full(p, 2)) return rowsOf({"02"}, p.upTo(2));
  }
  if (t == "03") {
    if (form03(p)) return rowsOf({"01", "02", "03"}, x(p));
    if (full(p, 3)) return rowsOf({"03"}, p.upTo(3));
  }
  if (t == "09" || t == "10") {
    Types all = t == "09" ? Types{"01", "09"} : Types{"01", "09", "10"};
    if (form02(p)) return rowsOf(all, x(p));
    if (full(p, 2)) return rowsOf({t}, p.upTo(2));
    // "CCCC20" becomes "****20". The selection run recognises a starred row by exactly four
    // leading stars and compares codes from character 5 on, so the prefix must keep that length.
    if (cform(p, 6)) return rowsOf({t}, "****" + p.at(5, 6));
  }
  if (t == "13") {
    if (form03(p)) return rowsOf({"01", "09", "10", "13"}, x(p));
    if (full(p, 3)) return rowsOf({"13"}, p.upTo(3));
    // num trims its range, so "CCCC20" fits here too and gives "****20"; the selection then takes
    // codes whose characters 5-10 begin with 20.
    if (cform(p, 8)) return rowsOf({"13"}, "****" + p.at(5, 8));
  }
  if (t == "14") {
    if (form14(p)) return rowsOf({"01", "09", "10", "13", "14"}, x(p));
    if (full(p, 4)) return rowsOf({"14"}, p.upTo(4));
    // Two levels at once: "510120****" gives rows 13 and 14, both with "510120".
    if (p.pnums(2) && p.stars(7, 10) && p.blank(11, 14)) return rowsOf({"13", "14"}, p.upTo(2));
    if (cform(p, 10)) return rowsOf({"14"}, "****" + p.at(5, 10));
  }
  if (t == "15") {
    if (p.star() || (p.pnum(1) && p.stars(5, 8))) return rowsOf({"01", "02", "15"}, x(p));
    if (full(p, 3)) return rowsOf({"15"}, p.upTo(3));
  }
  if (t == "16") {
    if (form16(p)) return rowsOf({"01", "02", "15", "16"}, x(p));
    if (full(p, 4)) return rowsOf({"16"}, p.upTo(4));
  }
  if (t == "17") {
    if (form17(p)) return rowsOf({"01", "02", "15", "16", "17"}, x(p));
    if (full(p, 5)) return rowsOf({"17"}, p.upTo(5));
  }
  if (t == "18") {
    if (form16(p)) return rowsOf({"01", "02", "03", "18"}, x(p));
    if (full(p, 4)) return rowsOf({"18"}, p.upTo(4));
  }
  if (t == "19") {
    if (form17(p)) return rowsOf({"01", "02", "03", "18", "19"}, x(p));
    if (full(p, 5)) return rowsOf({"19"}, p.upTo(5));
  }
  if (t == "20") {
    // Characters 13-14 of the numeric forms are stars or blanks like the ones before them; a
    // fully numeric code is one row of type 20, as types 17 and 19 take theirs.
    if (p.star() || (p.pnum(1) && (p.stars(5, 12) || p.blank(5, 12)) && p.starsOrBlank(13, 14)))
      return rowsOf({"01", "02", "03", "18", "19", "20"}, x(p));
    // digits is used instead of num so that a blank inside characters 1-12 is refused; only
    // characters 13-14 may be blank.
    if (p.digits(1, 12) && p.at(13, 14).find_first_not_of("0123456789 ") == std::string::npos)
      return rowsOf({"20"}, p.text());
  }
  if (t == "25") {
    if (p.star()) return rowsOf({"25"}, "");
    if (p.num(1, 5)) {
      // The first two characters must repeat the form of the row: pattern "01023" on form 02 is
      // refused with "Form:02 si indic.:01023".
      if (p.at(1, 2) != form) return Expansion{{}, {kFormError, "Form:" + form + " si indic.:" + p.at(1, 5)}};
      return rowsOf({"25"}, p.at(1, 5));
    }
  }
  if (t == "26") {
    if (p.star()) return rowsOf({"26"}, "");
    bool nine = p.num(1, 9), six = p.num(1, 6) && p.stars(7, 9);
    if (nine || six) {
      // num also accepts a short code followed by blanks, so "5101" alone passes as nine. Its
      // characters 5-6 are then blank and there is no form to compare, hence the extra num test.
      if (p.num(5, 6) && p.at(5, 6) != form)
        return Expansion{{}, {kFormError, "Form:" + form + " si indic.:" + p.at(1, 9)}};
      // Stars in 7-9 are dropped: "510102***" on form 02 gives "510102".
      return rowsOf({"26"}, nine ? p.at(1, 9) : p.at(1, 6));
    }
  }
  if (t == "50") {
    if (p.star()) return rowsOf({"50"}, "");
    if ((p.pnum(1) && p.blank(5, 14)) || (p.num(1, 6) && p.blank(7, 14))) return rowsOf({"50"}, p.at(1, 6));
  }
  if (t == "30") {
    if (p.star()) return rowsOf({"30"}, "");
    // Everything before the first star is kept: "123456**" gives "123456". Without a star find
    // returns npos and substr takes the whole text.
    if (p.num(1, 6)) return rowsOf({"30"}, p.text().substr(0, p.text().find('*')));
  }
  return std::nullopt;
}

}  // namespace

std::string sectorsOf(std::string_view typed) {
  std::string t = padTo(typed, 2);
  if (t == "10") return "123";
  if (t == "11") return "0489";
  if (t == "12") return "0123489";
  if (t == "13") return "04567";
  // The result is a single character here, so the callers can loop over it just as they do over
  // the pseudo-sectors: "05" gives "5".
  return t.substr(1, 1);
}

std::optional<UnitChoice> unitChoiceOf(std::string_view ten) {
  // All ten characters must agree after padding: "****" becomes four stars and six blanks, and is
  // no choice at all.
  std::string t = padTo(ten, 10);
  if (t == std::string(10, ' ')) return UnitChoice::total;
  if (t == std::string(10, 't')) return UnitChoice::holders;
  if (t == std::string(10, '*')) return UnitChoice::both;
  return std::nullopt;
}

std::vector<std::string> pastit(char s, UnitChoice c) {
  std::string sec(1, s);
  switch (c) {
    case UnitChoice::total: return {"1" + sec};
    case UnitChoice::holders: return {"3" + sec};
    case UnitChoice::both: break;
  }
  // For sector 4 this gives "14" and then "34"; the selection compares these two characters with
  // tipunt + codsect of the base.
  return {"1" + sec, "3" + sec};
}

Expansion pasind(std::string_view tipind, std::string_view pattern, std::string_view codform) {
  Pattern p(pattern);
  std::optional<Expansion> e = expand(padTo(tipind, 2), p, padTo(codform, 2));
  if (e) return *e;
  return Expansion{{}, {kRefused, p.text()}};
}

std::string SelRow::key(std::string_view codsit) const {
  // Fixed widths keep each field at its place in the 24 characters (4+2+2+14+2), even when a value
  // is short.
  return padTo(codsit, 4) + padTo(codform, 2) + padTo(tipind, 2) + padTo(indsel, 14) + padTo(untsel, 2);
}

std::vector<SelRow> selectionRows(std::string_view codform, std::string_view typedSector,
                                  UnitChoice choice, const Expansion& e) {
  std::vector<SelRow> out;
  // A refusal gives no rows at all; its message is left to the caller.
  if (!e.ok()) return out;
  for (char s : sectorsOf(typedSector))
    for (const auto& u : pastit(s, choice))
      for (const auto& r : e.rows) out.push_back({padTo(codform, 2), r.tipind, r.indsel, u});
  return out;
}

int refusalCount(std::string_view typedSector, UnitChoice choice) {
  // Must stay in step with the loops of selectionRows and with pastit: sector "12" stands for
  // seven sectors, so with both unit kinds the count is 14.
  return static_cast<int>(sectorsOf(typedSector).size() * (choice == UnitChoice::both ? 2 : 1));
}

std::string pastxi(std::string_view tipind) {
  static const std::vector<std::pair<std::string, std::string>> labels = {
      {"01", "Capitol"},
      {"02", "Subcapitol"},
      {"03", "Paragraf"},
      {"09", "Grupe la Cap"},
      {"10", "Titlu la Cap"},
      {"13", "Art/titlu la Cap"},
      {"14", "Aln/Art/titlu la Cap"},
      {"15", "Titlu la Subcap."},
      {"16", "Art/titlu la Subcap."},
      {"17", "Aln/Art/titlu la Subc"},
      {"18", "Titlu la paragraf"},
      {"19", "Art. la paragraf"},
      {"20", "Aln. la paragraf"},
      {"25", "Form/rind"},
      {"26", "CAP,Form,rind"},
      {"30", "Indic. indep."},
      {"50", "Indic. total"},
  };
  std::string t = padTo(tipind, 2);
  for (const auto& [type, label] : labels)
    if (type == t) return label;
  return {};
}

}  // namespace kempa::definitions
