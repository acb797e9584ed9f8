// The content builder's sound effects, music and videos, read back through the
// engine's own loaders: the mixer's WAV loader, the Vorbis decoder and the
// video player.
#include "common/game_folder.h"
#include "ground/engine.h"
#include "subsystems/audio/audio.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/graphics/surfaces.h"
#include "subsystems/graphics/video.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace koral;

namespace {

// Each test writes text sources under src/, runs Forge, and reads the results from Data/ through a
// loader or decoder. A failed build is explained by ToolOutput, which holds the output of the
// latest run only, since each run overwrites tool.out.
class ForgeMedia : public ::testing::Test {
protected:
    void SetUp() override {
        // Forge names src and tool.out by relative paths, so the game folder must be the working
        // directory before the first build.
        folder_.Enter();
        // Engine is a global that outlives a single test, so the flag is set again for each one.
        engine::Engine.PackInUse = false;
        Write("src/game.txt", "");
    }
    void Write(const std::string& path, const std::string& text) { folder_.Write(path, text); }
    // Builds src/ into ./Data; the tool's exit status.
    int Forge() {
        // system returns a wait status, not the plain exit code: on Linux an exit code of 1
        // arrives as 256. Compare the result with zero only.
        std::string command =
            std::string(KORAL_TOOL_PATH) + " forge src " + dir_.string() + " > tool.out 2>&1";
        return system(command.c_str());
    }
    std::string ToolOutput() { return folder_.Read("tool.out"); }
    std::vector<uint8_t> ReadBytes(const std::string& path) { return folder_.ReadBytes(path); }
    koral::testing::GameFolder folder_{"media"};
    // Initialised from folder_, so it must stay declared after it; members are built in the order
    // of declaration.
    const fs::path dir_ = folder_.Path();
};

// ---- Sound effects ---------------------------------------------------------------

TEST_F(ForgeMedia, SoundEffectsLoadThroughTheMixerAtTheirLength) {
    // Every format the builder writes converts to the 44100 Hz stereo device
    // format; the converted length follows the described timing.
    struct Case {
        const char* Name;
        const char* Source;
        // Expected length of the whole effect in milliseconds. Tones and rests follow one another,
        // so Stereo16 lasts 100 + 50 + 100 = 250.
        int64_t Ms;
    } cases[] = {
        {"Mono8.wav", "rate 22050\nbits 8\ntone square 300 900 160 volume 45\n", 160},
        {"Mono16.wav", "rate 11025\nbits 16\ntone sine 880 990 70\n", 70},
        {"Stereo16.wav",
         "rate 44100\nchannels 2\ntone triangle 500 500 100 pan -30\nrest 50\n"
         "tone noise 4000 800 100\n",
         250},
        // A tone placed with "at" does not move the time on; the longest one decides.
        {"Layered.wav", "bits 8\nchannels 2\ntone saw 700 120 100\ntone noise 4000 800 300 at 0\n",
         300},
    };
    // The table holds the names of the built files; the source of Mono8.wav is src/sfx/Mono8.txt.
    for (const Case& c : cases)
        Write(std::string("src/sfx/") + fs::path(c.Name).replace_extension(".txt").string(),
              c.Source);
    ASSERT_EQ(Forge(), 0) << ToolOutput();

    audio::InitAudioOffline(audio::DEVICE_FREQUENCY);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        audio::LoadSoundEffect(c.Name, index);
        const audio::SfxEntry& e = audio::SoundEffects[index++];
        ASSERT_TRUE(e.Loaded);
        // Length counts samples, two for each stereo frame. For 160 ms: 160 * 44100 / 1000 = 7056
        // frames, so 14112 samples. Multiplying first keeps the integer division from losing the
        // fraction too early.
        const int64_t expected = c.Ms * audio::DEVICE_FREQUENCY / 1000 * 2;
        // The tolerance of 8 samples is 4 stereo frames, room for rounding when lower rates are
        // converted to 44100 Hz.
        EXPECT_NEAR(double(e.Length), double(expected), 8.0);
        int peak = 0;
        for (int64_t i = 0; i < e.Length; ++i) peak = std::max(peak, std::abs(int(e.Samples[i])));
        EXPECT_GT(peak, 4000); // audible, not silence
    }
    // The slots were filled by direct calls to LoadSoundEffect, so the test itself sets how many
    // there are before freeing them.
    audio::GlobalSfxCount = index;
    audio::FreeGlobalSoundEffects();
    audio::ReleaseAudio();
}

