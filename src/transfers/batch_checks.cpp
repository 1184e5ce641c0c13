// The registry entries of the standard batch and the special checks, and the dialog pieces they
// share: the batch code, the notice of a missing batch and the messages that wait for a key.
#include "transfers/batch_checks.h"

#include <algorithm>

#include "common/registry.h"
#include "platform/files/files.h"
#include "platform/screen/field.h"
#include "platform/screen/terminal.h"

namespace kempa::transfers {

namespace sc = kempa::screen;

namespace {
constexpr int kCodeCol = 10;
}

// Esc is the only exit that gives nothing; any other returns the text as it stands, even
// incomplete, so the caller has to pass it through batchThere before using it in a file name.
std::optional<std::string> askBatchCode(Run& run, int row, const std::string& prompt) {
  sc::Surface& s = run.terminal->screen();
  sc::Field code(s, row, kCodeCol, prompt, 4);
  code.picture(sc::Picture::digits());
  const sc::FieldResult r = code.read();
  if (r.how == sc::Exit::Esc) return std::nullopt;
  return r.text;
}

// The digits are tested first, and a bad code never reaches the file lookup: "12" with two blanks
// is refused at once, while "8811" looks for lot8811.dbf.
bool batchThere(const Run& run, const std::string& code) {
  const bool digits =
      code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
  return digits && files::fileExists(run.workdir, "lot" + code + ".dbf");
}

void noticeEnter(Run& run, int row, const std::string& text) {
  sc::Surface& s = run.terminal->screen();
  s.clearRow(row);
  s.put(row, kCodeCol, text + kWaitEnter);
  // Other keys are read and dropped, so a stray one cannot dismiss the notice.
  for (;;) {
    const sc::Key k = run.terminal->getKey();
    if (k == sc::key::Enter || k == sc::key::Esc) break;
  }
  s.clearRow(row);
}

void showAndWait(Run& run, int row, const std::vector<std::string>& lines) {
  sc::Surface& s = run.terminal->screen();
  for (size_t i = 0; i < lines.size(); ++i) s.put(row + static_cast<int>(i), kCodeCol, lines[i]);
  run.terminal->getKey();
  for (size_t i = 0; i < lines.size(); ++i) s.clearRow(row + static_cast<int>(i));
}

// The wrapped modules take a second, defaulted probe, which a plain function pointer would still
// demand; the lambdas supply the default. dublura_ufi and verifzec take the run alone and are
// added directly.
void registerSpecialChecks(Registry& r) {
  r.add("crealotst", [](Run& run) { crealotst(run); });
  r.add("crealotst_luna", [](Run& run) { crealotst_luna(run); });
  r.add("complst", [](Run& run) { complst(run); });
  r.add("dublura", [](Run& run) { dublura(run); });
  r.add("dublura_ufi", dublura_ufi);
  r.add("verifzec", verifzec);
  r.add("verif_f_d_ds", [](Run& run) { verif_f_d_ds(run); });
  r.add("verif_f_d_ch_ds", [](Run& run) { verif_f_d_ch_ds(run); });
}

}  // namespace kempa::transfers
