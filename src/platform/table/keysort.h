// The entries of one tag (key bytes and record number) sorted by key and then record number, in
// bounded memory: up to a budget they are sorted where they are; beyond it, sorted runs go to an
// unnamed temporary file and are merged as they are read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/table/file.h"

namespace kempa::table {

class KeySorter {
 public:
  // Keys of `keyLen` bytes; about `budgetBytes` held at a time.
  KeySorter(int keyLen, size_t budgetBytes);
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;

  // Adds an entry; record numbers come in increasing order.
  void add(const char* key, uint32_t rec);
  // Ends the adding; next() then gives the entries in order.
  void finish();
  // The next entry (its key stays valid until the next call); false at the end.
  bool next(const char*& key, uint32_t& rec);

 private:
  struct Run {
    uint64_t at = 0, end = 0;   // its entries in the temporary file
    std::vector<char> buf;      // entries read ahead
    size_t pos = 0;             // next entry in buf
  };

  void sortChunk();
  void spill();
  bool fill(Run& r);
  const char* head(const Run& r) const { return r.buf.data() + r.pos; }
  bool before(size_t a, size_t b) const;  // run a's next entry comes before run b's

  int keyLen_;
  size_t chunkEntries_;           // entries held before a run is written
  std::vector<char> keys_;        // the chunk's keys
  std::vector<uint32_t> recs_;    // ...and record numbers
  std::vector<uint32_t> order_;   // the chunk's entries in sorted order
  size_t pos_ = 0;                // next of order_ when served from memory
  File tmp_;                      // the runs, when the entries outgrew the budget
  uint64_t tmpEnd_ = 0;
  std::vector<Run> runs_;
  std::vector<size_t> heap_;      // runs with entries left, the smallest first
  std::vector<char> out_;         // the entry last given from a run
};

}  // namespace kempa::table
