// The settings file: defaults, the first file, the file written at exit, the
// volume rule, clamping of window values the engine cannot use.
#include "engine_fixture.h"

#include <cstring>

#include <sys/stat.h>

namespace koral::engine::testing {
namespace {

using Settings = ScratchDir;

// Shared by both expected files below. The key mappings carry their comments even in the first
// file, where the other sections have none. They come last, so the text ends with a single line
// feed.
const char* const MappingSections =
    "[Keyboard 1]\n"
    "; Keyboard Mappings for P1 (Based on: https://wiki.libsdl.org/SDL2/SDL_Scancode)\n"
    "Up=82\nDown=81\nLeft=80\nRight=79\nA=4\nB=22\nC=7\nStart=40\n\n"
    "[Controller 1]\n"
    "; Controller Mappings for P1 (Based on: "
    "https://wiki.libsdl.org/SDL2/SDL_GameControllerButton)\n"
    "Up=11\nDown=12\nLeft=13\nRight=14\nA=0\nB=1\nC=2\nStart=6\n";

// Without a file, loading both sets the defaults and writes a settings file at once. The whole
// text is compared, so a new or moved setting has to be changed here too.
TEST_F(Settings, NoFileGivesDefaultsAndWritesTheFirstFile) {
    LoadSettings();
    // 0 holds only when there is no file at all. A file that exists but lacks the key gives 1, as
    // the tests below show.
    EXPECT_EQ(Engine.ColourMode, 0);
    EXPECT_EQ(ScreenWidth, 320);
    // Half of the screen width, 320 / 2. The loader has to derive it whenever it sets the width.
    EXPECT_EQ(ScreenMidX, 160);
    EXPECT_EQ(Engine.WindowScale, 2);
    EXPECT_EQ(Engine.RefreshRate, 60);
    EXPECT_EQ(Engine.FastForwardSpeed, 8);
    EXPECT_STREQ(Engine.DataFile, "Data.bin");
    EXPECT_TRUE(Engine.EnhancedScaling);
    EXPECT_EQ(BGMVolume.load(), 100);
    EXPECT_EQ(SFXVolume.load(), 100);
    EXPECT_EQ(ReadFile("settings.ini"),
              std::string("\n[Dev]\nDevMenu=false\nEngineDebugMode=false\nStartingCategory=0\n"
                          "StartingScene=0\nFastForwardSpeed=8\nDataFile=Data.bin\n\n"
                          "[Window]\nFullScreen=false\nBorderless=false\nVSync=false\n"
                          "EnhancedScaling=true\nWindowScale=2\nScreenWidth=320\nRefreshRate=60\n"
                          "ColourMode=0\n\n[Audio]\nBGMVolume=1.000000\nSFXVolume=1.000000\n\n") +
                  MappingSections);
}

TEST_F(Settings, FileWrittenAtExitHasEveryCommentAndTheCurrentValues) {
    // DevMenu=1 is read as true and comes back as the word "true". The unknown key and the
    // hand-written comment are absent from the expected text, because the file is built from the
    // known settings and not edited.
    WriteFile("settings.ini", "[Dev]\nDevMenu=1\nUnknownKey=5\n; hand-written\n");
    LoadSettings();
    EXPECT_TRUE(Engine.DevMenu);
    Engine.WindowScale = 3; // changed while running
    // Volumes are whole percentages in memory and fractions in the file, so 58 is written as
    // 0.580000.
    BGMVolume = 58;
    ASSERT_TRUE(SaveSettings());
    const std::string expected =
        std::string(
            "\n[Dev]\n"
            "; Enable this flag to activate dev menu via the ESC key\nDevMenu=true\n"
            "; Enable this flag to activate features used for debugging the engine (may result "
            "in slightly slower game speed)\nEngineDebugMode=false\n"
            "; Sets the starting category ID\nStartingCategory=0\n"
            "; Sets the starting scene ID\nStartingScene=0\n"
            "; Determines how fast the game will be when fastforwarding is active\n"
            "FastForwardSpeed=8\n"
            "; Determines what ZELM file will be loaded\nDataFile=Data.bin\n\n"
            "[Window]\n"
            "; Determines if the window will be fullscreen or not\nFullScreen=false\n"
            "; Determines if the window will be borderless or not\nBorderless=false\n"
            "; Determines if VSync will be active or not\nVSync=false\n"
            "; Determines if Enhanced Scaling will be active or not. Only affects non-multiple "
            "resolutions.\nEnhancedScaling=true\n"
            "; How big the window will be\nWindowScale=3\n"
            "; How wide the base screen will be in pixels\nScreenWidth=320\n"
            "; Determines the target FPS\nRefreshRate=60\n"
            "; Determines the output colour mode (0 = 8-bit, 1 = 16-bit, 2 = 32-bit)\n"
            "ColourMode=1\n\n"
            "[Audio]\nBGMVolume=0.580000\nSFXVolume=1.000000\n\n") +
        MappingSections;
    // Compares the whole text, which fixes the order of sections and keys, the comments and the
    // empty lines.
    EXPECT_EQ(ReadFile("settings.ini"), expected);

    // Read back, the same values come out and the same text goes in.
    SetDefaultSettings();
    // The defaults were put back just before, so the 3 and the 58 can only come from the file.
    LoadSettings();
    EXPECT_EQ(Engine.WindowScale, 3);
    EXPECT_EQ(BGMVolume.load(), 58);
    // A second save must give the same bytes, or the file would drift with every start and exit.
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(ReadFile("settings.ini"), expected);
}

TEST_F(Settings, OnlyWindowSectionKeepsOtherDefaultsAndWritesAllSections) {
    // Covers a plain value, one with blanks round the equals sign, and a blank one, which counts
    // as no entry.
    WriteFile("settings.ini", "[Window]\nScreenWidth=424\nWindowScale = 3\nRefreshRate= \n");
    LoadSettings();
    EXPECT_EQ(ScreenWidth, 424);
    EXPECT_EQ(ScreenMidX, 212);
    EXPECT_EQ(Engine.WindowScale, 3);
    EXPECT_EQ(Engine.RefreshRate, 60); // blank value: the default
    EXPECT_EQ(Engine.ColourMode, 1);   // key missing from an existing file
    ASSERT_TRUE(SaveSettings());
    std::string written = ReadFile("settings.ini");
    // The file held one section, but saving writes all five.
    for (const char* header : {"[Dev]", "[Window]", "[Audio]", "[Keyboard 1]", "[Controller 1]"})
        EXPECT_NE(written.find(header), std::string::npos) << header;
}

// A volume is the fraction times 100 with the rest cut off: 0.505 gives 50 and 0.999999 gives 99.
// 0.58 must give 58 although the plain product in doubles falls just below it. Values outside 0 to
// 1 are clamped, so 1.5 gives 100 and -0.2 gives 0, while text that is no number gives the default
// 100.
TEST_F(Settings, VolumesReadAsPercentagesThatSurviveEveryRestart) {
    struct Case {
        const char* Text;
        int32_t Percent;
    } cases[] = {{"1.5", 100},     {"-0.2", 0},    {"0.505", 50}, {"0.58", 58},
                 {"0.579999", 57}, {"1e400", 100}, {"abc", 100},  {"0.999999", 99}};
    for (const Case& c : cases) {
        WriteFile("settings.ini", std::string("[Audio]\nBGMVolume=") + c.Text + "\n");
        LoadSettings();
        EXPECT_EQ(BGMVolume.load(), c.Percent) << c.Text;
    }
    // Every percentage written at exit reads back unchanged.
    for (int32_t p = 0; p <= 100; ++p) {
        SFXVolume = p;
        ASSERT_TRUE(SaveSettings());
        // -1 is no valid volume, so a load that leaves the variable alone cannot pass for a good
        // one.
        SFXVolume = -1;
        LoadSettings();
        EXPECT_EQ(SFXVolume.load(), p);
    }
}

// Width and scale are held between a lower and an upper limit. The refresh rate has only an upper
// one: 0 and -30 stay as they are, because the frame loop treats them as unpaced, and they get a
// log line of their own.
TEST_F(Settings, WindowValuesOutsideTheWorkingRangeAreClampedWithALogLine) {
    struct Case {
        const char* File;
        int32_t Width, Scale, Rate;
        const char* Log;
    } cases[] = {
        {"ScreenWidth=0\n", SCREEN_WIDTH_MIN, 2, 60, "ScreenWidth 0 is outside"},
        {"ScreenWidth=-5\n", SCREEN_WIDTH_MIN, 2, 60, "ScreenWidth -5 is outside"},
        {"ScreenWidth=99999\n", SCREEN_WIDTH_MAX, 2, 60, "ScreenWidth 99999 is outside"},
        {"WindowScale=0\n", 320, WINDOW_SCALE_MIN, 60, "WindowScale 0 is outside"},
        {"WindowScale=100\n", 320, WINDOW_SCALE_MAX, 60, "WindowScale 100 is outside"},
        {"RefreshRate=100000\n", 320, 2, REFRESH_RATE_MAX, "RefreshRate 100000 is outside"},
        {"RefreshRate=0\n", 320, 2, 0, "RefreshRate 0: the frame loop runs unpaced"},
        {"RefreshRate=-30\n", 320, 2, -30, "RefreshRate -30: the frame loop runs unpaced"},
    };
    for (const Case& c : cases) {
        // The file itself turns the debug mode on, so the log is already running when the same
        // load checks the window values. The log keeps growing from row to row, which does no harm
        // because each expected text names its own value.
        WriteFile("settings.ini", std::string("[Dev]\nEngineDebugMode=true\n[Window]\n") + c.File);
        LoadSettings();
        EXPECT_EQ(ScreenWidth, c.Width) << c.File;
        EXPECT_EQ(ScreenMidX, c.Width / 2) << c.File;
        EXPECT_EQ(Engine.WindowScale, c.Scale) << c.File;
        EXPECT_EQ(Engine.RefreshRate, c.Rate) << c.File;
        EXPECT_TRUE(LogHas(c.Log)) << c.Log;
    }
}

// The settings are stricter than the document's own lookups, which would read "424px" as 424. Here
// a value has to be well formed as a whole, or the default applies and the log says why.
TEST_F(Settings, ValuesThatAreNotWhatTheKeyHoldsCountAsMissing) {
    // Each case: one line in its section; what it reads as; the log line (none
    // for a well-formed value, which reads exactly as before).
    struct Case {
        const char* Section;
        const char* Line;
        // A plain function pointer, so the lambdas in the table may capture nothing. They read
        // globals and convert flags to integers, which lets one comparison serve all rows.
        int32_t (*Read)();
        int32_t Value;
        const char* Log;
    } cases[] = {
        {"Window", "RefreshRate=sixty", [] { return Engine.RefreshRate; }, 60,
         "line 4: RefreshRate=sixty is not a whole number; the default is used"},
        {"Window", "WindowScale=1.5", [] { return Engine.WindowScale; }, 2,
         "WindowScale=1.5 is not a whole number"},
        {"Window", "ScreenWidth=424px", [] { return ScreenWidth; }, 320,
         "ScreenWidth=424px is not a whole number"},
        {"Window", "ColourMode=x", [] { return int32_t(Engine.ColourMode); }, 1,
         "ColourMode=x is not a whole number"},
        {"Audio", "BGMVolume=loud", [] { return BGMVolume.load(); }, 100,
         "BGMVolume=loud is not a number"},
        {"Audio", "SFXVolume=nan", [] { return SFXVolume.load(); }, 100,
         "SFXVolume=nan is not a number"},
        {"Dev", "DevMenu=yes", [] { return int32_t(Engine.DevMenu); }, 0,
         "DevMenu=yes is not true or false"},
        {"Window", "EnhancedScaling=True", [] { return int32_t(Engine.EnhancedScaling); }, 1,
         "EnhancedScaling=True is not true or false"},
        {"Keyboard 1", "Up=up", [] { return input::ButtonTable[0].KeyCode; }, 82,
         "Up=up is not a whole number"},
        // Well formed: read exactly as before.
        {"Window", "RefreshRate= 75 ", [] { return Engine.RefreshRate; }, 75, nullptr},
        {"Window", "ScreenWidth=+424", [] { return ScreenWidth; }, 424, nullptr},
        {"Audio", "BGMVolume=.5", [] { return BGMVolume.load(); }, 50, nullptr},
        {"Audio", "BGMVolume=1e-1", [] { return BGMVolume.load(); }, 10, nullptr},
        {"Audio", "SFXVolume=2.", [] { return SFXVolume.load(); }, 100, nullptr},
        {"Dev", "DevMenu=1", [] { return int32_t(Engine.DevMenu); }, 1, nullptr},
        {"Window", "EnhancedScaling=0", [] { return int32_t(Engine.EnhancedScaling); }, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Rows with a well-formed value check that no complaint was logged, so the lines of
        // earlier rows must be gone.
        std::filesystem::remove("log.txt");
        WriteFile("settings.ini", std::string("[Dev]\nEngineDebugMode=true\n[") + c.Section +
                                      "]\n" + c.Line + "\n");
        LoadSettings();
        EXPECT_EQ(c.Read(), c.Value) << c.Line;
        // A null Log marks a well-formed value. Every complaint in the table contains "is not", so
        // its absence shows that nothing was refused.
        if (c.Log)
            EXPECT_TRUE(LogHas(c.Log)) << c.Line << "\n" << ReadFile("log.txt");
        else
            EXPECT_FALSE(LogHas("is not")) << c.Line;
    }
    // The default is what is written back.
    WriteFile("settings.ini", "[Window]\nRefreshRate=sixty\n");
    LoadSettings();
    ASSERT_TRUE(SaveSettings());
    // The line feeds on both sides make this match a whole line, so a value such as 600 would not
    // pass.
    EXPECT_NE(ReadFile("settings.ini").find("\nRefreshRate=60\n"), std::string::npos);
}

TEST_F(Settings, AnUnreadableFileIsKeptAsBak) {
    // Not text (a zero byte): read as far as it goes, kept aside, rewritten at exit.
    const std::string binary = std::string("[Window]\nWindowScale=3\n\0\x01\xff", 25);
    WriteFile("settings.ini", binary);
    LoadSettings();
    // The entries before the zero byte are still used, even though the file is treated as
    // unreadable.
    EXPECT_EQ(Engine.WindowScale, 3);
    EXPECT_EQ(ReadFile("settings.ini.bak"), binary);
    ASSERT_TRUE(SaveSettings());
    EXPECT_NE(ReadFile("settings.ini").find("WindowScale=3"), std::string::npos);
    // Saving replaces settings.ini only. The copy made at load has to outlive it, as it is the one
    // place the old bytes remain.
    EXPECT_EQ(ReadFile("settings.ini.bak"), binary);

    // Cannot be read at all (a folder): moved aside, a new file written at exit.
    std::filesystem::remove("settings.ini");
    // The copy from the first part must go, or it would stand where the folder is to be moved.
    std::filesystem::remove("settings.ini.bak");
    WriteFile("settings.ini/inside", "kept");
    LoadSettings();
    // The folder is moved with its contents, which also frees the name settings.ini for the new
    // file.
    EXPECT_EQ(ReadFile("settings.ini.bak/inside"), "kept");
    ASSERT_TRUE(SaveSettings());
    EXPECT_NE(ReadFile("settings.ini").find("[Dev]"), std::string::npos);

    // A text file that reads is not kept aside.
    std::filesystem::remove_all("settings.ini.bak");
    // Holds no entry at all, but it is text and can be read, so it counts as a settings file
    // without settings.
    WriteFile("settings.ini", "junk\n");
    LoadSettings();
    EXPECT_FALSE(std::filesystem::exists("settings.ini.bak"));
}

TEST_F(Settings, ALinkedFileIsWrittenThroughTheLinkAndKeepsItsMode) {
    WriteFile("real/mine.ini", "[Window]\nWindowScale=4\n");
    chmod("real/mine.ini", 0600);
    // The engine opens settings.ini in the working folder, while the real file lies in another
    // one.
    std::filesystem::create_symlink("real/mine.ini", "settings.ini");
    LoadSettings();
    EXPECT_EQ(Engine.WindowScale, 4);
    Engine.WindowScale = 5;
    ASSERT_TRUE(SaveSettings());
    // Putting the new file in place under the link's own name would turn the link into a plain
    // file and leave the real one out of date.
    EXPECT_TRUE(std::filesystem::is_symlink("settings.ini"));
    EXPECT_NE(ReadFile("real/mine.ini").find("WindowScale=5"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat("real/mine.ini", &st), 0);
    // The mask drops the file type bits that stat returns along with the permissions. A newly
    // created file would not normally be 0600, so the mode must have been carried over.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The temporary file would lie beside the real file, not beside the link.
    EXPECT_FALSE(std::filesystem::exists("real/mine.ini.tmp"));

    // A plain file keeps its mode too.
    std::filesystem::remove("settings.ini");
    WriteFile("settings.ini", "\n");
    chmod("settings.ini", 0640);
    ASSERT_TRUE(SaveSettings());
    ASSERT_EQ(stat("settings.ini", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Settings, AFailedWriteAtExitSaysSoOnStandardError) {
    WriteFile("settings.ini", "old settings\n");
    // Creates a folder under the name the writer needs for its temporary file, so the save fails
    // before it touches the old settings.
    WriteFile("settings.ini.tmp/inside", "x");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveSettings());
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The debug mode is off in this test, so the message has to reach standard error without the
    // log.
    EXPECT_NE(err.find("'settings.ini' was not written"), std::string::npos) << err;
    // The old file is replaced only once the new one is complete, so a failed save leaves it as it
    // was.
    EXPECT_EQ(ReadFile("settings.ini"), "old settings\n");
}

// Each mapping is judged by itself. 600 and -1 are no usable key codes and give the defaults 82
// and 81, while 29 is kept. For the pad 31 is the highest button accepted and 32 falls back to 0.
// Button A shows that a bad pad number leaves its key code alone.
TEST_F(Settings, MappingsOutsideTheirRangeFallBackToTheDefault) {
    WriteFile("settings.ini", "[Keyboard 1]\nUp=600\nDown=-1\nA=29\n[Controller 1]\nA=32\nB=31\n");
    LoadSettings();
    EXPECT_EQ(input::ButtonTable[input::BUTTON_UP].KeyCode, 82);
    EXPECT_EQ(input::ButtonTable[input::BUTTON_DOWN].KeyCode, 81);
    EXPECT_EQ(input::ButtonTable[input::BUTTON_A].KeyCode, 29);
    EXPECT_EQ(input::ButtonTable[input::BUTTON_A].PadButton, 0);
    EXPECT_EQ(input::ButtonTable[input::BUTTON_B].PadButton, 31);
}

TEST_F(Settings, DebugModeAndControllerMappingsFile) {
    ASSERT_TRUE(platform::InitPlatform());
    WriteFile("settings.ini", "[Dev]\nEngineDebugMode=true\n");
    // Found by its name in the working folder; no setting points to it.
    WriteFile("controllerdb.txt",
              "03000000aaaa0000bbbb000000000000,Koral Test Pad,a:b0,b:b1,platform:Linux,\n");
    // The debug mode comes from the file and must be on before the mappings are loaded, or the
    // line checked below would not be written.
    LoadSettings();
    EXPECT_TRUE(EngineDebugMode.load());
    // The format ends in a line feed of its own, so an empty line follows.
    EXPECT_TRUE(LogHas("loaded 1 controller mappings from 'controllerdb.txt'\n\n"));
}

TEST_F(Settings, LogIsSilentWhenOffAndCutsLongMessages) {
    WriteLog("nothing %d", 1);
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
    CaptureLog();
    // Has to be longer than LOG_MESSAGE_SIZE, or nothing would be cut.
    std::string longText(400, 'x');
    WriteLog("%s", longText.c_str());
    WriteLog("second");
    // A long message keeps LOG_MESSAGE_SIZE - 1 characters, with one left for the terminating
    // zero. Its line feed is added after the cut, so the next message still starts on a line of
    // its own.
    EXPECT_EQ(ReadFile("log.txt"), std::string(LOG_MESSAGE_SIZE - 1, 'x') + "\nsecond\n");
}

TEST_F(Settings, ErrorLinesReachStandardErrorWhateverTheDebugMode) {
    // False has to come first: the round with debug mode on creates log.txt, which would then
    // still be there for the other check.
    for (bool debug : {false, true}) {
        EngineDebugMode = debug;
        ::testing::internal::CaptureStderr();
        WriteErrorLog("Unable to read sfx: %s", "Data/SoundFX/Bad.wav");
        WriteLog("an ordinary line");
        // The text must match in full, so this also shows that the ordinary line written just
        // before stays off standard error.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "koral: Unable to read sfx: Data/SoundFX/Bad.wav\n");
        // The log file keeps its behaviour: written only in debug mode.
        EXPECT_EQ(std::filesystem::exists("log.txt"), debug);
    }
}

// Settings files of random lines, keys and values, with stray bytes and
// over-long lines: every value the engine uses ends inside its range and the
// file written back reads again.
TEST_F(Settings, RandomFilesLeaveEveryValueInItsRange) {
    // Pieces of valid lines mixed with lone punctuation, stray bytes and extreme numbers. Joined
    // at random they make whole settings as well as broken headers, keys without values and values
    // without keys.
    const char* const fragments[] = {
        "[Dev]\n",
        "[Window]\n",
        "[Audio]\n",
        "[Keyboard 1]\n",
        "[Controller 1]\n",
        "[",
        "]",
        "=",
        "\n",
        "\r\n",
        ";",
        "#",
        " ",
        "\t",
        "\0",
        "\xff",
        "DevMenu",
        "ScreenWidth",
        "WindowScale",
        "RefreshRate",
        "ColourMode",
        "FastForwardSpeed",
        "DataFile",
        "StartingCategory",
        "StartingScene",
        "BGMVolume",
        "SFXVolume",
        "Up",
        "Start",
        "=-2147483648",
        "=2147483647",
        "=99999999999999999999",
        "=1e308",
        "=-1e308",
        "=nan",
        "=inf",
        "=-0.5",
        "=0x7FFFFFFF",
        "=true",
        "=false",
        "=",
        "=3",
        "=-1",
        "=1.5",
    };
    const int count = sizeof(fragments) / sizeof(fragments[0]);
    // A fixed seed gives the same 200 files on every run, so a failure can be repeated.
    uint32_t seed = 4242;
    // A linear congruential generator that relies on unsigned wrap-around. Its lowest bits repeat
    // after a few steps, so the low 8 are dropped before the remainder is taken.
    auto next = [&]() { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 200; ++round) {
        std::string text;
        int pieces = 10 + static_cast<int>(next() % 200);
        for (int i = 0; i < pieces; ++i) {
            const char* f = fragments[next() % count];
            // strlen gives 0 for the zero-byte piece, so that one is added with a length of 1.
            // Without this no file would hold a zero byte.
            text.append(f, f[0] == 0 ? 1 : strlen(f));
        }
        // Every tenth file ends in a run of 5000 to 9999 letters, far beyond the 254 characters a
        // line may have.
        if (round % 10 == 0) text += std::string(5000 + next() % 5000, 'k');
        WriteFile("settings.ini", text);
        LoadSettings();
        ASSERT_GE(ScreenWidth, SCREEN_WIDTH_MIN);
        ASSERT_LE(ScreenWidth, SCREEN_WIDTH_MAX);
        ASSERT_GE(Engine.WindowScale, WINDOW_SCALE_MIN);
        ASSERT_LE(Engine.WindowScale, WINDOW_SCALE_MAX);
        // 0 or below runs the frame loop unpaced; only the top is clamped.
        ASSERT_LE(Engine.RefreshRate, REFRESH_RATE_MAX);
        ASSERT_GE(BGMVolume.load(), 0);
        ASSERT_LE(BGMVolume.load(), 100);
        ASSERT_GE(SFXVolume.load(), 0);
        ASSERT_LE(SFXVolume.load(), 100);
        // A length below the buffer's size proves that the terminating zero lies inside it, even
        // after an overlong name.
        ASSERT_LT(strnlen(Engine.DataFile, sizeof(Engine.DataFile)), sizeof(Engine.DataFile));
        // Whatever was loaded has to be writable again. The next round overwrites the file, so the
        // rounds share only the engine's state and a possible .bak copy.
        ASSERT_TRUE(SaveSettings());
    }
}

} // namespace
} // namespace koral::engine::testing
