#include "shell/modules.h"

namespace kempa::shell {

void registerModules(Registry&) {}

}  // namespace kempa::shell
