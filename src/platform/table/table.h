// DBF tables with a memo file and a structural compound index of named tags, in the file formats
// of the xBase family, so that other tools read what is written here and the reverse. A Table is
// one open of one data file: a record pointer, an order (a tag or record order), a filter, and
// the buffered edits of the current row, which are written with their index keys as one step.
//
// Rows are addressed by record number (1-based). Moving the pointer, seeking, appending,
// flush() and close() write the pending edits of the current row first; until then they are
// visible through this Table only.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/decimal.h"
#include "platform/base/error.h"
#include "platform/table/expr.h"
#include "platform/table/table_errors.h"
#include "platform/table/value.h"

namespace kempa::table {

namespace fs = std::filesystem;

// A tag of the index file: its name and key expression, with an optional FOR condition.
struct TagSpec {
  std::string name;     // at most 10 characters; stored upper-case, matched without case
  std::string key;      // key expression of the language (expr.h)
  std::string forExpr;  // rows for which it is false are left out of the tag; empty = all
};

// How a lock or an open that another process refuses is tried again.
struct Retry {
  int tries = 1;                               // attempts in all; 0 = without limit
  std::chrono::milliseconds pause{100};        // wait between attempts
  static Retry once() { return {}; }
  static Retry times(int n) { return {n}; }
  static Retry forever() { return {0}; }
};

enum class Access { Shared, Exclusive };

// How shared opens see the other workstations' writes. A file server's client (NFS, SMB/CIFS,
// FUSE) makes its cache of a file coherent only at an open or a lock on that very file, so there
// every read is made under a lock on the files it reads (FileServer); a local disk shows every
// write at once and reads without locks while no writer is at work (Local). Auto asks the file
// system of each table at its open; the setting forces either road.
enum class Road { Auto, Local, FileServer };
void setRoad(Road road);
// The road a table in `dir` (or open as `fd`) takes under the setting.
bool onFileServer(const fs::path& dir);
bool onFileServer(int fd);

struct OpenOptions {
  Access access = Access::Shared;
  bool readOnly = false;     // no write of any kind; refused writes throw kReadOnly
  bool hideDeleted = false;  // rows marked deleted are skipped by moves, seeks and counts
  bool withoutIndex = false; // open the data alone, e.g. to rebuild a missing or damaged index
  size_t indexCacheBytes = 0; // decoded index nodes kept between operations; 0 = 32 MiB
};

// Seeking: a shorter key finds the first key that begins with it (Prefix) or, with Whole, the key
// must equal the sought text padded to the key's width.
enum class Match { Prefix, Whole };
// Where a seek that finds nothing leaves the pointer: at the end (EOF) or on the next key.
enum class Miss { ToEof, ToNext };

class Table {
 public:
  // -- Create, open and close ---------------------------------------------------------------

  // Creates `file` (".dbf" added when it has no extension; an existing file of that name in any
  // case is replaced, a new one is named in lower case) with `fields`, a memo file when a field
  // is Memo (version 0xF5, else 0x03), code page Windows-1250, and the index file with `tags`.
  // Returns it open exclusively, in record order. Throws kStructure for a bad field list, kExpr*
  // for a bad tag.
  static Table create(const fs::path& file, std::span<const Field> fields,
                      std::span<const TagSpec> tags = {});
  // Creates `file` with the structure of the open `model` and, when `withTags`, its tags.
  static Table createFrom(const fs::path& file, const Table& model, bool withTags);
  // Opens `file` (found without regard to case; ".dbf" added when it has no extension).
  // Throws kTableMissing, kTableDamaged, kTableVariant, kIndexMissing, kIndexDamaged,
  // kOpenRefused (an exclusive open while another process has it open, or the reverse).
  static Table open(const fs::path& file, OpenOptions options = {});

  Table();  // not open
  Table(Table&&) noexcept;
  Table& operator=(Table&&) noexcept;
  ~Table();  // closes; a failure to write is swallowed there, call close() to see it
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Writes pending edits and buffered index pages, releases locks and closes the files.
  void close();
  bool isOpen() const;
  // Writes pending edits and buffered pages to the files (to the operating system).
  void flush();
  const fs::path& path() const;        // the data file as found or created
  std::string name() const;            // its file name without extension, lower-case
  bool exclusive() const;
  int version() const;                 // version byte of the header (0x03, 0xF5, 0x30, ...)
  int codePage() const;                // Windows code page of the header's mark (1250), 0 unknown

  // -- Structure ----------------------------------------------------------------------------

  const std::vector<Field>& fields() const;  // in file order
  int fieldCount() const;
  // Index of the field `name` (without regard to case); throws kFieldUnknown naming it.
  int field(std::string_view name) const;
  // Index of the field `name`, or -1.
  int findField(std::string_view name) const;

  // -- Position -----------------------------------------------------------------------------

