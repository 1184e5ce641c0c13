#include "install/catalogue.h"

namespace kempa::install {

void addShellTables(Catalogue&) {}

}  // namespace kempa::install
