#include "commands.h"

namespace koral::tool {

int CmdMods(int, char**) { return Fail("mods", "not available in this build yet"); }

} // namespace koral::tool
