// The text the error window shows for a number the message table knows.
#pragma once

#include <string>

namespace kempa {

inline constexpr size_t kMessageWidth = 56;  // characters of a message that are read and stored

// Puts the quoted part of the run-time message (quotes included, searched in its first 56
// characters) in place of the quoted part of the stored text (its first 56 characters); with
// fewer than two quotes in the run-time message the stored text comes back unchanged.
std::string testmes(const std::string& stored, const std::string& runtime);

}  // namespace kempa
