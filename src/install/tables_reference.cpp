#include "install/catalogue.h"

namespace kempa::install {

// The reference tables are added by the reference maintainers' catalogue files
// (tables_reference_*.cpp) through these hooks.
void addReferenceFrameTables(Catalogue& c);
void addIndicatorTables(Catalogue& c);

void addReferenceTables(Catalogue& c) {
  addReferenceFrameTables(c);
  addIndicatorTables(c);
}

}  // namespace kempa::install
