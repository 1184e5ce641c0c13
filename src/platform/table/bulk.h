// Bulk operations over tables: copies, appends, sorts, totals and selections into new tables,
// replaces and deletes over a condition, structure changes, and the replacement of a table's
// files by a new set built beside them. They work through the Table interface, but for
// constants given to every row of an exclusive table, which patch the rows' bytes in blocks.
//
// Rows taken from a source are its visible rows (its current order, filter and hidden deleted
// rows) that also meet the operation's condition; a walk leaves the source at its end. Rows are
// streamed: an operation that orders or groups rows holds, for each row taken, its key bytes and
// its record number (about key width + 8 bytes a row), never whole rows; a semi-join holds the
// distinct keys of its second table. Amounts are summed exactly (Decimal); a sum too wide for its
// field is an error, never a wrong number.
//
// A result "into a new table" is built under a temporary name beside `file` and takes its place
// only when complete (see Replacement): a failure leaves whatever stood there before.
#pragma once

#include <concepts>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/table/table.h"

namespace kempa::table {

// A condition on the current row of a table: a predicate, a Logical expression of the language
// over the table's fields, or nothing (every row).
class Condition {
 public:
  Condition() = default;
  template <class F>
    requires std::is_invocable_r_v<bool, F, const Table&>
  Condition(F pred) : pred_(std::move(pred)) {}  // NOLINT: predicates convert freely
  Condition(std::string expression) : expr_(std::move(expression)) {}  // NOLINT
  Condition(const char* expression) : expr_(expression) {}             // NOLINT

  bool empty() const { return !pred_ && expr_.empty(); }
  // The test for rows of `t`: compiles the expression over its fields (kExpr* when refused,
  // kExprType when not Logical).
  std::function<bool(const Table&)> bind(const Table& t) const;

 private:
  std::function<bool(const Table&)> pred_;  // when given as a predicate
  std::string expr_;                        // when given as an expression
};

// What a copy takes from its source.
struct CopySpec {
  std::vector<std::string> fields;  // names in the order wanted; empty = every field in file order
  Condition where;                  // rows taken besides the source's own visibility
  bool withTags = false;            // give the result the source's tags that use only its fields
};

// One field of a sort: ascending unless `descending`.
struct SortKey {
  std::string field;
  bool descending = false;
};

// An assignment of a replace: `field` receives the value of `expr` evaluated over the row.
struct Assignment {
  std::string field;
  std::string expr;
};

// -- Copies ---------------------------------------------------------------------------------

// Copies the rows taken from `src`, in its current order, into a new table `file` with the
// chosen fields (same definitions); deletion marks are carried. Returns the rows written.
// Throws kFieldUnknown for a chosen field the source lacks.
long copyTo(Table& src, const fs::path& file, const CopySpec& how = {});

// Makes `file` an empty table with the structure of `model` and, when `withTags`, its tags.
void copyStructure(const Table& model, const fs::path& file, bool withTags);

// Appends to `dst` the rows taken from `src` (current order, `where`), each field of `dst`
// named in `fields` (empty = every field of `dst` that `src` has) taking the value of the field
// of that name as the engine converts it (texts cut or padded, amounts rounded to the decimals);
// deletion marks are carried and the tags of `dst` maintained. Fields of unlike kinds throw
// kFieldType, and an amount too wide for its field kFieldValue, before any row is appended.
// A shared `dst` is locked as a whole (trying as `retry` says) unless the caller holds its
// table lock; a refused lock throws kTableLocked. `dst` and `src` must be two Tables; they may
// be two opens of one file (the rows appended are not taken again). Returns the rows appended.
long appendFrom(Table& dst, Table& src, std::span<const std::string> fields = {},
                const Condition& where = {}, Retry retry = {});

// Copies the rows taken from `src` into a new table `file`, ordered by `keys` (each ascending
// or descending; texts by their bytes in the code page, amounts by value, empty dates first);
// rows of equal keys keep the source's order. Memo fields cannot be keys (kFieldType).
long sortTo(Table& src, const fs::path& file, std::span<const SortKey> keys,
            const CopySpec& how = {});

// -- Totals and selections ------------------------------------------------------------------

// Totals of `src` by the key expression `key` into a new table `file` of the same structure:
// one row per distinct key value, in ascending key order, holding the fields of the first row of
// that key (in the source's order) with each field of `sums` (empty = every numeric field)
// replaced by its sum over the key's rows taken. Returns the rows written.
long totalTo(Table& src, const fs::path& file, std::string_view key,
             std::span<const std::string> sums = {}, const Condition& where = {});

// The distinct combinations of `fields` among the rows taken, ascending, into a new table
// `file` made of those fields.
long distinctTo(Table& src, const fs::path& file, std::span<const std::string> fields,
                const Condition& where = {});

// One row per distinct combination of `keys` (ascending) into a new table `file` made of the
// key fields followed by the `sums` fields (definitions of the source), each the sum over the
// group's rows taken. A field cannot be both a key and a sum (kStructure).
long groupTo(Table& src, const fs::path& file, std::span<const std::string> keys,
             std::span<const std::string> sums, const Condition& where = {});

// The rows taken from `a` (current order, `how`) whose value of `keyA` equals the value of
// `keyB` of some visible row of `b`, into a new table `file`. Texts are compared without their
// trailing blanks; both keys must be of one kind (kExprType).
long semiJoinTo(Table& a, std::string_view keyA, Table& b, std::string_view keyB,
                const fs::path& file, const CopySpec& how = {});

// -- Changes in place -----------------------------------------------------------------------

// Calls `edit` on every visible row of `t` that meets `where`, in record order (so that edits
// of key fields neither skip nor repeat rows); `edit` sets fields of the current row and must
// not move the table. The order is restored afterwards and the pointer left at the end.
// A shared `t` is locked as a whole as for appendFrom. Returns the rows edited.
long replaceWhere(Table& t, const Condition& where, const std::function<void(Table&)>& edit,
                  Retry retry = {});
// The same with assignments; every expression is evaluated over the row as it was before the
// row's first assignment. A field of another kind than its expression throws kFieldType, and
// a bad expression kExpr*, before any row is changed.
long replaceWhere(Table& t, const Condition& where, std::span<const Assignment> assignments,
                  Retry retry = {});

// Marks deleted every visible row of `t` that meets `where` (locked as for replaceWhere).
long deleteWhere(Table& t, const Condition& where, Retry retry = {});
// Marks deleted every row that meets `where` and removes every row marked deleted, rebuilding
// the tags. Needs `t` open exclusively (kExclusiveNeeded before anything is marked). Returns
// the rows that meet `where`.
long deleteAndPack(Table& t, const Condition& where);

// -- Structure ------------------------------------------------------------------------------

struct StructureChange {
  long rows = 0;                         // rows carried over
  std::vector<std::string> droppedTags;  // tags that no longer compile over the new fields
};

// Gives the table `file` the fields `fields`, keeping its data: a field takes the values of the
// old field of its name (without regard to case), converted exactly, or is blank when new; old
// fields not named are removed. Character and Memo convert to each other (a text without its
// trailing blanks), the numeric types to each other; other changes of kind throw kFieldType.
// A value that the new definition cannot hold exactly (a text longer than the width, an amount
// too wide or with more decimals) throws kFieldValue naming the field, with the record number
// in its operation. Every row is kept in its place with its deletion mark; the tags are rebuilt,
// those that no longer compile over the new fields dropped. Errors come before anything is
// replaced; the table must not be open in any process (kOpenRefused).
StructureChange changeStructure(const fs::path& file, std::span<const Field> fields);

// -- Replacing a table's files --------------------------------------------------------------

// A new set of files (data, index, memo) for the table `target`, built beside it under the
// temporary name "~" + its name and put in its place by commit() as one step.
//
// While it lives the target stays open exclusively (no other process can open it). commit()
// flushes the new files to disk and renames them over the old ones; the rename of the data file
// is the moment of the change. The new memo file holds the new rows' memos only; from its rename
// to the data file's the moves are noted beside the table, and an open after a stop in between
// puts the rest of the new set in place (so the old rows never read the new memos).
// The index file and the data file cannot move together; the one that moves first leaves rows
// of one side beside tags of the other, and the data file then present is marked first as
// having index work pending, so that its next open rebuilds the index from its rows:
//   - same tags, or old tags that do not compile over the new fields: the index goes first; in
//     between, the old rows indexed afresh by the new tags (when the new set has no index, the
//     old rows stop asking for one and theirs is removed first: the old rows without tags);
//   - otherwise the data file goes first; until the new index arrives, the new rows indexed
//     afresh by the old tags. Before the data file moves, the old table is exactly as it was.
// So an interruption at any point leaves a set that opens whole. When neither side's tags
// compile over the other's fields, commit() throws kStructure before changing anything under
// Old::Keep; under Old::Discard the old files are removed first (an interruption then leaves no
// table or the new one).
//
// A hold (Hold) of the target by this process follows it to the new data file: taken on it
// before it takes the name, so that no other process gets in between.
class Replacement {
 public:
  enum class Old {
    Keep,     // the target must stay whole: it must open, and every interruption keeps it
    Discard,  // a target that fails to open, or whose set cannot be kept, is simply replaced
  };

