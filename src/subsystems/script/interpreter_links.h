#pragma once
// The interpreter's and object processor's connections to the subsystems that
// own the rest of the engine's state: input flags, globals, menus, music,
// player animation and collision, drawing, palettes, audio and video.
// Everything that reaches outside the script folder goes through here, so a
// subsystem that is not built yet is a documented no-op in one file
// (interpreter_links.cpp). Main thread only.

#include <cstdint>

#include "subsystems/player/player.h"

namespace koral::script::links {

// Held and pressed-this-frame flags of button 0..7 (Up, Down, Left, Right, A,
// B, C, Start) as the stage loop copied them for this frame; false for others.
bool KeyDownFlag(int32_t button);
bool KeyPressFlag(int32_t button);
// Script writes to KeyDown.* / KeyPress.* (flags).
void SetKeyDown(int32_t button, bool value);
void SetKeyPress(int32_t button, bool value);

// Global variable number index, or nullptr outside the table of 256.
int32_t* GlobalValue(int32_t index);
// Number of global variables the game configuration defines.
int32_t GlobalValueCount();

// FirstSelection of text menu 0 or 1 (nullptr for any other menu).
uint8_t* MenuSelection(int32_t menu);

// Count of the active stage list.
int32_t ActiveStageListSize();

// Music volume (written clamped to 0..100) and the track slot last started.
int32_t MusicVolume();
void SetMusicVolume(int32_t volume);
int32_t MusicCurrentTrack();

// The first-of-each-side hitbox offsets (left, top, right, bottom) of the
// current animation frame of player p; false (all zero) when none is loaded.
bool PlayerHitbox(const player::PlayerRecord& p, int32_t box[4]);

// Player logic around a player object's scripts.
void ReadPlayerControls(player::PlayerRecord& p);
void StepPlayerAnimation(player::PlayerRecord& p);
void MovePlayerInAir(player::PlayerRecord& p);
void MovePlayerOnGround(player::PlayerRecord& p);
// Draw list: the animation-change adjustment and the player sprite of p.
void DrawPlayerSprite(int32_t playerNo, player::PlayerRecord& p);

// Built-in functions owned by other subsystems (opcodes 47..93 except the
// interpreter's own). operands are the decoded operands, text the last string.
void CallBuiltIn(int32_t opcode, const int32_t* operands, const char* text);

} // namespace koral::script::links
