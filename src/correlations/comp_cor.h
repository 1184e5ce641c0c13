// The compiler of the correlation language. A correlation is typed in up to four lines of 60
// characters; the compiler turns it into the compiled expression `textc` over the placeholders
// v[1] to v[n], the position `pozstg` of its right member, and the term list (for each v[k] the
// indicator's form, type and code, and the column), checking every term against the indicator
// nomenclator. It reads the nomenclator only and writes nothing.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/run.h"
#include "platform/screen/terminal.h"
#include "platform/table/table.h"

namespace kempa::correlations {

inline constexpr int kMaxTerms = 50;      // entries of the term list
inline constexpr int kTextcWidth = 254;   // characters of `textc` the store keeps
inline constexpr int kSourceLines = 4;
inline constexpr int kLineWidth = 60;

inline constexpr const char* kCompileErrors = "**ERORI COMPILARE** ";
inline constexpr const char* kCompiledOk = "Compilare corecta";
inline constexpr const char* kRetryCompile = "Reluati(d,n):";

// One entry of the term list.
struct Term {
  std::string form;    // `ff`: the form of the nomenclator row the term was found in
  std::string code;    // type + code as written; a form-row term (type 25) of a correlation
                       // within one form holds "25" + the row
  std::string column;  // as written, one or two digits; "1" when none was written
  std::string tipind() const { return code.substr(0, 2); }
  std::string codind() const { return code.substr(2); }
  bool operator==(const Term&) const = default;
};

// What one run compiles.
struct Source {
  std::array<std::string, kSourceLines> lines;  // "Rd-1" to "Rd-4"
  std::string variant;                          // 2 digits; above "50" a calculation variant
  std::string form;                             // 2 digits; "80" to "99" a group correlation
  int nrsecv = 1;                               // NR-SECV
};

// Looks a type + code up in the nomenclator by prefix: the form of the first row whose key
// (`tipind` + `codind`) begins with `typeAndCode`, or nothing.
using NomLookup = std::function<std::optional<std::string>(const std::string& typeAndCode)>;

// The lookup over `nomind`, open with any order (it is switched to the tag `cheie1`); the table
// must outlive the lookup.
NomLookup nomindLookup(table::Table& nomind);

struct Compilation {
  enum class Status { compiled, error, formMismatch };
  Status status = Status::error;
  std::string message;      // the error's text, without kCompileErrors
  std::string textc;        // the compiled expression (filled as far as compiled on an error)
  int pozstg = 0;           // 1-based position of the right member in `textc`
  int nrlin = 0;            // source lines used, 0 to 4
  std::vector<Term> terms;  // v[k] is terms[k-1]
  bool ok() const { return status == Status::compiled; }
  // What the editor shows under its fields: "Compilare corecta" or the error after
  // "**ERORI COMPILARE** ".
  std::string shown() const;
};

// Compiles `src` against the nomenclator (pure: no screen, no table written).
Compilation compile(const Source& src, const NomLookup& nom);

// `comp_cor`: the four ends of one compile as the editor sees them.
enum class CompileEnd {
  compiled,      // "Compilare corecta": hand the results to the store
  compileAgain,  // an error answered "d" (or Esc): the operator corrects and compiles again
  givenUp,       // an error answered "n": the two lines are cleared, nothing is saved
  formMismatch,  // a term of another form in a correlation within one form: the edit ends
};

// Compiles `src`, writes the outcome at (`row`, `col`) of `s` and, after an error, asks
// "Reluati(d,n):" on the line under it with "d" proposed (only d or n taken; Esc keeps d).
// `out` receives the results.
CompileEnd comp_cor(Run& run, screen::Surface& s, int row, int col, const Source& src,
                    const NomLookup& nom, Compilation& out);

}  // namespace kempa::correlations
