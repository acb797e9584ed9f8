// Loading sound effects: WAV parsing and conversion to the device format, the
// file reader's sources, and the game configuration's global list.

#include "audio_fixture.h"
#include "data/reader.h"
#include "ground/engine.h"
#include "subsystems/audio/audio.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace koral::audio::test {
namespace {

using SfxLoadingTest = AudioTest;

TEST_F(SfxLoadingTest, WavFilesAreConvertedToTheDeviceFormat) {
    struct Case {
        int Channels, Bits, Rate;
        int Left, Right; // stored values (8-bit: -128 .. 127)
        int WantLeft, WantRight;
    };
    const Case cases[] = {
        {2, 16, 44100, 12000, -6000, 12000, -6000}, // already the device format
        {1, 16, 44100, 12000, 12000, 12000, 12000}, {2, 8, 44100, 64, -32, 64 * 256, -32 * 256},
        {1, 8, 22050, 64, 64, 64 * 256, 64 * 256},  {2, 16, 22050, 9000, -9000, 9000, -9000},
        {1, 16, 48000, -7000, -7000, -7000, -7000}, {2, 16, 11025, 3000, 5000, 3000, 5000},
    };
    const int frames = 2000;
    for (const Case& c : cases) {
        std::vector<int> samples;
        for (int i = 0; i < frames; ++i) {
            samples.push_back(c.Left);
            if (c.Channels == 2) samples.push_back(c.Right);
        }
        Bytes wav = MakeWav(c.Channels, c.Bits, c.Rate, samples);
        ASSERT_TRUE(LoadSoundEffectFromMemory(wav.data(), static_cast<int32_t>(wav.size()),
                                              "tone.wav", "Data/SoundFX/tone.wav", 5));
        const SfxEntry& e = SoundEffects[5];
        SCOPED_TRACE(::testing::Message() << c.Channels << " ch " << c.Bits << " bit " << c.Rate);
        EXPECT_TRUE(e.Loaded);
        EXPECT_STREQ(e.Name, "tone.wav");
        const int64_t want = static_cast<int64_t>(frames) * 2 * DEVICE_FREQUENCY / c.Rate;
        EXPECT_NEAR(static_cast<double>(e.Length), static_cast<double>(want), want / 50.0 + 16);
        // Away from the edges the resampled constant stays constant.
        for (int64_t k = e.Length / 4 & ~1; k < e.Length * 3 / 4; k += 2) {
            ASSERT_NEAR(e.Samples[k], c.WantLeft, 64) << k;
            ASSERT_NEAR(e.Samples[k + 1], c.WantRight, 64) << k;
        }
    }
}

TEST_F(SfxLoadingTest, UnreadableWavLeavesTheEntryAsItWas) {
    InstallEffect(2, {100, 100, 200, 200});
    const int16_t* before = SoundEffects[2].Samples;

    Bytes garbage = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'J', 'U', 'N', 'K'};
    Bytes truncated = MakeWav(2, 16, 44100, {1, 2, 3, 4});
    truncated.resize(30);
    for (const Bytes& bad : {garbage, truncated, Bytes{}}) {
        EXPECT_FALSE(LoadSoundEffectFromMemory(bad.data(), static_cast<int32_t>(bad.size()),
                                               "bad.wav", "Data/SoundFX/bad.wav", 2));
        EXPECT_TRUE(SoundEffects[2].Loaded);
        EXPECT_EQ(SoundEffects[2].Samples, before);
        EXPECT_EQ(SoundEffects[2].Length, 4);
    }
    EXPECT_FALSE(LoadSoundEffectFromMemory(garbage.data(), static_cast<int32_t>(garbage.size()),
                                           "bad.wav", "Data/SoundFX/bad.wav", 3));
    EXPECT_FALSE(SoundEffects[3].Loaded);
}

