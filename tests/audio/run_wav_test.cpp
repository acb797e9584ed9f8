// koral-tool run --wav and the audio lines of --dump-state, from the outside.

#include "audio_fixture.h"

#include <SDL_audio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace koral::audio::test {
namespace {

class RunWavTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        WriteFile("game/Data/Game/GameConfig.bin", MakeGameConfig({"Beep.wav"}));
        WriteFile("game/Data/SoundFX/Beep.wav", MakeWav(1, 8, 22050, {10, 20, 30}));
    }
    int Run(const std::string& args) {
        std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") +
                          KORAL_TOOL_PATH + " run game " + args + " >out.txt 2>err.txt";
        int status = std::system(cmd.c_str());
        Out = ReadText("out.txt");
        Err = ReadText("err.txt");
        return WEXITSTATUS(status);
    }
    static std::string ReadText(const char* path) {
        std::string s;
        FILE* f = fopen(path, "rb");
        if (!f) return s;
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
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 bytes = 0;
    ASSERT_NE(SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1, &spec,
                             &data, &bytes),
              nullptr)
        << SDL_GetError();
    EXPECT_EQ(spec.channels, 2);
    EXPECT_EQ(spec.format, AUDIO_S16LSB);
    EXPECT_EQ(static_cast<long>(bytes), 7L * spec.freq / 50 * 4);
    SDL_FreeWAV(data);

    // The audio state after the last frame: nothing requested or playing.
    for (const char* line :
         {"state MusicState 0\n", "state Music.CurrentTrack -1\n", "state Music.Volume 100\n",
          "state Channel0.SfxId -1\n", "state Channel3.SfxId -1\n"})
        EXPECT_NE(Out.find(line), std::string::npos) << line << Out;

    // The same run writes the same file.
    ASSERT_EQ(Run("--frames 7 --wav take2.wav"), 0) << Err;
    EXPECT_EQ(ReadText("take2.wav"), wav);
}

TEST_F(RunWavTest, BadWavArgumentsFailWithOneLine) {
    EXPECT_EQ(Run("--wav"), 1);
    EXPECT_NE(Err.find("--wav needs an output file"), std::string::npos) << Err;
    EXPECT_EQ(Run("--frames 1 --wav no/such/folder/out.wav"), 1);
    EXPECT_NE(Err.find("cannot write no/such/folder/out.wav"), std::string::npos) << Err;
}

} // namespace
} // namespace koral::audio::test
