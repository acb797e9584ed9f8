#include "script/compiler.h"

#include <cstring>

namespace koral::script {

int32_t ScriptCode[SCRIPT_CODE_SIZE];
int32_t JumpTargets[JUMP_TARGET_SIZE];
int32_t BlockStack[BLOCK_STACK_SIZE];
int32_t BlockStackTop;
char TextBuffer[TEXT_BUFFER_SIZE];
ObjectTypeScript ObjectTypeScripts[OBJECT_TYPE_COUNT];
PlayerScript PlayerScripts[PLAYER_SCRIPT_COUNT];
int32_t ScriptCodePosition;
int32_t JumpTargetPosition;

void ResetScripts() {
    memset(ScriptCode, 0, sizeof(ScriptCode));
    memset(JumpTargets, 0, sizeof(JumpTargets));
    ResetScriptAliases();
    ScriptCodePosition = 0;
    JumpTargetPosition = 0;
    BlockStackTop = 0;
    for (ObjectTypeScript& type : ObjectTypeScripts) {
        type.MainCode = type.PlayerInteractionCode = type.DrawCode = type.StartupCode =
            UNSET_CODE_OFFSET;
        type.MainJump = type.PlayerInteractionJump = type.DrawJump = type.StartupJump =
            UNSET_JUMP_OFFSET;
        type.SpriteSheet = 0;
        type.Frames = 0;
    }
    for (PlayerScript& player : PlayerScripts) {
        player.MainCode = UNSET_CODE_OFFSET;
        player.MainJump = UNSET_JUMP_OFFSET;
        for (int32_t& code : player.StateCode) code = UNSET_CODE_OFFSET;
        for (int32_t& jump : player.StateJump) jump = UNSET_JUMP_OFFSET;
    }
}

void CompileScriptFile(const char*, int32_t) {}
void CompileScriptText(const char*, const char*, int32_t, int32_t) {}
int32_t CompileStageScripts(const char* const*, int32_t, const char* const*, int32_t) {
    ResetScripts();
    return FIRST_SCRIPT_OBJECT_TYPE;
}
void SetScriptDiagnosticHandler(ScriptDiagnosticHandler, void*) {}

} // namespace koral::script
