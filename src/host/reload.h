#pragma once
// Edit and see: with the developer shortcuts on in a folder build, the files
// the running stage read are looked at once a second of the platform clock;
// when one changed, the stage's scripts are compiled to see whether they
// still compile, and then the stage is loaded again where the player stands.
// A script that no longer compiles leaves the running code alone and puts the
// compiler's complaint on the screen until a later check compiles cleanly.
// Main thread only.

#include <cstdint>

namespace koral::engine {

// Milliseconds of the platform clock between two looks at the files.
constexpr uint32_t RELOAD_CHECK_INTERVAL = 1000;

// Start-up, after the settings and the data pack: the watch is on with
// DevMenu and without a data pack; any earlier complaint is forgotten.
void SetUpReloadWatch();

// Every frame body in RunStage mode, before the stage frame: once a second
// (from the first running frame on), looks for a changed file and reloads or
// complains. Does nothing while the watch is off or the stage is loading.
void CheckForEditedFiles();

// The complaint on the screen ("FILE:LINE: MESSAGE"), or "" when none.
const char* ReloadComplaint();

} // namespace koral::engine
