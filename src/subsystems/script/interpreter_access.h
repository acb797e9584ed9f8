#pragma once
// Inline access to the variables the execution loop touches most: the object
// fields and the interpreter registers (ids 0 to 32), through a table of field
// offsets rather than a switch. Everything else goes through
// ReadScriptVariable / WriteScriptVariable. Internal to the script folder.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "subsystems/script/interpreter.h"
#include "subsystems/script/objects.h"
#include "subsystems/script/vocabulary.h"

// The execution loop's helpers must be inlined into each instruction's case.
#if defined(__GNUC__)
#define KORAL_HOT_INLINE inline __attribute__((always_inline))
#else
#define KORAL_HOT_INLINE inline
#endif

// Unrolls the operand loops of optimised builds; an unoptimised build (Debug,
// the sanitizer presets) would only warn that it ignores the request.
#if defined(__OPTIMIZE__)
#define KORAL_UNROLL8 _Pragma("GCC unroll 8")
#else
#define KORAL_UNROLL8
#endif

namespace koral::script {

// Integer part of a 16.16 position: its upper 16 bits as a signed number.
inline int32_t IntegerPart(int32_t pos) {
    return static_cast<int16_t>(static_cast<uint32_t>(pos) >> 16);
}

// Storage of ids 0..32.
enum FastSlotKind : uint8_t {
    SLOT_OBJECT_WORD,    // 32-bit object field
    SLOT_OBJECT_BYTE,    // byte object field: reads zero-extended, writes the low 8 bits
    SLOT_OBJECT_INTEGER, // iXPos / iYPos: the integer part of a 16.16 field
    SLOT_REGISTER,       // 32-bit interpreter register
};
struct FastSlot {
    uint8_t Kind;
    uint8_t Offset; // in ObjectEntity or ScriptRegistersRecord
};

constexpr int FAST_SLOT_COUNT = VAR_ARRAY_POS1 + 1;
constexpr FastSlot FastSlots[FAST_SLOT_COUNT] = {
    {SLOT_OBJECT_BYTE, offsetof(ObjectEntity, Type)},
    {SLOT_OBJECT_BYTE, offsetof(ObjectEntity, PropertyValue)},
    {SLOT_OBJECT_WORD, offsetof(ObjectEntity, XPos)},
    {SLOT_OBJECT_WORD, offsetof(ObjectEntity, YPos)},
    {SLOT_OBJECT_INTEGER, offsetof(ObjectEntity, XPos)},
    {SLOT_OBJECT_INTEGER, offsetof(ObjectEntity, YPos)},
    {SLOT_OBJECT_BYTE, offsetof(ObjectEntity, State)},
    {SLOT_OBJECT_WORD, offsetof(ObjectEntity, Rotation)},
    {SLOT_OBJECT_WORD, offsetof(ObjectEntity, Scale)},
    {SLOT_OBJECT_BYTE, offsetof(ObjectEntity, Priority)},
    {SLOT_OBJECT_BYTE, offsetof(ObjectEntity, DrawOrder)},
    {SLOT_OBJECT_BYTE, offsetof(ObjectEntity, Direction)},
    {SLOT_OBJECT_BYTE, offsetof(ObjectEntity, InkEffect)},
    {SLOT_OBJECT_BYTE, offsetof(ObjectEntity, Frame)},
    {SLOT_OBJECT_WORD, offsetof(ObjectEntity, Value0)},
    {SLOT_OBJECT_WORD, offsetof(ObjectEntity, Value1)},
    {SLOT_OBJECT_WORD, offsetof(ObjectEntity, Value2)},
    {SLOT_OBJECT_WORD, offsetof(ObjectEntity, Value3)},
    {SLOT_OBJECT_WORD, offsetof(ObjectEntity, Value4)},
    {SLOT_OBJECT_WORD, offsetof(ObjectEntity, Value5)},
    {SLOT_OBJECT_WORD, offsetof(ObjectEntity, Value6)},
    {SLOT_OBJECT_WORD, offsetof(ObjectEntity, Value7)},
    {SLOT_REGISTER, offsetof(ScriptRegistersRecord, TempValue) + 0 * sizeof(int32_t)},
    {SLOT_REGISTER, offsetof(ScriptRegistersRecord, TempValue) + 1 * sizeof(int32_t)},
    {SLOT_REGISTER, offsetof(ScriptRegistersRecord, TempValue) + 2 * sizeof(int32_t)},
    {SLOT_REGISTER, offsetof(ScriptRegistersRecord, TempValue) + 3 * sizeof(int32_t)},
    {SLOT_REGISTER, offsetof(ScriptRegistersRecord, TempValue) + 4 * sizeof(int32_t)},
    {SLOT_REGISTER, offsetof(ScriptRegistersRecord, TempValue) + 5 * sizeof(int32_t)},
    {SLOT_REGISTER, offsetof(ScriptRegistersRecord, TempValue) + 6 * sizeof(int32_t)},
    {SLOT_REGISTER, offsetof(ScriptRegistersRecord, TempValue) + 7 * sizeof(int32_t)},
    {SLOT_REGISTER, offsetof(ScriptRegistersRecord, CheckResult)},
    {SLOT_REGISTER, offsetof(ScriptRegistersRecord, ArrayPos0)},
    {SLOT_REGISTER, offsetof(ScriptRegistersRecord, ArrayPos1)},
};
static_assert(sizeof(ObjectEntity) < 256 && sizeof(ScriptRegistersRecord) < 256,
              "offsets fit a byte");

KORAL_HOT_INLINE int32_t LoadWord(const unsigned char* at) {
    int32_t v;
    std::memcpy(&v, at, sizeof(v));
    return v;
}

KORAL_HOT_INLINE void StoreWord(unsigned char* at, int32_t v) {
    std::memcpy(at, &v, sizeof(v));
}

// Reads of ids 0..32; other ids fall through to ReadScriptVariable.
KORAL_HOT_INLINE int32_t ReadVariableFast(int32_t id, int32_t entity) {
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(FAST_SLOT_COUNT))
        return ReadScriptVariable(id, entity);
    const FastSlot slot = FastSlots[id];
    if (slot.Kind == SLOT_REGISTER)
        return LoadWord(reinterpret_cast<const unsigned char*>(&ScriptRegisters) + slot.Offset);
    if (static_cast<uint32_t>(entity) >= static_cast<uint32_t>(OBJECT_COUNT)) return 0;
    const unsigned char* at =
        reinterpret_cast<const unsigned char*>(&ObjectEntityList[entity]) + slot.Offset;
    if (slot.Kind == SLOT_OBJECT_WORD) return LoadWord(at);
    if (slot.Kind == SLOT_OBJECT_BYTE) return *at;
    return IntegerPart(LoadWord(at));
}

// Writes of ids 0..32 with their storage rules; other ids fall through.
KORAL_HOT_INLINE void WriteVariableFast(int32_t id, int32_t entity, int32_t value) {
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(FAST_SLOT_COUNT)) {
        WriteScriptVariable(id, entity, value);
        return;
    }
    const FastSlot slot = FastSlots[id];
    if (slot.Kind == SLOT_REGISTER) {
        StoreWord(reinterpret_cast<unsigned char*>(&ScriptRegisters) + slot.Offset, value);
        return;
    }
    if (static_cast<uint32_t>(entity) >= static_cast<uint32_t>(OBJECT_COUNT)) return;
    unsigned char* at = reinterpret_cast<unsigned char*>(&ObjectEntityList[entity]) + slot.Offset;
    if (slot.Kind == SLOT_OBJECT_WORD)
        StoreWord(at, value);
    else if (slot.Kind == SLOT_OBJECT_BYTE)
        *at = static_cast<uint8_t>(value);
    else // iXPos / iYPos: the value becomes the integer part, the fraction is cleared
        StoreWord(at, static_cast<int32_t>(static_cast<uint32_t>(value) << 16));
}

} // namespace koral::script
