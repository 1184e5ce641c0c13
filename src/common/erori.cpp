#include "common/erori.h"

#include <iostream>

#include "platform/base/error.h"

namespace kempa {

void erori(Run& run, const Error& e, const std::string& operation, const std::string& module) {
  run.varer = 1;
  std::cerr << "Eroare : " << e.number() << " in programul \" " << module << " \" pe linia: "
            << operation << "\n";
}

}  // namespace kempa
