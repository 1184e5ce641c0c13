#include "platform/base/error.h"

namespace kempa {

std::string Error::quoted() const {
  auto a = message_.find('\'');
  if (a == std::string::npos) return {};
  auto b = message_.find('\'', a + 1);
  if (b == std::string::npos) return {};
  return message_.substr(a + 1, b - a - 1);
}

}  // namespace kempa
