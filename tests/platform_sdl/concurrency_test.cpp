// The main thread and SDL's audio thread together: a real device (SDL's dummy
// driver) runs MixAudio on its own thread while the main thread starts, stops
// and reloads effects and music. Meant for the ThreadSanitizer build
// (KORAL_SANITIZE=thread), where any change made outside the device lock is
// reported as a race; in other builds it checks the same paths for crashes.

#include "audio/audio_fixture.h"
#include "ground/engine.h"
#include "platform/headless.h"
#include "subsystems/audio/audio.h"
#include "subsystems/audio/music.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace koral::audio::test {
namespace {

class AudioConcurrencyTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        WriteFile("Data/Game/GameConfig.bin", MakeGameConfig({"A.wav", "B.wav", "C.wav"}));
        std::vector<int> tone;
        for (int i = 0; i < 3000; ++i) tone.push_back((i * 37) % 2000 - 1000);
        WriteFile("Data/SoundFX/A.wav", MakeWav(2, 16, 44100, tone));
        WriteFile("Data/SoundFX/B.wav", MakeWav(1, 8, 22050, std::vector<int>(800, 40)));
        WriteFile("Data/SoundFX/C.wav", MakeWav(1, 16, 48000, tone));
        // Short tracks, so the audio thread also reaches their ends and loops.
        WriteFile("Data/Music/Short.ogg", MakeOgg(2, 44100, 3000));
        WriteFile("Data/Music/Mono.ogg", MakeOgg(1, 22050, 2000));

        // The real device on its own thread, instead of the offline mixer: SDL's
        // dummy driver, which runs the callback on its thread in real time.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ReleaseAudio();
        platform::UseHeadless(false);
        ASSERT_TRUE(platform::InitPlatform()) << platform::LastError();
        ASSERT_TRUE(stage::ReadGameConfig(&engine::Engine));
        InitAudioDevice();
        ASSERT_TRUE(AudioEnabled.load());
    }
    void TearDown() override {
        ReleaseAudio();
        platform::ShutdownPlatform();
        AudioTest::TearDown();
    }
};

// One round of everything the main thread may do while the callback runs.
void MainThreadRound(int i) {
    const int id = i % 3;
    PlaySfx(id, (i & 1) != 0);
    SetSfxAttributes((id + 1) % 3, (i % 3) - 1, (i * 13) % 201 - 100);
    if (i % 5 == 0) StopSfx(id);
    PlayStageSfx(i % 2, false);
    StopStageSfx((i + 1) % 2);
    engine::SFXVolume = 50 + i % 51;
    Music.Volume = 60 + i % 41;
    if (i % 7 == 0) PauseMusic();
    if (i % 7 == 3) ResumeMusic();
    if (i % 50 == 0) {
        // Stage effects come and go while channels may be playing them.
        FreeStageSoundEffects();
        StageSfxCount = 2;
        LoadSoundEffect("C.wav", GlobalSfxCount);
        LoadSoundEffect("A.wav", GlobalSfxCount + 1);
    }
    if (i % 200 == 100) {
        FreeGlobalSoundEffects();
        LoadGlobalSoundEffects(stage::GameConfig);
    }
}

TEST_F(AudioConcurrencyTest, MainThreadChangesNeverRaceTheCallback) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    int operations = 0;
    // Each round asks for a different slot and waits until the audio thread
    // has opened it, so every round overlaps at least one real callback.
    for (int round = 0; round < 8; ++round) {
        const int slot = round % MUSIC_TRACK_COUNT;
        SetMusicTrack((round & 1) ? "Mono.ogg" : "Short.ogg", slot, round % 3 != 0);
        PlayMusic(slot);
        while (Music.CurrentTrack.load() != slot) {
            ASSERT_LT(Clock::now(), deadline) << "the audio thread never opened slot " << slot;
            MainThreadRound(operations++);
            std::this_thread::yield();
        }
    }
    StopMusic();
    EXPECT_EQ(MusicState, MusicStopped);
    for (const SfxChannel& c : Channels) EXPECT_TRUE(c.SfxId >= -1 && c.SfxId < SFX_COUNT);
}

} // namespace
} // namespace koral::audio::test
