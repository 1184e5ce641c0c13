/*
 * Builds a small set of tables on disk and gives the tests short ways to compile, save and read
 * back correlations. The constructor creates the empty tables and the nomenclator, which
 * compiled() needs in order to resolve codes; its result is then handed to save(). Reading goes
 * through the files again, by fresh handles or raw bytes, so tests see what was really written.
 */
#include "fixture.h"

#include "correlations/blocks.h"
#include "platform/base/text.h"
#include "testkit/tables.h"

namespace kempa::correlations::test {

namespace tb = kempa::table;

// The catalogue has to be loaded before the first make(), which takes every structure but a
// missing erori from it.
Store::Store() : term_(clock_) {
  run_.terminal = &term_;
  run_.parol = Role::administrator;
  cat_ = install::systemCatalogue();
  make("erori", {});
  make("dfixx", {});
  make("varx", {});
  make("var46x", {});
  make("vard", {});
  make("corel", {});
  // Form 21: chapters 50 to 52 and their subchapters, a type-20 pair, a part; form 20: 07.
  std::vector<install::Row> nom;
  auto ind = [&](const std::string& t, const std::string& c, const std::string& f) {
    nom.push_back({t, c, f, "01", "", "Ind " + c, "Ind " + c, "1", c});
  };
  ind("01", "5001", "21");
  ind("01", "5101", "21");
  ind("01", "5201", "21");
  ind("01", "0701", "20");
  ind("02", "510101", "21");
  ind("02", "510102", "21");
  ind("20", "51010120010101", "21");
  ind("51", "510101", "21");
  ind("50", "5001", "21");
  make("nomind", nom);
}

// A name that the catalogue doesn't list resolves to the shared directory.
std::filesystem::path Store::file(const std::string& name) {
  const install::TableDef* def = cat_.find(name);
  if (def && def->where == install::Where::work) return run_.local(name + ".dbf");
  return run_.shared(name + ".dbf");
}

// `as` changes only the file's name; structure and directory still come from `name`. An unknown
// name fails the test but returns from this function alone, so the caller goes on.
void Store::make(const std::string& name, const std::vector<install::Row>& rows, const std::string& as) {
  const install::TableDef* def = cat_.find(name);
  // Used only when the catalogue has no erori of its own.
  install::TableDef erori{"erori", install::Where::data, {{"coder", 'C', 5}, {"text", 'C', 56}},
                          {{"coder", "coder"}}, {}, {}};
  if (!def && name == "erori") def = &erori;
  ASSERT_NE(def, nullptr) << name;
  std::filesystem::path dir = def->where == install::Where::work ? run_.workdir : run_.dataDir();
  kempa::test::makeTable(dir / ((as.empty() ? name : as) + ".dbf"), *def, rows);
}

void Store::makePending(const std::string& code, const std::vector<install::Row>& rows) {
  make("varx", rows, "var" + code);
}

std::vector<std::string> Store::rows(const std::string& name) { return kempa::test::tableRows(file(name)); }

// The index is included so that a change to it alone also shows in a comparison.
std::string Store::bytes(const std::string& name) {
  std::filesystem::path f = file(name);
  std::filesystem::path cdx = f;
  cdx.replace_extension(".cdx");
  std::string all = kempa::test::readFile(f);
  if (std::filesystem::exists(cdx)) all += kempa::test::readFile(cdx);
  return all;
}

// The failure check is an EXPECT because ASSERT can't be used in a function that returns a value;
// a text that doesn't compile therefore still returns a Correlation.
Correlation Store::compiled(const std::string& variant, const std::string& form, const std::string& log,
                            const std::string& text, int nrsecv, const std::string& tipbl) {
  tb::Table nomind = tb::Table::open(run_.shared("nomind"), {tb::Access::Shared, true});
  Source src;
  src.lines[0] = text;
  src.variant = variant;
  src.form = form;
  src.nrsecv = nrsecv;
  Compilation r = compile(src, nomindLookup(nomind));
  EXPECT_TRUE(r.ok()) << text << ": " << r.shown();
  Correlation c;
  c.codvar = variant;
  c.codform = form;
  c.log = log;
  c.tipbl = tipbl;
  c.nrsecv = nrsecv;
  c.lines = src.lines;
  c.nrlin = r.nrlin;
  c.textc = r.textc;
  c.pozstg = r.pozstg;
  c.terms = r.terms;
  return c;
}

// corel is held exclusively only for the call, so a test must not keep its own handle on it while
// saving.
SaveResult Store::save(Operation op, const Correlation& c, const WritePoint& after) {
  tb::Table corel = tb::Table::open(run_.shared("corel"), {tb::Access::Exclusive});
  SaveResult r = act_cor(run_, op, c, corel, after);
  corel.close();
  return r;
}

// "none" tells a missing row from one whose marks are blank.
std::string Store::bits(const std::string& name, const std::string& codunit, const std::string& fd, int block) {
  tb::Table t = tb::Table::open(run_.shared(name), {tb::Access::Shared, true});
  t.setOrder("unitfz");
  if (!t.seek(unitfzKey(codunit, fd, block), tb::Match::Whole)) return "none";
  return t.str("bitlog");
}

// Positions run from 1 to 254 within one block; correlation 300 is position 46 of block 2, since
// 300 - 254 = 46.
std::string marksAt(std::initializer_list<int> positions) {
  std::string s(254, ' ');
  for (int p : positions) s[static_cast<size_t>(p - 1)] = '1';
  return s;
}

}  // namespace kempa::correlations::test
