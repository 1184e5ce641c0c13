/*
 * Prepares the tables the transfer tests run on and reads them back as short strings. The
 * constructor ties run_ to the scripted terminal and creates some empty tables and an empty base;
 * base and batch then recreate a table with rows built from V values. Layouts come from the system
 * catalogue, so the name looked up must exist there. After the module has run, rows, files and
 * expectWhole check the result by content, by bytes and by index.
 */
#include "fixture.h"

#include "install/installer.h"
#include "platform/base/text.h"
#include "platform/table/table.h"

namespace kempa::transfers::test {

namespace tb = kempa::table;
namespace fs = std::filesystem;

namespace {

install::Row valueRow(const V& v, bool batch) {
  install::Row r = {v.tip, v.sect, v.ord, v.form, v.type, v.code};
  // Fields a batch has and the base lacks; nrval is 1 here however many values are set.
  if (batch) r.insert(r.end(), {"", "1", "0", ""});
  for (int c = 1; c <= 15; ++c) r.push_back(v.vals.count(c) ? std::to_string(v.vals.at(c)) + ".00" : "0.00");
  return r;
}

}  // namespace

Transfers::Transfers(int rows) : term_(clock_, rows, 110), cat_(install::systemCatalogue()) {
  run_.terminal = &term_;
  run_.parol = Role::administrator;
  for (const char* name : {"erori", "lotbilan", "lotbiltrim", "lot9910"}) {
    tb::Table t = install::createTable(*cat_.find(name), run_.workdir / (std::string(name) + ".dbf"));
  }
  base({});
}

void Transfers::base(const std::vector<V>& rows) {
  const install::TableDef& def = *cat_.find("untforin");
  tb::Table t = install::createTable(def, run_.shared("untforin.dbf"));
  std::vector<install::Row> rs;
  for (const V& v : rows) rs.push_back(valueRow(v, false));
  install::appendRows(t, def, rs);
}

void Transfers::batch(const std::string& name, const std::vector<V>& rows, const std::string& like) {
  // like lends a layout to a batch under another name: lot0199 is created with that of lot0000.
  const install::TableDef& def = *cat_.find(like.empty() ? name : like);
  tb::Table t = install::createTable(def, run_.local(name + ".dbf"));
  std::vector<install::Row> rs;
  for (const V& v : rows) rs.push_back(valueRow(v, true));
  install::appendRows(t, def, rs);
}

std::vector<std::string> Transfers::rows(const std::string& name) {
  std::vector<std::string> out;
  tb::Table t = tb::Table::open(run_.local(name + ".dbf"), {tb::Access::Shared, true});
  // Goes by record number, so the result shows the physical order and includes marked records.
  for (long r = 1; r <= t.recordCount(); ++r) {
    t.go(r);
    std::string s = (t.deleted() ? "*" : "") + t.str("codform") + "|" + t.str("tipind") + "|" +
                    kempa::rtrim(t.str("codind")) + "|" + t.num("nrval").toString(0);
    // Trailing zeros go and inner ones stay: values in columns 2 and 3 alone give |0.00|2.00|3.00.
    std::vector<std::string> vals;
    for (int i = 1; i <= 15; ++i) vals.push_back(t.num((i < 10 ? "val0" : "val") + std::to_string(i)).toString(2));
    while (!vals.empty() && vals.back() == "0.00") vals.pop_back();
    for (const std::string& v : vals) s += "|" + v;
    out.push_back(s);
  }
  return out;
}

std::string Transfers::files(const std::string& name) {
  const fs::path dbf = run_.local(name + ".dbf");
  fs::path cdx = dbf;
  cdx.replace_extension(".cdx");
  return kempa::test::readFile(dbf) + "\n--\n" + kempa::test::readFile(cdx);
}

// Walks the table by each of its tags. Keys must not fall and the number of entries must equal the
// record count, so a misplaced, lost or doubled index entry shows up; point just labels the
// failure.
void expectWhole(const std::filesystem::path& file, int point) {
  tb::Table t = tb::Table::open(file, {tb::Access::Exclusive});
  for (const tb::TagSpec& s : t.tags()) {
    t.setOrder(s.name);
    long n = 0;
    std::string last;
    for (t.goTop(); !t.eof(); t.skip(), ++n) {
      EXPECT_LE(last, t.key()) << s.name << " point " << point;
      last = t.key();
    }
    EXPECT_EQ(n, t.recordCount()) << s.name << " point " << point;
  }
}

}  // namespace kempa::transfers::test