TEST_F(ForgeMedia, SoundEffectSamplesFollowTheWaveAndPan) {
    // 441 Hz at 44100 Hz: a period of 100 frames, high for the first half.
    // Pan 50 halves the left side, as the mixer pans.
    Write("src/sfx/Beep.txt", "rate 44100\nchannels 2\ntone square 441 441 100 volume 50 pan 50\n");
    ASSERT_EQ(Forge(), 0) << ToolOutput();
    audio::InitAudioOffline(audio::DEVICE_FREQUENCY);
    audio::LoadSoundEffect("Beep.wav", 0);
    const audio::SfxEntry& e = audio::SoundEffects[0];
    ASSERT_TRUE(e.Loaded);
    // 100 ms at 44100 Hz is 4410 frames of two samples. The source already has the device's rate
    // and channel count, so the length is checked exactly.
    ASSERT_EQ(e.Length, 4410 * 2);
    // Samples are interleaved: frame f has its left sample at f * 2 and its right at f * 2 + 1.
    // Volume 50 gives half of 32768, which is 16384.
    EXPECT_EQ(e.Samples[0 * 2 + 1], 16384); // right, high half
    EXPECT_EQ(e.Samples[49 * 2 + 1], 16384);
    // Frames 49 and 50 lie on either side of the middle of the first period, so a wave shifted by
    // a single frame fails here.
    EXPECT_EQ(e.Samples[50 * 2 + 1], -16384); // low half
    EXPECT_EQ(e.Samples[150 * 2 + 1], -16384);
    EXPECT_EQ(e.Samples[100 * 2 + 1], 16384); // the next period
    // Pan 50 leaves the right side at 16384 and takes the left to 16384 / 2 = 8192.
    EXPECT_EQ(e.Samples[0 * 2], 8192);        // left, halved
    audio::GlobalSfxCount = 1;
    audio::FreeGlobalSoundEffects();
    audio::ReleaseAudio();
}

// ---- Music -------------------------------------------------------------------------

struct Decoded {
    int Channels = 0;
    long Rate = 0;
    int64_t Frames = 0; // as the stream reports it
    // Interleaved, so a complete decode holds Frames * Channels values.
    std::vector<int16_t> Samples;
};

// Decodes the whole file into *out. False means that it could not be opened or that decoding
// stopped on an error; in the second case *out keeps what was read so far.
bool DecodeOgg(const fs::path& path, Decoded* out) {
    OggVorbis_File vf;
    if (ov_fopen(path.string().c_str(), &vf) != 0) return false;
    vorbis_info* vi = ov_info(&vf, -1);
    out->Channels = vi->channels;
    out->Rate = vi->rate;
    // With -1 this is the total over the whole file, taken without decoding. The tests compare it
    // with the number of samples really decoded.
    out->Frames = ov_pcm_total(&vf, -1);
    char buffer[4096];
    int section = 0;
    long n;
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. One call may return
    // fewer bytes than the buffer holds, so the loop runs until 0 (the end) or a negative error
    // code.
    while ((n = ov_read(&vf, buffer, sizeof(buffer), 0, 2, 1, &section)) > 0) {
        const int16_t* s = reinterpret_cast<const int16_t*>(buffer);
        // n counts bytes, and each sample takes two.
        out->Samples.insert(out->Samples.end(), s, s + n / 2);
    }
    ov_clear(&vf);
    return n == 0;
}

