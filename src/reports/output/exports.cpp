// The spreadsheet exports: the annex-30 worksheet `xls_form4049` over the value vectors, and the
// national bank and annex-24 print members, which write their file in place of the text list.
// The labels of annex 30 are tables read by one function.
#include <array>
#include <chrono>
#include <string_view>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/decimal.h"
#include "platform/base/text.h"
#include "platform/screen/field.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/sheet/sheet.h"
#include "platform/table/bulk.h"
#include "platform/table/codec.h"
#include "platform/table/table.h"
#include "reports/output/exports.h"
#include "reports/output/output.h"
#include "reports/output/print.h"
#include "reports/output/textfile.h"

namespace kempa::output {

namespace {

namespace tb = kempa::table;
namespace sk = kempa::screen;
namespace fs = std::filesystem;

constexpr const char* kCaption = "CREARE FISIER XLS";
constexpr const char* kMonthPrompt = "LUNA PRELUCRATA :";
constexpr const char* kBadMonth = "Luna trebuie sa fie intre 01 si 12";
constexpr int kCaptionRow = 5, kMonthRow = 8, kCol = 10;
constexpr const char* kNotice = "S-a creat fisierul xls, tastati Enter !!!";
constexpr const char* kNoticeBnr = "S-a creat fisierul xls/dbf, tastati Enter !!!";
constexpr auto kNoticeTime = std::chrono::seconds(3);
// Above this many rows the national bank's file is a DBF: its readers expect one there.
constexpr long kWorksheetRowsBnr = 16383;
constexpr const char* kNoData =
    "NU SUNT DATE PENTRU LUCRAREA SELECTATA; REVEDETI CENTRALIZAREA SAU ALEGETI CORECT LUCRAREA!!!, tastati Enter ";

// Makes the two-digit tail of a field name: 2 gives "02", 14 gives "14".
std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

std::string capitals(std::string s) {
  // The cast to unsigned char keeps bytes above 0x7F, the accented letters, from arriving as
  // negative numbers.
  for (char& c : s) c = static_cast<char>(tb::upper1250(static_cast<unsigned char>(c)));
  return s;
}

// ---- Annex 30: the labels

struct SectorLabel {
  char sector;
  const char* densect;
  const char* grupsect;
};
// Two groups gather two sectors each: '1' with '6', and '4' with '5'. A sector missing here, such
// as '3', leaves both of its labels empty.
constexpr std::array<SectorLabel, 5> kSectors = {{
    {'1', "1.BUGET DE STAT", "7.B.S.+AUTONOME"},
    {'2', "2.BUGET LOCAL", "2.BUGET LOCAL"},
    {'4', "4.BUGET ASIGURARI SOC.", "8.ASIG.SOC+CASA SAN."},
    {'5', "5.CASA DE SANATATE", "8.ASIG.SOC+CASA SAN."},
    {'6', "6.BUGET INST. AUTONOME", "7.B.S.+AUTONOME"},
}};

constexpr std::array<std::pair<const char*, const char*>, 13> kForms = {{
    {"40", "40-Tot."}, {"41", "41-BS."}, {"42", "42-BL."}, {"43", "43-BASS."}, {"44", "44-SOMAJ"},
    {"45", "45-SANAT."}, {"46", "46-CR.EXT."}, {"47", "47-CR.INT."}, {"48", "48-FEN."}, {"49", "49-VP."},
    {"50", "50-AF.BL."}, {"51", "51-VP.INTG."}, {"52", "52-VP.PART."},
}};

// Period n of arrears() is entry n - 1 here, so the order must stay that of the codes in each
// ArrearsLine.
constexpr std::array<const char*, 5> kPeriods = {"1.sub 30 de zile", "2.peste 30 de zile", "3.peste 90 de zile",
                                                 "4.peste 120 de zile", "5.peste 360 de zile"};
// Set beside the period's own label for periods 3, 4 and 5.
constexpr const char* kOver90 = "7.total 90-360 zile";

// One line of a category table: its category and the row codes of the five periods.
struct ArrearsLine {
  const char* categorie;
  std::array<const char*, 5> codes;
};
constexpr const char* kChecks = "6.Ind.verificari";  // rows without a period

// Sectors other than "2": characters 3 to 6 of the code, a 3-digit row code followed by a blank.
constexpr ArrearsLine kStateLines[] = {
    {"1.Furnizori", {"0071", "008 ", "009 ", "010 ", "011 "}},
    {"2.Salariati", {"0271", "028 ", "029 ", "030 ", "031 "}},
    {"5.Alte categorii", {"0321", "033 ", "034 ", "035 ", "036 "}},
    {"3.Imprumuturi", {"0371", "038 ", "039 ", "040 ", "041 "}},
    {"4.Dobanzi", {"0421", "043 ", "044 ", "045 ", "046 "}},
    {"10.Buget General Consolidat", {"0121", "013 ", "014 ", "015 ", "016 "}},
};
constexpr std::array<const char*, 2> kStateChecks = {"012 ", "047 "};

// Sector "2": characters 3 to 5 of the code.
constexpr ArrearsLine kLocalLines[] = {
    {"1.Furnizori", {"161", "162", "163", "165", "166"}},
    {"1.Furnizori", {"311", "312", "313", "315", "316"}},
    {"2.Salariati", {"241", "242", "243", "245", "246"}},
    {"5.Alte categorii", {"251", "252", "253", "257", "258"}},
    {"3.Imprumuturi", {"271", "272", "273", "274", "275"}},
    {"3.Imprumuturi", {"321", "322", "323", "324", "325"}},
    {"4.Dobanzi", {"281", "282", "283", "284", "285"}},
    {"4.Dobanzi", {"331", "332", "333", "334", "335"}},
    {"10.Buget General Consolidat", {"171", "172", "173", "174", "175"}},
};
constexpr std::array<const char*, 2> kLocalChecks = {"170", "290"};

// The category and period (0: none) of row code `row` in a table; false when it is in no cell.
template <size_t N>
bool arrears(const std::string& row, const ArrearsLine (&lines)[N], const std::array<const char*, 2>& checks,
             std::string& categorie, int& period) {
  // The position of the code in its line gives the period: "009 " is the third code of its line in
  // `kStateLines`, hence "1.Furnizori" and period 3. The codes are compared whole, blank included.
  // When nothing matches, `categorie` and `period` keep the values the caller gave them.
  for (const ArrearsLine& l : lines)
    for (size_t p = 0; p < l.codes.size(); ++p)
      if (row == l.codes[p]) {
        categorie = l.categorie;
        period = static_cast<int>(p) + 1;
        return true;
      }
  // The check rows get a category but period 0, which labels() takes as a sign to leave both
  // period labels empty.
  for (const char* c : checks)
    if (row == c) {
      categorie = kChecks;
      period = 0;
      return true;
    }
  return false;
}

// An empty string means that the label does not apply; fillAnnex30 writes it to the row as it is.
struct Labels {
  std::string densect, grupsect, form, perioada, tot90_360, categorie;
};

// The labels of a value vector of holder code `tit` and indicator sort code `ind`.
Labels labels(std::string_view tit, std::string_view ind) {
  // For example, holder "21" with indicator "40165" is sector '2', form "40" and row "165": the
  // fourth code of its line, so "1.Furnizori", "4.peste 120 de zile" and the 90-360 total. With a
  // holder of sector '1', the indicator "40009" gives row "009 " and period 3.
  Labels l;
  char sector = tit.empty() ? ' ' : tit[0];
  for (const SectorLabel& s : kSectors)
    if (s.sector == sector) {
      l.densect = s.densect;
      l.grupsect = s.grupsect;
    }
  // Padding first makes the cuts valid on a short code and supplies the blank that ends most row
  // codes of `kStateLines`.
  std::string form(padTo(ind, 14).substr(0, 2));
  for (const auto& [code, label] : kForms)
    if (form == code) l.form = label;
  bool local = sector == '2';
  // The form label is already set at this point: "51" in a sector other than '2' keeps its label
  // but gets no category or period.
  if (form < "40" || form > (local ? "52" : "50")) return l;
  std::string row = padTo(ind, 14).substr(2, local ? 3 : 4);
  int period = 0;
  bool found = local ? arrears(row, kLocalLines, kLocalChecks, l.categorie, period)
                     : arrears(row, kStateLines, kStateChecks, l.categorie, period);
  if (found && period > 0) l.perioada = kPeriods[static_cast<size_t>(period - 1)];
  if (found && period >= 3) l.tot90_360 = kOver90;
  return l;
}

// " " + the `textl` of every row whose key equals `code`, each less its trailing blanks, joined
// with nothing between them; blank when there is none.
std::string names(tb::Table& t, const std::string& code, int textl) {
  // The walk goes by the table's current order, whose key must be the code itself; the caller has
  // to set that order beforehand. With rows "AB  " and "CD" under one code the result is " ABCD".
  std::string c = rtrim(code);
  if (c.empty() || !t.seek(c, tb::Match::Whole)) return {};
  bool any = false;
  std::string out = " ";
  // `any` turns true only after a row has been taken, so a seek that lands on no equal key yields
  // an empty string and not a lone blank.
  for (; !t.eof() && rtrim(t.key()) == c; t.skip(1), any = true) out += rtrim(t.str(textl));
  return any ? out : std::string();
}

// "01" to "12" as typed, asked again otherwise; empty on Esc.
std::string askMonth(Run& run) {
  sk::Terminal& t = *run.terminal;
  sk::Surface& s = t.screen();
  for (;;) {
    s.clear();
    s.put(kCaptionRow, kCol, kCaption);
    sk::Field f(s, kMonthRow, kCol, kMonthPrompt, 2);
    sk::FieldResult r = f.read();
    // xls_form4049 reads the empty month as "make no file".
    if (r.how == sk::Exit::Esc) return {};
    const std::string& m = r.text;
    // Both characters must be digits before the range is compared as text; "3", "00" and "13" are
    // all asked again.
    bool digits = m.size() == 2 && m[0] >= '0' && m[0] <= '9' && m[1] >= '0' && m[1] <= '9';
    if (digits && m >= "01" && m <= "12") return m;
    sk::tell(t, {kBadMonth});
  }
}

// The rows of `xlsf40`, one per value vector of a holder: the sector of the last one.
char fillAnnex30(tb::Table& l13, tb::Table& nomind, tb::Table& nomopc, tb::Table& out) {
  // The field numbers are looked up once, ahead of the scan, so that the loop does not search by
  // name on each row.
  const int tit = l13.field("tit"), codfisc = l13.field("codfisc"), ind = l13.field("ind");
  const int s1 = l13.field("suma01"), s2 = l13.field("suma02");
  const int optextl = nomopc.field("textl"), intextl = nomind.field("textl");
  // Replaces the order set when `nomopc` was opened: names() seeks the holder code through it.
  // `nomind` keeps its "codsort" order, which serves the indicator codes.
  nomopc.setOrder("codclas");
  // Stays blank when no row is written.
  char last = ' ';
  for (l13.goTop(); !l13.eof(); l13.skip(1)) {
    std::string t = l13.str(tit);
    // A code without a second character is no holder; it adds no row and does not change `last`.
    if (t.size() < 2 || t[1] == ' ') continue;
    std::string code = l13.str(ind);
    Labels l = labels(t, code);
    out.appendBlank();
    out.setStr("sector", t.substr(0, 1));
    out.setStr("densect", l.densect);
    out.setStr("grupsect", l.grupsect);
    out.setStr("tit", t);
    out.setStr("dentit", capitals(names(nomopc, t, optextl)));
    out.setStr("codfisc", l13.str(codfisc));
    out.setStr("ind", code);
    out.setStr("denind", names(nomind, code, intextl));
    out.setStr("form", l.form);
    out.setStr("perioada", l.perioada);
    out.setStr("tot90_360", l.tot90_360);
    out.setStr("categorie", l.categorie);
    out.setNum("suma01", l13.num(s1));
    out.setNum("suma02", l13.num(s2));
    // The sector of the last row written names the whole file, so the order `l13` is read in
    // counts.
    last = t[0];
  }
  out.flush();
  return last;
}

// ---- The national bank and annex 24

// The name typed at the export panel (lower-cased, as typed), or empty: no file.
std::string askExportName(Run& run, const char* caption) {
  NameAsk ask;
  ask.panel = {caption, "-------------------", "Iesire cu Esc"};
  ask.prompt = "Introduceti numele fisierului xls : ";
  ask.extension = "";
  std::string name = askFileName(run, ask);
  // Clears the panel whether a name was typed or not.
  run.terminal->screen().clear();
  return name;
}

// The name without its extension.
std::string stem(const std::string& name) { return name.substr(0, name.find('.')); }

// Raising the scale by 6 divides by a million without touching the digits, and only then comes the
// rounding: 123456789.00 has mantissa 12345678900 and scale 2, becomes 123.456789 at scale 8, and
// ends as 123.46.
Decimal millions(const Decimal& v) {
  if (v.isZero()) return v;
  return Decimal::fromScaled(v.mantissa(), v.scale() + 6).round(2);
}

// bankFile only appends to `bnr`, so the table has to be emptied beforehand or the rows of an
// earlier run would be exported again. The table is local to the step, which leaves it free for
// the exclusive open in bankFile.
bool bnrBefore(Run& run, Step& s) {
  return s.open("bnr", "use bnr exclusive", [&] {
    tb::Table bnr = tb::Table::open(run.local("bnr"), {tb::Access::Exclusive});
    bnr.zap();
  });
}

void bnrWrite(Run& run, Step& s, tb::Table& l12) {
  std::string name = askExportName(run, "Creare fisiere .xls/dbf");
  // An empty name skips the copy, and the notice appears only when the copy step succeeded.
  if (!name.empty() && s.run("bnr", "copy to " + name, [&] { bankFile(run, l12, name); }))
    sk::notify(*run.terminal, {kNoticeBnr}, kNoticeTime);
}

void annex24Write(Run& run, Step& s, tb::Table& l12) {
  std::string name = askExportName(run, "Creare fisiere .xls");
  if (!name.empty() && s.run("tiroxxls", "copy to " + name, [&] { annex24Worksheet(run, l12, name); }))
    sk::notify(*run.terminal, {kNotice}, kNoticeTime);
}

const ExportStep kBnr{bnrBefore, bnrWrite};
// Has no step before the print, because annex24Worksheet empties `tiroxxls` itself.
const ExportStep kAnnex24{nullptr, annex24Write};

//                                   name  date blocks title data header codt ant codfisc sums order
const PrintMember kXlsbnr{"edtsit_xlsbnr", true, Blocks::dataRuns, ' ', '0', HeaderMemo::textt, false, true, false,
                          15, Order::k2, false, false, true, 0, Target::printer, NoData::noRows, kNoData, &kBnr};
// Differs from the row above in its blocks (whole situations, not data runs), its data mark, 29
// sums in place of 15, its order and its export step.
const PrintMember kXls{"edtsitxls", true, Blocks::situation, ' ', ' ', HeaderMemo::textt, false, true, false,
                       29, Order::filled, false, false, true, 0, Target::printer, NoData::noRows, kNoData, &kAnnex24};

}  // namespace

fs::path bankFile(Run& run, tb::Table& l12, const std::string& name) {
  // No order is active, so the rows are copied in record order; the condition keeps those whose
  // `octs` is "0".
  l12.setOrder("");
  const int octs = l12.field("octs");
  tb::CopySpec how{{"cod", "text", "suma01", "suma02", "suma03"},
                   [octs](const tb::Table& t) { return t.str(octs) == "0"; }, false};
  tb::copyTo(l12, run.local("tirox.dbf"), how);
  tb::Table tirox = tb::Table::open(run.local("tirox"), {tb::Access::Exclusive});
  const int cod = tirox.field("cod"), text = tirox.field("text");
  const int s1 = tirox.field("suma01"), s2 = tirox.field("suma02");
  // The amounts are brought to millions before `bnr` is filled, so `suma03` there is the
  // difference of the rounded figures and agrees with the two columns beside it: 1.23 and 4.57
  // give 3.34.
  tb::replaceWhere(tirox, {}, [&](tb::Table& t) {
    for (int f : {s1, s2}) t.setNum(f, millions(t.num(f)));
  });
  // The rows appended, then the tag built over them, then the fields set from the text and the
  // amounts; one pass writes each row once.
  tb::Table bnr = tb::Table::open(run.local("bnr"), {tb::Access::Exclusive});
  // A tag left by an earlier run is dropped before the appends and built again once all the rows
  // are in.
  if (bnr.hasTag("k1")) bnr.dropTag("k1");
  const int bCod = bnr.field("cod"), bText = bnr.field("text"), bNrc = bnr.field("nrc");
  const int b1 = bnr.field("suma01"), b2 = bnr.field("suma02"), b3 = bnr.field("suma03");
  for (tirox.goTop(); !tirox.eof(); tirox.skip(1)) {
    const std::string x = tirox.str(text);
    const Decimal a = tirox.num(s1), b = tirox.num(s2);
    bnr.appendBlank();
    bnr.setStr(bCod, tirox.str(cod));
    bnr.setStr(bNrc, x.substr(0, 3));
    // The first three characters of the text go to `nrc` and up to 50 of the rest stay as text.
    // The length test is needed because substr(3, 50) throws on a text shorter than three
    // characters.
    bnr.setStr(bText, x.size() > 3 ? x.substr(3, 50) : std::string());
    bnr.setNum(b1, a);
    bnr.setNum(b2, b);
    bnr.setNum(b3, b - a);
  }
  bnr.indexOn({"k1", "left(cod,2)", ""});
  bnr.setOrder("k1");
  // Exactly 16383 rows still make a worksheet; 16384 make a DBF. The DBF name is cut at the first
  // dot, so "raport.xls" becomes "raport.dbf", while the worksheet keeps the name as typed.
  if (bnr.recordCount() > kWorksheetRowsBnr) return sheet::writeDbf(bnr, run.workdir / (stem(name) + ".dbf"));
  return sheet::writeWorksheet(bnr, run.workdir / name);
}

fs::path annex24Worksheet(Run& run, tb::Table& l12, const std::string& name) {
  // Emptied before the append, so that the worksheet holds the rows of this run only.
  tb::Table out = tb::Table::open(run.local("tiroxxls"), {tb::Access::Exclusive});
  out.zap();
  l12.setOrder("");
  tb::appendFrom(out, l12);
  // The last record decides for the whole table, which is why the order is switched off above. On
  // an empty `l12` the eof test keeps the field from being read.
  l12.goBottom();
  if (!l12.eof() && l12.str("sit") == "8889") {
    std::vector<int> less;
    // `suma21` becomes `suma01` less these thirteen columns; 03 to 07 and 15 are not taken off.
    // With `suma01` 100, `suma02` 30, `suma08` 20 and the others 0, it is 50.
    for (int i : {2, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20}) less.push_back(out.field("suma" + two(i)));
    const int s1 = out.field("suma01"), s21 = out.field("suma21");
    tb::replaceWhere(out, {}, [&](tb::Table& t) {
      Decimal v = t.num(s1);
      for (int f : less) v -= t.num(f);
      t.setNum(s21, v);
    });
  }
  return sheet::writeWorksheet(out, run.workdir / name);
}

void xls_form4049(Run& run) {
  sk::Terminal& term = *run.terminal;
  term.screen().clear();
  run.varer = 0;
  HandlerScope scope(run, erori, "xls_form4049");
  Step s(run);
  tb::Table nomind, nomopc, l13, xlsf40;
  // Each table is opened only if the one before it was. After a failure the month is not asked and
  // stays empty, which also skips the scan and the copy.
  bool ok = s.open("nomind", "use nomind order codsort", [&] {
    nomind = tb::Table::open(run.shared("nomind"));
    nomind.setOrder("codsort");
  });
  if (ok)
    ok = s.open("nomopc", "use nomopc order cheie1", [&] {
      nomopc = tb::Table::open(run.shared("nomopc"));
      nomopc.setOrder("cheie1");
    });
  if (ok)
    ok = s.open("l13", "use l13 exclusive", [&] {
      l13 = tb::Table::open(run.local("l13"), {tb::Access::Exclusive});
      // This order decides which holder comes last in fillAnnex30, and so the name of the file.
      l13.setOrder("titind");
    });
  if (ok)
    ok = s.open("xlsf40", "use xlsf40 exclusive", [&] {
      xlsf40 = tb::Table::open(run.local("xlsf40"), {tb::Access::Exclusive});
      xlsf40.zap();
    });
  std::string month = ok ? askMonth(run) : std::string();
  char sector = ' ';
  if (!month.empty()) ok = s.run("xlsf40", "scan l13", [&] { sector = fillAnnex30(l13, nomind, nomopc, xlsf40); });
  if (!month.empty() && ok) {
    // Month "03" gives "local40-luna03" when the last sector is '2' and "stat40-luna03" for
    // another one.
    std::string name = (sector == '2' ? "local40-luna" : "stat40-luna") + month;
    s.run("xlsf40", "copy to " + name, [&] { sheet::writeWorksheet(xlsf40, run.workdir / name); });
  }
  // Runs after success, Esc and failure alike; the isOpen test passes over the tables that were
  // never reached.
  for (tb::Table* t : {&nomind, &nomopc, &l13, &xlsf40})
    if (t->isOpen()) s.run(t->name(), "close", [t] { t->close(); });
  term.screen().clear();
}

void edtsit_xlsbnr(Run& run) { print(run, kXlsbnr); }
void edtsitxls(Run& run) { print(run, kXls); }

}  // namespace kempa::output
