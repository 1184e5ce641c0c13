// Appends between two tables of one row layout, the rows' bytes copied as they lie: the source's
// rows are read in blocks straight into the destination's append buffer and each is tested where
// it lies, so that a row costs neither a move, a blank row nor a field copy.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/table/table.h"

namespace kempa::table {

// Whether appendFrom of every field of `dst` can copy the rows of `src` as they lie: each field
// of `dst` is the field of its name in `src`, of one definition at the same place, filling the
// row; neither open is shared; `dst` is exclusive and writable with no keys to insert row by row
// (no tags, or tags built by sort at the end); `src` is another file walked in record order
// without a filter.
bool rowsCopyAsTheyLie(Table& dst, Table& src);

// Appends to `dst` the visible rows of `src` up to record `last` that pass `test` (every one
// when empty), in record order, their deletion marks carried; leaves `src` at its end and `dst`
// on the last row appended, as a walk appending row by row does. Asks rowsCopyAsTheyLie.
// Returns the rows appended.
long appendRowsAsTheyLie(Table& dst, Table& src, const std::function<bool(const Table&)>& test, long last);


// Reads rows `first` to `first + n - 1` of `src` as they now stand (from the file, from its
// rows appended or replaced and not yet written) into `out`, n record lengths; kTableDamaged
// when the file holds fewer. The table's position is left as it was.
void readRows(Table& src, long first, long n, char* out);

// Whether RowImages can append to `dst`: exclusive, writable, not shared, no keys inserted row
// by row (no tags, or tags built by sort at the end), no index work pending.
bool takesRowImages(Table& dst);

struct KeyFeed;

// The keys of tags `tags` of `dst` made from the rows RowImages writes to it, on threads of their
// own as each block goes out, so that reindex(dst, keys) reads back only the rows appended
// otherwise. Only rows from the first are fed: to a table not empty it gives nothing, and
// reindex reads every row. The rows fed must stay as written until then.
class TagKeys {
 public:
  TagKeys(Table& dst, std::span<const TagSpec> tags, long expected = 0);  // about `expected` rows
  ~TagKeys();
  TagKeys(const TagKeys&) = delete;
  TagKeys& operator=(const TagKeys&) = delete;

 private:
  friend class RowImages;
  friend void reindex(Table& dst, TagKeys& keys);
  // The `n` rows of `rows`, from row `first`, taken whole rather than copied: the vector gets
  // back a free buffer of the keys' own. False, `rows` left alone, when they are not wanted
  // (nothing fed, or rows missed).
  bool take(std::vector<char>& rows, long first, long n);
  std::unique_ptr<KeyFeed> feed_;
};

// As dst.reindex(tags) with the tags of `keys`, the keys fed taken as they were made.
void reindex(Table& dst, TagKeys& keys);

// Rows appended to `dst` as images the caller fills where they lie in its append buffer,
// written in blocks that start for the disk at once. `dst` must take them (takesRowImages) and
// must not be used otherwise until finish().
class RowImages {
 public:
  // With `keys`, each block written is fed to them.
  explicit RowImages(Table& dst, TagKeys* keys = nullptr);
  RowImages(const RowImages&) = delete;
  RowImages& operator=(const RowImages&) = delete;
  ~RowImages();  // as finish(), a failure left to the table's next write

  // Room for one more row of the table, holding the blank row; valid until the next add(). The
  // row is the table's from here on: the caller fills it before anything else can fail.
  char* add();
  // The whole rows in `rows` (images of the table's length, made by the caller) appended as
  // they are, without a copy: the vector becomes the append buffer and the caller gets back
  // the one written before, emptied, to fill again (room for one byte past the rows spares
  // the write a copy).
  void add(std::vector<char>& rows);
  // Writes the rows held and leaves `dst` on the last row appended, as appendBlank would.
  void finish();

 private:
  void flush();
  Table* dst_;
  TagKeys* keys_;
  bool done_ = false;
  long rows_ = 0;  // appended
};

}  // namespace kempa::table
