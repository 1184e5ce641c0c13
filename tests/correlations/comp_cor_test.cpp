// The compiler over a nomenclator held in memory: every outcome as one table of cases.
#include <gtest/gtest.h>

#include <map>

#include "correlations/comp_cor.h"

namespace kempa::correlations {
namespace {

// type + code -> form, looked up by prefix as the nomenclator's tag is.
class Nom {
 public:
  Nom() {
    for (int ch = 1; ch <= 42; ++ch) add("01" + two(ch) + "01", "21");  // 01/0101 .. 01/4201
    for (int ch = 50; ch <= 59; ++ch) add("01" + two(ch) + "01", "21"); // 01/5001 .. 01/5901
    add("016001", "20");
    add("017001", "21");
    add("017301", "21");
    add("02510110", "21");
    add("02510101", "21");
    add("075001", "21");
    add("07100101", "21");
    add("3012", "21");
    add("3015", "21");
    add("505001", "21");
    add("51510101", "21");
    for (int r = 85; r <= 90; ++r) add("2521" + std::string("0") + two(r), "21");
    add("2521001", "21");
  }
  void add(const std::string& key, const std::string& form) { rows_[key] = form; }
  NomLookup lookup() const {
    return [this](const std::string& k) -> std::optional<std::string> {
      auto it = rows_.lower_bound(k);
      if (it == rows_.end() || it->first.compare(0, k.size(), k) != 0) return std::nullopt;
      return it->second;
    };
  }

