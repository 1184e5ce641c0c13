#include "platform/report/output.h"

#include "platform/base/error.h"
#include "platform/files/files.h"
#include "platform/files/names.h"
#include "platform/report/print_dialog.h"
#include "platform/screen/pager.h"

namespace kempa::report {

fs::path outputFile(const fs::path& dir, const std::string& name) {
  return files::locate(dir / files::givenName(name));
}

bool deliver(const Document& doc, const Output& out) {
  switch (out.target) {
    case Target::TextFile:
      files::writeText(out.file, doc.plainText());
      return true;
    case Target::PrinterFile:
      files::writeText(out.file, doc.printerText());
      return true;
    case Target::Preview:
      preview(*out.terminal, doc, out.title);
      return true;
    case Target::Printer:
      return printWithDialog(*out.terminal, *out.printer, doc, out.title);
  }
  return false;
}

void preview(screen::Terminal& t, const Document& doc, const std::string& title) {
  screen::Pager pager(t, title, screen::Pager::splitLines(doc.printerText()));
  pager.run();
}

Document runLayout(const fs::path& dir, const std::string& name, table::Table& table,
                   const RunValues& values, std::vector<RelatedTable> related, const Scope& scope) {
  Layout l = loadLayout(dir, name);
  Report r(l, table, std::move(related));
  return r.run(values, scope);
}

}  // namespace kempa::report
