// `lisind`: the listing of the indicator nomenclator through its report layout into the file
// `lisind` of the working directory.
#include "reference/lisind.h"

#include <chrono>
#include <fstream>

#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/report/layout.h"
#include "platform/report/report.h"
#include "platform/screen/field.h"
#include "platform/screen/message.h"
#include "platform/screen/window.h"
#include "reference/actindds.h"
#include "reference/actindds_rules.h"
#include "reference/frame.h"

namespace kempa::reference {

namespace {

namespace sk = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kPanelTitle = "<<<LISTARE NOMENCLATOR INDICATORI>>>";
constexpr const char* kPrompt = "TASTATI  cifra optiunii dorite:";
constexpr const char* kOnlyDigits = "TASTATI DOAR CIFRELE INDICATE!!!";
constexpr const char* kNotice = "Se poate lista fisierul LISIND.PDF";
constexpr const char* kTypeWindow = " Alegeti tip indicator";
constexpr const char* kSourceWindow = " Alegeti cod sursa";
constexpr const char* kTable = "nomind";

const std::vector<std::string> kOptions{
    "1-CLASIFICATIE FUNCTIONALA",   "2-CLASIFICATIE ECONOMICA",
    "3-FORMULARE DE FUNDAMENTARE",  "4-LISTARE dupa tip indicator",
    "5-LISTARE dupa cod sursa",     "6-IESIRE(renuntare la listare)"};

// The code picked from a list of the rows of `alias`, or empty.
std::string pickCode(Frame& f, const std::string& alias, const std::string& file,
                     const std::string& codeField, const std::string& nameField, std::size_t nameWidth,
                     const std::string& title) {
  std::vector<std::string> codes, lines;
  Step s(f.run());
  s.run(file, "select " + file, [&] {
    tb::Table& t = f.t(alias);
    for (t.goTop(); !t.eof(); t.skip(1)) {
      if (t.deleted()) continue;
      codes.push_back(rtrim(t.str(codeField)));
      lines.push_back(padTo(codes.back(), 2) + " " + rtrim(headOf(t.str(nameField), nameWidth)));
    }
    t.goTop();
  });
  int i = f.pick(title, lines);
  return i < 0 || codes.empty() ? std::string() : codes[static_cast<std::size_t>(i)];
}

}  // namespace

std::optional<int> listingOption(Frame& f, const std::string& title, const std::vector<std::string>& lines,
                                 const std::string& prompt, int last) {
  sk::Terminal& term = f.term();
  term.screen().clear();
  int width = static_cast<int>(title.size()) + 4;
  for (const auto& l : lines) width = std::max(width, static_cast<int>(l.size()) + 6);
  width = std::max(width, static_cast<int>(prompt.size()) + 8);
  const int rows = static_cast<int>(lines.size()) + 4;
  sk::Window w(term, sk::centered(term, rows, width), title);
  for (std::size_t i = 0; i < lines.size(); ++i) w.put(static_cast<int>(i), 2, lines[i]);
  for (;;) {
    sk::Field field(w, static_cast<int>(lines.size()) + 1, 2, prompt, 1);
    field.picture(sk::Picture::any()).endWhenFull();
    sk::FieldResult r = field.read();
    if (r.how == sk::Exit::Esc) return std::nullopt;
    const char c = r.text.empty() ? ' ' : r.text[0];
    if (c >= '1' && c <= static_cast<char>('0' + last)) return c - '0';
    sk::tell(term, {kOnlyDigits});
  }
}

bool writeListing(Run& run, tb::Table& t, const std::string& layout, const std::string& file) {
  Step s(run);
  return s.run(file, "report form " + layout + " to file " + file, [&] {
    report::Layout lay = report::loadLayout(run.dataDir(), layout);
    report::Report rep(lay, t);
    report::Document doc = rep.run();
    const std::filesystem::path out = run.local(file);
    std::ofstream os(out, std::ios::binary | std::ios::trunc);
    os << doc.plainText();
    os.close();
    if (!os) throw Error(err::kFileWrite, "Eroare la scriere " + quote(out.filename().string()));
  });
}

void lisind(Frame& f) {
  auto digit = listingOption(f, kPanelTitle, kOptions, kPrompt, 6);
  LisindOption option = digit ? static_cast<LisindOption>(*digit) : LisindOption::everything;
  if (option == LisindOption::none) {
    f.term().screen().clear();
    return;
  }
  std::string chosen;
  if (option == LisindOption::byType) {
    chosen = pickCode(f, "tip", "nomtipi", "tipind", "dentip", 30, kTypeWindow);
  } else if (option == LisindOption::bySource) {
    chosen = pickCode(f, "sur", "nomsurse", "codsur", "densursa", 20, kSourceWindow);
  }
  tb::Table& t = f.t("nom");
  Step s(f.run());
  auto select = [&] {
    s.run(kTable, "set order", [&] {
      t.setOrder(lisindBySortKey(option) ? "codsort" : "cheie1");
      t.setFilter([option, chosen](const tb::Table& r) {
        return lisindTakes(option, rtrim(r.str("tipind")), rtrim(r.str("codind")), chosen);
      });
      t.goTop();
    });
  };
  select();
  if (option == LisindOption::economic) {
    f.view("nom", {"tipind", "codind", "codform", "codsur", "codparin", "texts", "textl", "nrrd", "codsort"}, 2);
    select();  // the grid clears the filter when it is left
  }
  bool written = writeListing(f.run(), t, "lisind", "lisind");
  s.run(kTable, "set order", [&] {
    t.clearFilter();
    t.setOrder("cheie1");
    t.goTop();
  });
  f.term().screen().clear();
  if (written) sk::notify(f.term(), {kNotice}, std::chrono::seconds(6));
}

}  // namespace kempa::reference
