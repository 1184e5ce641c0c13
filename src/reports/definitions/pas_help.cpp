// The four pages of the help of the situation maintenance.
#include "reports/definitions/pas_impl.h"

namespace kempa::definitions {

// Each inner vector is one page and each string one line, with an empty string as a blank line;
// the F1 trap in `pas` hands the pages to showHelp in this order. The text is display only, so a
// change to the accepted input has to be repeated here by hand. On the second page, blanks, t and
// * are the characters the unit field in `sectors` accepts, over its 10 positions. The last two
// pages go with the types picked in rowsOfLine and the patterns given to pasind. Spaces inside the
// strings line up the columns, and continuation lines are indented to match.
std::vector<std::vector<std::string>> helppaPages() {
  return {
      {
          "Situatiile de iesire se codifica printr-un cod intern si se grupeaza in lucrari,",
          "codificate la fel.",
          "",
          "Fiecare situatie are:",
          "  - un titlu (antetul, macheta ANT + 3 cifre);",
          "  - un model de cap de tabel (macheta CAP + 3 cifre);",
          "  - continutul ca titulari;",
          "  - continutul ca indicatori;",
          "  - coloanele de sume;",
          "  - pozitia fiecarei sume in situatie.",
      },
      {
          "Selectarea titularilor",
          "",
          "Sectoare: 00 - 09, fiecare sectorul cifrei a doua.",
          "Pseudo-sectoare:",
          "  10 = sectoarele 1, 2, 3",
          "  11 = sectoarele 0, 4, 8, 9",
          "  12 = sectoarele 0, 1, 2, 3, 4, 8, 9",
          "  13 = teritoriu: 0, 4 activitate proprie judet, 5 municipii, 6 orase, 7 comune",
          "",
          "TITULAR:",
          "  blanc (10 spatii)  Total sector",
          "  tttttttttt         Titulari (fara total sector)",
          "  **********         Total sector si titulari",
      },
      {
          "Selectarea indicatorilor (1)",
          "",
          "  *          (cel putin primul caracter *) genereaza toti indicatorii tipului ales",
          "  cifre      indicatori expliciti (exemplu: capitol 5101)",
          "  CCCC/cccc  luat ca atare pentru tipurile 09, 10, 13, 14: grupa, titlul, articolul",
          "             sau alineatul sub toate capitolele",
          "",
          "  01 capitol:               * sau 5101",
          "  02 subcapitol:            *, 5101, 5101** sau 510101",
          "  03 paragraf:              *, 5101, 5101****, 51010101",
          "  09 grupe la capitol:      *, 5101, 510101, CCCC01 (grupa 01 la toate capitolele)",
          "  10 titlu la capitol:      *, 5101, 510120, CCCC20",
          "  13 art/titlu la capitol:  *, 5101, 51012001, CCCC2001",
          "  14 aln/art/titlu la cap:  *, 5101, 5101200101, 500181**** (toate articolele si",
          "                            alineatele titlului 81), CCCC100230",
      },
      {
          "Selectarea indicatorilor (2)",
          "",
          "  15 titlu la subcapitol:   *, 5101****, 51010120",
          "  16 art/titlu la subcap:   *, 5101, 5101******, 5101012001",
          "  17 aln/art/titlu la subc: *, 5101, 5101********, 510101200101",
          "  18 titlu la paragraf:     *, 5101, 5101010120",
          "  19 art. la paragraf:      *, 5101, 510101012001",
          "  20 aln. la paragraf:      *, 5101, 65010301100230",
          "  25 formular + rind:       *, 08001 (formular 08 rind 001)",
          "  26 cap, form, rind:       *, 510108001 (capitol 5101, formular 08, rind 001),",
          "                            510108***",
          "  50 total:                 *, 5001 sau 000104",
          "  30 indicator independent: *, 510001 (partea 5100, sursa 01)",
      },
  };
}

}  // namespace kempa::definitions
