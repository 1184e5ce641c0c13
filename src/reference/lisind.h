// The listing of the indicator nomenclator: which rows each option of its panel takes and in
// which order; the listing itself is `lisind` (actindds.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kempa {
struct Run;
}
namespace kempa::table {
class Table;
}
namespace kempa::screen {
class Window;
}

namespace kempa::reference {

// The options of the panel; `everything` is Esc at its prompt.
enum class LisindOption { functional = 1, economic, forms, byType, bySource, none, everything };

// Whether the listing of `option` takes the row of type `tipind` and code `codind`; `chosen` is
// the type (byType) or the source (bySource) picked for it, empty when none was.
bool lisindTakes(LisindOption option, std::string_view tipind, std::string_view codind,
                 std::string_view chosen);
// Whether the rows go out in sort-key order (`codsort`) rather than key order (`cheie1`).
bool lisindBySortKey(LisindOption option);

class Frame;

// -- Shared by the two listings of the reference tables

// The cleared screen of a listing step: a blank cover over everything shown, the entry screen
// included, from the panel to the end of the step.
class ListingScreen {
 public:
  explicit ListingScreen(Frame& f);
  ~ListingScreen();
  ListingScreen(const ListingScreen&) = delete;
  ListingScreen& operator=(const ListingScreen&) = delete;

 private:
  std::unique_ptr<screen::Window> cover_;
};

// The framed panel of a listing: `lines` under `title`, and `prompt` taking one digit from 1 to
// `last` (others refused with "TASTATI DOAR CIFRELE INDICATE!!!"). The digit, or nullopt
// after Esc.
std::optional<int> listingOption(Frame& f, const std::string& title, const std::vector<std::string>& lines,
                                 const std::string& prompt, int last);

// Runs the report layout `layout` (under the data path) over the visible rows of `t` in its
// current order, into the file `file` of the working directory (replaced without a question).
// Failures go to the error handler; returns whether the file was written.
bool writeListing(Run& run, table::Table& t, const std::string& layout, const std::string& file);

}  // namespace kempa::reference
