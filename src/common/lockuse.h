// The dialogs of a table that another workstation holds: the lock loop that asks "Fisier
// blocat de alta statie" / "Reluati d,n:" after a refused lock, and the exclusive use of a table
// for one step, refused with a message window when another workstation has it open. Every
// module that changes shared tables under those rules uses them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/run.h"
#include "platform/table/table.h"

namespace kempa {

namespace lockt {
inline constexpr const char* kLockedElsewhere = "Fisier blocat de alta statie";
inline constexpr const char* kRetryDN = "Reluati d,n:";
}  // namespace lockt

// "Fisier blocat de alta statie" and "Reluati d,n:" in a small window (d, D, n, N taken):
// true for "d" or "D". Needs run.terminal.
bool askRetryLock(Run& run);

// Tries `take` (a lock call that returns whether it was granted, run as a Step on `file` with
// `operation` for the error window) until granted; each refusal asks askRetryLock(). Returns
// true when granted; false when the operator answered "n" or `take` failed into the handler.
bool acquireOrAsk(Run& run, const std::string& file, const std::string& operation,
                  const std::function<bool()>& take);

// Runs `fn` under the whole-table lock of `table` (named `file` in the error window), each
// attempt tried as `tries` says, refusals asked as acquireOrAsk(); the lock is released on
// every path. False when the operator gave up (then `fn` did not run).
bool underTableLock(Run& run, table::Table& table, const std::string& file, table::Retry tries,
                    const std::function<void()>& fn);

// Holds a table exclusively for one step. The constructor calls `reopen(Exclusive)` (which
// closes the table's shared open and opens it again exclusively, false through the handler
// when refused); when refused, the message window shows `refusal` (with a beep and "Tastati
// ENTER"), varer is cleared, the table is opened shared again and ok() is false. The
// destructor opens it shared again on every path. A table already held exclusively
// (`alreadyExclusive`) is left as it is.
class ExclusiveUse {
 public:
  using Reopen = std::function<bool(table::Access)>;
  ExclusiveUse(Run& run, Reopen reopen, const std::vector<std::string>& refusal,
               bool alreadyExclusive = false);
  ~ExclusiveUse();
  ExclusiveUse(const ExclusiveUse&) = delete;
  ExclusiveUse& operator=(const ExclusiveUse&) = delete;
  bool ok() const { return ok_; }
  // Opens the table shared again now (the destructor then does nothing).
  void release();

 private:
  Run& run_;
  Reopen reopen_;          // how the table is opened again
  bool ok_ = false;        // held exclusively
  bool reopened_ = false;  // shared again (or never left shared)
};

}  // namespace kempa