TEST_F(ForgeMedia, MusicDecodesAtItsLengthAndPitch) {
    // 120 beats a minute, 2 steps a beat: A4*4 lasts one second.
    Write("src/music/Tone.txt",
          "tempo 120\nsteps 2\nrate 22050\nchannels 1\nvoice sine volume 60\nnotes A4*4\n");
    // Voices of different lengths: the track lasts as long as the longest.
    Write("src/music/Duet.txt",
          "tempo 60\nsteps 1\nvoice square volume 20\nnotes C5 E5 | G5\nrepeat 2\n"
          "voice triangle volume 40\nnotes C3*2\n");
    ASSERT_EQ(Forge(), 0) << ToolOutput();

    Decoded tone;
    ASSERT_TRUE(DecodeOgg(dir_ / "Data/Music/Tone.ogg", &tone));
    EXPECT_EQ(tone.Channels, 1);
    EXPECT_EQ(tone.Rate, 22050);
    // A step is 60 / 120 / 2 = 0.25 s, so four steps make one second: 22050 frames at the source's
    // rate.
    EXPECT_EQ(tone.Frames, 22050);
    ASSERT_EQ(int64_t(tone.Samples.size()), 22050);
    // 440 Hz: 880 sign changes in a second.
    int crossings = 0;
    // Counts changes of sign between neighbouring samples. A sine crosses zero twice in each
    // period, and the small tolerance allows for lossy coding and the ends of the note.
    for (size_t i = 1; i < tone.Samples.size(); ++i)
        if ((tone.Samples[i - 1] < 0) != (tone.Samples[i] < 0)) ++crossings;
    EXPECT_NEAR(crossings, 880, 10);

    Decoded duet;
    ASSERT_TRUE(DecodeOgg(dir_ / "Data/Music/Duet.ogg", &duet));
    EXPECT_EQ(duet.Channels, 2);
    EXPECT_EQ(duet.Rate, 44100);
    // At tempo 60 with one step a beat, each note lasts a second. The square voice has three notes
    // played twice, 6 s, against 2 s for the triangle; the bar sign takes no time.
    EXPECT_EQ(duet.Frames, 6 * 44100);
    EXPECT_EQ(int64_t(duet.Samples.size()), duet.Frames * 2);

    // The same source gives the same bytes.
    std::vector<uint8_t> first = ReadBytes("Data/Music/Duet.ogg");
    // The second build overwrites Duet.ogg, so the first bytes are copied beforehand. Anything
    // that varies between runs, such as a random stream serial number, would break the equality.
    ASSERT_EQ(Forge(), 0) << ToolOutput();
    EXPECT_EQ(ReadBytes("Data/Music/Duet.ogg"), first);
}

// ---- Videos --------------------------------------------------------------------------

