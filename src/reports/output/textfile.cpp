// The text-file step: the name panel, its confirmation, the copy and the list.
#include "reports/output/textfile.h"

#include <chrono>

#include "common/guard.h"
#include "install/catalogue.h"
#include "platform/files/files.h"
#include "platform/files/names.h"
#include "platform/report/output.h"
#include "platform/screen/confirm.h"
#include "platform/screen/field.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"

namespace kempa::output {

namespace {

namespace sk = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kCorrect = "CORECT?(d/n)";
constexpr int kPanelRow = 8, kPanelCol = 30, kPromptRow = 12, kPromptCol = 2, kCorrectRow = 14;
constexpr auto kNoticeTime = std::chrono::seconds(3);

// Two digits, as the numbered field names need: 7 gives "07", 12 gives "12".
std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

// Clears the whole screen, so it has to run before the entry and the confirmation are drawn. Line
// i lands on row 8 + i, so a panel of more than four lines would reach the prompt on row 12.
void drawPanel(sk::Surface& s, const NameAsk& ask) {
  s.clear();
  for (size_t i = 0; i < ask.panel.size(); ++i) s.put(kPanelRow + static_cast<int>(i), kPanelCol, ask.panel[i]);
}

}  // namespace

const std::vector<std::string>& reservedNames() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and the catalogue is walked once.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> r;
    const install::Catalogue all = install::systemCatalogue();
    for (const install::TableDef& t : all.tables()) r.push_back(t.name);
    // The batches, the working tables and the files a print or export run writes.
    for (const char* n : {"lot????", "l1?", "l2?", "l3?", "l4?", "l50", "tirox", "titt", "lis1", "lis3", "bnr",
                          "xlsf40", "tiroxxls"})
      r.emplace_back(n);
    return r;
  }();
  return names;
}

// Each turn redraws the panel and makes a new Field, so a refused or unconfirmed name does not
// stay in the entry. Esc and a confirmed blank both come back as an empty string, which textList
// takes as "no list".
std::string askFileName(Run& run, const NameAsk& ask) {
  sk::Terminal& t = *run.terminal;
  sk::Surface& s = t.screen();
  files::NameRules rules{ask.extension, reservedNames()};
  for (;;) {
    drawPanel(s, ask);
    sk::Field name(s, kPromptRow, kPromptCol, ask.prompt, ask.width);
    sk::FieldResult r = name.read();
    if (r.how == sk::Exit::Esc) return {};
    std::string typed = r.trimmed();
    files::NameCheck check;
    // A blank entry skips the name check but still goes to the confirmation, where "n" can take it
    // back.
    if (!typed.empty()) {
      check = files::checkName(typed, rules);
      if (!check.ok) {
        sk::tell(t, {check.message});
        continue;
      }
    }
    sk::Answer a = sk::Confirm(s, kCorrectRow, kPromptCol, kCorrect, "dn").ask();
    if (a.is('n')) continue;
    return typed.empty() ? std::string() : check.name;
  }
}

// A `last` of 3 gives cod, text, suma01, suma02, suma03; 0 gives cod and text alone.
std::vector<report::ListColumn> listColumns(int last) {
  std::vector<std::string> names = {"cod", "text"};
  for (int i = 1; i <= last; ++i) names.push_back("suma" + two(i));
  return report::fieldColumns(names);
}

bool textList(Run& run, Step& s, tb::Table& source, const TextList& list) {
  std::string name = askFileName(run, list.ask);
  run.terminal->screen().clear();
  if (name.empty()) return false;
  bool ok = s.run(list.copy, "copy to " + list.copy, [&] {
    // The order is taken off so that the copy follows the record order; it is not put back
    // afterwards.
    source.setOrder("");
    tb::copyTo(source, run.local(list.copy + ".dbf"));
  });
  // The list is read from the copy, so a failed copy ends the step before the output file is
  // touched.
  if (ok)
    ok = s.run(list.copy, "list to file " + name, [&] {
      tb::Table copy = tb::Table::open(run.local(list.copy), {tb::Access::Exclusive});
      report::writeList(copy, list.columns, report::outputFile(run.workdir, name));
    });
  if (ok) sk::notify(*run.terminal, {list.notice}, kNoticeTime);
  return ok;
}

}  // namespace kempa::output
