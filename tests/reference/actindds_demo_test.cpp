// The installed and demo rows of `nomind` and `nomopc` follow the maintainers' own rules: codes
// of the right length, sort keys and parents as the maintainer and the generation write them,
// long texts numbered from 1, holders with valid fiscal codes.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "install/catalogue.h"
#include "reference/actindds_rules.h"
#include "reference/actopc_rules.h"
#include "reference/combined.h"
#include "reference/fcodf.h"

namespace kempa::install {
void addIndicatorTables(Catalogue& c);
}

namespace kempa::reference {
namespace {

std::vector<install::Row> allRows(const install::TableDef& t) {
  std::vector<install::Row> rows = t.rows;
  rows.insert(rows.end(), t.demo.begin(), t.demo.end());
  return rows;
}

// Field order of nomind: tipind, codind, codform, codsur, codparin, texts, textl, nrrd, codsort.
Nomenclator load(const std::vector<install::Row>& rows) {
  std::map<std::string, Indicator> byKey;
  for (const auto& r : rows) {
    Indicator& i = byKey[indicatorKey(r[0], r[1])];
    if (r[7] == "1") {
      i.tipind = r[0], i.codind = r[1], i.codform = r[2], i.codsur = r[3], i.codparin = r[4];
      i.texts = r[5], i.codsort = r[8];
    }
    i.lines.push_back(r[6]);
  }
  Nomenclator n;
  for (auto& [k, i] : byKey) n.add(i);
  return n;
}

TEST(IndicatorTables, RowsFollowTheRulesOfTheirTypes) {
  install::Catalogue c;
  install::addIndicatorTables(c);
  const install::TableDef* nomind = c.find("nomind");
  ASSERT_NE(nomind, nullptr);
  std::map<std::string, int> lastLine;
  std::set<std::string> types;
  for (const auto& r : allRows(*nomind)) {
    SCOPED_TRACE(r[0] + "/" + r[1]);
    ASSERT_EQ(r.size(), nomind->fields.size());
    types.insert(r[0]);
    EXPECT_LE(r[5].size(), 30u);
    EXPECT_LE(r[6].size(), 54u);
    if (typeOfferedForEntry(r[0])) {
      EXPECT_TRUE(checkCode(r[0], r[1]).ok);
      EXPECT_EQ(r[8], sortKey(r[0], r[1]));
      if (auto p = parentFromCode(r[0], r[1])) {
        EXPECT_EQ(r[4], *p);
      }
      EXPECT_TRUE(sourceFitsCode(r[0], r[1], r[3]));
      EXPECT_TRUE(formFitsCode(r[0], r[1], r[2]));
    }
    int& last = lastLine[r[0] + r[1]];
    EXPECT_EQ(std::stoi(r[7]), last + 1);
    last = std::stoi(r[7]);
  }
  for (const char* t : {"01", "02", "03", "04", "05", "06", "07", "09", "10", "26", "25", "30", "50", "51"}) {
    EXPECT_TRUE(types.count(t)) << t;
  }
}

TEST(IndicatorTables, DemoCombinationsAreWhatTheGenerationWrites) {
  install::Catalogue c;
  install::addIndicatorTables(c);
  Nomenclator nom = load(allRows(*c.find("nomind")));
  int checked = 0;
  const std::string tmpl = templateChapter(nom);
  for (const auto& [key, ind] : nom.byKey()) {
    const CombinedType* ct = combinedType(ind.tipind);
    if (!ct) continue;
    if (ind.tipind == "26" && ind.codind.substr(0, 4) == tmpl) continue;  // the template itself
    SCOPED_TRACE(ind.tipind + "/" + ind.codind);
    const std::string k = ind.codind.substr(0, 4);
    const std::string base = ind.tipind == "26" ? ind.codind.substr(4) : ind.codind.substr(economicStart(ct->level));
    auto built = buildCombinations(ind.tipind, nom, {k}, {base});
    Indicator want;
    for (const auto& b : built) {
      if (b.codind == ind.codind) want = b;
    }
    EXPECT_EQ(want, ind);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(HolderTables, SectorTotalsAndValidFiscalCodes) {
  install::Catalogue c;
  install::addIndicatorTables(c);
  const install::TableDef* nomopc = c.find("nomopc");
  ASSERT_NE(nomopc, nullptr);
  std::set<std::string> totals, sectors;
  for (const auto& r : nomopc->rows) {
    EXPECT_EQ(r[0], "1");
    EXPECT_EQ(r[2], "");
    totals.insert(r[1]);
  }
  EXPECT_EQ(totals, (std::set<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
  for (const auto& r : nomopc->demo) {
    SCOPED_TRACE(r[1] + r[2]);
    EXPECT_EQ(r[0], "3");
    EXPECT_EQ(fcodf(r[2]), 't');
    EXPECT_TRUE(modifyClassValid(r[3]));
    EXPECT_LE(r[4].size(), 30u);
    sectors.insert(r[1]);
  }
  EXPECT_GE(sectors.size(), 5u);
}

}  // namespace
}  // namespace kempa::reference
