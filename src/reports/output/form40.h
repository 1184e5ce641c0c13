// The form-40 file steps of bars Z1 and Z2: `l50`, as the bar's first module left it, written
// as one print file per holder and situation, "a_" + holder code + "_" + NN + "_" + D, each
// file the page layout of its rows as the printer would receive it.
#pragma once

#include <string>

namespace kempa {
struct Run;
class Registry;
}  // namespace kempa

namespace kempa::output {

// The middle and last parts of a print file's name.
struct FileNumber {
  std::string nn, d;
};

// What tells the two file steps apart.
struct FileStep {
  const char* name;  // the module
  const char* tag;   // the order of `l50` its first module left: the block code, then `sit`
  const char* code;  // the block-code field: the sector digit, then the holder's code
  FileNumber (*number)(const std::string& sit);
};

// The file step of that module name; null for another.
const FileStep* fileStep(const std::string& name);

// The print file of the rows of block code `code` and situation `sit`: the code's characters 2
// to 11 without blanks; any character but a letter or a digit becomes "_".
std::string printFileName(const FileStep& f, const std::string& code, const std::string& sit);

// Runs `f` as a module: for each run of rows of one block code and situation, the page layout
// "CAP" + the run's last `cap` over that run into its file of the working directory. A file
// written twice in the run holds both runs after a form feed; files of earlier runs are
// replaced. Writes nothing when `varer` is set (the first module did not complete), and, every
// layout loaded and every file made before the first is written, nothing on a failure.
void writePrintFiles(Run& run, const FileStep& f);

// edtcomds_f40, edtsit_tit_f40, editare40 and editare73, added to `r` under their names.
void registerForm40(Registry& r);

}  // namespace kempa::output
