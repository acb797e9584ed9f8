#pragma once
// Recorded play: the buttons of every frame body written as a movie that
// `koral-tool run --input` replays to the same frames. A session records from
// its first frame (koral --record FILE), or from the developer key, which
// starts the current stage afresh so the movie can start from it too.

#include <cstdint>

namespace koral::engine {

// Longest movie path kept.
constexpr int RECORD_PATH_SIZE = 512;

// Start-up (the process entry, before EngineMain): records the session from
// its first frame body into `path`. The file opens with that frame; false
// when the path does not fit.
bool RecordSession(const char* path);

// Headless runner: records into `path` from the next frame body, the movie
// starting at `player` (-1: none) and stage `list`, `pos` (-1: the engine's
// own start). False, with a line on stderr, when the file cannot be written.
bool StartRecording(const char* path, int32_t player, int32_t list, int32_t pos);

// The developer key (F5): starts recording the current stage from its load,
// afresh (global values, the random generator and the stage reloaded), into
// "recording-<n>.txt" in the working folder, or stops the recording.
void ToggleRecording();

// Each frame body whose mode runs, after the input is read: the buttons held.
void RecordFrameButtons();

// Writes what is left and closes the movie (shutdown, and the key's stop).
void StopRecording();

} // namespace koral::engine
