// Music streaming: tracks made with libvorbisenc at test time, mixed through
// MixAudio and compared sample for sample with libvorbisfile's own decode.

#include "audio_fixture.h"
#include "data/reader.h"
#include "ground/engine.h"
#include "subsystems/audio/audio.h"
#include "subsystems/audio/music.h"

#include <string>
#include <vector>

namespace koral::audio::test {
namespace {

// A quarter second of stereo at the device rate: no conversion, so the mixer's
// output must equal the decoder's samples exactly.
const Bytes& StereoTrack() {
    static const Bytes ogg = MakeOgg(2, 44100, 11025);
    return ogg;
}
const std::vector<int16_t>& StereoPcm() {
    static const std::vector<int16_t> pcm = DecodeOgg(StereoTrack());
    return pcm;
}

class MusicTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        WriteFile("Data/Music/Theme.ogg", StereoTrack());
        ASSERT_GT(StereoPcm().size(), 20000u);
    }
};

TEST_F(MusicTest, TrackStartsAtTheNextCallbackAndLoopsWithoutAGap) {
    Music.Volume = 40;
    SetMusicTrack("Theme.ogg", 3, true);
    PlayMusic(3);
    // Requested, not started: the current track changes in the callback.
    EXPECT_EQ(MusicState, MusicLoadRequested);
    EXPECT_EQ(Music.CurrentTrack, -1);
    EXPECT_EQ(Music.Volume, 100);

    const std::vector<int16_t>& pcm = StereoPcm();
    const size_t length = pcm.size();
    std::vector<int16_t> out = Mix(static_cast<int>(length * 2 + 3000), 4096);
    EXPECT_EQ(MusicState, MusicPlaying);
    EXPECT_EQ(Music.CurrentTrack, 3);
    EXPECT_EQ(RequestedTrack, -1);
    for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], pcm[k % length]) << "sample " << k;
}

TEST_F(MusicTest, NonLoopingTrackEndsAndStops) {
    SetMusicTrack("Theme.ogg", 0, false);
    PlayMusic(0);
    const std::vector<int16_t>& pcm = StereoPcm();
    std::vector<int16_t> out = Mix(static_cast<int>(pcm.size()) + 5000);
    for (size_t k = 0; k < pcm.size(); ++k) ASSERT_EQ(out[k], pcm[k]) << k;
    for (size_t k = pcm.size(); k < out.size(); ++k) ASSERT_EQ(out[k], 0) << k;
    EXPECT_EQ(MusicState, MusicStopped);
    EXPECT_EQ(Music.CurrentTrack, 0);
}

TEST_F(MusicTest, MusicVolumeScalesTheTrack) {
    SetMusicTrack("Theme.ogg", 1, true);
    PlayMusic(1);
    Music.Volume = 50;
    const std::vector<int16_t>& pcm = StereoPcm();
    std::vector<int16_t> out = Mix(8192);
    for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], pcm[k] * 50 / 100) << k;
    // The settings' music volume scales it too: 50 x 50 / 100 = 25 percent.
    engine::BGMVolume = 50;
    std::vector<int16_t> quarter = Mix(4096);
    for (size_t k = 0; k < quarter.size(); ++k)
        ASSERT_EQ(quarter[k], pcm[8192 + k] * 25 / 100) << k;
    Music.Volume = 100;
    engine::BGMVolume = 0;
    for (int16_t s : Mix(1024)) ASSERT_EQ(s, 0);
    Music.Volume = 0;
    engine::BGMVolume = 100;
    for (int16_t s : Mix(1024)) ASSERT_EQ(s, 0);
}

