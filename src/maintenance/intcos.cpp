// The sequence of one variant's and form's correlations: `corel` for this workstation alone, the
// variant, form and sequence confirmed, one pass writing `nrsecv`. The pass skips the editor's
// rule for correlations over different columns, so the closing lines send the administrator
// there.
#include "common/erori.h"
#include "maintenance/corel_access.h"
#include "maintenance/maintenance.h"
#include "platform/base/decimal.h"
#include "platform/base/text.h"
#include "platform/screen/screen.h"
#include "platform/table/bulk.h"

namespace kempa::maintenance {

namespace {

namespace sc = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kModule = "intcos";
constexpr const char* kHeading = "Schimbare secventa pentru o varianta de corelatii precizata";
constexpr const char* kVariant = "Cod varianta corelatii: ";
constexpr const char* kForm = "Indicati formular     : ";
constexpr const char* kSequence = "Indicati secventa     : ";
constexpr const char* kConfirm = "CORECT?(d/n): ";
constexpr const char* kSequenceRange = "Secventa trebuie sa fie intre 01 si 15";
constexpr const char* kClosing1 = "Pentru corelatiile aferente variantei ";
constexpr const char* kClosing2 = "care au coloane diferite,asigurati prin optiunea CORELATII";
constexpr const char* kClosing3 = "-Modificare, schimbarea secventei la valoarea 1.";
constexpr const char* kWait = "    Tastati ENTER";
constexpr int kMaxSequence = 15;  // a correlation holds for at most the 15 value columns

// A sequence from 1 to 15: 0 makes the verification skip the correlation, more than the batch's
// columns makes it fail everywhere.
std::vector<std::string> sequenceRefusal(const std::string& text) {
  const std::string s = trim(text);
  const bool ok = !s.empty() && s.find_first_not_of("0123456789") == std::string::npos &&
                  std::stoi(s) >= 1 && std::stoi(s) <= kMaxSequence;
  if (ok) return {};
  return {kSequenceRange};
}

}  // namespace

void intcos(Run& run) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step step(run);
  tb::Table corel;
  if (!openCorelHeaded(run, step, corel, tb::Access::Exclusive, kHeading)) return;
  sc::Surface& s = run.terminal->screen();
  if (std::optional<std::vector<std::string>> t =
          askDigits(run, {{kVariant, {}}, {kForm, {}}, {kSequence, sequenceRefusal}}, kConfirm)) {
    const std::string variant = (*t)[0], form = (*t)[1];
    const Decimal sequence(std::stoi(trim((*t)[2])));
    const int fv = corel.field("codvar"), ff = corel.field("codform"), fs = corel.field("nrsecv");
    step.run(corel.name(), "replace nrsecv with " + trim((*t)[2]) + " for codvar+codform='" + variant + form + "'", [&] {
      tb::replaceWhere(
          corel, [&](const tb::Table& r) { return r.str(fv) == variant && r.str(ff) == form; },
          [&](tb::Table& r) { r.setNum(fs, sequence); });
    });
    sc::MessageBox(*run.terminal, {kClosing1 + variant, kClosing2, kClosing3}).prompt(kWait).waitEnter();
  }
  s.clear();
  step.run(corel.name(), "use", [&] { corel.close(); });
}

}  // namespace kempa::maintenance
