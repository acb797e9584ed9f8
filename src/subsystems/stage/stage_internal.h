#pragma once
// Stage loading's private interface: the selected stage's folder and act, the
// run-length decoders shared by the loaders and the tools, and the steps that
// reach into other subsystems (objects, players, scripts, audio, music).

#include "subsystems/stage/stage.h"

#include <cstddef>
#include <cstdint>

namespace koral::stage {

// Objects the last act file listed (placed or not).
extern int32_t ActObjectCount;
// OpenStageFile that also gives the file's size.
bool OpenStageFileSized(const char* name, int32_t* size);
// Sets LoadFolder and LoadActId (tools and tests load a stage without a list).
void SelectStageFolder(const char* folder, const char* actId);

// Line-parallax code of Backgrounds.bin, read from the current file into
// dest (capacity entries): a byte other than FF is one entry; FF c k stores c
// (k - 1) times; FF FF ends. Entries past the capacity are read and dropped.
// Stops at the end of the file. Returns the number of entries the code held.
int32_t DecodeLineParallax(uint8_t* dest, int32_t capacity);
// Pixel code of the .gfx tile sheet: as above, but FF c k stores c k times.
int32_t DecodeTileRunLength(uint8_t* dest, int32_t capacity);

// Expands one 15-byte collision-mask record into tile t of path p.
void ExpandCollisionMask(const uint8_t* record, int path, int tile);

// ---- Steps served by other subsystems (stage_links.cpp) ----------------------
// Each is one step of stage loading or of the stage frame that belongs to the
// object table, the players, the scripts, the audio or the input.

// The entry Stage.ActiveList / Stage.ListPos of the stage lists with its
// list's name; false (nothing set) when the selection lies outside the lists.
bool SelectedStageEntry(const char** listName, const char** name, const char** folder,
                        const char** actId);

// Load steps: free the four channels; free the stage sound effects; reset the
// compiled scripts; remove surfaces 15..0; compile one script into an object
// type slot; set the stage effect count; load stage effect i (entry
// GlobalSfxCount + i); compile the players' scripts; point
// the music slots at no track; reset the object table; run the startup subs.
void FreeChannels();
void FreeStageSfx();
void ResetStageScripts();
void RemoveStageSurfaces();
void CompileStageScript(const char* path, int32_t slot);
void SetStageSfxCount(int32_t count);
void LoadStageSfx(const char* path, int32_t index);
void CompilePlayerScripts();
void ResetMusicSlots();
void ResetObjects();
void RunStartupSubs();

// The developer reload's trial compile: the compiled scripts are kept and the
// compiler's first complaint is caught until the end, which puts the kept
// scripts back and gives the complaint (false when there was one).
void BeginTrialCompile();
bool EndTrialCompile(char* complaint, size_t size);

// Player 0's place, kept across a developer reload.
struct PlayerPlace {
    int32_t XPos, YPos;
    uint8_t Direction;
};
PlayerPlace KeepPlayerPlace();
void PutPlayerBack(const PlayerPlace& place);

// Act object k of the act file, placed in entity 32 + k; a player-0 start
// moves player 0 there instead and returns true.
bool PlaceActObject(int32_t k, uint8_t type, uint8_t propertyValue, int32_t x, int32_t y);
// Player 0's integer position (for the camera start).
void PlayerStartPosition(int32_t* x, int32_t* y);

// Frame steps: reset both player records; copy the buttons into KeyDown and
// KeyPress; read KeyPress.Start; take (read and clear) KeyPress.ButtonC; pause
// and resume the music; process the object table; draw one draw list; whether
// entity 0 is the player object; the camera target of player 0 and its
// screen position written back.
void ResetPlayers();
void CopyInputState();
bool StartPressed();
bool TakeButtonCPress();
void PauseMusic();
void ResumeMusic();
void ProcessObjects();
void DrawObjects(int32_t list);
bool PlayerObjectPresent();
void ReadCameraTarget(CameraTarget* target);
void WriteCameraTarget(const CameraTarget& target);

} // namespace koral::stage
