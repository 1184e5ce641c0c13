#include "install/catalogue.h"

namespace kempa::install {

// Funding sources, forms, columns, indicator types, variants and detail modes.
void addReferenceFrameTables(Catalogue&) {}

}  // namespace kempa::install
