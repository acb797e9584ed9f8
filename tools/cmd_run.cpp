#include "commands.h"

namespace koral::tool {

int CmdRun(int, char**) { return Fail("run", "not available in this build yet"); }

} // namespace koral::tool
