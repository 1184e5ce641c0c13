// What a running frame keeps: its open tables and its windows, and where they stand on the
// screen (at least 34 rows and 110 columns).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/screen/window.h"
#include "platform/table/table.h"
#include "reference/frame.h"

namespace kempa::reference {

// The entry screen, on the left.
inline constexpr int kEntryTop = 1, kEntryLeft = 0, kEntryRows = 24, kEntryCols = 80;
// The menu, beside it.
inline constexpr int kMenuTop = 1, kMenuLeft = 82;
// The large window of views and grids, over the whole of the entry screen and the menu; a
// foot line under it when the step has one.
inline constexpr int kLargeTop = 1, kLargeLeft = 0, kLargeRows = 31, kLargeCols = 108;
// The small windows of pick lists.
inline constexpr int kPickTop = 4, kPickLeft = 30, kPickRows = 18;

struct Frame::Impl {
  std::map<std::string, table::Table> tables;   // by alias
  std::unique_ptr<screen::Window> entry;        // the entry screen
  std::string foot;                             // the foot line shown
};

}  // namespace kempa::reference
