// The standard batch and the comparison with it: the two builds over one small term index, the
// surplus rows of a batch by form, type and code, the listing with class codes, an empty LOTST,
// the register held by another workstation, and a purge killed anywhere.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "fixture.h"
#include "install/installer.h"
#include "platform/base/fsname.h"
#include "platform/base/text.h"
#include "platform/report/printer.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"
#include "transfers/batch_checks.h"

namespace kempa::transfers::test {
namespace {

namespace tb = kempa::table;
using kempa::test::OtherStation;

// Supplies the tables that the builds and the comparison read: an empty template and listing
// table, a register with one holder, the term index and the correlations. LOTST is left out on
// purpose, because the first build has to create it.
class Standard : public Transfers {
 protected:
  Standard() {
    run_.printer = &printer_;
    for (const char* n : {"lot0000", "ll20"}) make(n, run_.local(std::string(n) + ".dbf"), {});
    make("nomopc", run_.shared("nomopc.dbf"), {{"3", "1", "111", "01", "MINISTER", "1", "MINISTER"}});
    // fd, ff, tipind, codind, coloana, pozitie, log
    make("dfixx", run_.shared("dfi02.dbf"),
         {
             {"21", "21", "01", "5102", "", "1", "0002"},
             {"21", "21", "10", "510210", "", "2", "0002"},
             {"21", "21", "01", "5102", "", "1", "0003"},      // a second correlation of 5102
             {"21", "21", "02", "510201", "", "2", "0003"},    // only in a blocked one
             {"21", "21", "09", "510201", "", "1", "0006"},    // next to 02/510201 in key order
             {"80", "21", "50", "5002", "", "1", "0001"},      // a group correlation
             {"20", "20", "01", "0702", "", "1", "0001"},
             {"01", "01", "25", "01085", "", "1", "0001"},     // a form-row term
             {"21", "20", "02", "070201", "", "1", "0007"},    // form 20 used only by form 21
             {"21", "21", "01", "6602", "", "1", "0004"},      // blocked by the utilities
             {"21", "21", "10", "510210", "", "1", "0006"},
         });
    // Only form, log and tipbl differ between the correlations. The monthly build takes terms
    // whose correlation has tipbl "n" and leaves out those with "d" or "b", so 6602 under log 0004
    // is missing from its rows but present in the quarterly ones.
    const auto c = [](const char* form, const char* log, const char* tipbl) {
      return install::Row{"02", form, log, tipbl, "", "", "1", "0", "1", "x", "x", "1"};
    };
    make("corel", run_.shared("corel.dbf"),
         {c("21", "0002", "n"), c("21", "0003", "d"), c("21", "0004", "b"), c("21", "0006", "n"),
          c("21", "0007", "n"), c("20", "0001", "n"), c("80", "0001", "n")});
    for (const install::LayoutDef& l : cat_.layouts())
      if (l.name == "lisparaz") kempa::test::writeFile(run_.workdir / "lisparaz.lay", l.text);
  }

  // The definition and the file are named separately because they can differ, as with dfixx and
  // dfi02.dbf. The name must be in the catalogue, since the result of find is dereferenced
  // unchecked, and each row lists its values in the definition's column order.
  void make(const std::string& def, const std::filesystem::path& file, const std::vector<install::Row>& rows) {
    tb::Table t = install::createTable(*cat_.find(def), file);
    install::appendRows(t, *cat_.find(def), rows);
  }

  // LOTST as "form|type|code|nrval|tipunt codsect octv octbl", in record order.
  std::vector<std::string> lotst() {
    // A row such as "21|01|5102|9|321n" ends with tipunt 3, codsect 2, a blank codord, octv 1 and
    // octbl n. A codord that was not blank would lengthen this last part and fail the comparison.
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(run_.local("lotst.dbf"), {tb::Access::Shared, true});
    for (t.goTop(); !t.eof(); t.skip())
      out.push_back(t.str("codform") + "|" + t.str("tipind") + "|" + rtrim(t.str("codind")) + "|" +
                    t.num("nrval").toString(0) + "|" + t.str("tipunt") + t.str("codsect") + rtrim(t.str("codord")) +
                    t.num("octv").toString(0) + t.str("octbl"));
    return out;
  }

