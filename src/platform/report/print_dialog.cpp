#include "platform/report/print_dialog.h"

#include <algorithm>

#include "platform/report/report.h"
#include "platform/screen/buttons.h"
#include "platform/screen/dialog.h"
#include "platform/screen/field.h"
#include "platform/screen/list.h"
#include "platform/screen/message.h"
#include "platform/screen/window.h"

namespace kempa::report {

namespace {

constexpr const char* kPrinterLabel = "Imprimanta:";
constexpr const char* kCopiesPrompt = "Numar de copii: ";
constexpr const char* kCopiesRange = "Numarul de copii este intre 1 si 99!";
constexpr const char* kPrint = "Tipareste";
constexpr const char* kCancel = "Renunta";
constexpr int kListRows = 6;
constexpr int kWidth = 64;

}  // namespace

std::optional<PrintChoice> printDialog(screen::Terminal& t, Printer& p, const std::string& job) {
  std::vector<Destination> dests = p.destinations();
  if (dests.empty()) {
    screen::tell(t, {kNoPrinter});
    return std::nullopt;
  }
  int listRows = std::min(kListRows, static_cast<int>(dests.size()));
  int rows = listRows + 9;
  screen::Window win(t, screen::centered(t, rows, kWidth), kPrintTitle);
  if (!job.empty()) win.putField(0, 1, job, kWidth - 4);
  win.put(1, 1, kPrinterLabel);

  std::vector<std::string> lines;
  int initial = 0;
  for (size_t i = 0; i < dests.size(); ++i) {
    std::string l = dests[i].name;
    if (!dests[i].description.empty()) l += std::string(l.size() < 20 ? 20 - l.size() : 1, ' ') + dests[i].description;
    lines.push_back(l);
    if (dests[i].isDefault && initial == 0) initial = static_cast<int>(i);
  }
  screen::Rect listRect{win.top() + 2, win.left() + 1, listRows + 2, kWidth - 4};
  screen::PickList list(t, listRect, {}, lines);
  list.highlight(initial);

  int copiesRow = listRows + 5;
  screen::Field copies(win, copiesRow, 1, kCopiesPrompt, 2);
  copies.picture(screen::Picture::digits()).value("1").validate([](const std::string& s) {
    std::string d = s;
    d.erase(std::remove(d.begin(), d.end(), ' '), d.end());
    int n = d.empty() ? 0 : std::stoi(d);
    return n >= 1 && n <= 99 ? screen::Verdict::ok() : screen::Verdict::refuse({kCopiesRange});
  });
  copies.draw();
  screen::ButtonRow buttons(win, copiesRow + 2, 1, {kPrint, kCancel});
  buttons.draw();

  bool go = false;
  screen::Dialog d;
  d.add([&] {
    screen::ListResult r = list.choose();
    list.draw(false);
    return r.how == screen::Exit::Enter ? screen::Exit::Tab : r.how;
  });
  d.add([&] {
    screen::FieldResult r = copies.read();
    if (r.how == screen::Exit::Enter || r.how == screen::Exit::Down) return screen::Exit::Tab;
    if (r.how == screen::Exit::Up) return screen::Exit::BackTab;
    return r.how == screen::Exit::EscChanged ? screen::Exit::Esc : r.how;
  });
  d.add([&] {
    screen::ButtonResult r = buttons.run();
    buttons.draw();
    if (r.how == screen::Exit::Enter) go = r.pushed == 0;
    return r.how;
  });
  screen::DialogResult r = d.run();
  if (r.how != screen::Exit::Enter || !go || list.current() < 0) return std::nullopt;
  PrintChoice c;
  c.destination = dests[static_cast<size_t>(list.current())].name;
  std::string n = copies.text();
  n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
  c.copies = n.empty() ? 1 : std::clamp(std::stoi(n), 1, 99);
  return c;
}

bool printWithDialog(screen::Terminal& t, Printer& p, const Document& doc, const std::string& job) {
  std::optional<PrintChoice> c = printDialog(t, p, job);
  if (!c) return false;
  p.print(PrintJob{c->destination, c->copies, job, doc.printerText()});
  return true;
}

}  // namespace kempa::report