  long recordCount() const;  // rows in the file, deleted ones included
  long recno() const;        // current record number; recordCount() + 1 at the end
  bool bof() const;          // a skip backwards went before the first row
  bool eof() const;          // the pointer is past the last row (also in an empty table)
  // Moves to the first / last visible row of the current order (eof() when there is none).
  void goTop();
  void goBottom();
  // Moves to record `recno` (any row, the filter not applied); throws kNoRecord out of range.
  void go(long recno);
  // Moves `n` visible rows forward (or back when negative) in the current order; past the end
  // sets eof(), before the first row sets bof() and stays on the first row.
  void skip(long n = 1);

  // -- Values of the current row (at the end: blank values) ----------------------------------

  // The stored text of a Character field, with its trailing blanks; of other fields the text
  // as stored in the record (memo: the memo text).
  std::string str(int field) const;
  std::string str(std::string_view name) const { return str(field(name)); }
  // The amount of a Numeric, Float, Integer, Currency or Double field; blanks are 0.
  Decimal num(int field) const;
  Decimal num(std::string_view name) const { return num(field(name)); }
  bool logical(int field) const;       // "T", "t", "Y", "y" are true
  bool logical(std::string_view name) const { return logical(field(name)); }
  std::string date(int field) const;   // "YYYYMMDD", or blanks for the empty date
  std::string date(std::string_view name) const { return date(field(name)); }
  std::string memo(int field) const;   // the whole memo text; empty when none
  std::string memo(std::string_view name) const { return memo(field(name)); }
  Value value(int field) const;        // of the field's kind (Memo as Character)
  Value value(std::string_view name) const { return value(field(name)); }

  // Edits of the current row, written at the next move, seek, append, flush or close. Texts are
  // cut or padded to the width; numbers are rounded to the decimals (half away from zero) and
  // throw kFieldValue when too wide; a mismatched field type throws kFieldType.
  void setStr(int field, std::string_view text);
  void setStr(std::string_view name, std::string_view text) { setStr(field(name), text); }
  void setNum(int field, const Decimal& value);
  void setNum(std::string_view name, const Decimal& value) { setNum(field(name), value); }
  void setLogical(int field, bool value);
  void setLogical(std::string_view name, bool value) { setLogical(field(name), value); }
  void setDate(int field, std::string_view yyyymmdd);  // blank or empty for the empty date
  void setDate(std::string_view name, std::string_view d) { setDate(field(name), d); }
  void setMemo(int field, std::string_view text);
  void setMemo(std::string_view name, std::string_view text) { setMemo(field(name), text); }
  void setValue(int field, const Value& value);  // by the value's kind
  void setValue(std::string_view name, const Value& v) { setValue(field(name), v); }
  // Copies every field that `from`'s current row has of the same name (memos included).
  void setFrom(const Table& from);

  // -- Rows ---------------------------------------------------------------------------------

  // Adds a blank row at the end and moves to it. In a shared open the row reaches the file with
  // its fields at the commit (the next move, flush or recno()), where it takes its number.
  void appendBlank();
  void markDeleted();         // sets the deletion mark of the current row
  void recall();              // clears it
  bool deleted() const;       // the mark of the current row
  // Removes the rows marked deleted and rebuilds the tags; needs an exclusive open.
  void pack();
  // Removes every row, keeping the structure and the (emptied) tags; needs an exclusive open.
  void zap();
  // Whether rows marked deleted are skipped by moves, seeks and counts from now on.
  void setHideDeleted(bool hide);
  bool hideDeleted() const;

  // -- Order and seek -----------------------------------------------------------------------

  // Orders by the tag `tag` (without regard to case), or by record order when empty; keeps the
  // current row. Throws kTagUnknown naming it.
  void setOrder(std::string_view tag);
  std::string order() const;  // the current tag's name as stored (upper-case), empty in record order
  // Seeks `key` in the current tag (padded with blanks when shorter, under Match::Whole;
  // compared by prefix under Match::Prefix); the first visible row of equal keys is taken, and
  // equal keys keep record order. Returns found(); the tag must be a Character one.
  bool seek(std::string_view key, Match match = Match::Prefix, Miss miss = Miss::ToEof);
  // Seeks a value of a Numeric, Date or Logical tag (or a Character one).
  bool seek(const Value& key, Match match = Match::Prefix, Miss miss = Miss::ToEof);
  bool found() const;  // the result of the last seek
  // The current row's key in the current tag, padded to the key width (empty in record order).
  std::string key() const;
  // Whether the current row's key begins with `prefix` (false at the end): for walks that go on
  // while a prefix holds after a seek.
  bool keyStartsWith(std::string_view prefix) const;

  // -- Tags ---------------------------------------------------------------------------------

