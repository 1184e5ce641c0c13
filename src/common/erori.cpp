#include "common/erori.h"

#include <iostream>

#include "common/testmes.h"
#include "platform/base/error.h"
#include "platform/screen/terminal.h"
#include "platform/screen/window.h"
#include "platform/table/table.h"

namespace kempa {

namespace {

constexpr const char* kTitle = "EROARE";
constexpr const char* kWait = "     Se iese din program. Rezolvati eroarea. Tastati <ENTER> .......";
constexpr int kCoderWidth = 5;

// The text to show for `number`, from the message table under `cale`; a number it does not hold
// is appended with the first 56 characters of the run-time message. A table that cannot be
// opened for writing (a read-only data directory) still lends its texts; when it cannot be
// opened at all the run-time message serves and nothing is appended.
std::string messageFor(Run& run, const std::string& number, const std::string& runtime) {
  std::string first56 = runtime.substr(0, kMessageWidth);
  for (bool readOnly : {false, true}) {
    try {
      table::OpenOptions how;
      how.readOnly = readOnly;
      auto t = table::Table::open(run.shared("erori.dbf"), how);
      t.setOrder("coder");
      if (t.seek(number, table::Match::Whole)) {
        std::string stored = t.str("text");
        return testmes(stored, runtime);
      }
      if (!readOnly && t.appendLocked(table::Retry::times(5))) {
        t.setStr("coder", number);
        t.setStr("text", first56);
        t.close();
      }
      return first56;
    } catch (const Error&) {
      // The message table itself failed: read it without writing, or show the run-time message.
    }
  }
  return first56;
}

}  // namespace

void erori(Run& run, const Error& e, const std::string& operation, const std::string& module) {
  std::string number = std::to_string(e.number()).substr(0, kCoderWidth);
  run.varer = 1;
  std::string head = "Eroare : " + number + " in programul \" " + module + " \" pe linia:";
  std::string shown = messageFor(run, number, e.message());
  if (!run.terminal) {
    std::cerr << head << "\n      " << operation << "\nMesaj eroare : " << shown << "\n";
    return;
  }
  screen::Terminal& term = *run.terminal;
  const int cols = std::min(term.cols(), 100);
  screen::Window w(term, screen::centered(term, 9, cols), kTitle);
  w.put(0, 1, head);
  w.put(1, 7, operation);
  w.put(3, 1, "Mesaj eroare : " + shown);
  w.put(5, 1, kWait);
  term.hideCursor();
  term.getKey();
}

}  // namespace kempa