// Files whose chunks claim more than the file holds, or whose rate, channels or
// converted size pass the effect limits, are refused before they are parsed:
// the entry stays as it was and the reason reaches standard error.
TEST_F(SfxLoadingTest, HostileWavFilesAreRefusedWithTheirReason) {
    auto put32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // 5,897 bytes at 1 Hz: about 2 GB once converted the old way.
    const Bytes slow = MakeWav(1, 8, 1, std::vector<int>(5853, 10));
    Bytes endless = MakeWav(2, 16, 44100, {1, 2, 3, 4});
    put32(endless, 40, 0xFFFFFFFFu); // the data chunk's size
    Bytes longFormat = endless;
    put32(longFormat, 16, 1000); // the format chunk's size
    Bytes silentFormat = MakeWav(1, 16, 44100, {1, 2});
    silentFormat[22] = 0; // no channels
    // 800,000 bytes at 4000 Hz would grow past the converted limit.
    const Bytes tooLong = MakeWav(1, 8, 4000, std::vector<int>(800000, 20));
    struct Case {
        const char* Name;
        const Bytes& Data;
        const char* Reason;
    };
    const Case cases[] = {
        {"1 Hz", slow, "sample rate"},
        {"data chunk of 0xFFFFFFFF bytes", endless, "past the end of the file"},
        {"format chunk past the end", longFormat, "past the end of the file"},
        {"no channels", silentFormat, "channels"},
        {"converts past the limit", tooLong, "more samples than an effect may hold"},
    };
    InstallEffect(4, {100, 100, 200, 200});
    const int16_t* before = SoundEffects[4].Samples;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadSoundEffectFromMemory(c.Data.data(), static_cast<int32_t>(c.Data.size()),
                                               "bad.wav", "Data/SoundFX/bad.wav", 4));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Sound effect Data/SoundFX/bad.wav refused: "), std::string::npos)
            << err;
        EXPECT_NE(err.find(c.Reason), std::string::npos) << err;
        EXPECT_EQ(SoundEffects[4].Samples, before);
        EXPECT_EQ(SoundEffects[4].Length, 4);
    }
    // Inside the limits a long effect loads, and holds only its converted
    // samples: 200,000 bytes at 4000 Hz mono 8-bit, about 8.8 MB at the device
    // rate.
    const Bytes longest = MakeWav(1, 8, 4000, std::vector<int>(200000, 20));
    ASSERT_TRUE(LoadSoundEffectFromMemory(longest.data(), static_cast<int32_t>(longest.size()),
                                          "long.wav", "Data/SoundFX/long.wav", 4));
    EXPECT_NEAR(static_cast<double>(SoundEffects[4].Length), 200000.0 * 2 * 44100 / 4000, 64);
}

TEST_F(SfxLoadingTest, CutAndDamagedWavFilesNeverLoadMoreThanTheyHold) {
    std::vector<int> samples;
    for (int i = 0; i < 300; ++i) samples.push_back((i * 97) % 255 - 127);
    const Bytes whole = MakeWav(1, 8, 22050, samples);
    for (size_t cut = 0; cut <= whole.size(); cut += 7) {
        Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
        // Damage one header or data byte as well as cutting.
        if (!part.empty()) part[(cut * 31) % part.size()] ^= 0x5A;
        if (LoadSoundEffectFromMemory(part.data(), static_cast<int32_t>(part.size()), "cut.wav",
                                      "Data/SoundFX/cut.wav", 1)) {
            // Converted 22050 Hz mono 8-bit: at most about four samples per byte.
            const SfxEntry& e = SoundEffects[1];
            ASSERT_LE(e.Length, static_cast<int64_t>(part.size()) * 4 + 64) << cut;
            PlaySfx(1, false);
            Mix(static_cast<int>(e.Length) + 512);
            ASSERT_EQ(Channels[0].SfxId, -1) << cut;
            StopSfx(1);
            NextChannel = 0;
        }
    }
}

