// The section checks: the merge of the functioning, development and total copies as one table
// of cases, the rows each check prints and their order, the six missing copies, the total copy's
// purge killed anywhere, and the comparison table held by another process.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "fixture.h"
#include "install/installer.h"
#include "platform/report/printer.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"
#include "transfers/batch_checks.h"

namespace kempa::transfers::test {
namespace {

namespace tb = kempa::table;
using kempa::test::OtherStation;
using kempa::test::tableRows;

// A selection row of a copy: tit, tipind, ind, poz, suma.
struct L {
  const char *tit, *type, *ind, *poz, *suma;
};

// The T2 row is held twice with the same key and must count once: the merge gives it 70.00, not
// 140.00, which agrees with the 70 in kT. Adding the two rows up would turn a matching key into a
// difference.
const std::vector<L> kF = {
    {"T1", "01", "5102", "01", "60"},  // F 60 + D 40 = T 100
    {"T1", "01", "5103", "01", "50"},  // F 50 + D 50, T 110
    {"T2", "01", "5102", "02", "70"},  // twice in F
    {"T2", "01", "5102", "02", "70"},
    {"T1", "01", "9801", "01", "1"},   // chapters 98 and 99
    {"T1", "30", "X", "01", "1"},      // an independent indicator
    {"T1", "01", "9902", "01", "2"},
};
const std::vector<L> kD = {
    {"T1", "01", "5102", "01", "40"},
    {"T1", "01", "5103", "01", "50"},
    {"T1", "01", "5104", "01", "30"},  // only in D
};
// Of these eleven rows the expenditure check removes two, 500101 and 60020101, and leaves nine.
// The row 490101 has the same type and code length as 500101 and must survive, so neither of those
// alone can decide the removal.
const std::vector<L> kT = {
    {"T1", "01", "5102", "01", "100"},   {"T1", "01", "5103", "01", "110"},
    {"T1", "01", "5105", "01", "20"},    // only in T
    {"T1", "02", "500101", "01", "7"},   // expenditure detail: removed
    {"T1", "03", "60020101", "01", "8"}, // removed
    {"T1", "02", "490101", "01", "9"},   // a revenue subchapter stays
    {"T2", "01", "5102", "02", "70"},    {"T1", "01", "9801", "01", "6"},
    {"T1", "30", "X", "01", "3"},        {"T1", "01", "9902", "01", "9"},
    {"T1", "01", "5100", "02", "4"},     // poz 02: the two orders differ
};

// The comparison rows "tit|tipind|ind|poz|suma|suma01|suma02|suma03|dif", in record order.
const std::vector<std::string> kMerged = {
    "T1|01|5102|01|60.00|40.00|100.00|100.00|0.00", "T1|01|5103|01|50.00|50.00|110.00|100.00|10.00",
    "T2|01|5102|02|70.00|0.00|70.00|70.00|0.00",    "T1|01|9801|01|1.00|0.00|6.00|1.00|5.00",
    "T1|30|X|01|1.00|0.00|3.00|1.00|2.00",          "T1|01|9902|01|2.00|0.00|9.00|2.00|7.00",
    "T1|01|5104|01|0.00|30.00|0.00|30.00|-30.00",   "T1|01|5105|01|0.00|0.00|20.00|0.00|20.00",
    "T1|02|490101|01|0.00|0.00|9.00|0.00|9.00",     "T1|01|5100|02|0.00|0.00|4.00|0.00|4.00",
};

// Starts each test with both comparison tables empty and six copies without tags. The V and C
// kinds hold the same figures, so one expected merge serves the revenue and the expenditure check.
// What a check did is then read from the tables on disk, from the tag k on the copies and from the
// jobs in printer_.
class Sections : public Transfers {
 protected:
  Sections() {
    run_.printer = &printer_;
    for (const char* n : {"functdez", "functdez_c"}) {
      tb::Table t = install::createTable(*cat_.find(n), run_.local(std::string(n) + ".dbf"));
    }
    for (const install::LayoutDef& l : cat_.layouts())
      if (l.name == "capfd_ds" || l.name == "capfd_dsc")
        kempa::test::writeFile(run_.dataDir() / (l.name + ".lay"), l.text);
    copies("V");
    copies("C");
  }

