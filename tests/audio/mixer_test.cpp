// Sound-effect channels and the mixer, driven directly on buffers.

#include "audio_fixture.h"
#include "ground/engine.h"
#include "subsystems/audio/audio.h"

#include <vector>

namespace koral::audio::test {
namespace {

using MixerTest = AudioTest;

// A stereo effect of `frames` frames with every left sample `left` and every
// right sample `right`.
std::vector<int> Constant(int frames, int left, int right) {
    std::vector<int> s;
    for (int i = 0; i < frames; ++i) {
        s.push_back(left);
        s.push_back(right);
    }
    return s;
}

TEST_F(MixerTest, ChannelsAreTakenInTurnAndAPlayingEffectRestartsOnItsOwn) {
    for (int id = 0; id < 5; ++id) InstallEffect(id, Constant(1000, 100, 100));

    PlaySfx(0, false);
    PlaySfx(1, false);
    EXPECT_EQ(Channels[0].SfxId, 0);
    EXPECT_EQ(Channels[1].SfxId, 1);
    EXPECT_EQ(NextChannel, 2);

    // Mix a little so effect 0 has moved on, then restart it: same channel,
    // back at its beginning, and NextChannel still advances.
    Mix(64);
    EXPECT_EQ(Channels[0].SamplesLeft, 2000 - 64);
    PlaySfx(0, true);
    EXPECT_EQ(Channels[0].SfxId, 0);
    EXPECT_EQ(Channels[0].SamplesLeft, 2000);
    EXPECT_EQ(Channels[0].Position, SoundEffects[0].Samples);
    EXPECT_TRUE(Channels[0].Loop);
    EXPECT_EQ(NextChannel, 3);

    // Effects 2, 3, 4: NextChannel runs 3, 0, 1, so effect 4 takes channel 1
    // (the one effect 1 was on) and effect 3 replaces effect 0.
    PlaySfx(2, false);
    PlaySfx(3, false);
    PlaySfx(4, false);
    EXPECT_EQ(Channels[3].SfxId, 2);
    EXPECT_EQ(Channels[0].SfxId, 3);
    EXPECT_EQ(Channels[1].SfxId, 4);
    EXPECT_EQ(Channels[2].SfxId, -1);
    EXPECT_EQ(NextChannel, 2);
}

TEST_F(MixerTest, FifthEffectInARowReplacesTheFirst) {
    for (int id = 0; id < 5; ++id) InstallEffect(id, Constant(100, id, id));
    for (int id = 0; id < 5; ++id) PlaySfx(id, false);
    EXPECT_EQ(Channels[0].SfxId, 4);
    EXPECT_EQ(Channels[1].SfxId, 1);
    EXPECT_EQ(Channels[2].SfxId, 2);
    EXPECT_EQ(Channels[3].SfxId, 3);
}

TEST_F(MixerTest, ShortLoopRepeatsWithinAChunkWithoutAGap) {
    // Three frames: (1,-1) (2,-2) (3,-3).
    InstallEffect(0, {1, -1, 2, -2, 3, -3});
    PlaySfx(0, true);
    // An odd call size makes the loop cross both chunk and call boundaries.
    std::vector<int16_t> out = Mix(1000, 250);
    for (int k = 0; k < 1000; ++k) {
        int frame = (k / 2) % 3 + 1;
        ASSERT_EQ(out[k], (k & 1) ? -frame : frame) << "sample " << k;
    }
    EXPECT_EQ(Channels[0].SfxId, 0);
}

TEST_F(MixerTest, NonLoopingEffectEndsOnItsLastSampleAndFreesTheChannel) {
    InstallEffect(7, Constant(150, 1000, -1000)); // 300 samples: ends inside chunk 2
    PlaySfx(7, false);
    std::vector<int16_t> out = Mix(1024);
    for (int k = 0; k < 300; ++k) ASSERT_EQ(out[k], (k & 1) ? -1000 : 1000) << k;
    for (int k = 300; k < 1024; ++k) ASSERT_EQ(out[k], 0) << k;
    EXPECT_EQ(Channels[0].SfxId, -1);
    EXPECT_EQ(Channels[0].Position, nullptr);
}

TEST_F(MixerTest, EffectVolumeScalesAndSilentEffectsStillRunOut) {
    InstallEffect(0, Constant(300, 999, -999)); // 600 samples
    engine::SFXVolume = 50;
    PlaySfx(0, false);
    std::vector<int16_t> out = Mix(256);
    EXPECT_EQ(out[0], 499); // truncated toward zero
    EXPECT_EQ(out[1], -499);

    // At volume 0 nothing is heard, but the effect advances and ends on time.
    engine::SFXVolume = 0;
    out = Mix(256);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    EXPECT_EQ(Channels[0].SamplesLeft, 600 - 512);
    Mix(88);
    EXPECT_EQ(Channels[0].SfxId, -1);
}

TEST_F(MixerTest, PanAttenuatesTheSideAwayFromIt) {
    struct Case {
        int Pan;
        int Left, Right;
    };
    const Case cases[] = {
        {0, 10000, 10000},  {-100, 10000, 0}, {100, 0, 10000}, {50, 5000, 10000},
        {-25, 10000, 7500}, {-128, 10000, 0}, // the low byte of a script value: held to -100
        {127, 0, 10000},
    };
    InstallEffect(3, Constant(512, 10000, 10000));
    for (const Case& c : cases) {
        StopSfx(3);
        SetSfxAttributes(3, 1, c.Pan);
        std::vector<int16_t> out = Mix(512);
        for (int k = 0; k < 512; k += 2) {
            ASSERT_EQ(out[k], c.Left) << "pan " << c.Pan;
            ASSERT_EQ(out[k + 1], c.Right) << "pan " << c.Pan;
        }
    }
}

TEST_F(MixerTest, PanStillAppliesToTheLastSamplesOfAnEndingEffect) {
    InstallEffect(0, Constant(20, 8000, 8000));
    SetSfxAttributes(0, 0, -100);
    std::vector<int16_t> out = Mix(256);
    for (int k = 0; k < 40; k += 2) {
        ASSERT_EQ(out[k], 8000);
        ASSERT_EQ(out[k + 1], 0);
    }
    EXPECT_EQ(Channels[0].SfxId, -1);
}

TEST_F(MixerTest, SetSfxAttributesTakesThePlayingChannelElseAFreeOne) {
    InstallEffect(0, Constant(100, 1, 1));
    InstallEffect(1, Constant(100, 1, 1));

    // Not playing: the first free channel; loop -1 keeps that channel's flag.
    SetSfxAttributes(1, -1, 0);
    EXPECT_EQ(Channels[0].SfxId, 1);
    EXPECT_FALSE(Channels[0].Loop);
    SetSfxAttributes(1, 1, 0);
    EXPECT_TRUE(Channels[0].Loop);
    SetSfxAttributes(1, -1, 20);
    EXPECT_TRUE(Channels[0].Loop);
    EXPECT_EQ(Channels[0].Pan, 20);

    // Playing on channel 2 while channel 0 is free: it restarts on channel 2
    // instead of starting a second copy on channel 0.
    StopSfx(1);
    NextChannel = 2;
    PlaySfx(0, false);
    Mix(40);
    SetSfxAttributes(0, 0, -30);
    EXPECT_EQ(Channels[0].SfxId, -1);
    EXPECT_EQ(Channels[2].SfxId, 0);
    EXPECT_EQ(Channels[2].SamplesLeft, 200);
    EXPECT_EQ(Channels[2].Pan, -30);

    // No channel free and none playing the effect: nothing changes.
    for (int c = 0; c < CHANNEL_COUNT; ++c) Channels[c].SfxId = 10 + c;
    SetSfxAttributes(1, 1, 50);
    for (int c = 0; c < CHANNEL_COUNT; ++c) EXPECT_EQ(Channels[c].SfxId, 10 + c);
}

TEST_F(MixerTest, StageEffectsFollowTheGlobalOnes) {
    GlobalSfxCount = 3;
    StageSfxCount = 2;
    InstallEffect(3, Constant(100, 5, 5));
    PlayStageSfx(0, false);
    EXPECT_EQ(Channels[0].SfxId, 3);
    PlaySfx(2, false);
    StopStageSfx(0);
    EXPECT_EQ(Channels[0].SfxId, -1);
    EXPECT_EQ(Channels[1].SfxId, 2);
}

TEST_F(MixerTest, LoudSourcesClipInsteadOfWrapping) {
    for (int id = 0; id < 4; ++id) InstallEffect(id, Constant(256, 30000, -30000));
    for (int id = 0; id < 4; ++id) PlaySfx(id, true);
    std::vector<int16_t> out = Mix(512);
    for (int k = 0; k < 512; k += 2) {
        ASSERT_EQ(out[k], 32767);
        ASSERT_EQ(out[k + 1], -32768);
    }
}

TEST_F(MixerTest, EffectsWithoutSamplesTakeAChannelButStaySilent) {
    // Unloaded, and loaded with no samples at all (looping: it must not spin).
    Bytes empty = MakeWav(2, 16, DEVICE_FREQUENCY, {});
    ASSERT_TRUE(LoadSoundEffectFromMemory(empty.data(), static_cast<int32_t>(empty.size()),
                                          "empty.wav", "Data/SoundFX/empty.wav", 9));
    EXPECT_EQ(SoundEffects[9].Length, 0);
    PlaySfx(8, true);
    PlaySfx(9, true);
    EXPECT_EQ(Channels[0].SfxId, 8);
    EXPECT_EQ(Channels[1].SfxId, 9);
    std::vector<int16_t> out = Mix(4096);
    for (int16_t s : out) ASSERT_EQ(s, 0);

    // An effect that gets its samples while a looping channel waits on it
    // plays from its beginning.
    InstallEffect(8, Constant(10, 77, 77));
    out = Mix(40);
    EXPECT_EQ(out[0], 77);
    EXPECT_EQ(out[39], 77);
}

TEST_F(MixerTest, IdsOutsideTheTableAreRefused) {
    for (int id : {-1, 256, 100000}) {
        PlaySfx(id, true);
        SetSfxAttributes(id, 1, 0);
    }
    for (const SfxChannel& c : Channels) EXPECT_EQ(c.SfxId, -1);
    EXPECT_EQ(NextChannel, 0);

    Bytes wav = MakeWav(2, 16, DEVICE_FREQUENCY, Constant(4, 1, 1));
    EXPECT_FALSE(LoadSoundEffectFromMemory(wav.data(), static_cast<int32_t>(wav.size()), "a.wav",
                                           "Data/SoundFX/a.wav", 256));
    EXPECT_FALSE(LoadSoundEffectFromMemory(wav.data(), static_cast<int32_t>(wav.size()), "a.wav",
                                           "Data/SoundFX/a.wav", -1));
}

TEST_F(MixerTest, ReloadingAPlayingEffectStopsItsChannelAndReplacesTheSamples) {
    InstallEffect(4, Constant(1000, 10, 10));
    PlaySfx(4, true);
    Mix(100);
    InstallEffect(4, Constant(3, 20, 20));
    EXPECT_EQ(Channels[0].SfxId, -1);
    EXPECT_EQ(SoundEffects[4].Length, 6);
    PlaySfx(4, false);
    std::vector<int16_t> out = Mix(8);
    EXPECT_EQ(out[0], 20);
    EXPECT_EQ(out[6], 0);
}

TEST_F(MixerTest, FreeingReleasesExactlyItsOwnEntries) {
    // 200 global effects and 56 stage effects fill the table to its last entry.
    GlobalSfxCount = 200;
    StageSfxCount = 56;
    for (int id : {0, 199, 200, 255}) InstallEffect(id, Constant(4, 1, 1));
    PlaySfx(0, true);
    PlaySfx(255, true);

    FreeStageSoundEffects();
    EXPECT_TRUE(SoundEffects[0].Loaded);
    EXPECT_TRUE(SoundEffects[199].Loaded);
    EXPECT_FALSE(SoundEffects[200].Loaded);
    EXPECT_FALSE(SoundEffects[255].Loaded);
    EXPECT_EQ(SoundEffects[255].Samples, nullptr);
    EXPECT_EQ(StageSfxCount, 0);
    for (const SfxChannel& c : Channels) EXPECT_EQ(c.SfxId, -1);

    FreeGlobalSoundEffects();
    EXPECT_FALSE(SoundEffects[0].Loaded);
    EXPECT_FALSE(SoundEffects[199].Loaded);
    EXPECT_EQ(SoundEffects[0].Name[0], 0);
    EXPECT_EQ(GlobalSfxCount, 0);
}

} // namespace
} // namespace koral::audio::test
