// F1 of the correlation editor: six pages on the correlation language and the editor's fields.
#include "correlations/corel.h"
#include "correlations/corel_impl.h"

namespace kempa::correlations {

namespace {

// Names the help as a whole and is handed over once, apart from the pages. Each page carries its
// own heading as its first string, followed by an empty line, so a change of title here leaves the
// page headings as they are. Like the page texts, it is Romanian written in plain ASCII letters
// without diacritics.
constexpr const char* kHelpTitle = "Explicatii Corelatii";
// Asks the user to press Enter. It is a separate argument of the help call and not a line of any
// page, so one wording serves all six pages and a new page needs no prompt of its own.
constexpr const char* kHelpPrompt = "Tastati Enter!";

}  // namespace

// Each inner vector is a page and each string a line; column alignment comes from spaces inside
// the literals. The pages teach the notation a user types, not the compiled text: division is `:`
// here because `/` separates type, code and column, whereas the evaluator reads `/` as division.
// Some rules restate code and must change with it: NR.SECV from 1 to 15 is the range evaluate()
// accepts, and DIFERENTA follows Expression::holds, so an equality of 100 and 98 holds with 2 but
// not with 1. TIPBL `d` is the state intcorLocked passes over.
std::vector<std::vector<std::string>> corelHelpPages() {
  return {
      {
          "Text explicativ privind corelatiile",
          "",
          "O corelatie este o egalitate sau o inegalitate intre un membru sting si un membru",
          "drept. Termenii membrilor sint indicatori sau rinduri ale unui formular ori ale",
          "unor formulare diferite, legati prin semne de operatie.",
          "",
          "Forma generala a unui termen:  semn  tip/cod/coloana",
          "  semn     + - * :      tip  doua cifre      cod  pina la 14 cifre",
          "  coloana  una sau doua cifre (lipsa: coloana 01)",
          "",
          "Tipuri de indicatori:",
          "  01 capitol            02 subcapitol          03 paragraf",
          "  07 alineat la articol la titlu               09 grupa la capitol",
          "  10 titlu la capitol   13 articol la capitol  14 alineat la capitol",
          "  15 titlu la subcapitol  16 articol la subcapitol  17 alineat la subcapitol",
          "  18 titlu la paragraf  19 articol la paragraf 20 alineat la paragraf",
          "  25 formular + rind    26 capitol + formular + rind",
          "  30 indicator independent  50 total          51 parte",
          "",
          "Tipul 50 (total): cod de 4 cifre pentru formularul de cheltuieli (ex. 50/5002),",
          "cod de 6 cifre pentru formularul de venituri (ex. 50/000201).",
      },
      {
          "Formular, rind si coloana unui termen",
          "",
          "Un rind de formular se scrie cu tipul 25: 25/rind intr-o corelatie a unui singur",
          "formular (ex. 25/085), 25/formular+rind intr-o corelatie intre formulare",
          "(ex. 25/01085). Coloana se scrie dupa inca o bara: 25/085/3.",
          "",
          "Semne:  +  adunare    -  scadere    *  inmultire    :  impartire",
          "",
          "Operatori de insumare intre doi termeni A si B de acelasi tip si lungime",
          "(suma lui A, B si a tuturor indicatorilor dintre ei, cu pasul dat):",
          "  %  pas 1           ex. 25/001%25/004 = 25/001+25/002+25/003+25/004",
          "  $  pas 100         ex. 02/510101$02/530101 = 02/510101+02/520101+02/530101",
          "  ^  pas 10000       ex. 03/51010101^03/53010101 (capitolele 51 la 53)",
          "  #  pas 1000000     ex. 14/5101200101#14/5301200101",
          "  ~  pas 10000000    ex. 17/51010120010101~... (cod de 11 caractere)",
          "  @  pas 100000000   ex. pentru coduri de 12 caractere",
          "",
          "Primul termen al unui membru si termenul de dupa \"(\" se scriu fara semn.",
      },
      {
          "Tipuri de indicatori, constante si codul indicatorului",
          "",
          "Constantele se scriu fara tip, ca numere intregi: 01/6602>=0, 01/5102>100.",
          "",
          "Codul unui indicator (pina la 14 caractere):",
          "  caractere 1-2  capitol          3-4  subcapitol (sursa la capitol)",
          "  caractere 5-6  paragraf         7-8  titlu",
          "  caractere 9-10 grupa sau articol   11-14 alineat",
          "",
          "Exemple, cite un termen pe tip:",
          "  01/5102   02/510201   03/51020103   07/5102200103   09/510201   10/510210",
          "  13/51022001   14/5102200103   15/51020110   16/5102011020",
          "  17/510201102001   18/5102010110   19/510201011020   20/51020101200103",
          "  25/085   26/510121085   30/1   50/5002   51/5101",
      },
      {
          "Codul coloanei",
          "",
          "Coloana se scrie dupa cod, despartita prin \"/\", cu cel mult doua caractere:",
          "  01/5102/03  sau  01/5102/3      coloana 3",
          "Zeroul din fata coloanei poate lipsi. Coloana 01 poate lipsi cu totul:",
          "  01/5102  este  01/5102/01",
      },
      {
          "Zerouri, paranteze si cimpurile ecranului",
          "",
          "Zerourile din fata rindurilor si coloanelor pot lipsi. Se pot folosi paranteze:",
          "  01/5102=(10/510210+10/510220)*2:2",
          "",
          "VARIANTA:  varianta de lucru (doua cifre, diferita de 00).",
          "FORMULAR:  un formular din setul variantei, sau 80 pina la 99 pentru",
          "           corelatii intre formulare.",
          "NR-COR:    numarul corelatiei in formular; se propune ultimul numar + 1, se poate",
          "           tasta altul (1 pina la 9999).",
      },
      {
          "Inainte de scrierea corelatiilor",
          "",
          "Formularele trebuie declarate in nomenclatorul de coloane ale formularelor, iar",
          "rindurile lor in nomenclatorul de indicatori, inainte de a scrie corelatiile.",
          "Formularele 80 pina la 99 doar grupeaza corelatii intre formulare.",
          "",
          "SECTOR:    gol pentru orice unitate, 1 stat, 2 local.",
          "TIP-COR:   gol, 0 sau 1 (1: corelatie folosita doar ca bifa).",
          "NR.SECV:   numarul de coloane consecutive pentru care corelatia este valabila",
          "           (1 pina la 15); peste 1, toti termenii au aceeasi coloana de inceput.",
          "TIPBL:     n activa, d blocata in editor; b blocata de utilitarele de blocare.",
          "           Numai corelatiile n se verifica.",
          "DIFERENTA: toleranta: corelatia este indeplinita cind diferenta absoluta dintre",
          "           cei doi membri este cel mult DIFERENTA (0 pina la 9999).",
      },
  };
}

namespace editor {

// Builds the pages anew on each call, so nothing is cached between two uses of the help. The
// nested vectors are a temporary that lives until the showHelp call has finished, which means that
// a reference to them must not be kept beyond it. Of the editor's own state this passes on only
// `term_`; no field of the correlation being edited is handed over or assigned here. Text belongs
// in corelHelpPages, so that adding a page leaves this call unchanged.
void Editor::helpco() { sc::showHelp(term_, kHelpTitle, corelHelpPages(), kHelpPrompt); }

}  // namespace editor

}  // namespace kempa::correlations
