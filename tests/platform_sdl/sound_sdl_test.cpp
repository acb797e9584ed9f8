// Sound data on the SDL platform: the music's conversion stream, SDL's own
// resampler, gives every frame its input converts to, however the input
// arrives, and none past them.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform = koral::platform;

namespace {

TEST(SdlSound, StreamGivesEveryFrameItsInputConvertsTo) {
    struct Case {
        int Rate, Channels;
        int64_t Frames;
        int PutBytes; // the size of each put
    };
    const Case cases[] = {
        {48000, 2, 48000 * 6, 512}, // the music mixer's decode blocks
        {32000, 2, 32000 * 6, 512},
        {22050, 2, 22050 * 6, 512},
        {48000, 1, 48000 * 2 + 77, 3000}, // mono, puts across blocks, a partial last block
        {32000, 2, 32000 * 2, 100000},    // puts longer than a block
        {96000, 2, 96000 * 2, 512},       // SDL holds back more than at the other rates
        {44100, 2, 44100 * 2 + 5, 512},   // no resampling
        {22050, 2, 1, 4},                 // one frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Rate << " Hz, " << c.Channels << " channels, "
                                        << c.Frames << " frames in puts of " << c.PutBytes);
        platform::SoundStream* stream = platform::NewSoundStream(
            {c.Rate, platform::SAMPLE_S16LSB, static_cast<uint8_t>(c.Channels)},
            {44100, platform::SAMPLE_S16LSB, 2});
        ASSERT_NE(stream, nullptr) << platform::LastError();
        const int64_t inBytes = c.Frames * 2 * c.Channels;
        const std::vector<int16_t> input(static_cast<size_t>(c.PutBytes / 2 + 1), 1000);
        std::vector<uint8_t> taken(4096);
        int64_t out = 0;
        for (int64_t put = 0; put < inBytes; put += c.PutBytes) {
            const int n = static_cast<int>(std::min<int64_t>(c.PutBytes, inBytes - put));
            ASSERT_TRUE(platform::PutSoundStream(stream, input.data(), n));
            while (platform::SoundStreamAvailable(stream) >= 4096)
                out += platform::GetSoundStream(stream, taken.data(), 4096);
        }
        platform::FlushSoundStream(stream);
        // The input has ended: nothing more is taken.
        EXPECT_FALSE(platform::PutSoundStream(stream, input.data(), 4));
        for (int got; (got = platform::GetSoundStream(stream, taken.data(), 4096)) > 0;) out += got;
        EXPECT_EQ(platform::SoundStreamAvailable(stream), 0);
        platform::FreeSoundStream(stream);
        const double due = static_cast<double>(c.Frames) * 44100 / c.Rate;
        EXPECT_NEAR(static_cast<double>(out / 4), due, 1.0);
    }
}

} // namespace
