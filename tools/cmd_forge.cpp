#include "commands.h"

namespace koral::tool {

int CmdForge(int, char**) { return Fail("forge", "not available in this build yet"); }

} // namespace koral::tool
