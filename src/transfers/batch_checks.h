// The standard batch and the special checks of the special procedures menu: the builds of LOTST
// from the term index, the comparison of a work batch with it, the duplicate checks of a batch
// and of the central base, the decimals check and the section checks. Started by name; the
// probes let tests stop a run between the steps of a swap.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run.h"

namespace kempa {
class Registry;
}

namespace kempa::transfers {

// Called after each step that changes the directory while a table's new set is put in place.
struct SwapProbe {
  std::function<void(int step)> afterCommit;
};

// -- Modules --------------------------------------------------------------------------------

// LOTST from `dfi02`: every term but type 25 (quarterly), or the terms of the active
// correlations between forms 20 and 21 (monthly); one row per form, type and code.
void crealotst(Run& run, const SwapProbe& probe = {});
void crealotst_luna(Run& run, const SwapProbe& probe = {});
// The rows of forms 20 and 21 of a batch whose indicator LOTST lacks, removed and listed.
void complst(Run& run, const SwapProbe& probe = {});
// Duplicate keys of a batch, purged; of the central base, marked and shown in pairs.
void dublura(Run& run, const SwapProbe& probe = {});
void dublura_ufi(Run& run);
// The rows of a batch with decimals in columns 1 to 8, on screen and in `zecimale.txt`.
void verifzec(Run& run);
// The functioning and development sections against the total, revenues and expenditure.
void verif_f_d_ds(Run& run, const SwapProbe& probe = {});
void verif_f_d_ch_ds(Run& run, const SwapProbe& probe = {});

// Adds the modules above to the registry.
void registerSpecialChecks(Registry& r);

// -- Shared dialog pieces -------------------------------------------------------------------

inline constexpr const char* kCodePrompt = "COD LOT:";
inline constexpr const char* kMissingBatch = " nu exista";
inline constexpr const char* kWaitEnter = "    Tastati ENTER ";
// The count of duplicates ("LOT-ul CONTINE" + count + " INDICATORI DUBLI") and their purge.
inline constexpr const char* kBatchDoubles = "LOT-ul CONTINE";
inline constexpr const char* kDoublesTail = " INDICATORI DUBLI";
inline constexpr const char* kDoublesDeleted = "**** S-AU STERS INREGISTRARILE DUBLE";

// FNV-1a of a key, for the hash tables of keys of the checks.
inline uint64_t keyHash(std::string_view k) {
  uint64_t h = 1469598103934665603ull;
  for (char c : k) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// A batch code of four digits typed at `prompt` on row `row`; nothing after Esc with nothing
// typed. The code comes back as typed (a partial one with its blanks).
std::optional<std::string> askBatchCode(Run& run, int row, const std::string& prompt);
// Whether the code is four digits naming a batch of the working directory.
bool batchThere(const Run& run, const std::string& code);
// `text` followed by "    Tastati ENTER " on row `row`, until Enter or Esc; the row is cleared.
void noticeEnter(Run& run, int row, const std::string& text);
// `lines` from row `row` on, then a wait for any key; the rows are cleared again.
void showAndWait(Run& run, int row, const std::vector<std::string>& lines);

}  // namespace kempa::transfers
