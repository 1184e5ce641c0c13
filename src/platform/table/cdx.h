// The structural compound index file (".cdx") in the compact B-tree layout of that format:
// a directory of tags, each a tree of 512-byte nodes whose leaves hold compressed keys (leading
// bytes shared with the previous key and trailing blanks left out) with their record numbers.
//
// Entries are ordered by key and then record number, so equal keys keep record order. Nodes are
// read through a bounded cache and written back at flush(); whole-file changes (building,
// dropping tags, re-indexing) write a new file beside the old one and rename it over, except a
// tag added after the others (its pages and a new directory past the end of the file) and the
// one added last dropped again (the file cut back).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/table/expr.h"
#include "platform/table/file.h"
#include "platform/table/table.h"
#include "platform/table/value.h"

namespace kempa::table {

class PageWriter;

class IndexFile {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr int kPage = 512;
  static constexpr int kMaxKey = 240;
  struct Node;  // a decoded node (cdx.cpp)

  // How a key's value is laid out in its bytes, as the layout stores each kind.
  enum class Code : uint8_t {
    Text,      // the text, padded with blanks
    Logical,   // "T" or "F"
    Number,    // an 8-byte double, big-endian, the sign bit flipped (all bits when negative)
    Date,      // the Julian day as such a double
    Integer,   // a 4-byte integer field alone: big-endian, the sign bit flipped
    Double,    // an 8-byte binary field alone: its double as a Number
    DateTime,  // a date-time field alone: day and fraction of the day as a Number
  };

  struct Tag {
    TagSpec def;               // name as stored (upper-case), key and FOR texts
    Expr key, cond;             // compiled over the table's fields; key empty when it failed
    int compileError = 0;       // error number when the key or FOR did not compile
    std::string compileMessage; // its message
    int keyLen = 0;             // bytes of every key
    Value::Kind kind = Value::Kind::Character;
    Code code = Code::Text;
    bool nullable = false;      // a leading byte before the value: 0x80, or 0 for a null
    int nullByte = -1;          // ...where the record keeps the field's null bit (-1: never null)
    uint8_t nullMask = 0;
    int field = -1;             // the field of a key that is one field alone
    int fieldOffset = 0;        // ...its place in the record
    std::vector<std::pair<int, int>> runs;  // a text key's bytes in the record, when only copied
    bool copied = false;        // ...which they are
    uint8_t options = 0x60;     // header options byte
    bool unique = false;        // one entry per key, of the first row holding it
    bool descending = false;    // walked from the highest key (stored ascending all the same)
    uint32_t header = 0;        // offset of the tag's header page
    uint32_t root = 0;          // offset of the root node
    uint64_t stamp = 1;         // changes whenever an entry is added or removed
    bool headerDirty = false;   // root moved since the header was written
    char fill() const { return kind == Value::Kind::Character ? ' ' : '\0'; }
  };

  struct Cursor {
    uint32_t leaf = kNone;  // node offset, kNone when not positioned
    int idx = -1;           // entry in the leaf
    uint64_t stamp = 0;     // tag stamp when positioned
  };

  // What a build writes for one tag: its definition and its entries in order.
  struct BuildTag {
    TagSpec def;
    int keyLen = 0;
    Value::Kind kind = Value::Kind::Character;
    uint8_t options = 0x60;
    bool descending = false;
    bool unique = false;  // only the first entry of each key is written
    // Gives the next entry (key of keyLen bytes, record number); false at the end.
    std::function<bool(const char*& key, uint32_t& rec)> next;
    // Or the tree of a tag of another index file, whose pages are copied as they are (their
    // links moved to the new places): `pages` as treePages() gave them, the root first.
    IndexFile* copyFrom = nullptr;
    std::vector<uint32_t> pages;
  };

  // Opens an existing index file; tag expressions are compiled over `fields`.
  // Throws kIndexMissing or kIndexDamaged naming the file.
  static std::unique_ptr<IndexFile> open(const std::filesystem::path& p, bool writable,
                                         std::span<const Field> fields, size_t cacheBytes);
  // Writes `target` anew (through a file beside it, renamed over it) with `tags`.
  static void build(const std::filesystem::path& target, std::vector<BuildTag>& tags);
  // Adds the tag `bt` (of a name the file does not hold) after the others, whose pages stay as
  // they are; its key is compiled over `fields`. Stopped at any write, the file holds the tag
  // or not, and every other tag whole.
  void appendTag(BuildTag& bt, std::span<const Field> fields);
  // Drops tag `i` when it is the one appendTag added last and nothing was written to the file
  // since: the file is cut back to the end it had before. False, changing nothing, otherwise.
  bool dropAppended(int i);

