// The runner's audio capture: frame-paced mixing into a 16-bit stereo WAV.

#include "audio_fixture.h"
#include "platform/platform.h"
#include "subsystems/audio/audio.h"
#include "subsystems/audio/wav_capture.h"

#include <cstdio>
#include <vector>

namespace koral::audio::test {
namespace {

using WavCaptureTest = AudioTest;

// A file that cannot be opened reads as empty, so callers check the size before they index into
// the bytes.
Bytes ReadAll(const char* path) {
    Bytes out;
    FILE* f = fopen(path, "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return out;
}

TEST_F(WavCaptureTest, EachFrameMixesItsShareOfTheSecondCarryingTheRemainder) {
    // A looping ramp of 1000 frames, so every written sample is predictable.
    std::vector<int> ramp;
    // Left rises while right falls, so swapped channels or a dropped sample show up as a wrong
    // value.
    for (int i = 0; i < 1000; ++i) {
        ramp.push_back(i);
        ramp.push_back(-i);
    }
    InstallEffect(0, ramp);
    PlaySfx(0, true);

    WavCapture capture;
    // 44100 / 59 = 747.46...: frames of 747 and 748 that add up to one second.
    ASSERT_TRUE(BeginWavCapture(&capture, "out.wav", 44100, 59));
    // 44100 is 59 * 747 + 27, so the first frame gets 747 and carries 27. The carry reaches 54
    // after the second and 81 in the third, which therefore gets 748. Over the second, 27 frames
    // get the extra one.
    ASSERT_TRUE(CaptureFrameAudio(&capture));
    EXPECT_EQ(capture.FramesWritten, 747);
    for (int frame = 1; frame < 59; ++frame) ASSERT_TRUE(CaptureFrameAudio(&capture));
    EXPECT_EQ(capture.FramesWritten, 44100);
    ASSERT_TRUE(EndWavCapture(&capture));

    // The platform's WAV reader takes the file back as 16-bit stereo at
    // 44100 Hz with every sample.
    Bytes file = ReadAll("out.wav");
    ASSERT_EQ(file.size(), 44u + 44100u * 4);
    platform::SoundFormat wavFormat;
    uint8_t* data = nullptr;
    uint32_t bytes = 0;
    ASSERT_TRUE(platform::LoadWav(file.data(), static_cast<int32_t>(file.size()), &wavFormat, &data,
                                  &bytes))
        << platform::LastError();
    EXPECT_EQ(wavFormat.Frequency, 44100);
    EXPECT_EQ(wavFormat.Channels, 2);
    EXPECT_EQ(wavFormat.Format, platform::SAMPLE_S16LSB);
    ASSERT_EQ(bytes, 44100u * 4);
    const int16_t* s = reinterpret_cast<const int16_t*>(data);
    for (int k = 0; k < 44100; ++k) {
        // The ramp must run on across frame borders: sample frame 747, the first of the second
        // capture frame, holds 747, and 1000 is back at 0.
        ASSERT_EQ(s[2 * k], k % 1000) << k;
        ASSERT_EQ(s[2 * k + 1], -(k % 1000)) << k;
    }
    platform::FreeSound(data);
}

TEST_F(WavCaptureTest, SilentWithoutAudioAndSixtyFramesWithoutARate) {
    AudioEnabled = false;
    WavCapture capture;
    ASSERT_TRUE(BeginWavCapture(&capture, "quiet.wav", 44100, 0));
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(CaptureFrameAudio(&capture));
    // A rate of 0 counts as 60, and 44100 / 60 = 735 divides evenly, so nothing is carried.
    EXPECT_EQ(capture.FramesWritten, 3 * 735);
    ASSERT_TRUE(EndWavCapture(&capture));
    Bytes file = ReadAll("quiet.wav");
    ASSERT_EQ(file.size(), 44u + 3 * 735 * 4);
    // With audio off the capture still writes its full length, as zeros; the check starts behind
    // the header, which is not zero.
    for (size_t i = 44; i < file.size(); ++i) ASSERT_EQ(file[i], 0);

    // Reuses the finished capture: after a failed start it must refuse frames, whatever the
    // earlier success left in it.
    EXPECT_FALSE(BeginWavCapture(&capture, "no/such/folder/out.wav", 44100, 60));
    EXPECT_FALSE(CaptureFrameAudio(&capture));
}

} // namespace
} // namespace koral::audio::test