  // The three copies of `kind` as the saver names them ("L11F_C"), without tags as `l11` is.
  void copies(const std::string& kind) {
    // The array and the letters below are read with the same index, so their order must stay the
    // same: i = 2 with kind "C" puts kT into L11T_C.
    const std::vector<L>* all[] = {&kF, &kD, &kT};
    const char* sect = "FDT";
    for (int i = 0; i < 3; ++i) {
      const std::string name = std::string("L11") + sect[i] + "_" + kind;
      // An index left beside the new table would still carry the tag k of an earlier check, and
      // hasK would then report a fresh copy as touched. Both spellings of the extensions go, since
      // these names begin upper case and the tests ask for them in lower case.
      for (const char* ext : {".dbf", ".cdx", ".DBF", ".CDX"})
        std::filesystem::remove(run_.workdir / (name + ext));
      const install::TableDef& def = *cat_.find("l11x");
      {
        // The inner block ends the table's life before the rename below, so the file is complete
        // and closed when it gets its final name.
        tb::Table t = install::createTable(def, run_.workdir / "new.dbf");
        std::vector<install::Row> rows;
        // Apart from tit, tipind, ind, poz and suma, each row gets the same constants, so no other
        // column can tell two keys apart.
        for (const L& l : *all[i]) rows.push_back({"0001", "001", "001", l.tit, "21", l.type, l.ind, "01", l.poz, l.suma, ""});
        install::appendRows(t, def, rows);
      }
      std::filesystem::rename(run_.workdir / "new.dbf", run_.workdir / (name + ".DBF"));
    }
  }

  std::vector<std::string> rowsOf(const std::string& name) { return tableRows(run_.local(name + ".dbf")); }
  // A copy made by copies() has no k, so finding it means that a check got as far as indexing that
  // copy. The tests for early stops rely on this.
  bool hasK(const std::string& name) {
    return tb::Table::open(run_.local(name + ".dbf"), {tb::Access::Shared, true}).hasTag("k");
  }

  report::SinkPrinter printer_;
};

// "tit|tipind|ind|poz" of each row of a comparison table or sorted copy.
std::vector<std::string> keys(const std::vector<std::string>& rows) {
  std::vector<std::string> out;
  for (const std::string& r : rows) {
    size_t at = 0;
    for (int i = 0; i < 4; ++i) at = r.find('|', at + 1);
    out.push_back(r.substr(0, at));
  }
  return out;
}

TEST_F(Sections, TheExpenditureCheckPrintsOnlyTheDifferencesInTitlePositionIndicatorOrder) {
  term_.press(key::Enter, 3);
  verif_f_d_ch_ds(run_, {});
  EXPECT_TRUE(term_.showed("Introducere sectiuni FUNCTIONARE/DEZVOLTARE"));
  // In kMerged suma is F, suma01 is D, suma02 is T, suma03 is F + D and dif is T less suma03. For
  // 5103 that is 110 - (50 + 50) = 10.00, and for 5104, held only in D, 0 - 30 = -30.00. Keys
  // stand in F's order, followed by those new in D and then those new in T.
  EXPECT_EQ(rowsOf("functdez_c"), kMerged);
  // Not printed: the sums that agree, the twice-held key, chapters 98 and 99, type 30.
  EXPECT_EQ(keys(rowsOf("ss_funct")), (std::vector<std::string>{"T1|02|490101|01", "T1|01|5103|01",
                                                                "T1|01|5104|01", "T1|01|5105|01",
                                                                "T1|01|5100|02"}));
  ASSERT_EQ(printer_.jobs().size(), 1u);
  EXPECT_NE(printer_.jobs()[0].text.find("T1          01 5103"), std::string::npos) << printer_.jobs()[0].text;
  // The total copy lost its expenditure detail; every copy has its tag k.
  EXPECT_EQ(rowsOf("l11T_C").size(), kT.size() - 2);
  for (const char* c : {"l11F_C", "l11D_C", "l11T_C", "functdez_c"}) EXPECT_TRUE(hasK(c)) << c;
  expectWhole(run_.local("l11T_C.dbf"), 0);
}

TEST_F(Sections, TheRevenueCheckPrintsEveryRowButTypeThirtyInTitleIndicatorPositionOrder) {
  term_.press(key::Enter, 3);
  verif_f_d_ds(run_, {});
  std::vector<std::string> merged;
  // The revenue table has no suma03 and dif, so the last two fields are cut:
  // "60.00|40.00|100.00|100.00|0.00" ends as "60.00|40.00|100.00". The keys are the same as for
  // expenditure, so the two detail rows of kT are absent here too.
  for (const std::string& r : kMerged) merged.push_back(r.substr(0, r.rfind('|', r.rfind('|') - 1)));
  EXPECT_EQ(rowsOf("functdez"), merged);
  // Position comes last in this order, so 5100 with position 02 stands second; in the expenditure
  // listing, where position precedes the indicator, it is last.
  EXPECT_EQ(keys(rowsOf("s_funct")),
            (std::vector<std::string>{"T1|02|490101|01", "T1|01|5100|02", "T1|01|5102|01", "T1|01|5103|01",
                                      "T1|01|5104|01", "T1|01|5105|01", "T1|01|9801|01", "T1|01|9902|01",
                                      "T2|01|5102|02"}));
  EXPECT_EQ(printer_.jobs().size(), 1u);
}

TEST_F(Sections, AMissingCopyIsNamedAndNothingIsTouched) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"l11F_V", "l11F_V nu exista - Reluati editare venituri"},
      {"l11D_V", "l11D_V nu exista- Reluati editare venituri"},
      {"l11T_V", "l11T_V nu exista- Reluati editare venituri"},
      {"l11F_C", "l11F_C nu exista- Reluati editare cheltuieli"},
      {"l11D_C", "l11D_C nu exista - Reluati editare cheltuieli"},
      {"l11T_C", "l11T_C nu exista- Reluati editare cheltuieli"},
  };
  for (const auto& [copy, text] : cases) {
    // Both kinds are rebuilt for each case, so a tag or a purge left by one case cannot hide or
    // cause a failure in the next.
    copies("V");
    copies("C");
    std::filesystem::rename(run_.local(copy + ".dbf"), run_.workdir / "away.dbf");
    const std::string before = files("functdez") + files("functdez_c");
    term_.press(key::Enter);
    (copy.back() == 'V' ? verif_f_d_ds : verif_f_d_ch_ds)(run_, {});
    // The texts are matched letter for letter, including the uneven blanks around the dash, so
    // tidying a message in the check breaks its case here.
    EXPECT_TRUE(term_.showed(text + "    Tastati ENTER")) << text;
    EXPECT_EQ(term_.pending(), 0u) << copy;
    EXPECT_EQ(files("functdez") + files("functdez_c"), before) << copy;
    // The other five copies must still lack k, even those named before the missing one: all copies
    // of a kind are looked for before the first is indexed.
    for (const char* c : {"l11F_V", "l11D_V", "l11T_V", "l11F_C", "l11D_C", "l11T_C"})
      if (c != copy) {
        EXPECT_FALSE(hasK(c)) << copy << " " << c;
      }
    std::filesystem::rename(run_.workdir / "away.dbf", run_.local(copy + ".dbf"));
  }
  EXPECT_TRUE(printer_.jobs().empty());
}