  ~IndexFile();

  const std::filesystem::path& path() const { return file_.path(); }
  std::vector<Tag>& tags() { return tags_; }
  int findTag(std::string_view name) const;  // -1 when none

  // The key of `record` (an image laid out as the table's fields, row `recno`) in `t`, keyLen
  // bytes.
  static void makeKey(const Tag& t, const char* record, std::string& out, long recno = 0);
  static bool included(const Tag& t, const char* record, long recno = 0);
  // Works out how `t`'s keys are laid out from its compiled key over `fields`; false when the
  // stored key length fits no layout of the key's kind.
  static bool settleCode(Tag& t, std::span<const Field> fields, bool fromFile);
  // A sought value as key bytes of `t` (texts are not padded).
  static std::string keyOfValue(const Tag& t, const Value& v);

  void insert(Tag& t, const char* key, uint32_t rec);
  // Removes the entry; false when it was not there.
  bool remove(Tag& t, const char* key, uint32_t rec);

  // Positions at the first entry, in walking order, whose key's first `len` bytes are not before
  // `key` (with `len` == keyLen, also at or past `rec`); false when there is none. A descending
  // tag walks its stored order backwards: there the entry is the last not above `key`.
  bool lowerBound(Tag& t, const char* key, int len, uint32_t rec, Cursor& c);
  // Moves in walking order (the stored order, backwards for a descending tag).
  bool first(Tag& t, Cursor& c);
  bool last(Tag& t, Cursor& c);
  bool next(Tag& t, Cursor& c);
  bool prev(Tag& t, Cursor& c);
  // The record of the first stored entry whose key is `key` (keyLen bytes), or kNone.
  uint32_t firstRecOf(Tag& t, const char* key);
  // The entry under a positioned cursor.
  const char* entryKey(Tag& t, const Cursor& c);
  uint32_t entryRec(Tag& t, const Cursor& c);
  // Every entry of `t` in order, for copies and checks.
  void forEach(Tag& t, const std::function<void(const char* key, uint32_t rec)>& fn);
  // The pages of `t`'s tree as the file holds them (after flush()), the root first; empty when
  // the tree does not read as whole (a page out of the file or reached twice).
  std::vector<uint32_t> treePages(const Tag& t);

  // Writes dirty nodes and headers.
  void flush();
  bool dirty() const { return !dirty_.empty() || headersDirty_; }
  // Forgets every cached node (another process changed the file).
  void dropCache();
  // After another process wrote: forgets cached nodes, re-reads the tags' roots and the end of
  // the file, and invalidates every cursor.
  void reload();
  int fd() const { return file_.fd(); }
  uint64_t reads() const { return file_.reads(); }  // of the file, so far
  // After another process wrote: forgets only the nodes its changes wrote (as the directory
  // header lists them), or every node when the list does not reach back far enough; cursors
  // are invalidated.
  void catchUp();
  // Takes the cache as reflecting change `v` only, so that the next catchUp() forgets every
  // page written since (after a read without locks that may have seen half-written pages).
  void rewind(uint32_t v) { version_ = v; }
  // Evicts nodes beyond the cache size (writing dirty ones).
  void trim();
  // `f` runs before any write to the file, so that the table marks its index work first.
  void guardWrites(std::function<void()> f) { beforeWrite_ = std::move(f); }
  // From now on pages the file already holds are written by stores into a shared mapping of it,
  // without a system call: only on a local disk, where the mapping and every other open's reads
  // share one page cache. Again after the file grew, to map its new pages too.
  void mapWrites();
  uint32_t version() const { return version_; }

 private:
  struct Step {
    Node* node;
    int idx;
  };

