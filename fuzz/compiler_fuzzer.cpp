// The script compiler on fuzzed script text, into object type 2 after a reset
// (as a stage load does), with the store's own invariants checked after.
#include "fuzz_common.h"

#include "subsystems/script/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koral::script;
    ResetScripts();
    CompileScriptText("Fuzz.txt", reinterpret_cast<const char*>(data), static_cast<int32_t>(size),
                      FIRST_SCRIPT_OBJECT_TYPE);
    // The last words stay free: they are where unset subs point.
    if (ScriptCodePosition > UNSET_CODE_OFFSET || JumpTargetPosition > UNSET_JUMP_OFFSET ||
        ScriptCode[UNSET_CODE_OFFSET] != 0 || BlockStackTop < 0 ||
        BlockStackTop >= BLOCK_STACK_SIZE)
        __builtin_trap();
    return 0;
}
