// Every module of the system the menus can start, by name.
#pragma once

#include "common/registry.h"

namespace kempa::shell {

void registerModules(Registry& r);

}  // namespace kempa::shell