  IndexFile() = default;
  Node* load(Tag& t, uint32_t off);
  Node* cached(uint32_t off) const;
  void keep(std::unique_ptr<Node> n);
  void forget(Node* n);
  std::unique_ptr<Node> fresh();
  void linkNewest(Node* n);
  void unlink(Node* n);
  // Counts again the size of the nodes changed since the last count.
  void settle();
  // Evicts when the cache is over its limit; only between operations, when no node is in use.
  void trimIfFull() {
    if (cacheBytes_ > cacheLimit_ || changed_.size() > 64) trim();
  }
  void writeNodes(std::vector<Node*>& nodes);
  // Writes `n` bytes at `off`: through the mapping when the file holds them, else by a write.
  void put(const void* buf, size_t n, uint64_t off);
  void unmap();
  bool storable(uint64_t off, size_t n);  // whether a store into the mapping writes them (held)
  // The file no longer holds the bytes from `size` on (cut back here or by another process).
  void mappedTo(uint64_t size) { mapHeld_ = std::min(mapHeld_, size); }
  void holdTo(uint64_t size);  // stores may go up to `size`, where the file has its blocks
  void readLog(const char* head);
  void noteWritten(uint32_t off);
  void writeLog(bool withRoot = false);  // with the directory's root
  void switchDirectory(uint32_t root);
  Tag tagFromHeader(const char* th, uint32_t off, const std::string& name, std::span<const Field> fields) const;
  struct HeldTree;
  static uint32_t writeTag(PageWriter& w, uint32_t& pos, BuildTag& bt, HeldTree* held = nullptr);
  static uint32_t writeDirectory(PageWriter& w, uint32_t& pos, std::vector<std::pair<std::string, uint32_t>> dir);
  Node* alloc(Tag& t, bool leaf);
  void release(Node* n);
  // Down to the leaf of the first entry not below the sought one (with `after`, above it).
  Node* descend(Tag& t, const char* key, int len, uint32_t rec, std::vector<Step>* path,
                bool after = false);
  bool storedFirst(Tag& t, Cursor& c);
  bool storedLast(Tag& t, Cursor& c);
  bool storedNext(Tag& t, Cursor& c);
  bool storedPrev(Tag& t, Cursor& c);
  void insertParent(Tag& t, std::vector<Step>& path, Node* left, Node* right);
  void propagateMax(std::vector<Step>& path, Node* child);
  void removeChild(Tag& t, std::vector<Step>& path, Node* child);
  void splitNode(Tag& t, std::vector<Step>& path, Node* n, int insertedAt);
  [[noreturn]] void damaged() const;
  void touch(Node* n);
  static uint32_t buildTree(PageWriter& w, uint32_t& pos, int keyLen, char fill,
                            const std::function<bool(const char*&, uint32_t&)>& next);

  File file_;                                         // the open index file
  bool writable_ = false;
  std::vector<Tag> tags_;                             // in file order
  // Decoded nodes by page number, in pieces of kSlots made when a node of theirs is first held:
  // an open that reaches a few pages of a large file zeroes no slot for every page of it.
  static constexpr size_t kSlots = 256;
  std::vector<std::unique_ptr<std::unique_ptr<Node>[]>> pages_;
  std::unique_ptr<Node>& slot(size_t page);
  Node* newest_ = nullptr;                            // the cached nodes from the last kept...
  Node* oldest_ = nullptr;                            // ...to the first
  size_t held_ = 0;                                   // nodes in that list
  static constexpr size_t kSpareNodes = 256;
  std::vector<std::unique_ptr<Node>> spare_;          // evicted nodes kept for reuse
  std::vector<Node*> changed_;                        // nodes whose size changed since counted
  std::vector<Step> steps_;                          // the path of the insert or removal under way
  size_t cacheBytes_ = 0, cacheLimit_ = 0;            // decoded bytes held / allowed
  std::vector<uint32_t> dirty_;                       // offsets of nodes changed since flush
  bool headersDirty_ = false;                         // some tag's root moved
  uint32_t fileEnd_ = 0;                              // offset of the next new node
  std::vector<uint32_t> freed_;                       // nodes emptied in this session
  uint32_t version_ = 0;                              // directory header's change number
  char head_[kPage] = {};                             // the directory header's first page
  uint32_t logFrom_ = 0;                              // its list of written pages: from which change
  std::vector<uint32_t> log_;                         // ...and the entries
  std::vector<uint32_t> written_;                     // pages written since the last flush
  std::function<void()> beforeWrite_;                 // runs before any write
  unsigned char* map_ = nullptr;                      // the file mapped shared for writes, or null
  size_t mapLen_ = 0;                                 // its length (past the file's end too)
  uint64_t mapHeld_ = 0;                              // bytes of it the file holds: stores go there only
  std::vector<char> run_;                             // neighbouring pages encoded for one write
  std::vector<uint64_t> touched_;                     // a bit for each 128 KiB of the mapping stored into...
  size_t granulesTouched_ = 0;                        // ...since its pages were last let go, and their count
  long writtenAside_ = 0;                             // writes of pages not held since then
  struct Appended {
    bool valid = false;
    uint32_t header = 0, end = 0;  // the tag appendTag added last: its header, the file's end
    uint32_t dirBefore = 0;        // the directory's root before it
    uint32_t version = 0;          // the change number it left
  } appended_;
};

}  // namespace kempa::table
