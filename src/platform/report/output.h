// Where a report run goes: the printer after the print dialog, a file as plain text, a file as
// the printer would receive it (pages separated by form feeds), or a preview on the screen in
// the kit's pager. Files are written in UTF-8 and replace an older file of the name whole.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/report/report.h"

namespace kempa::screen { class Terminal; }

namespace kempa::report {

class Printer;

enum class Target { Printer, TextFile, PrinterFile, Preview };

struct Output {
  Target target = Target::Printer;
  fs::path file;                        // TextFile, PrinterFile: the file written
  screen::Terminal* terminal = nullptr; // Printer, Preview
  Printer* printer = nullptr;           // Printer
  std::string title;                    // the print job's name and the preview's title

  static Output toPrinter(screen::Terminal& t, Printer& p, std::string title) {
    return {Target::Printer, {}, &t, &p, std::move(title)};
  }
  static Output toText(fs::path f) { return {Target::TextFile, std::move(f), nullptr, nullptr, {}}; }
  static Output toPrinterFile(fs::path f) { return {Target::PrinterFile, std::move(f), nullptr, nullptr, {}}; }
  static Output toPreview(screen::Terminal& t, std::string title) {
    return {Target::Preview, {}, &t, nullptr, std::move(title)};
  }
};

// The file `name` of `dir` as an output is written to: found without regard to case, a new one
// lower-cased; a name with a trailing "." ("lis3.") has no extension.
fs::path outputFile(const fs::path& dir, const std::string& name);

// Sends `doc` where `out` says. Returns false only when the operator cancelled the print dialog
// or no printer is configured (nothing printed, no failure). Throws kFileWrite, kPrint.
bool deliver(const Document& doc, const Output& out);

// Shows `doc` in the pager over the whole screen until Esc.
void preview(screen::Terminal& t, const Document& doc, const std::string& title);

// Loads layout `name` from `dir` and runs it over `table`: the usual whole run in one call.
// Throws kLayoutMissing, kLayoutMalformed, kRelatedMissing and the table engine's errors.
Document runLayout(const fs::path& dir, const std::string& name, table::Table& table,
                   const RunValues& values = {}, std::vector<RelatedTable> related = {},
                   const Scope& scope = {});

}  // namespace kempa::report
