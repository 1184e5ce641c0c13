// What the balance checks share (the form names, the writer of ll70 and ll71, the screen
// columns) and the check of the central base's sector totals, which runs on the central base
// from the maintenance menu rather than on a batch in the verification.
#include "verification/balance.h"

#include <algorithm>
#include <map>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/text.h"
#include "platform/screen/screen.h"

namespace kempa::verification::balance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kSinTitle = "  VERIFICARE SOLDURI BILANT,PLATI RESTANTE,ACIVE/DATORII-sold an. precedent  ";
constexpr const char* kSinLayout = "DIFSOLDsin";
constexpr int kCodeWidth = 10;  // characters 3-12 of the code
constexpr int kLabelWidth = 5;
constexpr int kAmountWidth = 14;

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

void setIfThere(tb::Table& t, const char* field, const std::string& v) {
  const int f = t.findField(field);
  if (f >= 0) t.setStr(f, v);
}

// The column of a sector total compared with its column 15, by form; 0 for a form not examined.
int sectorColumn(const std::string& form) {
  static const std::vector<std::string> onCol01 = {"01", "05", "17", "18", "19", "25", "40", "41", "42",
                                                   "43", "44", "45", "46", "47", "48", "49", "50"};
  if (std::find(onCol01.begin(), onCol01.end(), form) != onCol01.end()) return 1;
  if (form == "26") return 3;
  if (form == "27") return 9;
  if (form == "28") return 4;
  return 0;
}

std::string valField(int col) { return (col < 10 ? "val0" : "val") + std::to_string(col); }

}  // namespace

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
  if (split == Split::bySign && diff.sign() > 0) ll.setNum("val04", diff);
  else ll.setNum("val03", diff);
  ll.setStr("col", d.label);
  ll.setStr("numeform", numef(d.codform, form02));
}

std::string Columns::captionLine() const {
  std::string l(kCodeWidth + 1 + kLabelWidth, ' ');
  for (const std::string& c : captions) {
    const size_t w = std::max<size_t>(kAmountWidth, c.size());
    l += " " + std::string(w - c.size(), ' ') + c;
  }
  return l;
}

std::string Columns::line(const checks::Finding& f, bool withCode) const {
  auto width = [&](size_t i) { return static_cast<int>(std::max<size_t>(kAmountWidth, captions[i].size())); };
  const std::string code = f.codind.size() > 2 ? f.codind.substr(2, kCodeWidth) : std::string();
  std::string l = padTo(withCode ? code : std::string(), kCodeWidth) + " " + padTo(f.label, kLabelWidth);
  l += " " + checks::screenAmount(f.a, width(0)) + " " + checks::screenAmount(f.b, width(1));
  if (captions.size() > 3 && f.diff.sign() > 0) l += " " + std::string(static_cast<size_t>(width(2)), ' ') + " " +
                                                     checks::screenAmount(f.diff, width(3));
  else l += " " + checks::screenAmount(f.diff, width(2));
  return l;
}

void veribil_tr1sin(Run& run, const Probe& probe) {
  HandlerScope scope(run, erori, "veribil_tr1sin");
  run.varer = 0;
  sc::Surface& s = run.terminal->screen();
  s.clear();
  s.put(0, 0, kSinTitle);
  Step step(run);
  tb::Table base, nomopc, ll70;
  const tb::OpenOptions reading{tb::Access::Shared, true};
  // ll70 is emptied only once every table is in hand: a refused open leaves its rows.
  const bool opened =
      step.open("untforin", "use " + run.cale + "untforin", [&] {
        base = tb::Table::open(run.shared("untforin.dbf"), reading);
        base.setOrder("titind");
      }) &&
      step.open("nomopc", "use " + run.cale + "nomopc", [&] {
        nomopc = tb::Table::open(run.shared("nomopc.dbf"), reading);
        nomopc.setOrder("cheie1");
      }) &&
      step.open("ll70", "use ll70 exclusive", [&] {
        ll70 = tb::Table::open(run.local("ll70.dbf"), {tb::Access::Exclusive});
        ll70.zap();
      });
  if (opened) {
    // The total rows come first in `titind` order, sector by sector: the walk ends at the first
    // row past sector 6 and never reads a holder row.
    bool walked = step.run("untforin", "scan for tipunt='1'", [&] {
      const int fu = base.field("tipunt"), fs = base.field("codsect"), fo = base.field("codord"),
                ff = base.field("codform"), ft = base.field("tipind"), fc = base.field("codind"),
                f15 = base.field("val15");
      long n = 0;
      for (base.seek("1"); !base.eof(); base.skip()) {
        if (base.str(fu) != "1") break;
        const std::string sect = base.str(fs);
        if (sect > "6") break;
        if (sect < "0") continue;
        const std::string form = base.str(ff);
        const int col = sectorColumn(form);
        if (col == 0) continue;
        const Decimal current = base.num(valField(col)), previous = base.num(f15);
        if (current == previous) continue;
        const std::string ord = base.str(fo);
        Difference d{"1", sect, base.str(ft), base.str(fc), form, ord, "**", "**", current, previous,
                     valField(col).substr(3) + "/15"};
        if (nomopc.seek(padTo(sect, 1) + padTo(ord, 10), tb::Match::Whole)) {
          d.codclas = nomopc.str("codclas");
          d.numeo = nomopc.str("texts");
        }
        scrLis(ll70, d, Split::bySign);
        if (probe) probe(++n);
      }
    });
    sc::Field(s, s.rows() - 1, 0, "", 1).endWhenFull().read();  // any key, Esc too
    s.clear();
    if (walked)
      step.run("ll70", "listare " + std::string(kSinLayout), [&] {
        checks::listdif(run, ll70, kSinLayout, checks::Listing::printer, kK10, kK10SectorsKey);
      });
  }
  for (tb::Table* t : {&base, &nomopc, &ll70})
    if (t->isOpen()) step.run("", "use", [&] { t->close(); });
  s.clear();
}

void registerBalance(Registry& r) {
  r.add("veribil_tr1sin", [](Run& run) { veribil_tr1sin(run); });
}

}  // namespace kempa::verification::balance
