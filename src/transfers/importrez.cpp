// The import of one treasury text file into `trezorerii`. The typed date first drops the lines
// of other dates; then the chosen file is checked whole (the reader's checks, and each line's
// code and date against the name) before its treasury's lines are replaced, so a bad line
// refuses the file and loads nothing. Both rewrites are new sets swapped in whole.
#include <filesystem>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/files/delimited.h"
#include "platform/screen/field.h"
#include "platform/screen/list.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "transfers/transfers.h"
#include "transfers/treasury.h"

namespace kempa::transfers {

namespace tb = kempa::table;
namespace sc = kempa::screen;
namespace fs = std::filesystem;

namespace {

constexpr const char* kModule = "importrez";
constexpr const char* kAskDate = "Data raportarii (zzllaaaa) :";
constexpr const char* kBadDate = "Data gresita";
constexpr const char* kDialogTitle = "Alege fisierul de importat";
constexpr const char* kDialogCaption = "Nume fisier:";
constexpr const char* kDialogButton = "Import";
constexpr const char* kLoaded = "Fisierului txt ales a fost importat.";
constexpr const char* kLoadedPrompt = " Tastati Enter si reluati procedura daca doriti sa importati si alt fisier.";
constexpr const char* kWrongFile =
    "Data fisierului txt ales pentru import nu corespunde cu data raportarii! Reluati importul.";
constexpr const char* kWrongFilePrompt = " Tastati Enter si reluati procedura alegand fisierul corect.";

bool realDate(const std::string& d) {
  if (d.size() != 8) return false;
  for (char c : d)
    if (c < '0' || c > '9') return false;
  const int day = std::stoi(d.substr(0, 2)), month = std::stoi(d.substr(2, 2)), year = std::stoi(d.substr(4));
  if (month < 1 || month > 12 || day < 1 || year < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap);
}

// `trezorerii` rewritten with the rows `keep` accepts, then the lines of `file` when given.
void rewrite(const fs::path& table, const std::function<bool(const tb::Table&)>& keep,
             const fs::path& file, const std::function<void(int)>& afterCommit) {
  std::vector<tb::Field> fields;
  std::vector<tb::TagSpec> tags;
  {
    tb::Table old = tb::Table::open(table, {tb::Access::Exclusive});
    fields = old.fields();
    tags = old.tags();
  }
  tb::Replacement r = tb::Replacement::begin(table, fields, tags, tb::Replacement::Old::Keep);
  tb::Table& old = *r.old();
  old.setFilter(keep);
  tb::appendFrom(r.table(), old);
  old.clearFilter();
  if (!file.empty()) files::importDelimited(r.table(), file);
  r.commit(afterCommit);
}

// Every line's code and date against the file's name; the reader's own checks come first.
void checkLines(const fs::path& file, const std::string& code, const std::string& date) {
  const std::string name = file.filename().string();
  files::forEachDelimited(file, [&](const files::DelimitedLine& l) {
    const auto value = [&](size_t i) { return i < l.values.size() ? trim(l.values[i]) : std::string(); };
    if (value(0) != trim(code) || value(1) != date)
      throw Error(files::err::kDelimitedLine,
                  "Linie gresita '" + name + " linia " + std::to_string(l.number) +
                      "': trezoreria sau data nu corespunde cu numele fisierului",
                  "append from " + name);
  });
}

}  // namespace

bool importTreasury(Run& run, const std::string& date, const fs::path& file,
                    const std::function<void(int)>& afterCommit) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step step(run);
  const fs::path table = run.local("trezorerii.dbf");
  // From here on the table holds only lines of the typed date, whatever follows.
  if (!step.open("trezorerii", "use trezorerii exclusive", [&] {
        rewrite(table, [&](const tb::Table& t) { return t.str("data") == date; }, {}, {});
      }))
    return false;
  const std::string name = file.filename().string();
  if (file.empty() || name.size() < 16 || name.substr(8, 8) != date) return false;
  const std::string code = name.substr(4, 3);
  return step.open("trezorerii", "append from " + name, [&] {
    checkLines(file, code, date);
    rewrite(table, [&](const tb::Table& t) { return t.str("codtrez") != code; }, file, afterCommit);
  });
}

void importrez(Run& run) {
  sc::Terminal& term = *run.terminal;
  sc::Surface& s = term.screen();
  s.clear();
  sc::FieldResult typed = sc::Field(s, 5, 10, kAskDate, 8)
                              .picture(sc::Picture::digits())
                              .validate([](const std::string& t) {
                                return realDate(t) ? sc::Verdict::ok() : sc::Verdict::refuse({kBadDate});
                              })
                              .read();
  if (typed.how == sc::Exit::Esc) return s.clear();
  const std::string date = typed.text;
  if (!realDate(date)) return s.clear();  // Esc gave back a refused text
  // The dialog opens only once the other dates are gone.
  importTreasury(run, date, {});
  if (run.varer) return s.clear();
  const fs::path file = sc::openFile(term, run.workdir, "txt", kDialogTitle, kDialogCaption, kDialogButton);
  const std::string name = file.filename().string();
  if (file.empty() || name.size() < 16 || name.substr(8, 8) != date) {
    sc::MessageBox(term, {kWrongFile}).prompt(kWrongFilePrompt).waitEnter();
  } else if (importTreasury(run, date, file)) {
    sc::MessageBox(term, {kLoaded}).prompt(kLoadedPrompt).waitEnter();
  }
  s.clear();
}

}  // namespace kempa::transfers
