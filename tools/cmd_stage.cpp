#include "commands.h"

namespace koral::tool {

int CmdStage(int, char**) { return Fail("stage", "not available in this build yet"); }

} // namespace koral::tool
