// The first step of the Bucharest summation: the sector units of Bucharest in LOT8811 (sector
// "2", holder codes beginning with "6") into a batch of variant "06" for the centralisation that
// follows. Another variant is refused, so the step never replaces a work batch unasked.
#include <filesystem>

#include "batches/batch.h"
#include "common/erori.h"
#include "common/guard.h"
#include "platform/screen/field.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "transfers/transfers.h"
#include "transfers/treasury.h"

namespace kempa::transfers {

namespace tb = kempa::table;
namespace sc = kempa::screen;

namespace {

constexpr const char* kModule = "bucur";
constexpr const char* kHeading1 = "Selecteaza din lot8811 sectoarele Bucuresti";
constexpr const char* kHeading2 = "si creaza LOT0106";
constexpr const char* kArea = "Definire LOT in care se transfera date";
constexpr const char* kNumber = "numar lot:";
constexpr const char* kVariant = "varianta lot:";
constexpr const char* kRight = "Corecte d,n:";
constexpr const char* kOnly06 = "Varianta lot trebuie sa fie 06";
constexpr const char* kMade = " cu sectoarele Bucuresti";
constexpr const char* kKeep06 = "Retineti varianta 06 pt. centralizare";
constexpr int kTop = 4;

bool twoDigits(const std::string& s) {
  // The length test comes first, so neither index can run past a short string; the casts keep a
  // negative char out of isdigit, where it would be undefined.
  return s.size() == 2 && std::isdigit(static_cast<unsigned char>(s[0])) && std::isdigit(static_cast<unsigned char>(s[1]));
}

// The batch code typed, or empty when Esc left before a two-digit number.
std::string askCode(sc::Terminal& term) {
  sc::Surface& s = term.screen();
  // Both values live outside the loop, so a second round offers what was typed in the first.
  std::string number = "  ", variant = "06";
  for (;;) {
    s.put(kTop, 2, kArea);
    bool esc = false;
    sc::FieldResult r = sc::Field(s, kTop + 2, 2, kNumber, 2).picture(sc::Picture::digits().mustFill()).value(number).read();
    number = r.text;
    esc = r.how == sc::Exit::Esc;
    // Esc at one field skips the fields after it but not the checks below: with "01" typed, Esc at
    // the variant still gives "0106".
    if (!esc) {
      r = sc::Field(s, kTop + 3, 2, kVariant, 2).picture(sc::Picture::digits().mustFill()).value(variant).read();
      variant = r.text;
      esc = r.how == sc::Exit::Esc;
    }
    if (!esc) {
      r = sc::Field(s, kTop + 4, 2, kRight, 1).value("d").endWhenFull().read();
      esc = r.how == sc::Exit::Esc;
      // The loop restarts without clearing, and the fields are drawn again over the same rows.
      if (!esc && r.text == "n") continue;  // "N" goes on as "d"
    }
    // Clears rows 4 to 9, the question's own, and leaves the two heading rows standing.
    s.fill(kTop, 0, 6, s.cols());
    // Tested again because Esc can leave the field before it is filled, as with the two starting
    // blanks.
    if (!twoDigits(number)) return {};
    if (variant == "06") return number + variant;
    sc::tell(term, {kOnly06});
  }
}

}  // namespace

// Returns the number of rows copied, or -1 on failure; 0 is a success that leaves an empty batch.
long bucharestBatch(Run& run, const std::string& code) {
  HandlerScope scope(run, erori, kModule);
  // Cleared first because the return below reads it to tell failure from success.
  run.varer = 0;
  Step step(run);
  tb::Table lot8811;
  if (!step.open("LOT8811", "use lot8811 exclusive",
                 [&] { lot8811 = tb::Table::open(run.local("lot8811.dbf"), {tb::Access::Exclusive}); }))
    return -1;
  const std::string name = "LOT" + code;
  long taken = -1;
  step.open(name, "copy to " + name, [&] {
    // The new set has the fields of LOT8811 but the tags of a batch.
    tb::Replacement r = tb::Replacement::begin(run.local(name + ".dbf"), lot8811.fields(), batches::batchTags(),
                                               tb::Replacement::Old::Discard);
    // All three tests must hold: a row "3", "2" with holder "61" is taken, one with holder "42" is
    // not.
    taken = tb::appendFrom(r.table(), lot8811, {}, [](const tb::Table& t) {
      return t.str("tipunt") == "3" && t.str("codsect") == "2" && t.str("codord").substr(0, 1) == "6";
    });
    r.commit();
  });
  // `taken` may already hold a count when the commit fails, so varer decides.
  return run.varer ? -1 : taken;
}

std::string bucurCode(Run& run) {
  sc::Terminal& term = *run.terminal;
  sc::Surface& s = term.screen();
  s.clear();
  s.put(0, 0, kHeading1);
  s.put(1, 0, kHeading2);
  std::string code = askCode(term);
  // Compared with 0 and not tested for truth, so that a batch without rows is also announced; Esc
  // and a failed copy both end in an empty code.
  if (!code.empty() && bucharestBatch(run, code) >= 0)
    sc::MessageBox(term, {"S-a creat LOT" + code + kMade, kKeep06}).waitKey();
  else
    code.clear();
  s.clear();
  return code;
}

// The code is dropped here; bucharestChain finds the batch by comparing the variant-06 files
// before and after.
void bucur(Run& run) { bucurCode(run); }

}  // namespace kempa::transfers
