#pragma once
// Hand-assembled bytecode for interpreter and object tests, so that they do
// not depend on the compiler: a sub is written into ScriptCode at a chosen
// offset, block records into JumpTargets.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "ground/engine.h"
#include "subsystems/player/player.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/script/objects.h"
#include "subsystems/script/vocabulary.h"
#include "subsystems/stage/stage.h"

namespace koral::script::fixture {

// One variable operand: id with an optional index (mode, kind, value).
struct Var {
    int32_t Id;
    int32_t Mode = INDEX_NONE;
    int32_t Kind = INDEX_KIND_CONSTANT;
    int32_t Value = 0;
};
inline Var Indexed(int32_t id, int32_t mode, int32_t value) {
    return Var{id, mode, INDEX_KIND_CONSTANT, value};
}
inline Var ByRegister(int32_t id, int32_t mode, int32_t reg) {
    return Var{id, mode, INDEX_KIND_REGISTER, reg};
}

class Assembler {
public:
    Assembler& Op(int32_t opcode) {
        Words.push_back(opcode);
        return *this;
    }
    Assembler& Const(int32_t value) {
        Words.push_back(OPERAND_CONSTANT);
        Words.push_back(value);
        return *this;
    }
    Assembler& V(Var v) {
        Words.push_back(OPERAND_VARIABLE);
        Words.push_back(v.Mode);
        if (v.Mode != INDEX_NONE) {
            Words.push_back(v.Kind);
            Words.push_back(v.Value);
        }
        Words.push_back(v.Id);
        return *this;
    }
    Assembler& V(int32_t id) { return V(Var{id}); }
    Assembler& Str(const char* text) {
        const int32_t length = static_cast<int32_t>(std::strlen(text));
        Words.push_back(OPERAND_STRING);
        Words.push_back(length);
        std::vector<char> chars(text, text + length);
        chars.push_back('"');
        for (int32_t w = 0; w < length / 4 + 1; ++w) {
            uint32_t word = 0;
            for (int32_t b = 0; b < 4; ++b) {
                const size_t i = static_cast<size_t>(w * 4 + b);
                const uint8_t c = i < chars.size() ? static_cast<uint8_t>(chars[i]) : 0;
                word |= static_cast<uint32_t>(c) << (24 - 8 * b);
            }
            Words.push_back(static_cast<int32_t>(word));
        }
        return *this;
    }
    // Position of the next word, relative to the sub start.
    int32_t Here() const { return static_cast<int32_t>(Words.size()); }

    std::vector<int32_t> Words;
};

// Clears the shared stores and the state the interpreter reads.
inline void ResetScriptState() {
    std::memset(ScriptCode, 0, sizeof(ScriptCode));
    std::memset(JumpTargets, 0, sizeof(JumpTargets));
    ForgetCompiledScripts(); // the code is written by hand from here
    ScriptRegisters = ScriptRegistersRecord{};
    ClearObjectTable();
    std::memset(player::PlayerList, 0, sizeof(player::PlayerList));
    RunningObject = 0;
    CurrentPlayer = 0;
    stage::XScrollOffset = stage::YScrollOffset = 0;
    stage::Stage = stage::StageValues{};
    engine::ScreenWidth = 320;
    engine::BuildTrigTables();
    for (ObjectTypeScript& t : ObjectTypeScripts) {
        t = ObjectTypeScript{};
        t.MainCode = t.PlayerInteractionCode = t.DrawCode = t.StartupCode = UNSET_CODE_OFFSET;
        t.MainJump = t.PlayerInteractionJump = t.DrawJump = t.StartupJump = UNSET_JUMP_OFFSET;
    }
    for (PlayerScript& p : PlayerScripts) {
        p.MainCode = UNSET_CODE_OFFSET;
        p.MainJump = UNSET_JUMP_OFFSET;
        for (int s = 0; s < PLAYER_STATE_COUNT; ++s) {
            p.StateCode[s] = UNSET_CODE_OFFSET;
            p.StateJump[s] = UNSET_JUMP_OFFSET;
        }
    }
}

// Copies a sub (ending in End) to ScriptCode[at] and records to JumpTargets[jumpAt].
inline void Place(const Assembler& sub, int32_t at, std::initializer_list<int32_t> records = {},
                  int32_t jumpAt = 0) {
    std::memcpy(ScriptCode + at, sub.Words.data(), sub.Words.size() * sizeof(int32_t));
    int32_t j = jumpAt;
    for (int32_t r : records) JumpTargets[j++] = r;
}

// Places and runs a sub at code offset 0 for the running object.
inline void RunSub(Assembler sub, std::initializer_list<int32_t> records = {},
                   int32_t kind = SubObjectMain) {
    sub.Op(FUNC_END);
    Place(sub, 0, records);
    RunScriptSub(0, 0, kind);
}

inline int32_t& Temp(int i) {
    return ScriptRegisters.TempValue[i];
}

} // namespace koral::script::fixture
