#include "subsystems/audio/music.h"

#include "data/reader.h"
#include "ground/log.h"
#include "ground/text.h"
#include "platform/platform.h"
#include "subsystems/audio/audio.h"
#include "subsystems/audio/internal.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace koral::audio {

MusicTrack MusicTracks[MUSIC_TRACK_COUNT];
int32_t MusicState = MusicStopped;
int32_t RequestedTrack = -1;
MusicVariables Music{{100}, {-1}};

static constexpr char MUSIC_FOLDER[] = "Data/Music/";

namespace {

// The one open track: its decoder, the conversion to the device format and the
// stream the decoder reads. Touched only with the device lock held.
struct MusicStreamRecord {
    OggVorbis_File Decoder;
    int Bitstream;                 // logical bitstream the decoder last reported
    platform::SoundStream* Stream; // conversion to the device format, or null
    uint8_t* DecodeBuffer;         // null while no track is open
    file::StreamFile File;
    bool Loop;
    bool Loaded;
    // The track has ended and its stream was flushed: the mixer still takes
    // what the stream holds, so the last samples are heard.
    bool Draining;
};

MusicStreamRecord MusicStream;
// The decode buffer lives here, so mixing never allocates it.
uint8_t DecodeStorage[MUSIC_DECODE_BUFFER_SIZE];

struct AudioLock {
    AudioLock() { platform::LockAudio(); }
    ~AudioLock() { platform::UnlockAudio(); }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

// ---- Decoder callbacks: the stream reader behind libvorbisfile ----
size_t ReadCallback(void* destination, size_t size, size_t count, void* source) {
    if (size == 0 || count == 0) return 0;
    int32_t got = file::ReadStream(static_cast<file::StreamFile*>(source), destination,
                                   static_cast<int32_t>(size * count));
    return got > 0 ? static_cast<size_t>(got) / size : 0;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
    return file::SeekStream(static_cast<file::StreamFile*>(source), offset, whence) < 0 ? -1 : 0;
}

int CloseCallback(void* source) {
    return file::CloseStream(static_cast<file::StreamFile*>(source));
}

long TellCallback(void* source) {
    return file::TellStream(static_cast<file::StreamFile*>(source));
}

const ov_callbacks MusicCallbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};

// A Path names a track when it is not empty and is not a bare folder (stage
// loading leaves every slot at "Data/Music/").
bool PathNamesTrack(const char* path) {
    size_t length = strnlen(path, MUSIC_PATH_SIZE);
    return length > 0 && path[length - 1] != '/';
}

void StopMusicLocked() {
    MusicState = MusicStopped;
    ReleaseMusicStream();
}

// Decodes the next piece of the track into the decode buffer. Returns its byte
// count, a negative decoder error, or 0 when the track has ended: a looping
// track starts again from sample 0 first, and stops when that seek fails or
// yields nothing, so a broken file never keeps the callback spinning.
long DecodeNext() {
    bool restarted = false;
    for (;;) {
        long got = ov_read(&MusicStream.Decoder, reinterpret_cast<char*>(MusicStream.DecodeBuffer),
                           MUSIC_DECODE_BUFFER_SIZE, 0, 2, 1, &MusicStream.Bitstream);
        if (got != 0) return got;
        if (!MusicStream.Loop || restarted || ov_pcm_seek(&MusicStream.Decoder, 0) != 0) {
            MusicState = MusicStopped;
            return 0;
        }
        restarted = true;
    }
}

} // namespace

void ReleaseMusicStream() {
    if (!MusicStream.Loaded) return;
    MusicStream.DecodeBuffer = nullptr;
    if (MusicStream.Stream) platform::FreeSoundStream(MusicStream.Stream);
    MusicStream.Stream = nullptr;
    // Its close callback closes the stream file.
    ov_clear(&MusicStream.Decoder);
    MusicStream.Loop = false;
    MusicStream.Loaded = false;
    MusicStream.Draining = false;
}

void SetMusicTrack(const char* name, int32_t slot, bool loop) {
    if (slot < 0 || slot >= MUSIC_TRACK_COUNT) {
        engine::WriteLog("SetMusicTrack: track slot %d is outside 0-15", slot);
        return;
    }
    char path[MUSIC_PATH_SIZE];
    engine::CopyText(path, sizeof(path), MUSIC_FOLDER);
    if (!engine::AppendText(path, sizeof(path), name)) {
        engine::WriteLog("SetMusicTrack: music name '%s' is too long", name);
        return;
    }
    AudioLock lock;
    engine::CopyText(MusicTracks[slot].Path, MUSIC_PATH_SIZE, path);
    MusicTracks[slot].Loop = loop;
}

void PlayMusic(int32_t slot) {
    if (!AudioEnabled.load()) return;
    AudioLock lock;
    if (slot >= 0 && slot < MUSIC_TRACK_COUNT) {
        RequestedTrack = slot;
        MusicState = MusicLoadRequested;
        // Set with the request, so a script's fade right after PlayMusic
        // starts from full volume on every run.
        Music.Volume.store(100);
    } else {
        StopMusicLocked();
        RequestedTrack = -1;
    }
}

