#include "commands.h"

namespace koral::tool {

int CmdPack(int, char**) { return Fail("pack", "not available in this build yet"); }

} // namespace koral::tool
