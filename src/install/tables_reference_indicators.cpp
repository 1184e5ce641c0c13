#include "install/catalogue.h"

namespace kempa::install {

// Indicators and budget holders.
void addIndicatorTables(Catalogue&) {}

}  // namespace kempa::install
