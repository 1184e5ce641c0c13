/*
 * Builds the tables a scripted capture works on, runs it, and reads back what it left on disk. A
 * test first makes the reference tables, then the batch, then queues its keys on the terminal; the
 * run plays those keys through the capture. The readers open the batch or the pending table anew
 * at each call, so they report what reached the files and not what a screen showed. The
 * directories of the run are the one state these steps share, and the reader of marks needs a
 * pending table that the capture or the test has already made.
 */
#include "capture_fixture.h"

#include "platform/base/text.h"

namespace kempa::batches::test {

namespace tb = kempa::table;

// A test that needs another role sets it after construction and before the run.
Capturing::Capturing() {
  run_.parol = Role::general_user;
}

void Capturing::makeTables() {
  // Variant 02 opens form 21 down to type 14 and chapter levels 01 and 02, which is what leaves
  // the batch's 03 row closed.
  make("nomdet", {{"02", "20", "10", "02"}, {"02", "21", "14", "02"}, {"03", "21", "25", ""}});
  // The last figure is the number of values in the form, 3 for form 20 and 4 for form 21. It
  // agrees with nrval in the fixture batch and is what a newly added row is expected to receive.
  make("variante", {{"02", "20", "01", "01", "3"}, {"02", "20", "02", "02", "3"}, {"02", "20", "03", "03", "3"},
                    {"02", "21", "01", "01", "4"}, {"02", "21", "02", "02", "4"}, {"02", "21", "03", "03", "4"},
                    {"02", "21", "04", "04", "4"}});
  make("nomcol", {{"20", "01", "n"}, {"20", "02", "n"}, {"20", "03", "n"},
                  {"21", "01", "n"}, {"21", "02", "n"}, {"21", "03", "b"}, {"21", "04", "n"}});
  // The last two holders have no rows in the fixture batch, so choosing one of them exercises the
  // refusals.
  make("nomopc", {{"3", "1", "4221306", "11", "Ministerul Finantelor", "1"},
                  {"3", "2", "4262152", "20", "Judetul Alba", "1"},
                  {"3", "4", "", "40", "Total sector 4", "1"},
                  {"3", "5", "9999999", "50", "Comuna Test", "1"}});
  // The fifth field is the code one level up, as 510220 for 51022001. Three kinds of use depend on
  // the gaps between this table and the batch: 5001 is known here but not in the batch, and 510220
  // and 51022001 are the candidates for new rows of holder A.
  make("nomind", {{"01", "0702", "20", "02", "", "Impozit pe profit", "", "1"},
                  {"02", "070201", "20", "02", "0702", "Impozit agenti", "", "1"},
                  {"01", "1102", "20", "02", "", "Taxe", "", "1"},
                  {"01", "5102", "21", "02", "", "Autoritati publice", "", "1"},
                  {"01", "5001", "21", "02", "", "Total cheltuieli", "", "1"},
                  {"10", "510210", "21", "02", "5102", "Cheltuieli de personal", "", "1"},
                  {"10", "510220", "21", "02", "5102", "Bunuri si servicii", "", "1"},
                  {"13", "51022001", "21", "02", "510220", "Bunuri", "", "1"},
                  {"14", "5102200103", "21", "02", "51022001", "Incalzit", "", "1"},
                  {"25", "20001", "20", "", "", "Rind 1", "", "1"}});
  make("nomtipi", {{"01", "Capitol"}, {"02", "Subcapitol"}, {"03", "Paragraf"}, {"09", "Grupa"},
                   {"10", "Titlu"}, {"13", "Articol"}, {"14", "Alineat"}, {"25", "Formular+rind"},
                   {"26", "Capitol+formular+rind"}, {"30", "Independent"}});
  make("nomform", {{"20", "v", "Venituri"}, {"21", "v", "Cheltuieli"}});
  // Correlations of variant 02, form 20: 1 "b", 2 "n" on 0702; 3 "n", 4 "b" on 070201; 5 "d",
  // 6 "n" on 1102; 7 of form 21 on 5102 (chapter) and 5102200103.
  make("corel", {{"02", "20", "0001", "b"}, {"02", "20", "0002", "n"}, {"02", "20", "0003", "n"},
                 {"02", "20", "0004", "b"}, {"02", "20", "0005", "d"}, {"02", "20", "0006", "n"},
                 {"02", "21", "0007", "n"}});
  make("dfixx", {});
  // The index of variant 02 starts as a copy of the empty dfixx, data and index files together.
  // Copying before the terms are added keeps dfixx itself empty.
  std::filesystem::copy_file(run_.dataDir() / "dfixx.dbf", run_.dataDir() / "dfi02.dbf");
  std::filesystem::copy_file(run_.dataDir() / "dfixx.cdx", run_.dataDir() / "dfi02.cdx");
  {
    // The table is opened exclusively and closed inside this block, so no handle of the fixture
    // stands in the way of the capture.
    tb::Table dfi = tb::Table::open(run_.dataDir() / "dfi02", {tb::Access::Exclusive});
    const std::vector<std::vector<std::string>> terms = {
        {"20", "20", "01", "0702", "0001"},   {"20", "20", "01", "0702", "0002"},
        {"20", "20", "02", "070201", "0003"}, {"20", "20", "02", "070201", "0004"},
        {"20", "20", "01", "1102", "0005"},   {"20", "20", "01", "1102", "0006"},
        {"21", "21", "01", "5102", "0007"},   {"21", "21", "14", "5102200103", "0007"}};
    for (const auto& t : terms) {
      dfi.appendBlank();
      dfi.setStr("fd", t[0]);
      dfi.setStr("ff", t[1]);
      dfi.setStr("tipind", t[2]);
      dfi.setStr("codind", t[3]);
      dfi.setStr("log", t[4]);
    }
    dfi.close();
  }
  make("varx", {});
  make("indlot", {}, true);
  make("actq", {}, true);
}

void Capturing::makeFixtureBatch(int extraB) {
  // Fields follow the order of the batch's columns, from tipunt to the values. Each octv starts at
  // 0, so a 1 found after a run was set by the capture.
  std::vector<install::Row> rows = {
      {"3", "1", "4221306", "20", "01", "0702", "", "3", "0", "", "10.00", "20.00", "30.00"},
      {"3", "1", "4221306", "20", "02", "070201", "", "3", "0", "", "1.00", "2.00", "3.00"},
      {"3", "1", "4221306", "20", "01", "1102", "", "3", "0"},
      {"3", "1", "4221306", "21", "01", "5102", "", "4", "0", "", "100.00", "200.00", "300.00", "400.00"},
      {"3", "1", "4221306", "21", "10", "510210", "", "4", "0"},
      {"3", "1", "4221306", "21", "14", "5102200103", "", "4", "0"},
      {"3", "1", "4221306", "21", "03", "51020103", "", "4", "0"},  // outside the detail level
      {"3", "2", "4262152", "20", "01", "0702", "", "3", "0", "", "5.00"},
      {"3", "2", "4262152", "21", "01", "5102", "", "4", "0"},
  };
  for (int i = 0; i < extraB; ++i) {
    // Codes run from 510230 upwards: i = 0 gives 510230 and i = 69 gives 510299. More than 70
    // extra rows would give three digits after the chapter.
    const std::string code = "5102" + std::to_string(30 + i);
    rows.push_back({"3", "2", "4262152", "21", "10", code, "", "4", "0"});
  }
  makeBatch("lot0102", rows);
}

// Returns when the scripted keys have led out of the capture. Tests then check that no key is
// pending, since a leftover key means the script and the menus went out of step.
void Capturing::run(const CaptureProbe& probe) { act_sortds(run_, probe); }

std::string Capturing::marks(const std::string& unit, const std::string& fd) {
  tb::Table t = tb::Table::open(run_.dataDir() / "var0102");
  t.setOrder("unitfz");
  // The block number takes two places, so block 1 is a blank and a 1: "314221306   " + "20" + "
  // 1".
  if (!t.seek(unit + fd + " 1", tb::Match::Whole)) return "none";
  std::string bits = t.str("bitlog"), out;
  // Positions count from 1, as the correlation numbers do: "0110" gives "2 3". A row whose flags
  // are blank gives an empty text, which is different from "none".
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') out += (out.empty() ? "" : " ") + std::to_string(i + 1);
  return out;
}

std::string Capturing::field(const std::string& unit, const std::string& form, const std::string& type,
                             const std::string& code, const std::string& name) {
  tb::Table t = tb::Table::open(run_.workdir / "lot0102");
  t.setOrder("titind");
  // The unit must come padded to its 12 characters, or the form and type would shift within the
  // key. An absent row comes back as the word "missing", so a failed comparison shows the cause.
  if (!t.seek(unit + form + type + code, tb::Match::Whole)) return "missing";
  // Values are compared as trimmed text with their decimals, so ten reads "10.00" and zero "0.00".
  return trim(t.str(name));
}

std::string Capturing::octv(const std::string& unit, const std::string& form, const std::string& type,
                            const std::string& code) {
  return field(unit, form, type, code, "octv");
}

}  // namespace kempa::batches::test
