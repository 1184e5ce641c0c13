// The dialogs every batch operation of the maintenance menu shares: the code dialog of one batch
// code or a pair, the holder pick list over the budget-holder register, the batch list
// "Alegere:ENTER", and the batch files themselves (exists, delete, create from the template,
// rebuild the four tags). An operation's texts are data; the dialogs run them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run.h"
#include "platform/table/table.h"

namespace kempa::maintenance {

// -- The code dialog ------------------------------------------------------------------------

// What follows the notice "lot" + code + " nu exista".
enum class AfterMissing {
  nextCode,  // the codes are asked again
  end,       // the operation ends
};

// One operation's texts and rules for its code dialog.
struct CodeDialog {
  std::string heading;               // on the cleared screen, above the window
  std::vector<std::string> prompts;  // one code prompt, or the two of a pair (source first)
  std::string confirm;               // the confirmation prompt ("CORECT?(d,n) ")
  std::string letters = "dn";        // the answers it takes; the first goes on, the second asks again
  std::string missingWait;           // the wait after "nu exista" ("   Tastati ENTER ")
  AfterMissing afterMissing = AfterMissing::nextCode;
  std::string missingPrefix = "lot";  // "lot" or "Lot" before the code in the notice
  bool once = false;                 // one batch per run: the operation ends after it
  bool keepOnNo = false;             // after "n" the codes typed are offered again
  const std::string* standing = nullptr;  // a notice kept on screen while the next code is asked
};

// Our texts for a code that names no batch.
inline constexpr const char* kBadCode = "Cod lot eronat: ";
inline constexpr const char* kFourDigits = "Codul lotului are 4 cifre: numarul si varianta";
inline constexpr const char* kTemplateCode = "Lotul 0000 este sablonul loturilor";
inline constexpr const char* kLeaveEsc = "Iesire ESC";
inline constexpr const char* kMissing = " nu exista";

// Why a typed code is refused: the message lines, or none for a good code (four digits, not
// "0000").
std::vector<std::string> codeRefusal(std::string_view code);

// Asks the codes of `d` in a small window headed "Iesire ESC" until they are confirmed; nothing
// after Esc at a code with nothing typed. Needs run.terminal.
std::optional<std::vector<std::string>> askCodes(Run& run, const CodeDialog& d);

// Runs `op` for each confirmed code (or pair) whose first batch exists in the working
// directory, as `d` says: the heading on the cleared screen, the notice of a missing batch, one
// batch or one after another until Esc. `op` returns false to end the operation (a failure
// already reported). Returns whether the operation ended by Esc at the codes.
bool eachBatch(Run& run, const CodeDialog& d,
               const std::function<bool(const std::vector<std::string>& codes)>& op);

// -- Holders --------------------------------------------------------------------------------

// A holder of the register as its pick list offers it.
struct Holder {
  std::string unit;     // tipunt + codsect + codord, 12 characters
  std::string codclas;  // as stored
  std::string line;     // the list line
};

// The 12-character unit key: tipunt (1), codsect (1) and codord (10), each padded with blanks.
std::string unitKey(std::string_view tipunt, std::string_view codsect, std::string_view codord);
// Whether the current row of `t` (a batch, or any table with the three key fields) belongs to
// `unit` exactly: "31" + "1234" is not "31" + "123456".
bool ofUnit(const table::Table& t, std::string_view unit);
// The same for a table that holds the unit in one field (`codunit` of a pending table).
bool sameUnit(std::string_view codunit, std::string_view unit);

// The register's rows with `nrrd` "1" and a non-blank `codord`, in `codclas` order, each line
// `tipunt`, `codsect`, `codord`, `codclas` and `texts` separated by single blanks. `nomopc`
// must have the tag `codclas`; its order is left on it.
std::vector<Holder> registerHolders(table::Table& nomopc);

// The texts around a holder list.
struct HolderList {
  std::string title;  // on the list's frame
  std::string above;  // over the list ("ORDONATOR")
  std::string below;  // under it ("Selectie cu tasta <ENTER>")
};

// The holder chosen with Enter in a scrolling list of `holders`; nothing after Esc.
std::optional<Holder> pickHolder(Run& run, const std::vector<Holder>& holders, const HolderList& texts);

// -- Batches --------------------------------------------------------------------------------

inline constexpr const char* kBatchListTitle = "Alegere:ENTER";

// The batch chosen in the list `title` of the working directory's batches ("LOT" and four
// digits, the template left out): its 4-digit code; nothing after Esc or when there are none.
std::optional<std::string> pickBatch(Run& run, const std::string& title = kBatchListTitle);
// The same, the list shown again after Esc until a batch is chosen; nothing only when there
// are none.
std::optional<std::string> pickBatchUntilChosen(Run& run, const std::string& title = kBatchListTitle);

// "lot" + code: a batch's table name.
std::string batchName(const std::string& code);
// Whether the working directory holds the batch's data file (any case).
bool batchExists(const Run& run, const std::string& code);
// Removes the batch's data and index files from the working directory.
void deleteBatch(const Run& run, const std::string& code);

// Where a new batch's template lies.
enum class TemplateAt { workdir, dataPath };
// Creates the batch empty from `lot0000` with its four tags (replacing a batch of that code) and
// returns it open exclusively. Throws what the opens throw.
table::Table createBatch(const Run& run, const std::string& code, TemplateAt at);
// Builds the four tags of a batch open exclusively anew from their expressions; leaves it
// ordered by `titind`.
void rebuildBatchTags(table::Table& batch);

}  // namespace kempa::maintenance
