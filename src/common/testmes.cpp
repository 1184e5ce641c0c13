#include "common/testmes.h"

namespace kempa {

std::string testmes(const std::string& stored, const std::string& runtime) {
  std::string msg = runtime.substr(0, kMessageWidth);
  size_t q1 = msg.find('\'');
  size_t q2 = q1 == std::string::npos ? q1 : msg.find('\'', q1 + 1);
  if (q2 == std::string::npos) return stored;
  std::string quoted = msg.substr(q1, q2 - q1 + 1);

  std::string text = stored.substr(0, kMessageWidth);
  std::string out = " ";
  int quotes = 0;  // single quotes of the stored text seen so far
  for (char c : text) {
    if (c == '\'') {
      if (++quotes == 1) out += quoted;
      continue;  // the second and any further quotes are dropped
    }
    if (quotes == 1) continue;  // inside the stored quoted part
    out.push_back(c);
  }
  return out;
}

}  // namespace kempa
