#include "reference/reference.h"

#include "common/registry.h"

namespace kempa::reference {

void registerReference(Registry& r) {
  r.add("actsursa", actsursa);
  r.add("actfrm", actfrm);
  r.add("actcolds", actcolds);
  r.add("acttipi", acttipi);
  r.add("actvar", actvar);
  r.add("actdet", actdet);
}

}  // namespace kempa::reference
