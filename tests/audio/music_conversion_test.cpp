// Music at other rates than the device's, through the platform's conversion
// stream. Built into the headless tests and into the SDL platform's, so both
// streams keep a track's length and its loop to the frame.

#include "audio_fixture.h"
#include "subsystems/audio/audio.h"
#include "subsystems/audio/music.h"

#include <limits>
#include <vector>

namespace koral::audio::test {
namespace {

using MusicConversionTest = AudioTest;

// The stream gives up what it holds back when a track ends, and loses nothing
// inside, so a converted track lasts exactly as long as the original.
TEST_F(MusicConversionTest, ConvertedTrackKeepsItsLengthToWithinOneFrame) {
    for (int rate : {48000, 32000, 22050}) {
        SCOPED_TRACE(rate);
        const Bytes ogg = MakeOgg(2, rate, rate * 3 / 2, true);
        const int64_t frames = static_cast<int64_t>(DecodeOgg(ogg).size() / 2);
        ASSERT_GT(frames, rate);
        WriteFile("Data/Music/Rate.ogg", ogg);
        SetMusicTrack("Rate.ogg", 1, false);
        PlayMusic(1);
        const double due = static_cast<double>(frames) * DEVICE_FREQUENCY / rate;
        std::vector<int16_t> out = Mix(static_cast<int>(due) * 2 + 20000);
        EXPECT_EQ(MusicState, MusicStopped);
        int64_t heard = 0; // frames up to the last one with sound
        for (size_t k = 0; k < out.size(); ++k)
            if (out[k] != 0) heard = static_cast<int64_t>(k / 2) + 1;
        EXPECT_NEAR(static_cast<double>(heard), due, 1.0);
        StopMusic();
    }
}

// A looping track comes round at the frame its length converts to: a stretch
// of the second pass matches the first pass shifted by exactly that much.
TEST_F(MusicConversionTest, LoopingTrackComesRoundAtItsConvertedLength) {
    for (int rate : {48000, 32000}) {
        SCOPED_TRACE(rate);
        const Bytes ogg = MakeOgg(2, rate, rate * 3 / 2);
        const int64_t frames = static_cast<int64_t>(DecodeOgg(ogg).size() / 2);
        // The loop point falls on a whole output frame.
        ASSERT_EQ(frames * DEVICE_FREQUENCY % rate, 0);
        const int64_t loop = frames * DEVICE_FREQUENCY / rate;
        WriteFile("Data/Music/Loop.ogg", ogg);
        SetMusicTrack("Loop.ogg", 2, true);
        PlayMusic(2);
        std::vector<int16_t> out = Mix(static_cast<int>(loop + 6000) * 2);
        // The stretch starts well past the loop, where the resampler no longer
        // sees the end of the first pass; the shifts searched stay within half
        // the tones' common period (802 frames), so only one can match.
        const int64_t start = 2000, length = 3000, reach = 400;
        int64_t best = -1;
        double bestError = std::numeric_limits<double>::max();
        for (int64_t shift = loop - reach; shift <= loop + reach; ++shift) {
            double error = 0;
            for (int64_t k = start * 2; k < (start + length) * 2; ++k) {
                const double d =
                    out[static_cast<size_t>(shift * 2 + k)] - out[static_cast<size_t>(k)];
                error += d * d;
            }
            if (error < bestError) {
                bestError = error;
                best = shift;
            }
        }
        EXPECT_EQ(best, loop);
        StopMusic();
    }
}

} // namespace
} // namespace koral::audio::test
