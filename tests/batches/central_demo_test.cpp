// The installed central base and template, and a take-over of the demo batch read back by
// python3's dbf package.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "batches/central_fixture.h"
#include "batches/central_update.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"

namespace kempa::test {
namespace {

namespace tb = kempa::table;

std::string python(const std::filesystem::path& dir, const std::string& script) {
  writeFile(dir / "check.py", script);
  std::string out;
  FILE* p = ::popen(("cd '" + dir.string() + "' && /usr/bin/python3 check.py 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Reads untforin.dbf: the holders, the total rows, and the totals that differ from the sums of
// their units (a total without units among them) over the holder's sector, sector 0 and, for sectors 1 and 2, sector 3.
const char* const kSums = R"(import dbf
from collections import defaultdict
t = dbf.Table('untforin.dbf'); t.open()
units = defaultdict(lambda: [0]*15); totals = {}; holders = set()
for r in t:
    ind = (r.codform + r.tipind + r.codind).rstrip()
    vals = [r['val%02d' % i] for i in range(1, 16)]
    if r.tipunt == '1' and r.codord.strip() == '':
        totals[(ind, r.codsect)] = vals
    else:
        holders.add(r.codord.strip())
        for s in [r.codsect, '0'] + (['3'] if r.codsect in '12' else []):
            units[(ind, s)] = [a + b for a, b in zip(units[(ind, s)], vals)]
zero = [0]*15
bad = [k for k in set(units) | set(totals)
       if [round(x, 2) for x in units.get(k, zero)] != [round(x, 2) for x in totals.get(k, zero)]]
print('holders', len(holders), 'totals', len(totals), 'bad', len(bad), sorted(set(s for _, s in totals)))
)";

class CentralDemo : public CentralFixture {
 protected:
  void installAll() {
    std::ostringstream log;
    install::installTables(install::systemCatalogue(), work_, data_, true, log);
  }
};

TEST_F(CentralDemo, InstallsAnEmptyBaseWithItsTagsAndTheTemplate) {
  installAll();
  tb::Table base = tb::Table::open(data_ / "untforin.dbf");
  // Empty but for the demo's balance and arrears rows: four holders and their sector totals, the
  // sector-7 total twice for the duplicate check.
  EXPECT_EQ(base.recordCount(), 27);
  for (const char* tag : {"titind", "indtit", "k1"}) EXPECT_TRUE(base.hasTag(tag)) << tag;
  std::string names;
  for (const auto& f : base.fields()) names += f.name + " ";
  EXPECT_EQ(names.substr(0, 41), "tipunt codsect codord codform tipind codi");
  EXPECT_EQ(base.fields()[20].name, "val15");
  tb::Table lx = tb::Table::open(work_ / "lx.dbf");
  EXPECT_EQ(lx.fields()[lx.field("nrval")].width, 2);
  EXPECT_EQ(lx.fields()[lx.field("col15")].type, tb::FieldType::Character);
  EXPECT_EQ(lx.fields()[lx.field("val15")].width, 17);
  EXPECT_EQ(lx.fields()[lx.field("val15")].decimals, 2);
}

TEST_F(CentralDemo, TakeOverOfTheDemoBatchFillsTheBase) {
  installAll();
  // Every total of the installed base is the sum of its units, as a take-over sums them.
  EXPECT_EQ(python(data_, kSums), "holders 4 totals 17 bad 0 ['0', '1', '2', '3', '7']\n");
  {
    // As a capture that opened every row leaves it.
    tb::Table lot = tb::Table::open(work_ / "lot0102.dbf", {tb::Access::Exclusive});
    tb::replaceWhere(lot, {}, [](tb::Table& t) { t.setNum("octv", 1); });
  }
  batches::takeOver(run_, "02", "01");
  ASSERT_EQ(run_.varer, 0);
  EXPECT_EQ(marks("lot0102"), 0);
  // The plan's holder 6545 (form 30) among them.
  EXPECT_EQ(python(data_, kSums), "holders 8 totals 89 bad 0 ['0', '1', '2', '3', '4', '7']\n");
  std::string before = readFile(data_ / "untforin.dbf");
  batches::takeOver(run_, "02", "01");
  EXPECT_EQ(readFile(data_ / "untforin.dbf"), before);
}


}  // namespace
}  // namespace kempa::test
