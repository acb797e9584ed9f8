#include "commands.h"

namespace koral::tool {

int CmdScript(int, char**) { return Fail("script", "not available in this build yet"); }

} // namespace koral::tool
