// A file descriptor with whole reads and writes at offsets; failures are typed errors naming
// the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kempa::table {

// Every write, truncation and rename of a table's files passes a probe before and after it, so
// that a test can stop the process or refuse the write at any one of them. No probe is set in
// the program.
namespace probe {
enum class Phase { Before, After };
using Hook = void (*)(const char* what, const std::filesystem::path& file, uint64_t off, Phase phase);
void set(Hook hook);
void hit(const char* what, const std::filesystem::path& file, uint64_t off, Phase phase);
}  // namespace probe

// Renames `from` over `to` (the probes "rename" around it); false when it failed.
bool renameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames that must all happen once the first of them has: noted in a marker file beside the
// table (other tools ignore it) before the first, so that the next open after a stop finishes
// them. The marker of the table `dbf` is its name with ".mvs".
std::filesystem::path movesMarker(const std::filesystem::path& dbf);
using Moves = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;  // from, to
void noteMoves(const std::filesystem::path& marker, const Moves& moves);
// The moves noted in `marker` (file names resolved beside it); empty when there is none.
Moves readMoves(const std::filesystem::path& marker);
// Makes the moves whose source is still there, then removes the marker.
void finishMoves(const std::filesystem::path& marker);
void dropMoves(const std::filesystem::path& marker);

class File {
 public:
  File() = default;
  File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)), head_(o.head_), headStores_(o.headStores_) {
    o.fd_ = -1;
    o.head_ = nullptr;
    o.headStores_ = 0;
  }
  File& operator=(File&& o) noexcept;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file; throws kTableMissing (or `missingError`) when absent.
  static File open(const std::filesystem::path& p, bool writable, int missingError);
  // Creates or truncates.
  static File create(const std::filesystem::path& p);

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  std::string name() const { return path_.filename().string(); }
  // The open now names `p` (the file was renamed to it).
  void rename(const std::filesystem::path& p) { path_ = p; }

  // Reads up to `n` bytes at `off`; returns the count read (short only at the end of file).
  size_t readAt(void* buf, size_t n, uint64_t off) const;
  // Reads of any file made by this thread so far (a read without locks that made none saw only
  // what it had cached).
  static uint64_t readsHere();
  uint64_t reads() const { return reads_; }  // of this file
  // Reads exactly `n` bytes or throws `damagedError` naming the file.
  void readExact(void* buf, size_t n, uint64_t off, int damagedError) const;
  // A write of one naturally aligned 1, 2, 4 or 8 bytes within the mapped head is one store
  // into the mapping (no system call, whole or not at all, as a write of one page is).
  void writeAt(const void* buf, size_t n, uint64_t off);
  // Maps the file's first page shared (writable with `writable`), so that another process's
  // writes there are seen at once: only on a local disk. False when it cannot be mapped.
  bool mapHead(bool writable);
  // The mapped first page, or null; the bytes past the file's end when mapped are not its own.
  const unsigned char* head() const { return head_; }
  uint64_t size() const;
  void truncate(uint64_t size);
  void sync();
  void close();

 private:
  void unmapHead();

  int fd_ = -1;                  // open descriptor or -1
  mutable uint64_t reads_ = 0;   // reads made
  std::filesystem::path path_;   // for messages
  unsigned char* head_ = nullptr;  // the first page mapped, or null
  size_t headStores_ = 0;          // bytes of it written by stores: writable and within the file
};

}  // namespace kempa::table
