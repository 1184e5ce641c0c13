#include "platform/base/error.h"

#include <cerrno>

namespace kempa {

std::string Error::quoted() const {
  auto a = message_.find('\'');
  if (a == std::string::npos) return {};
  auto b = message_.find('\'', a + 1);
  if (b == std::string::npos) return {};
  return message_.substr(a + 1, b - a - 1);
}

std::string systemCause(int errnum, bool writing) {
  switch (errnum) {
    case EACCES:
    case EPERM: return writing ? "fara drept de scriere" : "fara drept de citire";
    case EROFS: return "disc numai pentru citire";
    case ENOENT: return "fisier inexistent";
    case ENOTDIR: return "director inexistent";
    case EISDIR: return "este un director";
    case EBUSY:
    case ETXTBSY:
    case EAGAIN: return "fisier folosit de alt program";
    case ENOSPC: return "disc plin";
    case EMFILE:
    case ENFILE: return "prea multe fisiere deschise";
    case ENAMETOOLONG: return "nume prea lung";
    case EIO: return "eroare de citire pe disc";
    default: return "eroare de sistem " + std::to_string(errnum);
  }
}

}  // namespace kempa
