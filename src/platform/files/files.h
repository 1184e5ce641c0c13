// File operations of the program: tests, copies, deletions, renames and listings of the files of
// one directory, found without regard to case; whole text files, converted between the program's
// code page and UTF-8 at this edge; and the copy of a file to a removable drive.
//
// Every write goes to a temporary file beside the target that is renamed over it at the end, so
// a failure never leaves a half-written file under the target's name. Failures are
// kempa::Error with the base catalogue's kFileMissing, kFileRead, kFileWrite or this layer's
// numbers (files_errors.h), naming the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/files_errors.h"

namespace kempa::files {

namespace fs = std::filesystem;

// -- Tests and listings --------------------------------------------------------------------

// Whether `dir` holds a file named `name` (without regard to case).
bool fileExists(const fs::path& dir, const std::string& name);
// Whether the path names an existing regular file (its last component matched without case).
bool fileExists(const fs::path& file);
// The names in `dir` that match `pattern` (* and ?) without regard to case, sorted without
// regard to case; regular files only. A missing directory gives an empty list.
std::vector<std::string> listFiles(const fs::path& dir, const std::string& pattern);

// The path of `file` as it exists (last component matched without case), or `file` with its last
// component lower-cased when no such file exists: the name a new file is created under.
fs::path locate(const fs::path& file);

// -- Copy, delete, rename ------------------------------------------------------------------

// Copies `from` (found without case) to `to`, replacing a file of that name in any case.
// Throws kFileMissing when `from` does not exist, kFileWrite when the copy fails (the target is
// then left as it was).
void copyFile(const fs::path& from, const fs::path& to);
// Deletes `file` (found without case); a file that does not exist is no failure. Returns
// whether a file was deleted. Throws kFileWrite when it exists and cannot be deleted.
bool deleteFile(const fs::path& file);
// Renames `from` to `to`, replacing `to`. Throws kFileMissing or kFileWrite.
void renameFile(const fs::path& from, const fs::path& to);

// -- Whole files ---------------------------------------------------------------------------

// The bytes of `file`, unchanged. Throws kFileMissing or kFileRead.
std::string readBytes(const fs::path& file);
// Writes `bytes` as the whole of `file` (replaced). Throws kFileWrite.
void writeBytes(const fs::path& file, std::string_view bytes);

// A text file in the program's code page (Windows-1250): a file that is valid UTF-8 is
// converted from UTF-8; any other is taken as already in the code page.
std::string readText(const fs::path& file);
// Writes `text` (Windows-1250) as the whole of `file` in UTF-8, as every text output is written.
void writeText(const fs::path& file, std::string_view text);

// Writes several text files of `dir` (name, Windows-1250 text) as writeText does, names found
// without regard to case: each to a temporary file, all flushed to disk at once, then each
// renamed over its target, so a failure before the renames leaves every target as it was.
void writeTexts(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& files);

// Whether `bytes` is well-formed UTF-8 holding at least one byte above 0x7F.
bool isUtf8(std::string_view bytes);

// -- Removable drive -----------------------------------------------------------------------

// Where removable drives are looked for: the mount table and the directories under which the
// desktop mounts them.
struct RemovableSearch {
  fs::path mounts = "/proc/self/mounts";
  std::vector<fs::path> roots = {"/media", "/run/media", "/mnt"};
};

// The first mounted drive: the mount point listed in `search.mounts` that lies under one of
// `search.roots` (in that order, mount points sorted), or nothing.
std::optional<fs::path> findRemovable(const RemovableSearch& search = {});
// Copies `file` under its own name (lower-cased) to the root of the first mounted drive,
// replacing a file of that name there. Returns the written path. Throws kNoRemovable when no
// drive is mounted, kRemovableWrite when it does not take the file (protected, full).
fs::path copyToRemovable(const fs::path& file, const RemovableSearch& search = {});

}  // namespace kempa::files
