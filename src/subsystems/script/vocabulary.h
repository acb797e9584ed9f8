#pragma once
// The script language's vocabulary: the built-in functions (index = opcode),
// the engine variables (index = variable id) and the aliases. The compiler and
// the interpreter share these tables; their order is part of the bytecode, so
// entries are never reordered or inserted.
//
// Names compare by the engine's name rule (engine::NamesMatch): characters
// match when equal or when their codes differ by exactly 32.

#include <cstdint>

namespace koral::script {

// Every vocabulary name lives in a 32-byte zero-terminated field.
constexpr int SCRIPT_NAME_SIZE = 32;
// Built-in functions; the index is the opcode.
constexpr int FUNCTION_COUNT = 94;
// Engine variables; the index is the variable id.
constexpr int VARIABLE_COUNT = 131;
// Alias slots: 25 built in, the rest defined per file by #alias.
constexpr int ALIAS_COUNT = 128;
constexpr int BUILTIN_ALIAS_COUNT = 25;
// Most parameters any function takes (InterpolateXY).
constexpr int MAX_FUNCTION_PARAMETERS = 7;

struct ScriptFunction {
    char Name[SCRIPT_NAME_SIZE];
    int32_t ParameterCount; // operands after the opcode in the bytecode
};

struct ScriptAlias {
    char Name[SCRIPT_NAME_SIZE];
    char Value[SCRIPT_NAME_SIZE]; // replacement text, may hold an [index]
};

// Constant data, in opcode order.
extern const ScriptFunction FunctionTable[FUNCTION_COUNT];
// Constant data, in variable-id order.
extern const char VariableTable[VARIABLE_COUNT][SCRIPT_NAME_SIZE];
// Slots 0..24 hold the built-in aliases from program start; the compiler owns
// slots 25..AliasCount-1 while it compiles a file.
extern ScriptAlias AliasTable[ALIAS_COUNT];
extern int32_t AliasCount;

// Opcodes (the FunctionTable order).
enum FunctionId : int32_t {
    FUNC_END = 0,
    FUNC_EQUAL,
    FUNC_ADD,
    FUNC_SUB,
    FUNC_INC,
    FUNC_DEC,
    FUNC_MUL,
    FUNC_DIV,
    FUNC_SHR,
    FUNC_SHL,
    FUNC_AND,
    FUNC_OR,
    FUNC_XOR,
    FUNC_NOT,
    FUNC_FLIP_SIGN,
    FUNC_CHECK_EQUAL,
    FUNC_CHECK_GREATER,
    FUNC_CHECK_LOWER,
    FUNC_CHECK_NOT_EQUAL,
    FUNC_IF_EQUAL,
    FUNC_IF_GREATER,
    FUNC_IF_GREATER_OR_EQUAL,
    FUNC_IF_LOWER,
    FUNC_IF_LOWER_OR_EQUAL,
    FUNC_IF_NOT_EQUAL,
    FUNC_ELSE,
    FUNC_ENDIF,
    FUNC_W_EQUAL,
    FUNC_W_GREATER,
    FUNC_W_GREATER_OR_EQUAL,
    FUNC_W_LOWER,
    FUNC_W_LOWER_OR_EQUAL,
    FUNC_W_NOT_EQUAL,
    FUNC_LOOP,
    FUNC_SWITCH,
    FUNC_BREAK,
    FUNC_ENDSWITCH,
    FUNC_RAND,
    FUNC_SIN,
    FUNC_COS,
    FUNC_SIN256,
    FUNC_COS256,
    FUNC_SIN_CHANGE,
    FUNC_COS_CHANGE,
    FUNC_ATAN2,
    FUNC_INTERPOLATE,
    FUNC_INTERPOLATE_XY,
    FUNC_LOAD_SPRITE_SHEET,
    FUNC_REMOVE_SPRITE_SHEET,
    FUNC_DRAW_SPRITE,
    FUNC_DRAW_SPRITE_XY,
    FUNC_DRAW_SPRITE_SCREEN_XY,
    FUNC_DRAW_SPRITE_3D,
    FUNC_DRAW_NUMBERS,
    FUNC_DRAW_ACT_NAME,
    FUNC_DRAW_MENU,
    FUNC_SPRITE_FRAME,
    FUNC_SET_DEBUG_ICON,
    FUNC_LOAD_PALETTE,
    FUNC_ROTATE_PALETTE,
    FUNC_SET_FADE,
    FUNC_SET_WATER_COLOR,
    FUNC_SET_BLEND_TABLE,
    FUNC_SET_TINT_TABLE,
    FUNC_CLEAR_SCREEN,
    FUNC_DRAW_SPRITE_FX,
    FUNC_DRAW_SPRITE_SCREEN_FX,
    FUNC_DRAW_LIFE_ICON,
    FUNC_SETUP_MENU,
    FUNC_ADD_MENU_ENTRY,
    FUNC_EDIT_MENU_ENTRY,
    FUNC_LOAD_STAGE,
    FUNC_DRAW_TINT_RECT,
    FUNC_RESET_OBJECT_ENTITY,
    FUNC_PLAYER_OBJECT_COLLISION,
    FUNC_CREATE_TEMP_OBJECT,
    FUNC_DEFAULT_GROUND_MOVEMENT,
    FUNC_DEFAULT_AIR_MOVEMENT,
    FUNC_DEFAULT_ROLLING_MOVEMENT,
    FUNC_DEFAULT_GRAVITY_TRUE,
    FUNC_DEFAULT_GRAVITY_FALSE,
    FUNC_DEFAULT_JUMP_ACTION,
    FUNC_SET_MUSIC_TRACK,
    FUNC_PLAY_MUSIC,
    FUNC_STOP_MUSIC,
    FUNC_PLAY_SFX,
    FUNC_STOP_SFX,
    FUNC_SET_SFX_ATTRIBUTES,
    FUNC_OBJECT_TILE_COLLISION,
    FUNC_OBJECT_TILE_GRIP,
    FUNC_LOAD_VIDEO,
    FUNC_NEXT_VIDEO_FRAME,
    FUNC_PLAY_STAGE_SFX,
    FUNC_STOP_STAGE_SFX,
    FUNCTION_ID_COUNT
};
static_assert(FUNCTION_ID_COUNT == FUNCTION_COUNT, "opcode list and FunctionTable differ");

// Variable ids (the VariableTable order). Ranges are named by their first id.
enum VariableId : int32_t {
    VAR_OBJECT_TYPE = 0,
    VAR_OBJECT_PROPERTY_VALUE = 1,
    VAR_OBJECT_XPOS = 2,
    VAR_OBJECT_YPOS = 3,
    VAR_OBJECT_IXPOS = 4,
    VAR_OBJECT_IYPOS = 5,
    VAR_OBJECT_STATE = 6,
    VAR_OBJECT_ROTATION = 7,
    VAR_OBJECT_SCALE = 8,
    VAR_OBJECT_PRIORITY = 9,
    VAR_OBJECT_DRAW_ORDER = 10,
    VAR_OBJECT_DIRECTION = 11,
    VAR_OBJECT_INK_EFFECT = 12,
    VAR_OBJECT_FRAME = 13,
    VAR_OBJECT_VALUE0 = 14, // .. VAR_OBJECT_VALUE0 + 7
    VAR_TEMP_VALUE0 = 22,   // .. VAR_TEMP_VALUE0 + 7
    VAR_CHECK_RESULT = 30,
    VAR_ARRAY_POS0 = 31,
    VAR_ARRAY_POS1 = 32,
    VAR_KEY_DOWN_UP = 33,  // Up, Down, Left, Right, ButtonA, ButtonB, ButtonC, Start
    VAR_KEY_PRESS_UP = 41, // the same eight buttons
    VAR_MENU1_SELECTION = 49,
    VAR_MENU2_SELECTION = 50,
    VAR_STAGE_ACTIVE_LIST = 51,
    VAR_STAGE_LIST_POS = 52,
    VAR_X_SCROLL_OFFSET = 53,
    VAR_Y_SCROLL_OFFSET = 54,
    VAR_GLOBAL = 55,
    VAR_STAGE_TIME_ENABLED = 56,
    VAR_STAGE_MILLISECONDS = 57,
    VAR_STAGE_SECONDS = 58,
    VAR_STAGE_MINUTES = 59,
    VAR_STAGE_ACT_NO = 60,
    VAR_OBJECT_ENTITY_NO = 61,
    VAR_PLAYER_TYPE = 62, // player fields 62..104 in the VariableTable order
    VAR_PLAYER_STATE = 63,
    VAR_PLAYER_CONTROL_MODE = 64,
    VAR_PLAYER_COLLISION_MODE = 65,
    VAR_PLAYER_COLLISION_PLANE = 66,
    VAR_PLAYER_XPOS = 67,
    VAR_PLAYER_YPOS = 68,
    VAR_PLAYER_SCREEN_XPOS = 69,
    VAR_PLAYER_SCREEN_YPOS = 70,
    VAR_PLAYER_SPEED = 71,
    VAR_PLAYER_XVELOCITY = 72,
    VAR_PLAYER_YVELOCITY = 73,
    VAR_PLAYER_GRAVITY = 74,
    VAR_PLAYER_ANGLE = 75,
    VAR_PLAYER_ROTATION = 76,
    VAR_PLAYER_DIRECTION = 77,
    VAR_PLAYER_ANIMATION = 78,
    VAR_PLAYER_FRAME = 79,
    VAR_PLAYER_SKIDDING = 80,
    VAR_PLAYER_PUSHING = 81,
    VAR_PLAYER_FRICTION_LOSS = 82,
    VAR_PLAYER_WALKING_SPEED = 83,
    VAR_PLAYER_RUNNING_SPEED = 84,
    VAR_PLAYER_JUMPING_SPEED = 85,
    VAR_PLAYER_TRACK_SCROLL = 86,
    VAR_PLAYER_UP = 87,
    VAR_PLAYER_DOWN = 88,
    VAR_PLAYER_LEFT = 89,
    VAR_PLAYER_RIGHT = 90,
    VAR_PLAYER_JUMP_PRESS = 91,
    VAR_PLAYER_JUMP_HOLD = 92,
    VAR_PLAYER_FOLLOW_PLAYER1 = 93,
    VAR_PLAYER_LOOK_POS = 94,
    VAR_PLAYER_WATER = 95,
    VAR_PLAYER_TOP_SPEED = 96,
    VAR_PLAYER_ACCELERATION = 97,
    VAR_PLAYER_DECELERATION = 98,
    VAR_PLAYER_AIR_ACCELERATION = 99,
    VAR_PLAYER_AIR_DECELERATION = 100,
    VAR_PLAYER_GRAVITY_STRENGTH = 101,
    VAR_PLAYER_JUMP_STRENGTH = 102,
    VAR_PLAYER_ROLLING_ACCELERATION = 103,
    VAR_PLAYER_ROLLING_DECELERATION = 104,
    VAR_PLAYER_ENTITY_NO = 105,
    VAR_PLAYER_COLLISION_LEFT = 106, // Left, Top, Right, Bottom: 106..109
    VAR_PLAYER_FLAILING = 110,
    VAR_STAGE_PAUSE_ENABLED = 111,
    VAR_STAGE_LIST_SIZE = 112,
    VAR_PLAYER_TIMER = 113,
    VAR_PLAYER_ANIMATION_SPEED = 114,
    VAR_PLAYER_TILE_COLLISIONS = 115,
    VAR_PLAYER_OBJECT_INTERACTION = 116,
    VAR_STAGE_CAMERA_ENABLED = 117,
    VAR_STAGE_CAMERA_STYLE = 118,
    VAR_MUSIC_VOLUME = 119,
    VAR_MUSIC_CURRENT_TRACK = 120,
    VAR_PLAYER_VISIBLE = 121,
    VAR_STAGE_NEW_X_BOUNDARY1 = 122, // NewXBoundary1, NewXBoundary2, NewYBoundary1, NewYBoundary2
    VAR_STAGE_X_BOUNDARY1 = 126,     // XBoundary1, XBoundary2, YBoundary1, YBoundary2
    VAR_OBJECT_OUT_OF_BOUNDS = 130,
    VARIABLE_ID_COUNT = 131,
};
static_assert(VARIABLE_ID_COUNT == VARIABLE_COUNT, "variable ids and VariableTable differ");

// The name rule against a stored zero-terminated name, for a name given by
// its length: true when entry has exactly length characters, each matching.
inline bool ScriptNameMatches(const char* name, int32_t length, const char* entry) {
    for (int32_t i = 0; i < length; ++i) {
        int d = static_cast<unsigned char>(name[i]) - static_cast<unsigned char>(entry[i]);
        if (entry[i] == 0 || (d != 0 && d != 32 && d != -32)) return false;
    }
    return entry[length] == 0;
}

// Compiler: first function (in opcode order, opcode 0 excluded: End comes only
// from endsub) whose name matches name[0..length); -1 when none does.
int32_t FindScriptFunction(const char* name, int32_t length);

// Compiler and tools: the variable id whose name matches; -1 when none does
// (the compiler then encodes id 0).
int32_t FindScriptVariable(const char* name);

// Compiler, at the start of every file: back to the 25 built-in aliases,
// slots 25..127 cleared.
void ResetScriptAliases();

} // namespace koral::script
