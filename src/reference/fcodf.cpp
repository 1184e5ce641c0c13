#include "reference/fcodf.h"

#include <string>

#include "reference/actindds_rules.h"

namespace kempa::reference {

char fcodf(std::string_view typed) {
  constexpr int kWeights[9] = {7, 5, 3, 2, 1, 7, 5, 3, 2};
  std::string code = trim(typed);
  if (code.size() > 10) return 'f';
  code.insert(0, 10 - code.size(), '0');
  int sum = 0;
  for (int i = 0; i < 9; ++i) {
    char c = code[i];
    if (c >= '0' && c <= '9') sum += (c - '0') * kWeights[i];
  }
  int check = (sum * 10) % 11;
  if (check == 10) check = 0;
  return code[9] == static_cast<char>('0' + check) ? 't' : 'f';
}

}  // namespace kempa::reference
