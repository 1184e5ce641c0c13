#include "reference/frame_forms.h"

namespace kempa::reference {

namespace {
constexpr int kLineWidth[3] = {35, 35, 30};
constexpr int kLineStart[3] = {0, 35, 70};
}  // namespace

screen::Verdict codeInRange(const std::string& text) {
  std::string c = padTo(text, 2);
  // A blank code leaves the field: the step ends as after Esc.
  if (c == "  " || (c >= "00" && c <= "99")) return screen::Verdict::ok();
  return screen::Verdict::refuse({"Cod eronat: " + c, "Codul este intre 00 si 99"});
}

std::string longNameLine(const std::string& denl, int i) {
  size_t start = static_cast<size_t>(kLineStart[i]);
  std::string part = denl.size() > start ? denl.substr(start, static_cast<size_t>(kLineWidth[i])) : "";
  return padTo(part, static_cast<size_t>(kLineWidth[i]));
}

std::string editLongName(Frame& f, int row, int col, const std::string& denl) {
  std::string out;
  for (int i = 0; i < 3; ++i)
    out += f.input(row + i, col, kLineWidth[i], screen::Picture::any(), longNameLine(denl, i)).text;
  return out;
}

std::vector<std::string> formsHelp() {
  return {
      "Formularele grupeaza celelalte entitati ale aplicatiei. Ele sint documente",
      "de intrare, situatii de iesire sau documente virtuale pentru calcule.",
      "",
      "Formularele de validare (tip v) contin indicatori de venituri sau de",
      "cheltuieli din clasificatia bugetara, sau indicatori codificati ca",
      "rinduri ale formularului.",
      "Formularele de editare (tip e) sint situatii de iesire (anexe la",
      "proiectul legii bugetului).",
      "Formularele de calcul (tip c) grupeaza indicatori pentru prelucrari.",
      "",
      "Un formular denumeste coloanele in care se afla datele sale.",
      "Fisierul formularelor este ordonat dupa codul formularului.",
      "Stergerea unui formular sterge si coloanele sale.",
  };
}

std::vector<std::string> columnsHelp() {
  return {
      "Coloanele sint o entitate distincta, care arata unde se afla datele in",
      "documentele de intrare.",
      "",
      "Coloanele apartin formularelor; un formular are cel mult 15 coloane.",
      "O coloana se blocheaza prin campul colpro: \"b\" blocata, \"n\" neblocata.",
      "",
      "Fisierul coloanelor este ordonat dupa codul formularului si codul",
      "coloanei (cheia cheie1).",
  };
}

}  // namespace kempa::reference
