// Sound data on the SDL platform: its conversion stream gives up the samples
// it holds back when it is flushed. SDL's own resampler runs a little short
// inside the stream for some rates; docs/fidelity.md gives the figures.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace platform = koral::platform;

namespace {

// Streams `seconds` of a constant stereo signal at `rate` through the
// platform's stream to 44100 Hz in 512-byte blocks, as the music mixer does;
// the input frames and the converted frames before and after the flush.
void StreamFrames(int rate, int seconds, int64_t* input, int64_t* beforeFlush,
                  int64_t* afterFlush) {
    platform::SoundStream* stream = platform::NewSoundStream({rate, platform::SAMPLE_S16LSB, 2},
                                                             {44100, platform::SAMPLE_S16LSB, 2});
    ASSERT_NE(stream, nullptr) << platform::LastError();
    const std::vector<int16_t> block(256, 1000);
    int64_t out = 0, put = 0;
    uint8_t taken[512];
    for (; put < int64_t(rate) * seconds * 4; put += 512) {
        ASSERT_TRUE(platform::PutSoundStream(stream, block.data(), 512));
        while (platform::SoundStreamAvailable(stream) >= 512)
            out += platform::GetSoundStream(stream, taken, 512);
    }
    *input = put / 4;
    *beforeFlush = out / 4;
    platform::FlushSoundStream(stream);
    for (int got; (got = platform::GetSoundStream(stream, taken, 512)) > 0;) out += got;
    *afterFlush = out / 4;
    platform::FreeSoundStream(stream);
}

TEST(SdlSound, FlushGivesUpTheStreamsLastSamples) {
    struct Case {
        int Rate;
        double Shortfall; // what SDL's resampler may lose inside the stream
    };
    for (const Case c : {Case{22050, 1.0}, Case{48000, 0.002}, Case{32000, 0.004}}) {
        SCOPED_TRACE(c.Rate);
        int64_t input = 0, before = 0, after = 0;
        StreamFrames(c.Rate, 6, &input, &before, &after);
        const double due = static_cast<double>(input) * 44100 / c.Rate;
        EXPECT_GT(after, before);
        EXPECT_LE(after, due + 1);
        EXPECT_GE(after, c.Shortfall >= 1.0 ? due - c.Shortfall : due * (1 - c.Shortfall));
    }
}

} // namespace
