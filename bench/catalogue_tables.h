// The installer's catalogue for benchmarks that make the system's tables.
#pragma once

#include "install/catalogue.h"

namespace kempa::bench {

// The whole catalogue, made once per process.
inline const install::Catalogue& catalogue() {
  static const install::Catalogue c = install::systemCatalogue();
  return c;
}

}  // namespace kempa::bench
