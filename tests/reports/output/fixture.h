// Scenario tests of the output menu and the preparation: a run over a fresh working directory,
// the scripted terminal, and `l11`, `nomind`, `nomopc` and the templates `l12x`, `l13x` made in
// code with a few holders and indicators.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/catalogue.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "testkit/testkit.h"

namespace kempa::output::test {

namespace key = kempa::screen::key;

// One selection row: situation, holder (`codsect` + `codord`), form, type, line, position,
// amount, sort code; `cap`, `ant` are "001", `ind` the sort code.
struct Sel {
  std::string sit, tit, form, tipind, linie, poz, suma, inds;
};

class Output : public kempa::test::RunFixture {
 protected:
  Output();

  // `l11` of the working directory with `rows`.
  void selection(const std::vector<Sel>& rows);
  // The fixture's `nomind`, `nomopc`, `erori` and the templates, in the directories of the run's
  // mode (call again after networkMode()).
  void makeTables();
  // `nomind` and `nomopc` with the rows of the communications and substantiation tests.
  void communicationRegisters();

  // The print lines: cod|text|octs|codfisc|the non-zero amounts as "NN=value" joined by ","
  // (texts without trailing blanks).
  std::vector<std::string> lines();
  // The value vectors in record order: sit|tit|codfisc|ind|tipind|linie|poz|amounts as above.
  std::vector<std::string> vectors();
  // The screen text at every wait so far, joined.
  std::string seen() const;

  screen::ScriptedTerminal term_;
  install::Catalogue cat_;
};

}  // namespace kempa::output::test