  // Builds the tag `def.name` over every row (replacing a tag of that name) and orders by it.
  // Needs an exclusive open or, shared, the table lock. Throws kExpr* for a bad expression.
  void indexOn(const TagSpec& def);
  // Removes the tag; the order falls back to record order when it was the current one. Needs an
  // exclusive open or the table lock.
  void dropTag(std::string_view tag);
  // The tags in file order with their expressions.
  std::vector<TagSpec> tags() const;
  bool hasTag(std::string_view tag) const;
  // Rebuilds every tag from its expression (the repair of an index that does not match its
  // data). Needs an exclusive open or the table lock.
  void reindex();
  // Writes the index file anew with `tags` over every row, whatever it held before (for an index
  // file that is missing or cannot be read: open with `withoutIndex`). Needs what reindex() needs.
  void reindex(std::span<const TagSpec> tags);
  // The tags of the index file this engine cannot serve (their keys need what it does not read,
  // such as the long field names of a database container), each with the error that says so;
  // the other tags are served. Moves on such a tag and writes to the table fail with that error.
  std::vector<Error> unreadableTags() const;

  // -- Filters ------------------------------------------------------------------------------

  // Rows for which `pred` is false are skipped by moves, seeks and counts (go() excepted). The
  // predicate reads the table through the reference it is given and must not move it.
  void setFilter(std::function<bool(const Table&)> pred);
  // The same with an expression of the language over this table's fields.
  void setFilter(std::string_view expression);
  void clearFilter();
  // Number of visible rows (filter and hidden deleted rows honoured), moving nothing.
  long count() const;
  // Exact sums of the numeric fields `fields` over the visible rows (as count() takes them),
  // moving nothing; one pass over the file when no filter or hidden rows intervene.
  std::vector<Decimal> sum(std::span<const int> fields) const;

  // -- Expressions --------------------------------------------------------------------------

  // Compiles an expression over this table's fields (and the named variables).
  Expr compile(std::string_view text, std::span<const std::string> vars = {}) const;
  // Evaluates over the current row.
  Value eval(const Expr& expr, std::span<const Value> vars = {}) const { return expr.eval(this, vars); }

  // -- Locks between processes ---------------------------------------------------------------

  // Locks the current row (or `recno`) for this open, trying as `retry` says; releases the
  // rows locked before when `releaseOthers`. Returns false when another process holds it.
  bool lockRow(Retry retry = {}, bool releaseOthers = true);
  bool lockRow(long recno, Retry retry, bool releaseOthers = true);
  // Locks the whole table (no other process can lock a row or the table meanwhile). Waiting
  // without limit, an open that holds row locks gives them up while it waits and has them again
  // with the table, so that two such opens never wait for each other for ever.
  // The rows written while the table is locked reach the file and the other opens together, at
  // unlock(), flush() or close (or before this thread waits for a lock or is refused one);
  // meanwhile the others read the table as it was. A write that fails among them undoes those
  // not yet published.
  bool lockTable(Retry retry = {});
  // Releases every row lock and the table lock of this open (pending edits written first).
  void unlock();
  void unlockRow(long recno);
  bool rowLocked(long recno) const;  // by this open
  bool tableLocked() const;          // by this open
  // Adds a blank row as appendBlank() does, locked for this open when it takes its number at the
  // commit (the row reaches the file with its values or not at all); false when another process
  // holds the table lock after the tries.
  bool appendLocked(Retry retry = {});

  // Raw record image of the current row (deletion byte first); for the engine's own layers.
  const char* record() const;
  int recordLength() const;

  struct Impl;

 private:
  explicit Table(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;  // null when not open
};

// A hold of a table for this workstation across modules that open and close it: while held,
// other processes' opens of the table fail with kHeld. Ends when released or when the process
// ends; never leaves anything behind.
class Hold {
 public:
  // Takes the hold of `file`, trying as `retry` says; throws kHeld when another process holds
  // it or has the table open (this process's own opens are no obstacle).
  static Hold take(const fs::path& file, Retry retry = {});
  // Whether another process holds `file`.
  static bool heldElsewhere(const fs::path& file);
  // Whether this process holds `file`.
  static bool heldHere(const fs::path& file);
  // The note of the mark standing on `file` (see mark()), or nothing.
  static std::optional<std::string> markOf(const fs::path& file);

  Hold() = default;
  Hold(Hold&&) noexcept;
  Hold& operator=(Hold&&) noexcept;
  ~Hold();
  void release();
  bool held() const { return id_ >= 0; }
  // Sets a mark on the held table, kept on disk beside it with `note` until clearMark(): while it
  // stands only a process that holds the table opens it (the others get kHeld), also after this
  // process ends. For a change that must be undone before anyone reads the table again.
  void mark(const std::string& note);
  void clearMark();

 private:
  int id_ = -1;       // in this process's holds, which carry the lock and follow the table to
                      // a new data file (pack, structure change, replacement)
  fs::path path_;     // the held data file
};

}  // namespace kempa::table
