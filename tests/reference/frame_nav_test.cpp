// The pointer rules of search, previous and next, over a sorted list of keys.
#include "reference/frame_nav.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kempa::reference {
namespace {

// Rows in tag order: key "01" twice, "02" once, "05" three times, "07" once.
const std::vector<std::string> kKeys = {"01", "01", "02", "05", "05", "05", "07"};
constexpr long kEnd = 7;

struct Case {
  const char* name;
  long start;              // pointer before the steps (kEnd: past the last row)
  std::string steps;       // s<key> search, p previous, n next; separated by blanks
  std::string shown;       // the codes shown, "-" for a step that showed nothing
  long end;                // pointer after the steps
};

std::string run(KeyCursor& c, const std::string& steps) {
  std::string shown;
  size_t i = 0;
  while (i < steps.size()) {
    size_t j = steps.find(' ', i);
    if (j == std::string::npos) j = steps.size();
    std::string st = steps.substr(i, j - i);
    i = j + 1;
    std::string code = "-";
    auto show = [&] { code = c.key(); };
    if (st[0] == 's') navSearch(c, st.substr(1), show);
    if (st[0] == 'p') navPrevious(c, show);
    if (st[0] == 'n') navNext(c, show);
    if (!shown.empty()) shown += ' ';
    shown += code;
  }
  return shown;
}

TEST(FrameNavigation, PointerRules) {
  const Case cases[] = {
      {"next from the top walks key by key", 0, "n n n n n", "01 02 05 07 -", kEnd},
      {"next after a search shows the code again", 0, "s05 n n", "05 05 07", kEnd},
      {"search leaves the pointer on the first row", 0, "s05", "05", 3},
      {"search miss goes to the end", 0, "s04", "-", kEnd},
      {"previous moves to the first row of the key before", 0, "s05 p", "05 02", 2},
      {"next after previous shows the same code again", 0, "s05 p n n", "05 02 02 05", 6},
      {"previous from the middle of a key's rows", 4, "p", "02", 2},
      {"previous at the first code shows nothing new", 0, "p p", "- -", 0},
      {"previous after next reached the end", 0, "s07 n p", "07 07 05", 3},
      {"previous from the end shows the key before the last", kEnd, "p p", "05 02", 2},
      {"next at the last code shows nothing new", 6, "n n", "07 -", kEnd},
      // next leaves the pointer on the following code, so previous shows the code next showed
      {"previous measures from the pointer that next left", 0, "n n p p", "01 02 02 01", 0},
  };
  for (const Case& k : cases) {
    KeyCursor c(kKeys, k.start);
    EXPECT_EQ(run(c, k.steps), k.shown) << k.name;
    EXPECT_EQ(c.pos(), k.end) << k.name;
  }
}

TEST(FrameNavigation, EmptyTableShowsNothing) {
  KeyCursor c({}, 0);
  EXPECT_EQ(run(c, "p n s01 p"), "- - - -");
  EXPECT_TRUE(c.eof());
}

}  // namespace
}  // namespace kempa::reference