TEST_F(SfxLoadingTest, EffectsLoadFromTheFolderAndFromThePackAsStored) {
    const std::vector<int> samples = {1000, -1000, 2000, -2000, 3000, -3000};
    Bytes wav = MakeWav(2, 16, 44100, samples);
    WriteFile("Data/SoundFX/Jump.wav", wav);

    LoadSoundEffect("Jump.wav", 0);
    ASSERT_TRUE(SoundEffects[0].Loaded);
    ASSERT_EQ(SoundEffects[0].Length, 6);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(SoundEffects[0].Samples[k], samples[k]);

    // Missing file: the entry stays unloaded.
    LoadSoundEffect("Nothing.wav", 1);
    EXPECT_FALSE(SoundEffects[1].Loaded);

    // In the pack the effect is stored as it is (not inverted).
    std::system("rm -rf Data");
    WritePack("Data.bin", {{"Data/SoundFX/Jump.wav", wav, false}});
    file::SetDataPackName("Data.bin");
    engine::Engine.PackInUse = true;
    LoadSoundEffect("Jump.wav", 1);
    ASSERT_TRUE(SoundEffects[1].Loaded);
    ASSERT_EQ(SoundEffects[1].Length, 6);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(SoundEffects[1].Samples[k], samples[k]);
}

TEST_F(SfxLoadingTest, GlobalEffectsComeFromTheGameConfiguration) {
    WriteFile("Data/Game/GameConfig.bin",
              MakeGameConfig({"Ring.wav", "Missing.wav", "Folder/Spring.wav"}));
    WriteFile("Data/SoundFX/Ring.wav", MakeWav(2, 16, 44100, {5, 5, 5, 5}));
    WriteFile("Data/SoundFX/Folder/Spring.wav", MakeWav(1, 16, 44100, {7, 7, 7}));
    PlaySfx(0, true);
    PlaySfx(1, true);

    ASSERT_TRUE(stage::ReadGameConfig(&engine::Engine));
    LoadGlobalSoundEffects(stage::GameConfig);
    EXPECT_EQ(GlobalSfxCount, 3);
    EXPECT_TRUE(SoundEffects[0].Loaded);
    EXPECT_STREQ(SoundEffects[0].Name, "Ring.wav");
    EXPECT_FALSE(SoundEffects[1].Loaded);
    EXPECT_TRUE(SoundEffects[2].Loaded);
    EXPECT_STREQ(SoundEffects[2].Name, "Folder/Spring.wav");
    EXPECT_EQ(SoundEffects[2].Length, 6);
    EXPECT_EQ(NextChannel, 0);
    for (const SfxChannel& c : Channels) EXPECT_EQ(c.SfxId, -1);
}

TEST_F(SfxLoadingTest, GlobalEffectsComeFromTheConfigurationInThePack) {
    // The configuration is stored inverted like every main-reader file; the
    // effects as they are.
    WritePack("Data.bin", {{"Data/Game/GameConfig.bin", MakeGameConfig({"A.wav", "B.wav"}), true},
                           {"Data/SoundFX/A.wav", MakeWav(2, 16, 44100, {1, 2}), false},
                           {"Data/SoundFX/B.wav", MakeWav(2, 16, 44100, {3, 4, 5, 6}), false}});
    file::SetDataPackName("Data.bin");
    engine::Engine.PackInUse = true;
    ASSERT_TRUE(stage::ReadGameConfig(&engine::Engine));
    LoadGlobalSoundEffects(stage::GameConfig);
    EXPECT_EQ(GlobalSfxCount, 2);
    ASSERT_TRUE(SoundEffects[1].Loaded);
    EXPECT_EQ(SoundEffects[1].Length, 4);
    EXPECT_EQ(SoundEffects[1].Samples[3], 6);
}

TEST_F(SfxLoadingTest, NothingLoadsWhileAudioIsOff) {
    WriteFile("Data/SoundFX/Ring.wav", MakeWav(2, 16, 44100, {5, 5}));
    WriteFile("Data/Game/GameConfig.bin", MakeGameConfig({"Ring.wav", "Ring.wav", "Ring.wav"}));
    AudioEnabled = false;
    const int filesBefore = OpenFileCount();
    ASSERT_TRUE(stage::ReadGameConfig(&engine::Engine));
    LoadGlobalSoundEffects(stage::GameConfig);
    // The configuration is closed around every skipped load: no handle leaks.
    EXPECT_EQ(OpenFileCount(), filesBefore);
    EXPECT_EQ(GlobalSfxCount, 3);
    EXPECT_FALSE(SoundEffects[0].Loaded);
    // The channel functions still only change the channel records.
    PlaySfx(0, false);
    EXPECT_EQ(Channels[0].SfxId, 0);
}

} // namespace
} // namespace koral::audio::test
