// Typed failures of the platform layer.
// Every failure carries a number of our catalogue, a message whose variable part stands in
// single quotes ("Fisier inexistent 'lot0102.dbf'") and the operation that failed.
#pragma once

#include <stdexcept>
#include <string>

namespace kempa {

// Catalogue numbers, grouped by layer. The Romanian texts live in the message table that the
// installer fills; keep both in step.
namespace err {
// amounts and settings
inline constexpr int kNumberOverflow = 1001;   // value too wide for its field
inline constexpr int kNumberSyntax = 1002;     // text is not a number
inline constexpr int kDivideByZero = 1003;
inline constexpr int kSettings = 1010;          // settings file missing or malformed
inline constexpr int kAccessCode = 1011;        // access code refused when set
// files
inline constexpr int kFileMissing = 1101;
inline constexpr int kFileRead = 1102;
inline constexpr int kFileWrite = 1103;
inline constexpr int kFileName = 1104;          // name leaves its directory or names a system table
}  // namespace err

class Error : public std::runtime_error {
 public:
  Error(int number, std::string message, std::string operation = {})
      : std::runtime_error(message), number_(number), message_(std::move(message)),
        operation_(std::move(operation)) {}

  int number() const { return number_; }
  const std::string& message() const { return message_; }
  const std::string& operation() const { return operation_; }
  // The part of the message between the first pair of single quotes, or empty.
  std::string quoted() const;

 private:
  int number_;
  std::string message_;
  std::string operation_;
};

// "'name'": how a variable part is written into a message.
inline std::string quote(const std::string& s) { return "'" + s + "'"; }

// What the system said of a failed call on a file, in Romanian, for a message's variable part
// ("fara drept de scriere"); `writing` when the file was to be written.
std::string systemCause(int errnum, bool writing);

}  // namespace kempa
