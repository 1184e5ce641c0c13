// A table rewritten beside itself: a new set of its files is filled while the table stays open
// exclusively, its tags are built over the finished rows, and it takes the table's place whole
// through the engine's Replacement, so a run stopped anywhere leaves the old table or the new
// one. A purge copies into the new set the old rows that stay (neither marked deleted nor
// dropped), in record order; a refill writes rows of its own.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/table/bulk.h"
#include "platform/table/table.h"

namespace kempa::transfers {

class Beside {
 public:
  // Opens `file` exclusively and begins an empty new set of its fields, which gets the table's
  // tags and `extra` (replacing a tag of the same name). Throws what the opens throw.
  void begin(const std::filesystem::path& file, std::vector<table::TagSpec> extra = {});
  // Begins a new set of `fields` for `file`, which need not exist; it gets `tags`.
  void begin(const std::filesystem::path& file, const std::vector<table::Field>& fields,
             std::vector<table::TagSpec> tags);

  // The table as it stands (open exclusively with its tags), or nullptr when it did not exist.
  table::Table* old() { return r_.old(); }
  // The new set, to be filled.
  table::Table& table() { return r_.table(); }

  // Marks record `recno` of the old table to be left out by purge().
  void drop(long recno);
  // Copies the old rows that stay into the new set. Returns the rows left out (dropped or
  // marked deleted).
  long purge();
  // Builds the tags over the new rows and puts the new set in place.
  void commit(const std::function<void(int step)>& afterCommit = {});
  // Leaves the table as it was (nothing once committed).
  void abandon() { r_.abandon(); }

 private:
  table::Replacement r_;
  std::vector<table::TagSpec> tags_;  // built over the new rows
  std::vector<char> drop_;            // by record number of the old table: 1 when left out
};

}  // namespace kempa::transfers
