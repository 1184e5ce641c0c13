// `helpsec`: the help page on sector codes of the budget-holder maintainer (F1).
#include "reference/actindds.h"

namespace kempa::reference {

std::string helpsecTitle() { return "CODURILE DE SECTOR"; }

std::vector<std::string> helpsec() {
  return {
      "                      CODURILE DE SECTOR",
      "",
      "  1 - sector de stat (ministere si alte institutii centrale)",
      "  2 - sector local (judete)",
      "  3 - sector compus din sectoarele 1 si 2",
      "  4 - activitate proprie a judetului",
      "  5 - municipii",
      "  6 - orase",
      "  7 - comune",
      "  0 - sector compus din sectoarele 1, 2, 4, 5, 6 si 7",
      "",
      "  Totalul unui sector se introduce astfel: se marcheaza \"total sector\",",
      "  codul unitatii \"00\", \"nefiscal\", codul de clasificatie necompletat.",
      "",
      "  Observatii:",
      "  - sectoarele 3 si 0 se obtin prin centralizare si prelucrare;",
      "  - sectoarele 1 si 2 se folosesc numai la nivel central;",
      "  - sectoarele 4, 5, 6 si 7 se folosesc la nivel teritorial.",
  };
}

}  // namespace kempa::reference
