#include "checklist_fixture.h"

#include "platform/base/text.h"
#include "testkit/tables.h"

namespace kempa::definitions::test {

CheckListFixture::CheckListFixture() : term_(clock_) {
  run_.terminal = &term_;
  run_.parol = Role::administrator;
  install::addShellTables(cat_);
  install::addReferenceTables(cat_);
  install::addBatchTables(cat_);
  install::addCentralTables(cat_);
  install::addLayoutTables(cat_);
  kempa::test::makeTable(run_.dataDir() / "erori.dbf", {{"coder", table::FieldType::Character, 5, 0},
                                                        {"text", table::FieldType::Character, 56, 0}},
                         {{"coder", "coder", {}}}, {});
  make("nomform", {{"20", "v", "Venituri"}, {"21", "v", "Cheltuieli"}, {"20", "v", "Venituri bis"},
                   {"90", "e", "Iesire"}});
  std::vector<install::Row> cols;
  for (int i = 1; i <= 7; ++i) {
    std::string c = "0" + std::to_string(i);
    cols.push_back({"20", c, "n", "Coloana " + c + " venituri lunare"});
  }
  cols.push_back({"21", "01", "n", "Plati"});
  make("nomcol", cols);
  make("nomind", {{"01", "5101", "20", "01", "", "Autoritati publice", "Autoritati publice", "1", "5101"},
                  {"01", "5101", "20", "01", "", "Autoritati publice", "si actiuni externe", "2", "5101"},
                  {"02", "510101", "20", "01", "", "Executive", "Executive", "1", "510101"},
                  {"01", "6801", "20", "01", "", "Asigurari sociale", "Asigurari sociale", "1", "6801"}});
  make("nomopc", {{"3", "1", "4221306", "10", "Ministerul Finantelor", "1", "MINISTERUL FINANTELOR"},
                  {"3", "2", "4262152", "01", "Judetul Alba", "1", "JUDETUL ALBA"},
                  {"3", "2", "4262152", "01", "Judetul Alba", "2", "JUD ALBA"}});
  make("lot0000", {});
  make("lot0000",
       {batchRow("1", "4221306", "20", "01", "5101", "n", {"1", "2", "3", "4", "5", "6", "7"}),
        batchRow("1", "4221306", "20", "02", "510101", "n", {}),
        batchRow("1", "4221306", "20", "01", "5199", "n", {"0", "0", "8"}),
        batchRow("1", "4221306", "20", "01", "6801", "d", {"9", "9", "9", "9", "9", "9", "9"}),
        batchRow("1", "4221306", "21", "01", "5101", "n", {"5", "5", "5"}),
        batchRow("2", "4262152", "20", "01", "5101", "b", {"10", "20", "30", "40", "50", "60", "70"})},
       "lot0102");
  make("untforin",
       {baseRow("3", "1", "4221306", "20", "01", "5101", {"1", "2", "3", "4", "5", "6", "7"}),
        baseRow("3", "1", "4221306", "20", "02", "510101", {}),
        baseRow("3", "2", "4262152", "20", "01", "5101", {"10", "20", "30", "40", "50", "60", "70"}),
        baseRow("3", "4", "4262152", "20", "01", "5101", {"11", "21", "31", "41", "51", "61", "71"}),
        baseRow("1", "1", "", "20", "01", "5101", {"100", "200", "300", "400", "500", "600", "700"})});
  make("colbr", {});
  make("temp", {});
  make("l14x", {{"1"}});
  make("l50", {});
}

void CheckListFixture::make(const std::string& name, const std::vector<install::Row>& rows,
                            const std::string& as) {
  const install::TableDef* def = cat_.find(name);
  ASSERT_NE(def, nullptr) << name;
  std::filesystem::path dir = def->where == install::Where::data ? run_.dataDir() : run_.workdir;
  kempa::test::makeTable(dir / ((as.empty() ? name : as) + ".dbf"), *def, rows);
}

install::Row CheckListFixture::batchRow(const std::string& sect, const std::string& ord, const std::string& form,
                                        const std::string& tip, const std::string& ind, const std::string& octbl,
                                        const std::vector<std::string>& vals) {
  install::Row r = {"3", sect, ord, form, tip, ind, ind, "7", "0", octbl};
  for (int i = 0; i < 15; ++i) r.push_back(i < static_cast<int>(vals.size()) ? vals[static_cast<size_t>(i)] : "0");
  return r;
}

install::Row CheckListFixture::baseRow(const std::string& tipunt, const std::string& sect, const std::string& ord,
                                       const std::string& form, const std::string& tip, const std::string& ind,
                                       const std::vector<std::string>& vals) {
  install::Row r = {tipunt, sect, ord, form, tip, ind};
  for (int i = 0; i < 15; ++i) r.push_back(i < static_cast<int>(vals.size()) ? vals[static_cast<size_t>(i)] : "0");
  return r;
}

table::Table CheckListFixture::open(const std::string& name, bool shared) {
  const install::TableDef* def = cat_.find(name);
  bool data = def ? def->where == install::Where::data : name == "untforin";
  std::filesystem::path file = data ? run_.shared(name) : run_.local(name);
  return table::Table::open(file, {shared ? table::Access::Shared : table::Access::Exclusive});
}

std::vector<std::string> CheckListFixture::tempRows(int values) {
  table::Table t = open("temp", true);
  std::vector<std::string> out;
  for (t.goTop(); !t.eof(); t.skip()) {
    std::string s = rtrim(t.str("cod")) + "|" + rtrim(t.str("codfisc")) + "|" + rtrim(t.str("denumire"));
    for (int i = 1; i <= values; ++i) s += "|" + t.num("val0" + std::to_string(i)).toString(2);
    out.push_back(s);
  }
  return out;
}

}  // namespace kempa::definitions::test
