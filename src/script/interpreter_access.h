/*
 * Maps a numeric script variable id to the storage behind it, once for reading and once for
 * writing. Both functions test the id in the same order: the object field range first, which needs
 * a valid index into ObjectEntityList, then the registers in ScriptRegisters, which ignore the
 * entity, and last the general functions. The two switches must stay in step, because an id inside
 * the object range that has no case of its own ends up at Value7.
 */
#pragma once
// Inline access to the variables the execution loop touches most: the object
// fields and the interpreter registers (ids 0 to 32). Everything else goes
// through ReadScriptVariable / WriteScriptVariable. Internal to the script folder.

#include <cstdint>

#include "script/interpreter.h"
#include "script/objects.h"
#include "script/vocabulary.h"

namespace koral::script {

// Integer part of a 16.16 position: its upper 16 bits as a signed number.
inline int32_t IntegerPart(int32_t pos) {
    // The cast to int16_t restores the sign, so the result rounds down, not toward zero: 1212416
    // (18.5) gives 18, while -32768 (-0.5) gives -1.
    return static_cast<int16_t>(static_cast<uint32_t>(pos) >> 16);
}

// Reads of ids 0..32; other ids fall through to ReadScriptVariable.
inline int32_t ReadVariableFast(int32_t id, int32_t entity) {
    if (static_cast<uint32_t>(id) <= VAR_OBJECT_VALUE0 + 7) {
        // One unsigned comparison rejects both ends of the range: an entity of -1 turns into
        // 4294967295 and fails it too. Such a read gives 0.
        if (static_cast<uint32_t>(entity) >= static_cast<uint32_t>(OBJECT_COUNT)) return 0;
        const ObjectEntity& o = ObjectEntityList[entity];
        switch (id) {
        case VAR_OBJECT_TYPE:
            return o.Type;
        case VAR_OBJECT_PROPERTY_VALUE:
            return o.PropertyValue;
        case VAR_OBJECT_XPOS:
            return o.XPos;
        case VAR_OBJECT_YPOS:
            return o.YPos;
        case VAR_OBJECT_IXPOS:
            return IntegerPart(o.XPos);
        case VAR_OBJECT_IYPOS:
            return IntegerPart(o.YPos);
        case VAR_OBJECT_STATE:
            return o.State;
        case VAR_OBJECT_ROTATION:
            return o.Rotation;
        case VAR_OBJECT_SCALE:
            return o.Scale;
        case VAR_OBJECT_PRIORITY:
            return o.Priority;
        case VAR_OBJECT_DRAW_ORDER:
            return o.DrawOrder;
        case VAR_OBJECT_DIRECTION:
            return o.Direction;
        case VAR_OBJECT_INK_EFFECT:
            return o.InkEffect;
        case VAR_OBJECT_FRAME:
            return o.Frame;
        case VAR_OBJECT_VALUE0:
            return o.Value0;
        case VAR_OBJECT_VALUE0 + 1:
            return o.Value1;
        case VAR_OBJECT_VALUE0 + 2:
            return o.Value2;
        case VAR_OBJECT_VALUE0 + 3:
            return o.Value3;
        case VAR_OBJECT_VALUE0 + 4:
            return o.Value4;
        case VAR_OBJECT_VALUE0 + 5:
            return o.Value5;
        case VAR_OBJECT_VALUE0 + 6:
            return o.Value6;
        // Stands for VAR_OBJECT_VALUE0 + 7, the last id the range test above lets in.
        default:
            return o.Value7;
        }
    }
    // The registers exist once, not per object, so entity plays no part from here on. The
    // subtraction makes VAR_TEMP_VALUE0 slot 0.
    if (id < VAR_CHECK_RESULT) return ScriptRegisters.TempValue[id - VAR_TEMP_VALUE0];
    if (id == VAR_CHECK_RESULT) return ScriptRegisters.CheckResult;
    if (id == VAR_ARRAY_POS0) return ScriptRegisters.ArrayPos0;
    if (id == VAR_ARRAY_POS1) return ScriptRegisters.ArrayPos1;
    return ReadScriptVariable(id, entity);
}

// Writes of ids 0..32 with their storage rules; other ids fall through.
inline void WriteVariableFast(int32_t id, int32_t entity, int32_t value) {
    if (static_cast<uint32_t>(id) <= VAR_OBJECT_VALUE0 + 7) {
        // A write to an entity outside the list is dropped without a message, matching the 0 that
        // a read gives.
        if (static_cast<uint32_t>(entity) >= static_cast<uint32_t>(OBJECT_COUNT)) return;
        ObjectEntity& o = ObjectEntityList[entity];
        // The byte-sized fields below keep only the low 8 bits: 300 is stored as 44 and -1 as 255.
        // Positions, rotation, scale and the eight values take the full number.
        const uint8_t byte = static_cast<uint8_t>(value);
        switch (id) {
        case VAR_OBJECT_TYPE:
            o.Type = byte;
            return;
        case VAR_OBJECT_PROPERTY_VALUE:
            o.PropertyValue = byte;
            return;
        case VAR_OBJECT_XPOS:
            o.XPos = value;
            return;
        case VAR_OBJECT_YPOS:
            o.YPos = value;
            return;
        case VAR_OBJECT_IXPOS:
            // Replaces the whole position, so any earlier fraction is lost: writing 18 stores
            // 1179648, exactly 18.0. Only the low 16 bits of value survive, so 40000 reads back as
            // -25536. Shifting as unsigned keeps negative values well defined.
            o.XPos = static_cast<int32_t>(static_cast<uint32_t>(value) << 16);
            return;
        case VAR_OBJECT_IYPOS:
            o.YPos = static_cast<int32_t>(static_cast<uint32_t>(value) << 16);
            return;
        case VAR_OBJECT_STATE:
            o.State = byte;
            return;
        case VAR_OBJECT_ROTATION:
            o.Rotation = value;
            return;
        case VAR_OBJECT_SCALE:
            o.Scale = value;
            return;
        case VAR_OBJECT_PRIORITY:
            o.Priority = byte;
            return;
        case VAR_OBJECT_DRAW_ORDER:
            o.DrawOrder = byte;
            return;
        case VAR_OBJECT_DIRECTION:
            o.Direction = byte;
            return;
        case VAR_OBJECT_INK_EFFECT:
            o.InkEffect = byte;
            return;
        case VAR_OBJECT_FRAME:
            o.Frame = byte;
            return;
        case VAR_OBJECT_VALUE0:
            o.Value0 = value;
            return;
        case VAR_OBJECT_VALUE0 + 1:
            o.Value1 = value;
            return;
        case VAR_OBJECT_VALUE0 + 2:
            o.Value2 = value;
            return;
        case VAR_OBJECT_VALUE0 + 3:
            o.Value3 = value;
            return;
        case VAR_OBJECT_VALUE0 + 4:
            o.Value4 = value;
            return;
        case VAR_OBJECT_VALUE0 + 5:
            o.Value5 = value;
            return;
        case VAR_OBJECT_VALUE0 + 6:
            o.Value6 = value;
            return;
        default:
            o.Value7 = value;
            return;
        }
    }
    if (id < VAR_CHECK_RESULT) {
        ScriptRegisters.TempValue[id - VAR_TEMP_VALUE0] = value;
        return;
    }
    if (id == VAR_CHECK_RESULT) {
        ScriptRegisters.CheckResult = value;
        return;
    }
    if (id == VAR_ARRAY_POS0) {
        ScriptRegisters.ArrayPos0 = value;
        return;
    }
    if (id == VAR_ARRAY_POS1) {
        ScriptRegisters.ArrayPos1 = value;
        return;
    }
    WriteScriptVariable(id, entity, value);
}

} // namespace koral::script