TEST_F(Sections, ATotalCopyKilledWhileItIsPurgedOpensWhole) {
  const std::vector<std::string> before = rowsOf("l11T_C");
  int killed = 0, fresh = 0;
  for (int point = 1; point <= 8; ++point) {
    copies("C");
    // The probe gets the number of the step just reached. SIGKILL cannot be caught, so no
    // destructor or flush runs in the child and the disk stays as that step left it.
    const auto die = [point](int s) {
      if (s == point) ::kill(::getpid(), SIGKILL);
    };
    term_.press(key::Enter, 3);
    // A result other than -1 means the child was not killed, as happens when the check has fewer
    // steps than this point; there is then nothing to examine. The parent's own queue of keys is
    // not read, so pending() is of no use here.
    if (kempa::test::inChild([&] { verif_f_d_ch_ds(run_, {die}); }) != -1) continue;
    ++killed;
    expectWhole(run_.local("l11T_C.dbf"), point);
    const std::vector<std::string> now = rowsOf("l11T_C");
    EXPECT_TRUE(now == before || now.size() == before.size() - 2) << "point " << point;
    fresh += now.size() == before.size() - 2;
  }
  // Without these two counts the test would pass if the probe were never called, or if no kill
  // came late enough to leave the nine purged rows.
  EXPECT_GT(killed, 0);
  EXPECT_GT(fresh, 0);
}

TEST_F(Sections, AComparisonTableOpenElsewhereStopsTheCheckBeforeAnyWrite) {
  const std::string before = files("functdez_c");
  const std::string copiesBefore =
      kempa::test::readFile(run_.local("l11F_C.dbf")) + kempa::test::readFile(run_.local("l11T_C.dbf"));
  OtherStation other(run_.local("functdez_c.dbf"), OtherStation::Does::openShared);
  // If the other process did not hold the table, the check would run normally and the failures
  // below would point at the wrong cause.
  ASSERT_TRUE(other.holding());
  term_.press(key::Enter);
  verif_f_d_ch_ds(run_, {});
  EXPECT_TRUE(term_.showed("EROARE"));
  other.release();
  EXPECT_EQ(files("functdez_c"), before);
  EXPECT_EQ(kempa::test::readFile(run_.local("l11F_C.dbf")) + kempa::test::readFile(run_.local("l11T_C.dbf")),
            copiesBefore);
  // The missing tag shows the order of work: the comparison table is obtained before the F copy is
  // indexed.
  EXPECT_FALSE(hasK("l11F_C"));
  EXPECT_TRUE(printer_.jobs().empty());
}

}  // namespace
}  // namespace kempa::transfers::test
