#pragma once
// Music: Ogg Vorbis tracks streamed from "Data/Music/" (a mod, the data pack or
// the folder) through the stream reader, decoded by libvorbisfile and converted
// to the device format by the platform's conversion stream. A game assigns files to 16 track
// slots and asks for a slot to be played; the audio thread opens it at its next
// callback, so the main thread never waits for a file.
//
// The main-thread operations below take the device lock (platform::LockAudio);
// the load and mix steps run on the audio thread inside MixAudio, already
// holding it.

#include <atomic>
#include <cstdint>

namespace koral::audio {

constexpr int MUSIC_TRACK_COUNT = 16;
constexpr int MUSIC_PATH_SIZE = 64;           // "Data/Music/" + the script's name
constexpr int MUSIC_DECODE_BUFFER_SIZE = 512; // bytes decoded or taken per step

struct MusicTrack {
    char Path[MUSIC_PATH_SIZE];
    bool Loop;
};

enum MusicStateValue : int32_t {
    MusicStopped = 0,
    MusicPlaying = 1,
    MusicPaused = 2,
    MusicLoadRequested = 3,
};

extern MusicTrack MusicTracks[MUSIC_TRACK_COUNT];
// One of MusicStateValue. Changed only under the device lock.
extern int32_t MusicState;
// Slot the next callback opens; -1 when none. Changed only under the lock.
extern int32_t RequestedTrack;

// The script variables Music.Volume (0 .. 100, the game's music volume) and
// Music.CurrentTrack (the slot last started; -1 before any). Single integers
// read by scripts and the mixer without the lock.
struct MusicVariables {
    std::atomic<int32_t> Volume;
    std::atomic<int32_t> CurrentTrack;
};
extern MusicVariables Music;

// ---- Script functions (interpreter, main thread; each takes the lock) --------
// Slot's Path = "Data/Music/" + name, Loop = loop. Starts nothing. A slot
// outside 0 .. 15 or a name too long for the Path is refused with a log line.
void SetMusicTrack(const char* name, int32_t slot, bool loop);
// Requests slot 0 .. 15 (it starts at the next callback) and sets Music.Volume
// to 100; any other value stops the music. Nothing happens while audio is off.
void PlayMusic(int32_t slot);
// Stops and releases the playing track. Also the developer-menu set-up and
// shutdown.
void StopMusic();

// ---- Other main-thread callers --------------------------------------------------
// The stage loop's pause: Playing becomes Paused; resume: Paused becomes
// Playing. Any other state is left alone. Take the lock.
void PauseMusic();
void ResumeMusic();
// Stage loading: every slot's Path becomes the bare folder "Data/Music/" (which
// names no track) and its Loop is cleared. Takes the lock.
void ClearMusicTracks();

// ---- Audio thread (inside MixAudio, lock held) ----------------------------------
// Opens the requested track when MusicState is MusicLoadRequested.
void MusicLoadStep();
// Adds up to `count` converted music samples to `accumulator` at volume
// min(100, BGMVolume x Music.Volume / 100); decodes only what the chunk needs.
void MusicMixStep(int32_t* accumulator, int32_t count);
// Releases the open track without changing MusicState (lock held).
void ReleaseMusicStream();

} // namespace koral::audio
