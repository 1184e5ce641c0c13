// The amount columns of the central base: the move of one column into another (`intava`) and
// the monthly archive `arhivadds` of the closing balances of forms 73 to 80 (`intarhdds`), which
// archives a month, restores it into column 1 of batches, deletes it or shows it. Every table is
// held by this workstation alone; the base and the archive are rewritten as a whole new set that
// takes the old one's place in one step, so a run stopped anywhere leaves either whole.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/guard.h"
#include "common/run.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"

namespace kempa::maintenance {

// -- The column move ------------------------------------------------------------------------

// Bar "F.": asks the source and destination codes and moves the column over the whole base.
void intava(Run& run);

// Why a typed column code is refused: the message, or empty for "01" to "15".
std::string columnRefusal(std::string_view code);

// Begins the whole rewrite of the table `file` (the base or the archive): its new set, with its
// fields and without tags yet, beside it, the table open exclusively (throws kOpenRefused while
// another process has it open).
table::Replacement beginRewrite(const std::filesystem::path& file);
// Builds the old table's tags over the filled new set and puts it in the old one's place.
// `afterStep` as Replacement::commit's.
void commitRewrite(table::Replacement& set, const std::function<void(int)>& afterStep = {});
// Fills the begun set with every row of the old base (deletion marks kept), column `to` taking
// column `from`'s amount and `from` 0.00, and puts it in the old base's place. `afterStep` as
// Replacement::commit's; `beforeCommit` runs once the new base is built, before it goes in place.
// Returns the rows written.
long moveColumn(table::Replacement& base, int from, int to, const std::function<void(int)>& afterStep = {},
                const std::function<void()>& beforeCommit = {});

// -- The monthly archive --------------------------------------------------------------------

// Bar "WZ." (the first): the menu "Arhiva" until "I. Iesire".
void intarhdds(Run& run);
// The menu's handler: runs the path of bar `bar` (the index in the menu); false for the exit.
bool arhexc(Run& run, int bar);
// The month "llaaaa" typed and confirmed; nothing after Esc at the month.
std::optional<std::string> arhdata(Run& run);

// The paths of the menu, each with its heading; they leave their notice on the screen.
void arhmis(Run& run);      // archives a month of the base
void desarh(Run& run);      // restores a month into batch after batch
void stergere(Run& run);    // deletes a month
void afisarhiva(Run& run);  // shows the archive

// Whether `month` is six digits whose first two are "01" to "12".
bool validMonth(std::string_view month);
// Whether the archive open in `arhivadds` (any order) holds a row of `month`; leaves it on the
// tag `dataz`.
bool archived(table::Table& arhivadds, const std::string& month);
// Fills the begun new set of the archive with the old one's rows and, after them, the base's
// budget-holder rows of forms 73 to 80 in `titind` order under `month` (`val01` their `val02`).
// Returns the rows of the month added.
long archiveMonth(table::Replacement& arhivadds, table::Table& base, const std::string& month);
// Fills the begun new set of the archive with the old one's rows except those of `month`.
// Returns the rows left out.
long dropMonth(table::Replacement& arhivadds, const std::string& month);
// Restores `month` of the archive (ordered by `titind`) into the batch open exclusively: `val01`
// of its forms 73 to 80 set to 0, then each archived row of a unit the batch holds written into
// the row of its key, appended when missing. Returns the archived rows written.
long restoreMonth(table::Table& arhivadds, table::Table& batch, const std::string& month);

// -- What the paths share -------------------------------------------------------------------

// Clears the screen but for the menu's heading and shows the path's heading beside the menu.
void pathHeading(Run& run, const std::string& heading);
// Leaves `lines` beside the menu, where they stay while it is shown again.
void pathNotice(Run& run, const std::vector<std::string>& lines);
// The path's heading, then the month asked; `varer` cleared for the opens that follow. Nothing
// after Esc at the month.
std::optional<std::string> pathMonth(Run& run, const std::string& heading);
// The window of a refused month, waiting for a key (" Tastati Enter").
void monthWindow(Run& run, const std::vector<std::string>& lines);
// The window "Data:" + month + " nu este arhivata".
void notArchived(Run& run, const std::string& month);
// Opens `arhivadds` under the data path exclusively, ordered by `tag`, through `step`.
bool openArchive(Run& run, Step& step, table::Table& arhivadds, const std::string& tag);
// Begins the new set of `arhivadds` (the archive held exclusively) through `step`.
bool beginArchive(Run& run, Step& step, table::Replacement& arhivadds);

}  // namespace kempa::maintenance
