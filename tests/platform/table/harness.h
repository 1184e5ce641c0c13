// A small table and the look of it that interruption tests compare: its rows with their deletion
// marks and memos, in record order, after each tag was walked and compared with a re-index.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/table/table.h"

namespace kempa::table::harness {

// "t.dbf" in `dir` with a text, a number and a memo, a tag on the text and a FOR tag on both,
// six rows with their memos, the fourth deleted.
std::filesystem::path makeFixture(const std::filesystem::path& dir);

// Copies the table files of `from` into the directory `to` (emptied first).
void copyTable(const std::filesystem::path& from, const std::filesystem::path& to);

// The rows of `file` as text (opened exclusively, so repaired when it must be). A tag whose walk
// differs from the walk after a re-index, or runs longer than the rows, is named in the text.
std::string look(const std::filesystem::path& file);

// Appends the row "z" through `t` and flushes it: work going on after an interruption.
void appendZ(Table& t);

OpenOptions exclusive();

// The fixture's first row that spans a page boundary of the data file (one whose write the
// kernel may stop between its pages), its byte offset, and the fixture's rows continued past it.
long acrossAPage();
uint64_t offsetOf(long row);
void growPastAPage(const std::filesystem::path& file);
// Replaces that row under its lock: the key "torn", the number 777 and a new memo.
void replaceAcross(Table& t);
// The new memo replaceAcross writes.
std::string acrossMemo();

}  // namespace kempa::table::harness
