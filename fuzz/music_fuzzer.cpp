// A music track: the file's bytes through the stream reader and libvorbisfile's
// callbacks (opening, decoding, seeking back when it loops) and the platform's
// conversion stream, mixed for three seconds of device time. The device rate
// and the loop flag come from the input's size, so tracks are also resampled.
#include "fuzz_common.h"

#include "subsystems/audio/audio.h"
#include "subsystems/audio/music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koral;
    fuzz::UseOfflineAudio(fuzz::DeviceRateFor(size));
    fuzz::ServeInput("Data/Music/Fuzz.ogg", data, size);
    audio::SetMusicTrack("Fuzz.ogg", 0, (size & 4) != 0);
    audio::PlayMusic(0);
    static uint8_t out[4096];
    const int calls = audio::ObtainedFormat.Frequency * 4 * 3 / static_cast<int>(sizeof(out));
    for (int i = 0; i < calls; ++i) {
        audio::MixAudio(nullptr, out, sizeof(out));
        // A track that does not open leaves the request standing: once is enough.
        if (audio::MusicState == audio::MusicLoadRequested) break;
    }
    audio::StopMusic();
    fuzz::EndRun();
    return 0;
}
