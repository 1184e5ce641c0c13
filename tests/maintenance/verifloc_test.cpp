// The horizontal check: the differing rows listed with their difference, the batch left byte for
// byte, the print or the PDF notice, and an empty listing when nothing differs.
#include <gtest/gtest.h>

#include "utilities.h"

namespace kempa::maintenance::test {
namespace {

class Verifloc : public Utilities {
 protected:
  void SetUp() override {
    layouts();
    make("nomopc", {{"3", "1", "1234", "10", "SPITALUL ORASENESC", "1", "SPITALUL ORASENESC"}});
  }
  std::string listing() { return kempa::test::readFile(run_.workdir / "verifdef"); }
};

TEST_F(Verifloc, ListsTheDifferingRowWithItsDifferenceAndLeavesTheBatch) {
  makeBatch("0102", {row("21", "01", "5100", "", "9", "n", {"100", "25", "25", "25", "25", "0", "0", "0", "0", "7"}),
                     row("21", "02", "510001", "", "9", "n", {"100", "30", "30", "30", "0", "0", "0", "0", "0", "7"})});
  const std::string before = kempa::test::readFile(batchFile("0102"));
  term_.press(key::Enter).press(key::Enter, 3);  // the batch; the print dialog
  run(verifloc);
  EXPECT_EQ(kempa::test::readFile(batchFile("0102")), before);
  const std::string l = listing();
  EXPECT_NE(l.find("510001"), std::string::npos) << l;
  EXPECT_NE(l.find("10,00"), std::string::npos) << l;
  EXPECT_EQ(l.find("5100  "), std::string::npos) << l;
  EXPECT_NE(l.find("SPITALUL ORASENESC"), std::string::npos) << l;
  ASSERT_EQ(printer_.jobs().size(), 1u);
  EXPECT_NE(printer_.jobs()[0].text.find("10,00"), std::string::npos);
  EXPECT_TRUE(term_.showed("**VERIFICARE LOT PE ORIZONTALA ( AN=SUMA TRIMESTRE )**"));
}

TEST_F(Verifloc, APdfBesideGivesTheNoticeInPlaceOfThePrint) {
  makeBatch("0102", {row("21", "02", "510001", "", "9", "n", {"100", "30", "30", "30"})});
  kempa::test::writeFile(run_.workdir / "verifdef.pdf", "%PDF");
  term_.press(key::Enter).press(key::Enter);
  run(verifloc);
  EXPECT_TRUE(term_.showed("Fisierul rezultat este VERIFDEF.PDF"));
  EXPECT_TRUE(printer_.jobs().empty());
  EXPECT_NE(listing().find("10,00"), std::string::npos);
}

TEST_F(Verifloc, NoDifferenceGivesAnEmptyListing) {
  makeBatch("0102", {row("21", "01", "5100", "", "9", "n", {"100", "25", "25", "25", "25"})});
  kempa::test::writeFile(run_.workdir / "verifdef.pdf", "%PDF");
  term_.press(key::Enter).press(key::Enter);
  run(verifloc);
  EXPECT_EQ(listing().find("5100"), std::string::npos);
  EXPECT_FALSE(term_.showed("EROARE"));
}

}  // namespace
}  // namespace kempa::maintenance::test
