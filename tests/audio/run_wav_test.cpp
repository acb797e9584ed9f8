// koral-tool run --wav and the audio lines of --dump-state, from the outside.

#include "audio_fixture.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace koral::audio::test {
namespace {

// Runs the tool as a separate process, so these tests judge it only by its exit code, its two
// output streams and the files it leaves.
class RunWavTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        WriteFile("game/Data/Game/GameConfig.bin", MakeGameConfig({"Beep.wav"}));
        WriteFile("game/Data/SoundFX/Beep.wav", MakeWav(1, 8, 22050, {10, 20, 30}));
    }
    // The arguments go into a shell command as they are, so spaces split them. Each call
    // overwrites out.txt and err.txt, and Out and Err hold only the latest run.
    int Run(const std::string& args) {
        std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") +
                          KORAL_TOOL_PATH + " run game " + args + " >out.txt 2>err.txt";
        int status = std::system(cmd.c_str());
        Out = ReadText("out.txt");
        Err = ReadText("err.txt");
        // std::system gives a wait status, not the exit code itself: on Linux an exit with 1
        // arrives as 256, and this turns it back into 1.
        return WEXITSTATUS(status);
    }
    static std::string ReadText(const char* path) {
        std::string s;
        FILE* f = fopen(path, "rb");
        if (!f) return s;
        // An int keeps EOF apart from a data byte of 0xFF, which WAV samples can hold.
        int c;
        while ((c = fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
        fclose(f);
        return s;
    }
    std::string Out, Err;
};

TEST_F(RunWavTest, WritesEachFramesShareOfTheDeviceRate) {
    // 44100 / 50 = 882 sample frames per frame body.
    std::string settings = "[Window]\nRefreshRate=50\n";
    WriteFile("game/settings.ini", Bytes(settings.begin(), settings.end()));
    ASSERT_EQ(Run("--frames 7 --wav take1.wav --dump-state"), 0) << Err;

    std::string wav = ReadText("take1.wav");
    platform::SoundFormat wavFormat;
    uint8_t* data = nullptr;
    uint32_t bytes = 0;
    ASSERT_TRUE(platform::LoadWav(reinterpret_cast<const uint8_t*>(wav.data()),
                                  static_cast<int32_t>(wav.size()), &wavFormat, &data, &bytes))
        << platform::LastError();
    EXPECT_EQ(wavFormat.Channels, 2);
    EXPECT_EQ(wavFormat.Format, platform::SAMPLE_S16LSB);
    // At 44100 Hz this is 7 * 44100 / 50 = 6174 sample frames of 4 bytes (two 16-bit channels),
    // 24696 bytes. Multiplying first keeps the division from rounding each frame down.
    EXPECT_EQ(static_cast<long>(bytes), 7L * wavFormat.Frequency / 50 * 4);
    platform::FreeSound(data);

    // The audio state after the last frame: nothing requested or playing.
    for (const char* line :
         {"state MusicState 0\n", "state Music.CurrentTrack -1\n", "state Music.Volume 100\n",
          "state Channel0.SfxId -1\n", "state Channel3.SfxId -1\n"})
        EXPECT_NE(Out.find(line), std::string::npos) << line << Out;

    // The same run writes the same file.
    ASSERT_EQ(Run("--frames 7 --wav take2.wav"), 0) << Err;
    // The comparison covers the header too, and this run has no --dump-state, so dumping must not
    // alter the audio.
    EXPECT_EQ(ReadText("take2.wav"), wav);
}

// The new configuration lists no global effects, so the stage's first effect is also effect 0
// overall, the number expected in Channel0.SfxId.
TEST_F(RunWavTest, AStageScriptPlaysAnEffectAndATrackIntoTheFile) {
    // One stage whose script starts a looping stage effect and a track.
    WriteFile("game/Data/Game/GameConfig.bin", MakeGameConfig({}, "Beep"));
    Bytes config(97, 0);
    // Appends a length byte and then the characters without a terminator: "Beep.wav" becomes 8 and
    // its eight letters. A name must fit in 255 characters.
    auto text = [&](const std::string& t) {
        config.push_back(static_cast<uint8_t>(t.size()));
        config.insert(config.end(), t.begin(), t.end());
    };
    config.push_back(1);
    text("Beeper.txt");
    config.push_back(1);
    text("Beep.wav");
    WriteFile("game/Data/Stages/Beep/StageConfig.bin", config);
    const std::string script = "sub ObjectStartup\n"
                               "\tSetMusicTrack(\"Tune.ogg\", 0, true)\n"
                               "\tPlayMusic(0)\n"
                               "\tPlayStageSfx(0, true)\n"
                               "endsub\n";
    WriteFile("game/Data/Scripts/Beeper.txt", Bytes(script.begin(), script.end()));
    WriteFile("game/Data/SoundFX/Beep.wav", MakeWav(2, 16, 44100, {1000, -1000, 2000, -2000}));
    WriteFile("game/Data/Music/Tune.ogg", MakeOgg(2, 44100, 20000));

    ASSERT_EQ(Run("--list 0 --pos 0 --frames 6 --wav stage1.wav --dump-state"), 0) << Err;
    for (const char* line : {"state MusicState 1\n", "state Music.CurrentTrack 0\n",
                             "state Music.Volume 100\n", "state Channel0.SfxId 0\n"})
        EXPECT_NE(Out.find(line), std::string::npos) << line << Out;
    std::string wav = ReadText("stage1.wav");
    // Stops here if the file holds no more than its 44-byte header, since the unsigned subtraction
    // below would wrap for a shorter one.
    ASSERT_GT(wav.size(), 44u);
    size_t loud = 0;
    // Steps over whole 16-bit samples; either byte being non-zero makes the sample count as sound.
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
        if (wav[i] != 0 || wav[i + 1] != 0) ++loud;
    // There are (size - 44) / 2 samples, so this asks for more than half of them to be non-zero; a
    // short click at the start would not pass.
    EXPECT_GT(loud, (wav.size() - 44) / 4);

    ASSERT_EQ(Run("--list 0 --pos 0 --frames 6 --wav stage2.wav"), 0) << Err;
    EXPECT_EQ(ReadText("stage2.wav"), wav);
}

TEST_F(RunWavTest, BadWavArgumentsFailWithOneLine) {
    EXPECT_EQ(Run("--wav"), 1);
    EXPECT_NE(Err.find("--wav needs an output file"), std::string::npos) << Err;
    // The parent folder does not exist, so the output cannot be opened, and the run has to fail
    // instead of going on without a capture.
    EXPECT_EQ(Run("--frames 1 --wav no/such/folder/out.wav"), 1);
    EXPECT_NE(Err.find("cannot write no/such/folder/out.wav"), std::string::npos) << Err;
}

} // namespace
} // namespace koral::audio::test
