// Byte-range locks between processes (open-file-description locks: they belong to the open,
// not to the process, and vanish with it, so a killed process leaves nothing locked).
//
// The bytes locked lie far beyond any data, as the xBase family does it:
//   kOpenByte   every open holds it shared; an exclusive open holds it alone
//   kHoldByte   held alone by a Hold (a lease across opens)
//   kTableByte  held shared while this open has rows locked, alone for the table lock
//   kWriteByte  held alone while one write changes the files, shared while one read walks them
//   kTurnByte   taken alone for a moment before the write byte, so that a waiting reader is not
//               passed again and again by a writer that keeps writing
//   kAloneByte  held alone while a shared open has the open byte alone for a moment, to repair
//               what a dead writer left: an open refused meanwhile waits for it
//   kRowBase+n  held alone for the lock of row n
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "platform/table/table.h"

namespace kempa::table::lock {

inline constexpr off_t kOpenByte = 0x7F000000;
inline constexpr off_t kHoldByte = kOpenByte + 1;
inline constexpr off_t kTableByte = kOpenByte + 2;
inline constexpr off_t kWriteByte = kOpenByte + 3;
inline constexpr off_t kTurnByte = kOpenByte + 4;
inline constexpr off_t kAloneByte = kOpenByte + 5;
inline constexpr off_t kRowBase = kOpenByte + 16;

enum class Kind { Read, Write };

// Tries once; false when another open holds a conflicting lock. `wait` blocks until granted.
// Before this thread waits, or when it is refused, the hook set by onWait runs.
bool take(int fd, Kind kind, off_t start, off_t len = 1, bool wait = false);
void release(int fd, off_t start, off_t len = 1);
// Lets every lock byte of the open go, as a close would. On a file server a close alone may end
// them late: a FUSE client sends the open's release after the close has returned.
void releaseAll(int fd);
// Whether another open holds a lock that conflicts with `kind` on the range.
bool busy(int fd, Kind kind, off_t start, off_t len = 1);
// Tries as `retry` says.
bool take(int fd, Kind kind, off_t start, off_t len, const Retry& retry);

// Sets what runs before a thread waits for a lock or is refused one (the table layer lets go of
// the write sections it keeps open, so that no two waiters hold what the other waits for).
void onWait(void (*hook)());

// This process's id, kept across calls (a fork gives the child its own): asked for every row.
pid_t self();

// Whether this process holds the hold of the file with this identity.
bool heldHere(dev_t dev, ino_t ino);

// The hold carried by `fd` (which it now owns), as a handle of this process's holds; dropping it
// closes the descriptor.
int addHold(int fd);
void dropHold(int id);

// This process's opens of tables, by descriptor: a hold taken here tells them from another
// process's opens.
void noteOpen(int fd, bool exclusive);
void forgetOpen(int fd);
// Whether a process other than this one has the file of `fd` open (`fd` holds no open lock).
bool openElsewhere(int fd);

// The mark of a held table (Hold::mark) beside its data file `dbf`, and whether it stands.
std::filesystem::path markPath(const std::filesystem::path& dbf);
bool marked(const std::filesystem::path& dbf);
// Makes a change of the directory of `file` durable.
void syncDir(const std::filesystem::path& file);

// This process's holds of the file `current`, taken on the file `next` too before `next` takes
// its name, so that no other process gets in between. When the object ends, the holds keep
// whichever of the two then bears the name and let the other go.
class FollowingHolds {
 public:
  FollowingHolds(const std::filesystem::path& current, const std::filesystem::path& next);
  ~FollowingHolds();
  FollowingHolds(const FollowingHolds&) = delete;
  FollowingHolds& operator=(const FollowingHolds&) = delete;

 private:
  std::filesystem::path current_;
  std::vector<std::pair<int, int>> taken_;  // hold handle and its descriptor on `next`
  dev_t dev_ = 0;
  ino_t ino_ = 0;                           // of `next`
};

}  // namespace kempa::table::lock
