// What the balance checks share: the form names, the writer of ll70 and ll71, the screen
// columns.
#include "verification/balance.h"

#include <algorithm>
#include <map>

#include "platform/base/text.h"

namespace kempa::verification::balance {

namespace {

namespace tb = kempa::table;

constexpr int kCodeWidth = 10;  // characters 3-12 of the code
constexpr int kLabelWidth = 5;
// A floor, not a fixed width: a longer caption widens its column, and captionLine and line must
// apply the same maximum or amounts drift from their captions.
constexpr int kAmountWidth = 14;

// Form "02" is absent because its name depends on the check; numef answers it before looking here.
const std::map<std::string, std::string>& formNames() {
  static const std::map<std::string, std::string> names = {
      {"01", "Bilant"},
      {"05", "Disp.mijl.cu dest.sp."},
      {"17", "Sit.act/dat B.L."},
      {"18", "Sit.act/dat B.S"},
      {"19", "Sit.act/dat BASS"},
      {"25", "Anexa 34"},
      {"26", "Anexa 35a-partea I"},
      {"27", "Anexa 35a-partea II"},
      {"28", "Anexa 35b"},
      {"31", "Sit.pl.ef.care nu sunt ch.efective"},
      {"40", "Pl.res.-total"},
      {"41", "Pl.res.-Bug.stat"},
      {"42", "Pl.res.-Bug.local"},
      {"43", "Pl.res.-Bass"},
      {"44", "Pl.res.-Somaj"},
      {"45", "Pl.res.-Fd.sanat."},
      {"46", "Pl.restante-Cr."},
      {"47", "Pl.res.-Cr.int."},
      {"48", "Pl.res.-Fd.neramb."},
      {"49", "Pl.res.-Ven.prop."},
      {"50", "Pl.res.-In afara bug.local"},
      {"51", "Pl.res.-Ven.prop.integral"},
      {"52", "Pl.res.-Ven.prop.partial"},
      {"53", "Pl.res.-IP fin partial"},
      {"54", "Pl.res.-Act.fin.integr."},
  };
  return names;
}

// Skips a field the table lacks, so one writer serves tables with and without the sector columns.
void setIfThere(tb::Table& t, const char* field, const std::string& v) {
  const int f = t.findField(field);
  if (f >= 0) t.setStr(f, v);
}

}  // namespace

// "02" returns the caller's `form02`; a form missing from the map gives an empty name, not an
// error.
std::string numef(const std::string& form, const std::string& form02) {
  if (form == "02") return form02;
  const auto it = formNames().find(form);
  return it == formNames().end() ? std::string() : it->second;
}

void scrLis(tb::Table& ll, const Difference& d, Split split, const std::string& form02) {
  const Decimal diff = d.current - d.previous;
  ll.appendBlank();
  setIfThere(ll, "tipunt", d.tipunt);
  setIfThere(ll, "codsect", d.codsect);
  ll.setStr("tipind", d.tipind);
  ll.setStr("codind", d.codind);
  ll.setStr("codform", d.codform);
  ll.setStr("codord", d.codord);
  ll.setStr("codclas", d.codclas);
  ll.setStr("numeo", d.numeo);
  ll.setNum("val01", d.current);
  ll.setNum("val02", d.previous);
  // Under bySign, 150 against 120 puts 30 in `val04`, while 120 against 150 puts -30 in `val03`,
  // sign kept; a zero also lands in `val03`. signedVal03 must not reach `val04`, which ll71 does
  // not have.
  if (split == Split::bySign && diff.sign() > 0) ll.setNum("val04", diff);
  else ll.setNum("val03", diff);
  ll.setStr("col", d.label);
  ll.setStr("numeform", numef(d.codform, form02));
}

// Starts with 16 blanks (10 + 1 + 5) to clear the code and label, then right-aligns each caption:
// "sold trim.crt", 13 characters, gets one blank of padding.
std::string Columns::captionLine() const {
  std::string l(kCodeWidth + 1 + kLabelWidth, ' ');
  for (const std::string& c : captions) {
    const size_t w = std::max<size_t>(kAmountWidth, c.size());
    l += " " + std::string(w - c.size(), ' ') + c;
  }
  return l;
}

// Needs at least three captions, since widths are read by index.
std::string Columns::line(const checks::Finding& f, bool withCode) const {
  auto width = [&](size_t i) { return static_cast<int>(std::max<size_t>(kAmountWidth, captions[i].size())); };
  // The length test keeps substr from throwing on a code shorter than two characters.
  const std::string code = f.codind.size() > 2 ? f.codind.substr(2, kCodeWidth) : std::string();
  std::string l = padTo(withCode ? code : std::string(), kCodeWidth) + " " + padTo(f.label, kLabelWidth);
  l += " " + checks::screenAmount(f.a, width(0)) + " " + checks::screenAmount(f.b, width(1));
  // With four captions, an increase leaves the third column blank at its full width, so the amount
  // falls under the fourth.
  if (captions.size() > 3 && f.diff.sign() > 0) l += " " + std::string(static_cast<size_t>(width(2)), ' ') + " " +
                                                     checks::screenAmount(f.diff, width(3));
  else l += " " + checks::screenAmount(f.diff, width(2));
  return l;
}

}  // namespace kempa::verification::balance
