// The memo file beside a table: ".fpt" (read and written) and ".dbt" (read).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/table/file.h"

namespace kempa::table {

class MemoFile {
 public:
  enum class Kind { Fpt, DbtIII, DbtIV };

  // Opens an existing memo file; throws kMemoMissing or kMemoDamaged naming it.
  static MemoFile open(const std::filesystem::path& p, Kind kind, bool writable);
  // Creates an empty ".fpt" with blocks of `blockSize` bytes.
  static MemoFile create(const std::filesystem::path& p, int blockSize = 64);

  // The text stored from block `block`; empty for block 0.
  std::string read(uint32_t block) const;
  // Stores `text` in new blocks at the end, never over a memo a row may still point to;
  // returns its block (0 for an empty text). The old blocks stay unused until a pack.
  uint32_t write(std::string_view text);
  // Forgets every memo.
  void zap();
  // Re-reads the next free block from the header (another process may have written).
  void refresh();
  void sync() { file_.sync(); }
  int fd() const { return file_.fd(); }
  const std::filesystem::path& path() const { return file_.path(); }
  int blockSize() const { return blockSize_; }

 private:
  File file_;               // the open memo file
  Kind kind_ = Kind::Fpt;   // its layout
  int blockSize_ = 64;      // bytes per block
  uint32_t nextFree_ = 8;   // first block past the used ones
};

}  // namespace kempa::table