 private:
  static std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
  std::map<std::string, std::string> rows_;
};

std::string termsText(const std::vector<Term>& terms) {
  std::string s;
  for (const Term& t : terms) s += (s.empty() ? "" : ",") + t.form + "/" + t.code + "/" + t.column;
  return s;
}

struct Case {
  std::vector<std::string> lines;
  std::string shown;         // the outcome as the editor shows it
  std::string textc = {};    // checked when not empty
  int pozstg = 0;            // checked when not 0
  std::string terms = {};    // checked when not empty
  std::string variant = "02";
  std::string form = "21";
  int nrsecv = 1;
};

std::string err(const std::string& m) { return "**ERORI COMPILARE** " + m; }
const std::string ok = "Compilare corecta";

TEST(Compiler, EveryOutcomeOfTheLanguage) {
  const std::string digits17 = "12345678901234567";
  const Case cases[] = {
      {{"", "", "", ""}, err("corelatie vida")},
      {{"01/5001"}, err("lipsa operator relatie")},
      {{"01/5001="}, err("lipsa membru drept")},
      {{"=01/5001"}, err("lipsa membru sting")},
      {{"01/5001<=01/5101"}, ok, "v[1]<=v[2]", 7},
      {{"01/5001>=01/5101"}, ok, "v[1]>=v[2]", 7},
      {{"01/5001<>01/5101"}, err("operator de relatie eronat")},
      {{"01/5001< =01/5101"}, err("operator relatie eronat")},
      {{"01/5001=01/5101=01/5201"}, err("operator relatie eronat")},
      {{"-01/5001=01/5101"}, err("operator eronat")},
      {{"01/5001=-01/5101"}, err("operator eronat")},
      {{"01/5001 01/5101=01/5201"}, err("lipsa operator")},
      {{"01/5001 100=01/5101"}, err("constanta eronata")},
      {{"01/5001=01/5101"}, ok, "v[1]=v[2]", 6, "21/015001/1,21/015101/1"},
      {{"01/5001/0=01/5101"}, err("coloana eronata")},
      {{"01/5001/+01/5101=01/5201"}, err("lipsa coloana")},
      {{"01/5001/1/2=01/5101"}, err("dublura specificator coloana")},
      {{"5/2=01/5001"}, err("specificator coloana eronat")},
      {{"01/5001/03=01/5101/3"}, ok, "v[1]=v[2]", 6, "21/015001/03,21/015101/3"},
      // A code split over two lines.
      {{"01/50", "01=01/5101"}, ok, "v[1]=v[2]", 6, "21/015001/1,21/015101/1"},
      // A blank line between filled lines counts; a blank at a line's start separates.
      {{"01/5001=", "", " 01/5101"}, ok, "v[1]=v[2]", 6},
      {{"50/5001=01/5001$01/5101"}, err("multiplicare eronata")},
      {{"50/5001=01/5101$01/5001"}, err("multiplicare eronata")},
      {{"50/5001=01/4201$01/0101"}, err("multiplicare eronata")},
      {{"50/5001=01/0101$01/4201"}, err("prea multi ind.la multiplic")},
      {{"50/5001=01/5001$100"}, err("indicator eronat")},
      {{"50/5001=01/5001$(01/5201)"}, err("indicator eronat")},
      {{"50/5001=01/5001$02/510101"}, err("tipind dif.la multiplic")},
      {{"50/5001=01/7001$01/7301"}, err("ind.inex.in nom 017101")},
      {{"30/12%30/15=01/5001"}, err("operator de multiplicare eronat ")},
      {{"5%01/5001=01/5101"}, err("operator de multiplicare eronat ")},
      {{"01/5001+100$01/5201=01/5101"}, err("operator de multiplicare eronat ")},
      {{"25/085%25/090=01/5001"},
       ok,
       "v[1]+v[2]+v[3]+v[4]+v[5]+v[6]=v[7]",
       0,
       "21/25085/1,21/25086/1,21/25087/1,21/25088/1,21/25089/1,21/25090/1,21/015001/1"},
      // The worked example.
      {{"02/510110 = 01/5001$01/5201 + 100"},
       ok,
       "v[1]=v[2]+v[3]+v[4]+100",
       6,
       "21/02510110/1,21/015001/1,21/015101/1,21/015201/1"},
      {{"01/5001+01/5101=01/5201"}, err("corelatie calcul eronata"), "", 0, "", "51"},
      {{"01/5001<01/5101"}, err("corelatie calcul eronata"), "", 0, "", "51"},
      {{"01/5001=01/5101+01/5201"}, ok, "v[1]=v[2]+v[3]", 6, "", "51"},
      {{"01/5001/2=01/5101/3"}, err("coloane diferite si nrsecv>1"), "", 0, "", "02", "21", 3},
      {{"01/5001/4=01/5101/4"}, err("neconcordanta coloane-nrsecv"), "", 0, "", "02", "21", 3},
      {{"01/5001/2=01/5101/02"}, ok, "v[1]=v[2]", 0, "", "02", "21", 3},
      {{"01/5001/2=01/5101/3"}, ok, "v[1]=v[2]", 0, "21/015001/2,21/015101/3"},
      {{"01/5001=01/5101/123"}, err("numar prea mare de coloane (maxim 99)")},
      {{"01/5001=01/5101+a"}, err("caracter interzis")},
      {{"01/5001=1.5"}, err("caracter interzis")},
      {{"04/10=01/5001"}, err("tipind-ul 04 nu exista in nomenclator")},
      {{"05/10=01/5001"}, err("tipind-ul 05 nu exista in nomenclator")},
      {{"06/1001=01/5001"}, err("tipind-ul 06 nu exista in nomenclator")},
      {{"01/500=01/5001"}, err("indicator eronat (tipind = capitol)")},
      {{"07/100101=01/5001"}, ok, "v[1]=v[2]", 6, "21/07100101/1,21/015001/1"},
      {{"07/1001010000=01/5001"}, err("indicator eronat (tipind = alineat la articol la titlu)")},
      {{"50/500101=01/5001"}, err(" indicator eronat (tipind = total) ")},
      {{"51/5101=01/5001"}, ok, "v[1]=v[2]", 6, "21/515101/1,21/015001/1"},
      {{"51/510101=01/5001"}, err("indicator eronat (tipind = 51)")},
      {{"01/9901=01/5001"}, err("indicator lipsa in nom 9901")},
      {{"25/999=01/5001"}, err("indicator lipsa in nom 21999")},
      {{"01/6001=01/5001"}, "**ERORI COMPILARE** formularul din nomind 21# formularul 20"},
      // A group correlation takes indicators of any form, form-row terms with their form.
      {{"01/6001=01/5001+25/21085"}, ok, "v[1]=v[2]+v[3]", 0, "20/016001/1,21/015001/1,21/2521085/1", "02", "80"},
      {{"(01/5001+01/5101)*2=01/5201:3"}, ok, "(v[1]+v[2])*2=v[3]/3", 15},
      {{"01/5001(=01/5101"}, err("paranteza gresita")},
      {{"01/5001=)"}, err("paranteza gresita")},
      {{"(01/5001=01/5101"}, err("paranteze eronate in m.sting")},
      {{"01/5001=(01/5101"}, err("paranteze eronate in mb.drept")},
      {{"01/5001=01/5101)"}, err("paranteze eronate in mb.drept")},
      // Members ending in a sign could not be evaluated.
      {{"01/5001+=01/5101"}, err("membru terminat cu operator")},
      {{"01/5001=01/5101+"}, err("membru terminat cu operator")},
      {{"01/5001=01/5101$"}, err("membru terminat cu operator")},
      // 40 steps make 41 terms; with the bound on the left, 42 in all.
      {{"50/5001=01/0101$01/4101"}, ok, "", 6},
      // The store keeps 254 characters of the expression.
      {{"01/0101$01/4101=" + digits17}, ok, "", 238},
      {{"01/0101$01/4101=" + digits17 + "8"}, err("expresie compilata prea lunga (maxim 254 caractere)")},
      {{"01/0101$01/4101=01/5001$01/5901"}, err("prea multi termeni (maxim 50)")},
      {{"01/5001=01/5101"}, err("nrsecv eronat (intre 1 si 15)"), "", 0, "", "02", "21", 0},
      {{"01/5001=01/5101"}, err("nrsecv eronat (intre 1 si 15)"), "", 0, "", "02", "21", 16},
  };
  Nom nom;
  for (const Case& c : cases) {
    Source src;
    for (size_t i = 0; i < c.lines.size(); ++i) src.lines[i] = c.lines[i];
    src.variant = c.variant;
    src.form = c.form;
    src.nrsecv = c.nrsecv;
    Compilation r = compile(src, nom.lookup());
    std::string what = c.lines[0] + (c.lines.size() > 1 ? " / " + c.lines[1] : "");
    EXPECT_EQ(r.shown(), c.shown) << what;
    if (!c.textc.empty()) {
      EXPECT_EQ(r.textc, c.textc) << what;
    }
    if (c.pozstg) {
      EXPECT_EQ(r.pozstg, c.pozstg) << what;
    }
    if (!c.terms.empty()) {
      EXPECT_EQ(termsText(r.terms), c.terms) << what;
    }
  }
}

TEST(Compiler, RangesAndLimitsGiveTheTermListAndExpression) {
  Nom nom;
  Source src;
  src.variant = "02";
  src.form = "21";
  src.lines[0] = "50/5001=01/0101$01/4101";
  Compilation r = compile(src, nom.lookup());
  ASSERT_TRUE(r.ok()) << r.shown();
  ASSERT_EQ(r.terms.size(), 42u);
  EXPECT_EQ(r.terms[1].code, "010101");
  EXPECT_EQ(r.terms[20].code, "012001");
  EXPECT_EQ(r.terms[41].code, "014101");
  EXPECT_EQ(r.textc.substr(0, 15), "v[1]=v[2]+v[3]+");
  EXPECT_EQ(r.textc.substr(r.textc.size() - 11), "v[41]+v[42]");
  EXPECT_EQ(r.nrlin, 1);

  src.lines[0] = "01/0101$01/4101=12345678901234567";
  r = compile(src, nom.lookup());
  EXPECT_EQ(r.textc.size(), 254u);
  EXPECT_EQ(r.terms.size(), 41u);
}

}  // namespace
}  // namespace kempa::correlations
