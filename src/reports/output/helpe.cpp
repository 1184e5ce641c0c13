// helpe: the help pages of the output menu, small drawings of how each model lays holders and
// indicators down the page.
#include "platform/screen/help.h"
#include "reports/output/output.h"

namespace kempa::output {

namespace {

// The title and the prompt travel to `screen::showHelp` as arguments of their own and belong to no
// page, so a page's line count includes neither of them. All the wording here and in the pages is
// Romanian written without diacritics.
constexpr const char* kHelpTitle = "Explicatii suplimentare";
// The two leading blanks are part of the text. The prompt tells the user to press ENTER, so its
// wording has to stay in step with the key the help screen waits for.
constexpr const char* kHelpPrompt = "  Tastati ENTER";

const std::vector<screen::HelpPage>& pages() {
  // Each inner brace is one page and each string in it one screen line, with "" for a blank line.
  // The comma after every string matters: without it the compiler joins two neighbouring literals
  // and the page silently loses a line. The drawings line up only in a fixed-width font with one
  // column per character, so a changed cell must keep its width: in the two-amount tables the
  // cells are 38, 13 and 13 wide, which with three blanks of margin and four bars makes 71
  // columns. The first page is the tallest, at 15 lines with its blank ones.
  static const std::vector<screen::HelpPage> p = {
      {
          "Exemplele urmatoare dau o imagine a modului in care o situatie isi structureaza",
          "informatia; studiati-le mai ales pentru asezarea pe verticala a titularilor si",
          "a indicatorilor.",
          "",
          "A. Macheta",
          "",
          "        EXECUTIA DE CASA A BUGETULUI DE STAT LA DATA ..........",
          "   +--------------------------------------+-------------+-------------+",
          "   | Denumire indicator                   |    Plan     |  Realizari  |",
          "   +--------------------------------------+-------------+-------------+",
          "   | VENITURI TOTAL                       |   ........  |   ........  |",
          "   |   Impozit pe profit                  |   ........  |   ........  |",
          "   |   Impozit pe venit                   |   ........  |   ........  |",
          "   |   Taxa pe valoarea adaugata          |   ........  |   ........  |",
          "   +--------------------------------------+-------------+-------------+",
      },
      {
          "B.  Indicatori/Titulari -fisa",
          "",
          "   pagina 1:        CAPITOLUL 5101 AUTORITATI PUBLICE",
          "   +--------------------------------------+-------------+-------------+",
          "   | Titular                              |    Plan     |  Realizari  |",
          "   +--------------------------------------+-------------+-------------+",
          "   | TOTAL BUGET DE STAT                  |   ........  |   ........  |",
          "   | Ministerul ......                    |   ........  |   ........  |",
          "   | Ministerul ......                    |   ........  |   ........  |",
          "   +--------------------------------------+-------------+-------------+",
          "   pagina 2:        CAPITOLUL 5102 ......  (acelasi tabel)",
      },
      {
          "C.  Indicatori/Titulari -continua",
          "",
          "                    TITLUL SITUATIEI",
          "   +--------------------------------------+-------------+-------------+",
          "   | Indicator / Titular                  |    Plan     |  Realizari  |",
          "   +--------------------------------------+-------------+-------------+",
          "   | CAPITOLUL 5101 AUTORITATI PUBLICE    |             |             |",
          "   |   TOTAL BUGET DE STAT                |   ........  |   ........  |",
          "   |   Ministerul ......                  |   ........  |   ........  |",
          "   | CAPITOLUL 5102 ......                |             |             |",
          "   |   TOTAL BUGET DE STAT                |   ........  |   ........  |",
          "   |   Ministerul ......                  |   ........  |   ........  |",
          "   +--------------------------------------+-------------+-------------+",
      },
      {
          "D. -Specifica pentru situatiile bugetului (cont de executie)",
          "",
          "E.  Titulari/Indicatori -fisa",
          "",
          "   pagina 1:        MINISTERUL ......",
          "   +--------------------------------------+-------------+-------------+",
          "   | Indicator                            |    Plan     |  Realizari  |",
          "   +--------------------------------------+-------------+-------------+",
          "   | 5101 Autoritati publice              |   ........  |   ........  |",
          "   | 6502 Invatamint                      |   ........  |   ........  |",
          "   +--------------------------------------+-------------+-------------+",
          "   pagina 2:        MINISTERUL ......  (acelasi tabel)",
      },
      {
          "F. Titulari/Indicatori  -continua",
          "",
          "   +--------------------------------------+-------------+-------------+",
          "   | Titular / Indicator                  |    Plan     |  Realizari  |",
          "   +--------------------------------------+-------------+-------------+",
          "   | TOTAL BUGET DE STAT                  |             |             |",
          "   |   5101 Autoritati publice            |   ........  |   ........  |",
          "   | MINISTERUL ......                    |             |             |",
          "   |   5101 Autoritati publice            |   ........  |   ........  |",
          "   |   6502 Invatamint                    |   ........  |   ........  |",
          "   +--------------------------------------+-------------+-------------+",
          "",
          "G. -Specifica pentru executia finaciara prin trezorerii",
      },
      {
          "H. Tabelar -simplu",
          "",
          "   +-----------------------+----------+----------+----------+",
          "   | Titular               |   5101   |   5102   |   6502   |",
          "   +-----------------------+----------+----------+----------+",
          "   | TOTAL BUGET DE STAT   | ........ | ........ | ........ |",
          "   | Ministerul ......     | ........ | ........ | ........ |",
          "   | Ministerul ......     | ........ | ........ | ........ |",
          "   +-----------------------+----------+----------+----------+",
      },
      {
          "J.  Tabelar -continuu",
          "",
          "   +-----------------------+----------+----------+----------+",
          "   | Titular / trimestru   |   5101   |   5102   |   6502   |",
          "   +-----------------------+----------+----------+----------+",
          "   | TOTAL BUGET DE STAT   |          |          |          |",
          "   |   trimestrul I        | ........ | ........ | ........ |",
          "   |   trimestrul II       | ........ | ........ | ........ |",
          "   | Ministerul ......     |          |          |          |",
          "   |   trimestrul I        | ........ | ........ | ........ |",
          "   +-----------------------+----------+----------+----------+",
          "",
          "K, L, M, N -Specifice pentru situatiile bugetului sau pentru executiile prin trezorerii",
      },
      {
          "P. -Comunicari",
          "",
          "   Anexa nr. ....",
          "        ANTETUL PAGINII",
          "   MINISTERUL ......                                   Cod....../pagina..",
          "   +--------------------------------------+-------------+-------------+",
          "   | Indicator                            |    Plan     |  Realizari  |",
          "   +--------------------------------------+-------------+-------------+",
          "   | 5101 Autoritati publice              |   ........  |   ........  |",
          "   | 6502 Invatamint                      |   ........  |   ........  |",
          "   +--------------------------------------+-------------+-------------+",
      },
  };
  // The reference stays good until the program ends, because the list is a function-local static;
  // the caller gets it without a copy and cannot change it.
  return p;
}

}  // namespace

// Shows the pages in list order under one title and one prompt. It takes the terminal and not a
// `Run`, unlike the modules entered in `registerOutput`: it opens no table, sets no `varer` and
// installs no error handler, so a change to the help texts cannot alter a report. To read the
// drawings together, compare them in pairs: B and E start a new page for each outer heading, while
// C and F run on down one table; B and C put the indicator outside and the holder inside, E and F
// the reverse. H and J move the indicators into columns, and J adds a row per quarter under each
// holder.
void helpe(screen::Terminal& t) { screen::showHelp(t, kHelpTitle, pages(), kHelpPrompt); }

}  // namespace kempa::output
