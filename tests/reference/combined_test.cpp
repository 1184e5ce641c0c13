#include "reference/combined.h"

#include <gtest/gtest.h>

#include "reference/modgeni.h"
#include "reference/stggeni.h"

namespace kempa::reference {
namespace {

Indicator ind(std::string type, std::string code, std::string form, std::string src,
              std::string parent, std::string texts, std::vector<std::string> lines = {}) {
  Indicator i;
  i.tipind = std::move(type);
  i.codind = std::move(code);
  i.codform = std::move(form);
  i.codsur = std::move(src);
  i.codparin = std::move(parent);
  i.texts = std::move(texts);
  i.codsort = sortKey(i.tipind, i.codind);
  i.lines = lines.empty() ? std::vector<std::string>{i.texts} : std::move(lines);
  return i;
}

// Two expenditure chapters (one only under a total of type 50), subchapters, paragraphs, the
// economic codes and form rows of type 26 under the template chapter 5102.
Nomenclator fixture() {
  Nomenclator n;
  n.add(ind("01", "1002", "20", "02", "", "Venituri"));         // revenue chapter: not listed
  n.add(ind("01", "5000", "21", "00", "", "Total sursa 00"));   // source 00: not listed
  n.add(ind("01", "5102", "21", "02", "", "Autoritati publice"));
  n.add(ind("01", "6802", "21", "02", "", "Asigurari sociale"));
  n.add(ind("02", "510201", "21", "02", "5102", "Autoritati executive", {"Autoritati", "executive", "si legislative"}));
  n.add(ind("02", "510203", "21", "02", "5102", "Alte autoritati"));
  n.add(ind("03", "51020101", "21", "02", "510201", "Presedintie"));
  n.add(ind("04", "10", "21", "00", "", "Cheltuieli curente"));
  n.add(ind("04", "70", "21", "00", "", "Cheltuieli de capital"));
  n.add(ind("05", "20", "21", "00", "10", "Bunuri si servicii", {"Bunuri si", "servicii"}));
  n.add(ind("06", "2001", "21", "00", "20", "Bunuri"));
  n.add(ind("07", "200103", "21", "00", "2001", "Incalzit"));
  n.add(ind("26", "510221001", "21", "02", "", "Rind 001"));
  n.add(ind("26", "510221002", "21", "02", "", "Rind 002", {"Rind", "002"}));
  n.add(ind("26", "680221001", "21", "02", "", "Rind 001 vechi"));
  n.add(ind("50", "7002", "22", "06", "", "Total 70"));
  n.add(ind("50", "100001", "20", "01", "", "Total venituri"));
  return n;
}

std::vector<std::string> codes(const std::vector<Indicator>& v) {
  std::vector<std::string> out;
  for (const auto& i : v) out.push_back(i.tipind + "/" + i.codind);
  return out;
}

TEST(CombinedLists, ChaptersAndBases) {
  Nomenclator n = fixture();
  auto caps = chapterRows(n);
  ASSERT_EQ(caps.size(), 4u);
  EXPECT_EQ(caps[0].codcap, "5102");
  EXPECT_EQ(caps[1].codcap, "6802");
  EXPECT_EQ(caps[2].codcap, "1000");  // a 6-digit total under its first 4 digits
  EXPECT_EQ(caps[2].dencap, "Total venituri");
  EXPECT_EQ(caps[3].codcap, "7002");

  auto groups = baseRows("09", n);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1].codtitl, "70");
  EXPECT_EQ(baseRows("14", n).at(0).codtitl, "200103");
  EXPECT_EQ(templateChapter(n), "5102");
  auto rows = baseRows("26", n);
  ASSERT_EQ(rows.size(), 2u);  // only the template chapter's form rows
  EXPECT_EQ(rows[0].codtitl, "21001");
  EXPECT_EQ(rows[1].codtitl, "21002");
  for (const char* t : {"25", "30", "50", "51", "11", ""}) EXPECT_TRUE(baseRows(t, n).empty()) << t;
}

