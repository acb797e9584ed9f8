// The audio device through the platform layer, headless: the device opens
// without a thread and the test pumps its callback itself.

#include "audio_fixture.h"
#include "platform/headless.h"
#include "subsystems/audio/audio.h"
#include "subsystems/audio/music.h"

#include <vector>

namespace koral::audio::test {
namespace {

class AudioDeviceTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        ReleaseAudio(); // the offline mixer of the fixture
        platform::UseHeadless(true);
        ASSERT_TRUE(platform::InitPlatform()) << platform::LastError();
    }
    void TearDown() override {
        ReleaseAudio();
        platform::ShutdownPlatform();
        platform::UseHeadless(false);
        AudioTest::TearDown();
    }
};

TEST_F(AudioDeviceTest, OpensLoadsTheGlobalEffectsAndMixesThroughTheCallback) {
    WriteFile("Data/Game/GameConfig.bin", MakeGameConfig({"Beep.wav"}));
    WriteFile("Data/SoundFX/Beep.wav", MakeWav(2, 16, 44100, {300, -300, 300, -300}));
    ASSERT_TRUE(stage::ReadGameConfig(&engine::Engine));
    InitAudioDevice();
    ASSERT_TRUE(AudioEnabled.load());
    EXPECT_EQ(ObtainedFormat.Channels, 2);
    EXPECT_GT(ObtainedFormat.Frequency, 0);
    EXPECT_EQ(GlobalSfxCount, 1);
    ASSERT_TRUE(SoundEffects[0].Loaded);

    PlaySfx(0, true);
    const uint8_t* mixed = platform::PumpAudio(64);
    ASSERT_NE(mixed, nullptr);
    const int16_t* s = reinterpret_cast<const int16_t*>(mixed);
    if (ObtainedFormat.Frequency == 44100) {
        for (int k = 0; k < 32; ++k) EXPECT_EQ(s[k], (k & 1) ? -300 : 300) << k;
    }

    // Shutdown releases everything and closes the device.
    ReleaseAudio();
    EXPECT_FALSE(AudioEnabled.load());
    EXPECT_FALSE(platform::AudioOpen());
    EXPECT_FALSE(SoundEffects[0].Loaded);
    EXPECT_EQ(Channels[0].SfxId, -1);
    EXPECT_EQ(MusicState, MusicStopped);
}

} // namespace
} // namespace koral::audio::test