TEST_F(ForgeMedia, VideoFramesPlayAsGenerated) {
    Write("src/video/Clip.txt", R"(size 8 4
frames 3
colour 1 #102030
colour 2 200 100 50
fill 1
fade 0 2 50 100
rect 2 0 2 0 0 2 4 4 0 2 4   ; slides from x 0 to x 4
key K 2
picture Dot
K
end
draw Dot 2 2 7 3 1
)");
    ASSERT_EQ(Forge(), 0) << ToolOutput();
    graphics::ResetSurfaces();
    graphics::ResetPalettes();
    // A marker colour outside the clip's own entries, set before loading so that the end of the
    // test can tell whether playback touched it.
    graphics::Palette.Colours[200] = {9, 8, 7};
    const int32_t slot = graphics::LoadSpriteSheet("Clip.kov");
    ASSERT_TRUE(graphics::Video.VideoPlaying);
    EXPECT_EQ(graphics::Video.VideoFrameCount, 3);
    const graphics::ImageSurface& s = graphics::ImageSurfaces[slot];
    ASSERT_EQ(s.Width, 8);
    ASSERT_EQ(s.Height, 4);
    // Prints the surface as one digit for each pixel and a slash after each row. This works for
    // colour indices 0 to 9; the clip uses 1 and 2.
    auto picture = [&] {
        std::string rows;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x)
                rows += char('0' + graphics::ImagePool[s.PixelOffset + y * 8 + x]);
            rows += '/';
        }
        return rows;
    };
    struct Frame {
        const char* Rows;
        // The fade rises from 50 to 100 percent over frames 0 to 2, so it is 50, 75, 100. Entry 1
        // has red 16, giving 8, 12, 16; entry 2 has red 200, giving 100, 150, 200. The bar moves
        // two pixels a frame, and the dot appears at (7, 3) in frame 2 alone.
        uint8_t R1, R2; // red of entries 1 and 2 after the fade
    } frames[] = {
        {"22111111/22111111/22111111/22111111/", 8, 100},
        {"11221111/11221111/11221111/11221111/", 12, 150},
        {"11112211/11112211/11112211/11112212/", 16, 200},
    };
    for (const Frame& f : frames) {
        // The picture is compared after the step: the first call brings up frame 0.
        graphics::NextVideoFrame();
        EXPECT_EQ(picture(), f.Rows);
        EXPECT_EQ(graphics::Palette.Colours[1].R, f.R1);
        EXPECT_EQ(graphics::Palette.Colours[2].R, f.R2);
    }
    EXPECT_EQ(graphics::Palette.Colours[2].G, 100);
    EXPECT_EQ(graphics::Palette.Colours[2].B, 50);
    EXPECT_EQ(graphics::Palette.Colours[200].R, 9); // entries 128..255 untouched
    graphics::NextVideoFrame();                     // after the last frame: playback ends
    EXPECT_FALSE(graphics::Video.VideoPlaying);
    graphics::ResetSurfaces();
}

// ---- Errors ------------------------------------------------------------------------

TEST_F(ForgeMedia, MalformedSourcesAreRefusedWithTheirLine) {
    struct Case {
        const char* Path;
        const char* Source;
        // A part of the expected output: either the file and line, where comment lines count too
        // (B.txt:2), or the reason. In E each tone is under the limit but together they last 12000
        // ms. In R, four notes repeated 64 times twice are 16384, and the third repeat makes
        // 1048576.
        const char* Message;
    } cases[] = {
        {"sfx/A.txt", "tone buzz 440 440 100\n", "A.txt:1"},
        {"sfx/B.txt", "; header\nbits 12\ntone sine 440 440 10\n", "B.txt:2"},
        {"sfx/C.txt", "rate 22050\n", "at least one tone"},
        {"sfx/D.txt", "tone sine 440 440 10 volume 101\n", "'volume' must be 0 to 100"},
        {"sfx/E.txt", "tone sine 440 440 6000\ntone sine 440 440 6000\n", "at most 10000 ms"},
        {"music/F.txt", "notes C4\n", "F.txt:1"},
        {"music/G.txt", "voice sine\nnotes C4 H4 C9\n", "'H4' is not a note"},
        // Repeats that would multiply a voice past its note limit.
        {"music/R.txt", "voice sine\nnotes C4 C4 C4 C4\nrepeat 64\nrepeat 64\nrepeat 64\n",
         "at most 65536 notes"},
        {"video/M.txt", "size 8 8\nframes 2\nrect 1 0 1 0 0 200000 8\n", "M.txt:3"},
        {"music/H.txt", "voice sine\nnotes C4\ntempo 90\n", "before the first voice"},
        {"video/I.txt", "size 8 8\nframes 2\ndraw Missing 0 1 0 0 1\n", "I.txt:3"},
        {"video/J.txt", "size 8 8\nframes 2\ncolour 128 #FFFFFF\n", "index 1..127"},
        {"video/K.txt", "size 8 8\n", "needs 'size' and 'frames'"},
        {"video/L.txt", "size 600 8\nframes 1\n", "1..512"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // Clears the previous case's bad source, which would otherwise fail this build too and
        // hide a source that is wrongly accepted.
        fs::remove_all(dir_ / "src");
        Write("src/game.txt", "");
        Write(std::string("src/") + c.Path, c.Source);
        EXPECT_NE(Forge(), 0);
        EXPECT_NE(ToolOutput().find(c.Message), std::string::npos) << ToolOutput();
    }
}

} // namespace
