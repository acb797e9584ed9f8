#include "commands.h"

namespace koral::tool {

int CmdImage(int, char**) { return Fail("image", "not available in this build yet"); }

} // namespace koral::tool
