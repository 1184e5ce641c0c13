// `lisorg`: the listing of the budget-holder register through its report layout into the file
// `lisorg` of the working directory.
#include <chrono>

#include "common/guard.h"
#include "platform/screen/message.h"
#include "reference/actindds.h"
#include "reference/actindds_rules.h"
#include "reference/frame.h"
#include "reference/lisind.h"

namespace kempa::reference {

namespace {

namespace tb = kempa::table;

constexpr const char* kPanelTitle = "<<<LISTARE NOMENCLATOR TITULARI>>>";
constexpr const char* kPrompt = "TASTATI optiunea dorita :";
constexpr const char* kNotice = "Se poate lista fisierul LISORG.PDF";
constexpr const char* kTable = "nomopc";

const std::vector<std::string> kOptions{"1-CLASIFICATIE IN PROFIL DEPARTAMENTAL", "2-JUDETE",
                                        "3-LISTARE INTEGRALA", "4-IESIRE(renuntare la listare)"};

}  // namespace

void lisorg(Frame& f) {
  ListingScreen cleared(f);
  auto digit = listingOption(f, kPanelTitle, kOptions, kPrompt, 4);
  if (!digit || *digit == 4) {
    f.term().screen().clear();
    return;
  }
  const std::string sector = *digit == 1 ? "1" : *digit == 2 ? "2" : "";
  tb::Table& t = f.t("nom");
  Step s(f.run());
  s.run(kTable, "set order to codclas", [&] {
    t.setOrder("codclas");
    if (!sector.empty()) {
      t.setFilter([sector](const tb::Table& r) { return r.str("codsect") == sector; });
    }
    t.goTop();
  });
  bool written = writeListing(f.run(), t, "lisorg", "lisorg");
  // The table is opened shared again in holder order, on its first row.
  f.reopen("nom", tb::Access::Shared);
  s.run(kTable, "set order to cheie1", [&] {
    tb::Table& r = f.t("nom");
    if (!r.isOpen()) return;
    r.setOrder("cheie1");
    r.goTop();
  });
  f.term().screen().clear();
  if (written) screen::notify(f.term(), {kNotice}, std::chrono::seconds(3));
}

}  // namespace kempa::reference
