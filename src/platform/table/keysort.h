// The entries of one tag (key bytes and record number) sorted by key and then record number, in
// bounded memory: up to a budget they are sorted where they are, by a radix sort of their bytes;
// beyond it, sorted runs are kept with the bytes each key shares with the one before left out,
// in memory while they fit and in an unnamed temporary file past that, and are merged as they
// are read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/table/file.h"

namespace kempa::table {

// Sorts `n` entries of `size` bytes at `base` by their bytes (a radix sort, on several threads
// when they are many). Entries alike to the end may come in any order among themselves.
void sortEntries(char* base, size_t n, size_t size);

// A temporary file without a name: nothing of it is left behind, whatever happens.
File unnamedTemp();

class KeySorter {
 public:
  // Keys of `keyLen` bytes; about `budgetBytes` held at a time; `expected` entries at most, when
  // known (0: not known), so that room is made once.
  KeySorter(int keyLen, size_t budgetBytes, size_t expected = 0);
  ~KeySorter();
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;

  // Adds an entry; record numbers come in increasing order.
  void add(const char* key, uint32_t rec);
  // Ends the adding; next() then gives the entries in order (runs merged ahead on a thread of
  // their own, a few blocks at a time).
  void finish();
  // The next entry (its key stays valid until the next call); false at the end.
  bool next(const char*& key, uint32_t& rec);

 private:
  struct Run {
    std::vector<char> mem;      // its packed entries, while held in memory
    uint64_t at = 0, end = 0;   // ...or their place in the temporary file
    std::vector<char> buf;      // bytes read ahead from the file
    size_t pos = 0;             // next byte to decode, of mem or buf
    const char* raw = nullptr;  // or the sorted chunk itself, served as it stands
    size_t rawLeft = 0;
    std::vector<char> cur;      // the entry decoded last: key, then record big-endian
    const char* head = nullptr; // the run's current entry
  };

  struct Ahead;

  void grow(size_t entries);
  bool merged(const char*& key, uint32_t& rec);
  void mergeAhead();
  void closeRun();
  void spillRuns();
  void openTmp();
  bool advance(Run& r);
  bool before(size_t a, size_t b) const;  // run a's entry comes before run b's

  int keyLen_;
  size_t entry_;                  // bytes of an entry: the key, then the record big-endian
  size_t chunkEntries_;           // entries held before a run is closed
  size_t heldBytes_;              // packed runs kept in memory up to this
  std::unique_ptr<char[]> chunk_; // the entries not yet in a run
  size_t room_ = 0;               // ...room for how many
  size_t count_ = 0;              // ...how many
  size_t pos_ = 0;                // next of chunk_ when served from memory
  std::vector<Run> runs_;
  size_t held_ = 0;               // bytes of the runs in memory
  File tmp_;                      // the runs that outgrew the memory
  uint64_t tmpEnd_ = 0;
  std::vector<size_t> heap_;      // runs with entries left, the smallest first
  bool given_ = false;            // the last entry came from the run at heap_.back()
  std::unique_ptr<Ahead> ahead_;  // the merge's thread and the blocks it filled, when runs are merged
};

}  // namespace kempa::table