  // Opens `target` (".dbf" added when it has no extension; found without regard to case)
  // exclusively when it exists, and creates the new table beside it with `fields` and `tags`,
  // empty and open exclusively. Throws kOpenRefused while another process has the target open,
  // and what Table::create throws for a bad structure or tag.
  static Replacement begin(const fs::path& target, std::span<const Field> fields,
                           std::span<const TagSpec> tags = {}, Old old = Old::Keep);

  Replacement() = default;
  Replacement(Replacement&& o) noexcept { *this = std::move(o); }
  Replacement& operator=(Replacement&&) noexcept;
  ~Replacement();  // abandons when not committed
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  Table& table() { return new_; }       // the new table, to be filled
  Table* old() { return old_.isOpen() ? &old_ : nullptr; }  // the target as it stands
  const fs::path& target() const { return target_; }

  // The new data file as written so far starts on its way to disk on a thread of its own, while
  // the caller goes on (building the tags, say); commit() waits for it before its own flush.
  void startSync();
  // Before that, while the rows are still being written: the rows and the index written go on
  // their way to disk every few milliseconds, so that the flushes of commit() find little left
  // (until commit() or abandon()).
  void startWriteback();
  // Puts the new set in place and closes both tables. `afterStep`, when given, is called after
  // each step that changes the directory (for tests that interrupt the commit there).
  void commit(const std::function<void(int step)>& afterStep = {});
  // Removes the new files; the target stays as it was.
  void abandon();

 private:
  fs::path target_;  // data file of the target, as found or to be created
  fs::path temp_;    // data file of the new set
  Table old_;        // the target, open exclusively; closed when absent or unopenable
  Table new_;        // the new set
  bool active_ = false;  // begun and neither committed nor abandoned
  bool keepOld_ = true;  // Old::Keep
  std::thread syncing_;  // the flush startSync() began, until waited for
  struct Writeback;
  std::shared_ptr<Writeback> writeback_;  // startWriteback()'s thread, until stopped
  void stopWriteback();
};

}  // namespace kempa::table