  std::vector<std::string> tags(const std::string& name) {
    std::vector<std::string> out;
    for (const tb::TagSpec& s : tb::Table::open(run_.local(name + ".dbf"), {tb::Access::Shared, true}).tags())
      out.push_back(lowerAscii(s.name));
    return out;
  }

  report::SinkPrinter printer_;
};

TEST_F(Standard, TheTwoBuildsTakeTheirTermsOneRowPerFormTypeAndCode) {
  struct Case {
    const char* name;
    void (*build)(kempa::Run&, const SwapProbe&);
    int keys;
    std::vector<std::string> rows;
    std::vector<std::string> shown;
  };
  // Quarterly, eleven terms less the one of type 25 and the two repeats of 5102 and 510210 leave
  // eight rows. Monthly, six terms have an active correlation of form 20 or 21, and 510210 comes
  // from both 0002 and 0006, hence one duplicate and five rows. The term 5002 is left out there
  // although its correlation is active, because that one is of form 80.
  const std::vector<Case> cases = {
      {"quarterly: every type but 25, form by chapter, 7 and 9 values",
       crealotst,
       1,
       {"21|01|5102|9|321n", "21|10|510210|9|321n", "21|02|510201|9|321n", "21|09|510201|9|321n",
        "21|50|5002|9|321n", "20|01|0702|7|321n", "20|02|070201|7|321n", "21|01|6602|9|321n"},
       {"Creare lot standard din fis. DFI02", "S-a creat LOTST din fis. DFI02", "                       tastati enter"}},
      {"monthly: active correlations of forms 20 and 21, the term's form, 7 values",
       crealotst_luna,
       3,
       {"21|01|5102|7|321n", "21|10|510210|7|321n", "21|09|510201|7|321n", "20|01|0702|7|321n",
        "20|02|070201|7|321n"},
       {"Creare lot standard din fis. DFI02-lunar", "LOT-ul CONTINE         1 INDICATORI DUBLI",
        "**** S-AU STERS INREGISTRARILE DUBLE", "S-a creat LOTST-LUNAR din fis. DFI02"}},
  };
  for (const Case& c : cases) {
    // Removing the table and its index forces the first pass to create LOTST. The second pass
    // finds it filled and must end with the same rows, so a refill that only appended would show
    // up as doubled rows.
    std::filesystem::remove(run_.local("lotst.dbf"));
    std::filesystem::remove(run_.local("lotst.cdx"));
    for (int pass = 0; pass < 2; ++pass) {  // made from lot0000, then refilled in place
      term_.press(key::Enter, c.keys);
      c.build(run_, {});
      EXPECT_EQ(lotst(), c.rows) << c.name << " pass " << pass;
      for (const std::string& s : c.shown) EXPECT_TRUE(term_.showed(s)) << c.name << ": " << s;
      // Together with the exact number of keys queued above, this fixes how many times each build
      // waits for the user.
      EXPECT_EQ(term_.pending(), 0u) << c.name;
      expectWhole(run_.local("lotst.dbf"), pass);
    }
  }
  // The quarterly build gives a new LOTST k2; a refill keeps the tags the table has.
  EXPECT_EQ(tags("lotst"), (std::vector<std::string>{"titind", "indtit"}));
  term_.press(key::Enter);
  crealotst(run_, {});
  EXPECT_EQ(tags("lotst"), (std::vector<std::string>{"titind", "indtit"}));
}

TEST_F(Standard, TheTermIndexHeldElsewhereLeavesLotstAsItWas) {
  term_.press(key::Enter);
  crealotst(run_, {});
  // The eight quarterly rows differ from the five that a monthly build would give, so even a
  // completed refill would be noticed below.
  const std::vector<std::string> before = lotst();
  OtherStation other(run_.shared("dfi02.dbf"), OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.press(key::Enter, 3);
  crealotst_luna(run_, {});
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(term_.showed("S-a creat LOTST-LUNAR din fis. DFI02"));
  EXPECT_EQ(lotst(), before);
}

// The comparison over a LOTST of three indicators; holder 111 of sector 1 is registered with
// class 01, holder 222 of sector 2 is not.
class Comparison : public Standard {
 protected:
  Comparison() { freshBatch(); }

  // Puts back both sides of the comparison, so a test can call it again after a run has changed
  // the batch. The values 1 to 10 number the records and let a surviving row be traced to its
  // source.
  void freshBatch() {
    lotstRows({{"21", "01", "5102"}, {"21", "02", "510201"}, {"20", "01", "0702"}});
    batch("lot0102", {
                         {"21", "01", "5102", {{1, 1}}, "3", "1", "111"},
                         {"21", "01", "5102", {{1, 2}}, "3", "2", "222"},
                         {"20", "01", "5102", {{1, 3}}, "3", "1", "111"},    // another form
                         {"21", "09", "510201", {{1, 4}}, "3", "1", "111"},  // another type
                         {"21", "02", "510201", {{1, 5}}, "3", "1", "111"},
                         {"01", "25", "01085", {{1, 6}}, "3", "1", "111"},   // another form
                         {"21", "05", "20", {{1, 7}}, "3", "2", "222"},      // a type not listed
                         {"20", "01", "1102", {{1, 8}}, "3", "2", "222"},
                         {"21", "30", "X1", {{1, 9}}, "3", "1", "111"},
                         {"21", "01", "5102", {{1, 10}}, "3", "1", "111"},   // marked earlier
                     },
          "lot0000");
    // Record 10 matches LOTST but is already marked as deleted. It disappears in the purge without
    // counting as surplus, so the screen reports 4 and not 5.
    tb::Table t = tb::Table::open(run_.local("lot0102.dbf"), {tb::Access::Exclusive});
    t.go(10);
    t.markDeleted();
  }

  // Replaces LOTST with rows in the shape the builds give them, with tipunt 3, sector 2 and no
  // holder. Each inner list needs form, type and code; an empty outer list gives a LOTST without
  // indicators.
  void lotstRows(const std::vector<std::vector<std::string>>& rows) {
    std::vector<V> vs;
    for (const auto& r : rows) vs.push_back({r[0], r[1], r[2], {}, "3", "2", ""});
    batch("lotst", vs, "lot0000");
  }

  std::vector<std::string> list(const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& r : kempa::test::tableRows(run_.local(name + ".dbf"))) out.push_back(r);
    return out;
  }
};

// By their values these are records 1, 2, 5, 6 and 7. Records 3, 4, 8 and 9 are surplus: record 3,
// for example, has a type and code known to LOTST, but under form 21 and not 20. Form 01 and type
// 05 lie outside the comparison and stay.
const std::vector<std::string> kKept = {"21|01|5102|1|1.00", "21|01|5102|1|2.00", "21|02|510201|1|5.00",
                                        "01|25|01085|1|6.00", "21|05|20|1|7.00"};

TEST_F(Comparison, SurplusRowsLeaveTheBatchAndAreListedWithTheirClass) {
  term_.line("0102").press(key::Enter).press(key::Enter, 3);
  complst(run_, {});
  EXPECT_EQ(rows("lot0102"), kKept);
  EXPECT_TRUE(term_.showed("ind in plus         4"));
  EXPECT_TRUE(term_.showed("s-au sters indicatorii in plus"));
  EXPECT_TRUE(term_.showed("Se poate lista fisierul LISPARAZ.PDF"));
  // In the walk's order (form, type, code), then by sector and class.
  EXPECT_EQ(list("ll20"), (std::vector<std::string>{"3|2|222|**|20|01|1102", "3|1|111|01|20|01|5102",
                                                    "3|1|111|01|21|09|510201", "3|1|111|01|21|30|X1"}));
  EXPECT_EQ(list("ll2_s"), (std::vector<std::string>{"3|1|111|01|20|01|5102", "3|1|111|01|21|09|510201",
                                                     "3|1|111|01|21|30|X1", "3|2|222|**|20|01|1102"}));
  ASSERT_EQ(printer_.jobs().size(), 1u);
  EXPECT_NE(printer_.jobs()[0].text.find("111        01   21 09 510201"), std::string::npos) << printer_.jobs()[0].text;
  expectWhole(run_.local("lot0102.dbf"), 0);
  // A second comparison finds nothing, still lists, and keeps the rows.
  term_.line("0102").press(key::Enter).press(key::Enter, 3);
  complst(run_, {});
  EXPECT_EQ(rows("lot0102"), kKept);
  EXPECT_TRUE(term_.showed("ind in plus         0"));
  // The listing table is emptied at the start of a comparison and does not gather rows from one
  // run to the next.
  EXPECT_TRUE(list("ll20").empty());
}

TEST_F(Comparison, NothingIsDeletedWhenItCannotCompare) {
  const std::string before = files("lot0102");
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* code;
    const char* shown;
  };
  // Declared before the cases because their lambdas hold it by reference, and kept outside them so
  // that the lock lasts from one prepare() through the run that follows.
  std::unique_ptr<OtherStation> other;
  const std::vector<Case> cases = {
      {"an empty LOTST", [&] { lotstRows({}); }, "0102", "LOTST nu contine indicatori"},
      {"the register open elsewhere",
       [&] {
         lotstRows({{"21", "01", "5102"}});
         other = std::make_unique<OtherStation>(run_.shared("nomopc.dbf"), OtherStation::Does::openShared);
       },
       "0102", "EROARE"},
      {"a batch that is not there", [&] { other.reset(); }, "0199", "lot0199 nu exista    Tastati ENTER"},
  };
  // The cases depend on their order: the second refills the LOTST emptied by the first, and the
  // third frees the register before it asks for a batch that does not exist.
  for (const Case& c : cases) {
    c.prepare();
    term_.line(c.code).press(key::Enter);
    complst(run_, {});
    EXPECT_TRUE(term_.showed(c.shown)) << c.name;
    EXPECT_EQ(files("lot0102"), before) << c.name;
    EXPECT_TRUE(list("ll20").empty()) << c.name;
  }
  // Esc at the untouched code returns at once.
  term_.press(key::Esc);
  complst(run_, {});
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Comparison, APurgeKilledAnywhereLeavesTheOldBatchOrTheNewWhole) {
  const std::vector<std::string> before = rows("lot0102");
  int killed = 0, fresh = 0;
  for (int point = 1; point <= 8; ++point) {
    // The child works on the same files as the parent, so a kill after the swap leaves a purged
    // batch behind. Each point must start again from the ten records.
    freshBatch();
    const auto die = [point](int s) {
      if (s == point) ::kill(::getpid(), SIGKILL);
    };
    term_.line("0102").press(key::Enter).press(key::Enter, 3);
    if (kempa::test::inChild([&] { complst(run_, {die}); }) != -1) continue;
    ++killed;
    expectWhole(run_.local("lot0102.dbf"), point);
    const std::vector<std::string> now = rows("lot0102");
    // A batch with only some of the surplus rows gone, or with none left at all, equals neither
    // list and fails.
    EXPECT_TRUE(now == before || now == kKept) << "point " << point;
    fresh += now == kKept;
  }
  EXPECT_GT(killed, 0);
  EXPECT_GT(fresh, 0);
}

}  // namespace
}  // namespace kempa::transfers::test