void StopMusic() {
    AudioLock lock;
    StopMusicLocked();
}

void PauseMusic() {
    AudioLock lock;
    if (MusicState == MusicPlaying) MusicState = MusicPaused;
}

void ResumeMusic() {
    AudioLock lock;
    if (MusicState == MusicPaused) MusicState = MusicPlaying;
}

void ClearMusicTracks() {
    AudioLock lock;
    for (MusicTrack& track : MusicTracks) {
        engine::CopyText(track.Path, MUSIC_PATH_SIZE, MUSIC_FOLDER);
        track.Loop = false;
    }
}

void MusicLoadStep() {
    if (MusicState != MusicLoadRequested) return;
    const int32_t t = RequestedTrack;
    if (t < 0 || t >= MUSIC_TRACK_COUNT || !PathNamesTrack(MusicTracks[t].Path)) {
        // Nothing to open: stop instead of retrying every callback.
        StopMusicLocked();
        RequestedTrack = -1;
        return;
    }
    // A new request replaces the open track. Releasing it leaves the state at
    // LoadRequested, so a file that fails to open below is tried again.
    ReleaseMusicStream();
    const MusicTrack& track = MusicTracks[t];
    // The stream reader logs a file that does not open; the request stands.
    if (!file::OpenStream(track.Path, &MusicStream.File)) return;

    if (ov_open_callbacks(&MusicStream.File, &MusicStream.Decoder, nullptr, 0, MusicCallbacks) <
        0) {
        // Not a readable Ogg Vorbis stream: without a stream format there is
        // nothing to decode, so the request ends here.
        engine::WriteErrorLog("Unable to read music '%s'", track.Path);
        file::CloseStream(&MusicStream.File);
        MusicState = MusicStopped;
        RequestedTrack = -1;
        return;
    }
    MusicStream.Loop = track.Loop;
    MusicStream.Loaded = true;
    MusicStream.Draining = false;
    MusicStream.Bitstream = -1;
    const vorbis_info* info = ov_info(&MusicStream.Decoder, -1);
    const platform::SoundFormat from = {static_cast<int32_t>(info->rate), platform::SAMPLE_S16LSB,
                                        static_cast<uint8_t>(info->channels)};
    const platform::SoundFormat to = {ObtainedFormat.Frequency, ObtainedFormat.Format,
                                      ObtainedFormat.Channels};
    MusicStream.Stream = platform::NewSoundStream(from, to);
    if (!MusicStream.Stream) engine::WriteLog("Failed to create stream: %s", platform::LastError());
    MusicStream.DecodeBuffer = DecodeStorage;
    Music.CurrentTrack.store(t);
    RequestedTrack = -1;
    MusicState = MusicPlaying;
}

void MusicMixStep(int32_t* accumulator, int32_t count) {
    if (!MusicStream.Loaded) return;
    // An ended track is Stopped at once, but what its stream still holds is
    // played out.
    const bool draining = MusicStream.Draining && MusicState == MusicStopped;
    if (MusicState != MusicPlaying && !draining) return;
    const int32_t wanted = count * 2; // bytes of 16-bit samples

    if (!MusicStream.Stream) {
        // No conversion: the track is decoded at its pace but not heard.
        for (int32_t produced = 0; produced < wanted;) {
            long got = DecodeNext();
            if (got <= 0) return;
            produced += static_cast<int32_t>(got);
        }
        return;
    }

    // Decode only until the conversion holds this chunk's bytes.
    while (!draining && platform::SoundStreamAvailable(MusicStream.Stream) < wanted) {
        long got = DecodeNext();
        if (got == 0) {
            // Ended: the stream gives up the samples it held back, and the
            // rest is taken from here on.
            platform::FlushSoundStream(MusicStream.Stream);
            MusicStream.Draining = true;
            break;
        }
        // A decoder error (negative) is refused like a failed put: the music
        // adds nothing to this chunk and the next chunk decodes on.
        if (got < 0 || !platform::PutSoundStream(MusicStream.Stream, MusicStream.DecodeBuffer,
                                                 static_cast<int>(got)))
            return;
    }
    int got = platform::GetSoundStream(MusicStream.Stream, MusicStream.DecodeBuffer, wanted);
    if (got <= 0) return;
    const int32_t volume =
        std::min(100, BgmVolumePercent() * Music.Volume.load(std::memory_order_relaxed) / 100);
    if (volume <= 0) return;
    const int16_t* samples = reinterpret_cast<const int16_t*>(MusicStream.DecodeBuffer);
    const int32_t n = std::min(got / 2, count);
    for (int32_t k = 0; k < n; ++k) accumulator[k] += samples[k] * volume / 100;
}

} // namespace koral::audio
