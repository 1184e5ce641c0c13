/*
 * Builds small tables from rows held in memory, then drives the correlation walk over them and
 * reads back what it left on disk. A test first queues rows with `cor`, `row` and `flag`, which
 * touch no file; `open` writes them all and ends in `reopen`, which fills the shared `o_` that
 * `walk` works on. Rows queued after `open` therefore don't reach the tables. `reopen` alone keeps
 * the files as a previous walk left them, so a test can close and continue on the same data.
 */
#include "verification_fixture.h"

#include "correlations/blocks.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "testkit/tables.h"

namespace kempa::verification::test {

namespace tb = kempa::table;

Verify::Verify() : term_(clock_), cat_(install::systemCatalogue()) {
  run_.terminal = &term_;
  run_.clock = &clock_;
  run_.parol = Role::administrator;
  // Errors handed to the fallback are collected as "operation: message", so a test can check them
  // after the walk.
  run_.fallback = [this](kempa::Run&, const Error& e, const std::string& op, const std::string&) {
    errors_.push_back(op + ": " + e.what());
  };
  nomopc_ = {{"3", "1", "0000000001", "1001", "SCOALA 1", "1", ""},
             {"3", "2", "0000000002", "2002", "PRIMARIA 2", "1", ""}};
  // Thirty rows, columns "01" to "15" for each of the two forms, in step with the 15 given per
  // form in `reopen`.
  for (const char* f : {"20", "21"})
    for (int c = 1; c <= 15; ++c) nomcol_.push_back({f, (c < 10 ? "0" : "") + std::to_string(c), "n", "c", "c"});
}

// `name` picks the layout in the catalogue and `as` the file name: the `dfixx` layout is written
// as dfi02.dbf.
void Verify::make(const std::string& name, const std::vector<install::Row>& rows, const std::string& as) {
  const install::TableDef* d = cat_.find(name);
  ASSERT_NE(d, nullptr) << name;
  kempa::test::makeTable(run_.local((as.empty() ? name : as) + ".dbf"), *d, rows);
}

void Verify::cor(const std::string& form, int log, const std::string& textc, int pozstg, const std::vector<T>& terms,
                 int nrsecv, int dif, const std::string& sector, const std::string& tipbl) {
  const std::string l = correlations::logText(log);
  corel_.push_back({"02", form, l, tipbl, sector, "c", std::to_string(nrsecv), std::to_string(dif), "1",
                    "corelatia " + l, textc, std::to_string(pozstg)});
  // The list order gives the term number: the first term is stored as 1 and is `v[1]` in the
  // formula.
  for (size_t i = 0; i < terms.size(); ++i)
    dfi_.push_back({form, terms[i].ff, terms[i].tipind, terms[i].codind, std::to_string(terms[i].column),
                    std::to_string(i + 1), l});
}

void Verify::row(const std::string& sect, const std::string& ord, const std::string& form, const std::string& type,
                 const std::string& code, const std::vector<std::string>& vals) {
  install::Row r = {"3", sect, ord, form, type, code, "", "15", "0", ""};
  // Ten leading fields plus 15 values make 25, so a row given one value gets 14 zeros.
  for (const std::string& v : vals) r.push_back(v);
  while (r.size() < 25) r.push_back("0.00");
  lot_.push_back(r);
}

void Verify::flag(const std::string& unit, const std::string& fd, int block, const std::vector<int>& positions) {
  std::string bits(254, ' ');
  // Positions count from 1 and must lie within 1 to 254; position 5 sets `bits[4]`.
  for (int p : positions) bits[static_cast<size_t>(p - 1)] = '1';
  var_.push_back({unit, fd, correlations::nrzText(block), bits});
}

void Verify::open() {
  make("corel", corel_);
  make("dfixx", dfi_, "dfi02");
  make("varx", var_, "var0102");
  make("lot0000", lot_, "lot0102");
  make("ffor", {});
  make("nomcol", nomcol_);
  make("nomopc", nomopc_);
  reopen();
}

void Verify::reopen() {
  o_.nl = "01";
  o_.lu = "02";
  o_.corel = tb::Table::open(run_.shared("corel"), {tb::Access::Shared, true});
  o_.corel.setOrder("cor");
  o_.dfi = tb::Table::open(run_.shared("dfi02.dbf"), {tb::Access::Shared, true});
  o_.dfi.setOrder("flog");
  o_.pending = tb::Table::open(run_.shared("var0102.dbf"), {tb::Access::Shared, false, true});
  o_.batch = tb::Table::open(run_.local("lot0102.dbf"), {tb::Access::Exclusive});
  o_.batch.setOrder("titind");
  o_.ffor = tb::Table::open(run_.local("ffor.dbf"), {tb::Access::Exclusive});
  o_.nomcol = tb::Table::open(run_.shared("nomcol"), {tb::Access::Shared, true});
  o_.nomcol.setOrder("cheie1");
  o_.nomopc = tb::Table::open(run_.shared("nomopc"), {tb::Access::Shared, true});
  o_.nomopc.setOrder("cheie1");
  o_.forms.entries = {{"20", 15}, {"21", 15}};
}

void Verify::units() {
  const std::vector<tb::Field> f = {{"codsect", tb::FieldType::Character, 1, 0},
                                    {"codclas", tb::FieldType::Character, 4, 0},
                                    {"codord", tb::FieldType::Character, 10, 0},
                                    {"texts", tb::FieldType::Character, 30, 0}};
  o_.lopc = tb::Table::create(run_.local("lopc.dbf"), f);
  // The class goes before the order number here, so n[3] and n[2] swap places.
  for (const auto& n : nomopc_) {
    o_.lopc.appendBlank();
    o_.lopc.setStr("codsect", n[1]);
    o_.lopc.setStr("codclas", n[3]);
    o_.lopc.setStr("codord", n[2]);
    o_.lopc.setStr("texts", n[4]);
  }
}

WalkEnd Verify::walk(const std::string& unit) { return verifyCorrelations(run_, o_, unit); }

void Verify::close() {
  for (tb::Table* t : {&o_.corel, &o_.dfi, &o_.pending, &o_.batch, &o_.ffor, &o_.nomcol, &o_.nomopc})
    if (t->isOpen()) t->close();
}

// Reads through its own handle, not `o_.pending`. Positions 1 and 5 give "1   1"; a row whose
// flags are all blank gives "", just like a missing row.
std::string Verify::flags(const std::string& unit, const std::string& fd, int block) {
  tb::Table p = tb::Table::open(run_.shared("var0102.dbf"), {tb::Access::Shared, true});
  p.setOrder("unitfz");
  if (!p.seek(correlations::unitfzKey(unit, fd, block), tb::Match::Whole)) return "";
  return rtrim(p.str("bitlog"));
}

std::string Verify::seen() const {
  std::string all;
  for (const std::string& h : term_.history()) all += h + "\n";
  return all;
}

}  // namespace kempa::verification::test