TEST(CombinedLists, ChapterFormAndSource) {
  Nomenclator n = fixture();
  auto a = chapterFormSource(n, "5102");
  EXPECT_EQ(a.codform, "21");
  EXPECT_EQ(a.codsur, "02");
  auto b = chapterFormSource(n, "7002");  // no chapter: the first total that begins with it
  EXPECT_EQ(b.codform, "22");
  EXPECT_EQ(b.codsur, "06");
  auto c = chapterFormSource(n, "9902");
  EXPECT_EQ(c.codform, "");
}

// Every generated type: code, parent and sort key of one combination.
TEST(CombinedBuild, CodesParentsAndSortKeysOfEveryType) {
  Nomenclator n = fixture();
  struct Case {
    const char* type;
    const char* base;
    const char* code;
    const char* parent;
    const char* sort;
  };
  const Case cases[] = {
      {"09", "10", "510210", "5102", "5102000010"},
      {"10", "20", "510220", "5102000010", "5102000020"},  // the title's own parent "10"
      {"13", "2001", "51022001", "5102000020", "510200002001"},
      {"14", "200103", "5102200103", "510200002001", "51020000200103"},
      {"15", "20", "51020120", "5102010010", "5102010020"},
      {"16", "2001", "5102012001", "5102010020", "510201002001"},
      {"17", "200103", "510201200103", "510201002001", "51020100200103"},
      {"18", "20", "5102010120", "5102010110", "5102010120"},
      {"19", "2001", "510201012001", "5102010120", "510201012001"},
      {"20", "200103", "51020101200103", "510201012001", "51020101200103"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto v = buildCombinations(c.type, n, {"5102"}, {c.base});
    ASSERT_FALSE(v.empty());
    const Indicator& first = v.front();
    EXPECT_EQ(first.tipind, c.type);
    EXPECT_EQ(first.codind, c.code);
    EXPECT_EQ(first.codparin, c.parent);
    EXPECT_EQ(first.codsort, c.sort);
    EXPECT_EQ(first.codform, "21");
    EXPECT_EQ(first.codsur, "02");
    EXPECT_EQ(first.texts, n.find(combinedType(c.type)->baseType, c.base)->texts);
  }
}

TEST(CombinedBuild, TwoChaptersTimesTwoGroupsInListOrder) {
  Nomenclator n = fixture();
  auto v = buildCombinations("09", n, {"5102", "7002"}, {"70", "10"});
  EXPECT_EQ(codes(v), (std::vector<std::string>{"09/510270", "09/510210", "09/700270", "09/700210"}));
  EXPECT_EQ(v[0].codform, "21");
  EXPECT_EQ(v[0].codsur, "02");
  EXPECT_EQ(v[2].codform, "22");  // the chapter known only from its total
  EXPECT_EQ(v[2].codsur, "06");
  EXPECT_EQ(v[2].codparin, "7002");
  EXPECT_EQ(v[0].texts, "Cheltuieli de capital");
  EXPECT_EQ(v[3].lines, (std::vector<std::string>{"Cheltuieli curente"}));
}

TEST(CombinedBuild, EachSubchapterOnceAndBaseLinesCarried) {
  Nomenclator n = fixture();
  auto v = buildCombinations("15", n, {"5102"}, {"20"});
  // 510201 has three long-text lines and is still taken once.
  EXPECT_EQ(codes(v), (std::vector<std::string>{"15/51020120", "15/51020320"}));
  EXPECT_EQ(v[0].lines, (std::vector<std::string>{"Bunuri si", "servicii"}));
  EXPECT_TRUE(buildCombinations("16", n, {"6802"}, {"2001"}).empty());  // no subchapters
  EXPECT_EQ(codes(buildCombinations("19", n, {"5102", "6802"}, {"2001"})),
            (std::vector<std::string>{"19/510201012001"}));
}

TEST(CombinedBuild, FormRowsOfTheTemplateChapter) {
  Nomenclator n = fixture();
  auto v = buildCombinations("26", n, {"5102", "6802", "7002"}, {"21001", "21002"});
  EXPECT_EQ(codes(v), (std::vector<std::string>{"26/510221001", "26/510221002", "26/680221001",
                                                "26/680221002", "26/700221001", "26/700221002"}));
  const Indicator& c = v[3];
  EXPECT_EQ(c.codform, "21");   // the template's form
  EXPECT_EQ(c.codsur, "02");    // the chapter's source
  EXPECT_EQ(c.codparin, "");
  EXPECT_EQ(c.texts, "Rind 002");
  EXPECT_EQ(c.lines, (std::vector<std::string>{"Rind", "002"}));
  EXPECT_EQ(c.codsort, "680221002");
  EXPECT_EQ(v[4].codsur, "06");
  EXPECT_EQ(v[4].codform, "21");
}

TEST(CombinedBuild, TypesThatAreNotGeneratedWriteNothing) {
  Nomenclator n = fixture();
  for (const char* t : {"25", "30", "50", "51", "01", "11", ""}) {
    EXPECT_TRUE(buildCombinations(t, n, {"5102"}, {"10", "20"}).empty()) << t;
  }
}

// Modification: which combinations carry the modified code, and how they are rewritten.
TEST(Modgeni, CarriersByPlace) {
  struct Case { const char* mt; const char* m; const char* ct; const char* cc; bool carries; };
  const Case cases[] = {
      {"04", "10", "09", "510210", true},
      {"04", "10", "09", "511002", false},
      {"05", "20", "10", "510220", true},
      {"05", "20", "15", "51020120", true},
      {"05", "20", "15", "51022001", false},  // title 20 at 5-6 is not its place at subchapter
      {"05", "20", "18", "5102010120", true},
      {"05", "20", "18", "5120010130", false},
      {"05", "20", "13", "51022001", false},  // only the title's own combined types
      {"06", "2001", "13", "51022001", true},
      {"06", "2001", "16", "5102012001", true},
      {"06", "2001", "19", "510201012001", true},
      {"06", "2001", "19", "510201022002", false},
      {"07", "200103", "14", "5102200103", true},
      {"07", "200103", "17", "510201200103", true},
      {"07", "200103", "20", "51020101200103", true},
      {"07", "200103", "20", "51020101200104", false},
      {"26", "510221001", "26", "680221001", true},
      {"26", "510221001", "26", "510221001", true},
      {"26", "510221001", "26", "680221002", false},
      {"01", "5102", "09", "510210", false},
      {"25", "21001", "26", "510221001", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(carries(c.mt, c.m, c.ct, c.cc), c.carries) << c.mt << " " << c.m << " in " << c.ct << " " << c.cc;
  }
}

TEST(Modgeni, RewrittenRows) {
  Indicator title = ind("05", "20", "22", "00", "11", "Bunuri noi", {"Bunuri", "noi", "trei"});
  struct Case { const char* ct; const char* cc; const char* parent; const char* sort; };
  const Case cases[] = {
      {"10", "510220", "5102000011", "5102000020"},
      {"15", "51020120", "5102010011", "5102010020"},
      {"18", "5102010120", "5102010111", "5102010120"},
  };
  for (const auto& c : cases) {
    Indicator comb = ind(c.ct, c.cc, "21", "02", "x", "vechi");
    Indicator r = rewritten(title, comb);
    EXPECT_EQ(r.tipind, c.ct);
    EXPECT_EQ(r.codind, c.cc);
    EXPECT_EQ(r.codsur, "02");
    EXPECT_EQ(r.codform, "22");
    EXPECT_EQ(r.texts, "Bunuri noi");
    EXPECT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.codparin, c.parent);
    EXPECT_EQ(r.codsort, c.sort);
  }
  // An article and an alineat take their own parent too, a group its chapter.
  Indicator art = ind("06", "2001", "21", "00", "29", "Art");
  EXPECT_EQ(rewritten(art, ind("19", "510201012001", "21", "02", "", "")).codparin, "5102010129");
  Indicator group = ind("04", "10", "21", "00", "77", "Grup");
  EXPECT_EQ(rewritten(group, ind("09", "510210", "21", "02", "", "")).codparin, "5102");
  // A type-26 row keeps its own parent.
  Indicator row = ind("26", "510221001", "23", "02", "", "Rind nou");
  Indicator other = ind("26", "680221001", "21", "06", "999", "vechi");
  Indicator r = rewritten(row, other);
  EXPECT_EQ(r.codparin, "999");
  EXPECT_EQ(r.codsur, "06");
  EXPECT_EQ(r.codform, "23");
  EXPECT_EQ(r.codsort, "680221001");
  EXPECT_EQ(modgeniEndNotice("05"), "SFIRSIT PRELUCRARE!!!");
  EXPECT_EQ(modgeniEndNotice("07"), "SFIRSIT PRELUCRARE");
  EXPECT_EQ(modgeniEndNotice("26"), "");
}

// Deletion: what goes with a deleted indicator.
TEST(Stggeni, RemovedWithTheDeletedCode) {
  struct Case { const char* dt; const char* d; const char* t; const char* c; bool gone; };
  const Case cases[] = {
      {"01", "5102", "02", "510201", true},
      {"01", "5102", "03", "51020101", true},
      {"01", "5102", "09", "510210", true},
      {"01", "5102", "20", "51020101200103", true},
      {"01", "5102", "26", "510221001", true},
      {"01", "5102", "25", "51021", false},  // form rows of the same digits stay
      {"01", "5102", "01", "5102", false},
      {"01", "5102", "02", "510301", false},
      {"01", "5102", "50", "510201", false},
      {"04", "10", "09", "510210", true},
      {"04", "10", "09", "101020", false},
      {"04", "10", "10", "510210", false},
      {"05", "20", "06", "2001", true},
      {"05", "20", "07", "200103", true},
      {"05", "20", "06", "2101", false},
      {"05", "20", "10", "510220", true},
      {"05", "20", "13", "51022001", true},
      {"05", "20", "14", "5102200103", true},
      {"05", "20", "15", "51020120", true},
      {"05", "20", "16", "5102012001", true},
      {"05", "20", "17", "510201200103", true},
      {"05", "20", "18", "5102010120", true},
      {"05", "20", "19", "510201012001", true},
      {"05", "20", "20", "51020101200103", true},
      {"05", "20", "15", "51022001", false},  // 20 at 5-6 of a subchapter code is not a title
      {"05", "20", "09", "510220", false},
      {"06", "2001", "07", "200103", true},
      {"06", "2001", "07", "200203", false},
      {"06", "2001", "13", "51022001", true},
      {"06", "2001", "14", "5102200103", true},
      {"06", "2001", "16", "5102012001", true},
      {"06", "2001", "17", "510201200103", true},
      {"06", "2001", "19", "510201012001", true},
      {"06", "2001", "20", "51020101200103", true},
      {"06", "2001", "10", "510220", false},
      {"07", "200103", "14", "5102200103", true},
      {"07", "200103", "17", "510201200103", true},
      {"07", "200103", "20", "51020101200103", true},
      {"07", "200103", "13", "51022001", false},
      {"26", "510221001", "26", "680221001", true},
      {"26", "510221001", "26", "680221002", false},
      {"25", "21001", "26", "510221001", false},
      {"30", "1", "30", "12", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(removedWith(c.dt, c.d, c.t, c.c, sortKey(c.t, c.c)), c.gone)
        << c.dt << " " << c.d << " -> " << c.t << " " << c.c;
  }
}

}  // namespace
}  // namespace kempa::reference