TEST_F(MusicTest, PauseHoldsThePositionAndResumeContinuesFromIt) {
    SetMusicTrack("Theme.ogg", 2, false);
    PlayMusic(2);
    std::vector<int16_t> first = Mix(3000);
    PauseMusic();
    EXPECT_EQ(MusicState, MusicPaused);
    for (int16_t s : Mix(5000)) ASSERT_EQ(s, 0);
    ResumeMusic();
    EXPECT_EQ(MusicState, MusicPlaying);
    std::vector<int16_t> rest = Mix(8000);
    const std::vector<int16_t>& pcm = StereoPcm();
    for (size_t k = 0; k < first.size(); ++k) ASSERT_EQ(first[k], pcm[k]);
    for (size_t k = 0; k < rest.size(); ++k) ASSERT_EQ(rest[k], pcm[first.size() + k]) << k;

    // Pause and resume leave other states alone.
    StopMusic();
    ResumeMusic();
    EXPECT_EQ(MusicState, MusicStopped);
    PauseMusic();
    EXPECT_EQ(MusicState, MusicStopped);
}

TEST_F(MusicTest, PlayMusicOutsideTheSlotsStopsAndClearsTheRequest) {
    SetMusicTrack("Theme.ogg", 0, true);
    for (int slot : {16, -1, 255}) {
        PlayMusic(0);
        Mix(1024);
        ASSERT_EQ(MusicState, MusicPlaying);
        PlayMusic(slot);
        EXPECT_EQ(MusicState, MusicStopped) << slot;
        EXPECT_EQ(RequestedTrack, -1);
        for (int16_t s : Mix(1024)) ASSERT_EQ(s, 0);
    }
}

TEST_F(MusicTest, ANewRequestReplacesThePlayingTrack) {
    WriteFile("Data/Music/Other.ogg", StereoTrack());
    SetMusicTrack("Theme.ogg", 0, true);
    SetMusicTrack("Other.ogg", 1, false);
    PlayMusic(0);
    Mix(7000);
    PlayMusic(1);
    std::vector<int16_t> out = Mix(4000);
    EXPECT_EQ(Music.CurrentTrack, 1);
    for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], StereoPcm()[k]) << k;
}

TEST_F(MusicTest, TracksThatCannotPlayEndTheRequestOrWaitForTheFile) {
    WriteFile("Data/Music/Noise.ogg", Bytes(5000, 0x5A));
    WriteFile("Data/Music/Sound.ogg", MakeWav(2, 16, 44100, {1, 2, 3, 4}));
    struct Case {
        const char* Name; // null: slot left without a name
        int State;        // after two callbacks
    };
    const Case cases[] = {
        {"Missing.ogg", MusicLoadRequested}, // the file may yet appear
        {"Noise.ogg", MusicStopped},         // not an Ogg Vorbis stream
        {"Sound.ogg", MusicStopped},
        {nullptr, MusicStopped}, // the bare folder stage loading writes
        {"", MusicStopped},      // the same, given as an empty name
    };
    const int filesBefore = OpenFileCount();
    for (const Case& c : cases) {
        ClearMusicTracks();
        if (c.Name) SetMusicTrack(c.Name, 5, true);
        PlayMusic(5);
        std::vector<int16_t> out = Mix(8192);
        SCOPED_TRACE(c.Name ? c.Name : "(none)");
        EXPECT_EQ(MusicState, c.State);
        EXPECT_EQ(Music.CurrentTrack, -1);
        for (int16_t s : out) ASSERT_EQ(s, 0);
        // A file the decoder refused is closed again.
        EXPECT_EQ(OpenFileCount(), filesBefore);
    }

    // Once the missing file exists, the standing request opens it.
    SetMusicTrack("Late.ogg", 6, false);
    PlayMusic(6);
    Mix(1024);
    EXPECT_EQ(MusicState, MusicLoadRequested);
    WriteFile("Data/Music/Late.ogg", StereoTrack());
    Mix(1024);
    EXPECT_EQ(MusicState, MusicPlaying);
    EXPECT_EQ(Music.CurrentTrack, 6);
}

TEST_F(MusicTest, CutAndDamagedTracksNeverHangTheCallback) {
    const Bytes& whole = StereoTrack();
    for (size_t cut = 0; cut <= whole.size(); cut += whole.size() / 23 + 1) {
        Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
        if (part.size() > 200) part[part.size() / 2] ^= 0xFF;
        WriteFile("Data/Music/Cut.ogg", part);
        SetMusicTrack("Cut.ogg", 7, true);
        PlayMusic(7);
        // A looping track that cannot loop must stop instead of spinning.
        Mix(static_cast<int>(StereoPcm().size()) * 2);
        ASSERT_NE(MusicState, MusicLoadRequested) << cut;
        StopMusic();
    }
}

