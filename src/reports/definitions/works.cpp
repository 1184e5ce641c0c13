/*
 * A work code is judged on its trimmed text, while a work's situations are found by seeking the
 * code padded to two characters and reading on while that key lasts.
 */
#include "reports/definitions/works.h"

#include "common/guard.h"
#include "platform/base/text.h"

namespace kempa::definitions {

namespace {
constexpr const char* kBadCode = "Eroare cod ";
}

bool workCodeOk(std::string_view code) {
  std::string t = trim(code);
  // The empty test is needed because an empty text has no wrong character: " 7" passes, "  " does
  // not.
  return !t.empty() && t.size() <= 2 && t.find_first_not_of("0123456789") == std::string::npos;
}

screen::Verdict workCodeCheck(const std::string& code) {
  if (workCodeOk(code)) return screen::Verdict::ok();
  return screen::Verdict::refuse({kBadCode + code});
}

std::vector<std::string> situationsOf(reference::Frame& f, const std::string& alias, const std::string& code) {
  std::vector<std::string> out;
  table::Table& lu = f.t(alias);
  const std::string key = padTo(code, 2);
  Step s(f.run());
  s.run(f.use(alias).file, "seek " + rtrim(code), [&] {
    for (bool found = lu.seek(key, table::Match::Whole); found && !lu.eof() && lu.key() == key; lu.skip(1))
      out.push_back(lu.str("codsit"));
  });
  return out;
}

}  // namespace kempa::definitions