TEST_F(MusicTest, ALoopingTrackWithoutSamplesStops) {
    // Valid headers and no audio: the decoder ends at once, and again right
    // after every seek back to the start.
    WriteFile("Data/Music/Empty.ogg", MakeOgg(2, 44100, 0));
    SetMusicTrack("Empty.ogg", 0, true);
    PlayMusic(0);
    for (int16_t s : Mix(4096)) ASSERT_EQ(s, 0);
    EXPECT_EQ(MusicState, MusicStopped);
    EXPECT_EQ(Music.CurrentTrack, 0);
}

TEST_F(MusicTest, MusicInThePackPlaysFromItsBytesAsStored) {
    std::system("rm -rf Data");
    WritePack("Data.bin", {{"Data/Game/GameConfig.bin", MakeGameConfig({}), true},
                           {"Data/Music/Theme.ogg", StereoTrack(), false}});
    file::SetDataPackName("Data.bin");
    engine::Engine.PackInUse = true;
    SetMusicTrack("theme.OGG", 0, false);
    PlayMusic(0);
    const std::vector<int16_t>& pcm = StereoPcm();
    std::vector<int16_t> out = Mix(static_cast<int>(pcm.size()));
    for (size_t k = 0; k < pcm.size(); ++k) ASSERT_EQ(out[k], pcm[k]) << k;
}

TEST_F(MusicTest, OtherFormatsAreConvertedToTheDevice) {
    // Mono at half the device rate: both sides equal, about twice as long.
    // (What the conversion still holds when the decoder ends is not played.)
    WriteFile("Data/Music/Mono.ogg", MakeOgg(1, 22050, 5000));
    SetMusicTrack("Mono.ogg", 0, false);
    PlayMusic(0);
    std::vector<int16_t> out = Mix(30000);
    EXPECT_EQ(MusicState, MusicStopped);
    int last = 0;
    long energy = 0;
    for (int k = 0; k < 30000; k += 2) {
        ASSERT_EQ(out[k], out[k + 1]) << k;
        if (out[k] != 0) last = k;
        energy += out[k] < 0 ? -out[k] : out[k];
    }
    EXPECT_GT(energy, 1000000);
    EXPECT_LE(last, 5000 * 4);
    EXPECT_GT(last, 5000 * 4 - 4096);
}

TEST_F(MusicTest, SlotsAndNamesBeyondTheTableAreRefused) {
    SetMusicTrack("A.ogg", 2, true);
    SetMusicTrack("B.ogg", 16, false);
    SetMusicTrack("B.ogg", -1, false);
    EXPECT_STREQ(MusicTracks[2].Path, "Data/Music/A.ogg");
    EXPECT_TRUE(MusicTracks[2].Loop);

    // "Data/Music/" leaves 52 characters of the 64-byte path.
    const std::string fits(52, 'x');
    SetMusicTrack(fits.c_str(), 2, false);
    EXPECT_EQ(std::string(MusicTracks[2].Path), "Data/Music/" + fits);
    SetMusicTrack((fits + "y").c_str(), 2, true);
    EXPECT_EQ(std::string(MusicTracks[2].Path), "Data/Music/" + fits);
    EXPECT_FALSE(MusicTracks[2].Loop);
}

TEST_F(MusicTest, WithAudioOffSlotsFillButNothingPlays) {
    AudioEnabled = false;
    SetMusicTrack("Theme.ogg", 4, true);
    EXPECT_STREQ(MusicTracks[4].Path, "Data/Music/Theme.ogg");
    PlayMusic(4);
    EXPECT_EQ(MusicState, MusicStopped);
    EXPECT_EQ(RequestedTrack, -1);
}

} // namespace
} // namespace koral::audio::test
