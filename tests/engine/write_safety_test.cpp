// What the engine writes at shutdown survives a kill at any moment and a
// failed write: settings.ini and a mod.ini are always the complete old or the
// complete new file, and a failed write says so (log line, false result).
#include "common/child_process.h"
#include "data/mods.h"
#include "engine_fixture.h"
#include "ground/ini.h"

#include <cstring>

namespace koral::engine::testing {
namespace {

using koral::testsupport::KillWhileRepeating;
using koral::testsupport::RunWithFileSizeLimit;

class WriteSafety : public ScratchDir {
protected:
    void TearDown() override {
        file::ModList[0].Active = false;
        file::ModCount = 0;
        ScratchDir::TearDown();
    }
};

// Two distinct states of everything shutdown writes: the settings and the
// single mod's Active flag.
void UseState(long which) {
    SetDefaultSettings();
    if (which & 1) {
        BGMVolume = 35;
        Engine.WindowScale = 3;
        CopyText(Engine.DataFile, sizeof(Engine.DataFile), "A much longer data file name.bin");
    }
    file::ModList[0].Active = (which & 1) != 0;
}

TEST_F(WriteSafety, ShutdownKilledAtAnyMomentLeavesTheOldOrTheNewFiles) {
    WriteFile("mods/Mine/mod.ini", "Name=Mine\n");
    file::ScanMods();
    ASSERT_EQ(file::ModCount, 1);
    std::string settings[2], mod[2];
    for (int s = 0; s < 2; ++s) {
        UseState(s);
        ShutdownEngine(true);
        settings[s] = ReadFile("settings.ini");
        mod[s] = ReadFile("mods/Mine/mod.ini");
    }
    ASSERT_NE(settings[0], settings[1]);
    ASSERT_NE(mod[0], mod[1]);

    // The child runs the shutdown writes over and over, alternating the two
    // states; it is killed after delays spread over several writes.
    long totalWrites = 0;
    for (int kill = 0; kill < 40; ++kill) {
        long writes = KillWhileRepeating(
            [](long n) {
                UseState(n);
                ShutdownEngine(true);
            },
            static_cast<unsigned>((kill * 1543) % 6000));
        ASSERT_GE(writes, 1) << "kill " << kill;
        totalWrites += writes;
        std::string nowSettings = ReadFile("settings.ini");
        std::string nowMod = ReadFile("mods/Mine/mod.ini");
        EXPECT_TRUE(nowSettings == settings[0] || nowSettings == settings[1])
            << "kill " << kill << ":\n"
            << nowSettings;
        EXPECT_TRUE(nowMod == mod[0] || nowMod == mod[1]) << "kill " << kill << ":\n" << nowMod;
    }
    EXPECT_GT(totalWrites, 40);

    // A temporary file the last kill may have left does not stop the next write.
    UseState(1);
    EXPECT_TRUE(SaveSettings());
    EXPECT_TRUE(file::WriteModFiles());
    EXPECT_EQ(ReadFile("settings.ini"), settings[1]);
    EXPECT_EQ(ReadFile("mods/Mine/mod.ini"), mod[1]);
    EXPECT_FALSE(std::filesystem::exists("settings.ini.tmp"));
    EXPECT_FALSE(std::filesystem::exists("mods/Mine/mod.ini.tmp"));
}

IniDocument Doc; // kept off the stack

TEST_F(WriteSafety, FailedWritesKeepTheOldFileAndReportFalse) {
    Doc.Clear();
    for (int i = 0; i < 40; ++i)
        Doc.StoreText("Section", ("Key" + std::to_string(i)).c_str(), "a value of some length");

    // The temporary name is taken by a folder that cannot be removed.
    CaptureLog();
    WriteFile("blocked.ini", "old\n");
    WriteFile("blocked.ini.tmp/inside", "x");
    EXPECT_FALSE(Doc.WriteTo("blocked.ini"));
    EXPECT_EQ(ReadFile("blocked.ini"), "old\n");
    EXPECT_EQ(ReadFile("blocked.ini.tmp/inside"), "x");
    EXPECT_TRUE(LogHas("ERROR: Couldn't open file 'blocked.ini' for writing!"));

    // The disk fills up part way through the file (a file size limit in a
    // child process): nothing of the new file takes the old one's place.
    WriteFile("full.ini", "old\n");
    std::string output;
    EXPECT_EQ(RunWithFileSizeLimit([] { return Doc.WriteTo("full.ini"); }, 100, &output), 0);
    EXPECT_EQ(ReadFile("full.ini"), "old\n");
    EXPECT_FALSE(std::filesystem::exists("full.ini.tmp"));
    EXPECT_NE(output.find("ERROR: Couldn't open file 'full.ini' for writing!"), std::string::npos)
        << output;
}

TEST_F(WriteSafety, AStaleTemporaryLinkIsReplacedNotWrittenThrough) {
    // A link in the temporary file's place (left behind, or planted in a
    // downloaded mod's folder) must not carry the write to its target.
    WriteFile("victim.txt", "precious\n");
    std::filesystem::create_symlink("victim.txt", "link.ini.tmp");
    Doc.Clear();
    Doc.StoreInt("", "K", 1);
    EXPECT_TRUE(Doc.WriteTo("link.ini"));
    EXPECT_EQ(ReadFile("victim.txt"), "precious\n");
    EXPECT_EQ(ReadFile("link.ini"), "K=1\n\n");
    EXPECT_FALSE(std::filesystem::is_symlink("link.ini"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("link.ini.tmp")));
}

TEST_F(WriteSafety, ShutdownWhoseWritesFailLogsAndCarriesOn) {
    WriteFile("mods/Mine/mod.ini", "Name=Mine\n");
    file::ScanMods();
    WriteFile("settings.ini", "old settings\n");
    WriteFile("settings.ini.tmp/inside", "x");
    WriteFile("mods/Mine/mod.ini.tmp/inside", "x");
    CaptureLog();
    EXPECT_FALSE(SaveSettings());
    EXPECT_FALSE(file::WriteModFiles());
    ShutdownEngine(true); // the same writes at shutdown: logged, no crash
    EXPECT_EQ(ReadFile("settings.ini"), "old settings\n");
    EXPECT_EQ(ReadFile("mods/Mine/mod.ini"), "Name=Mine\n");
    EXPECT_TRUE(LogHas("ERROR: Couldn't open file 'settings.ini' for writing!"));
    EXPECT_TRUE(LogHas("ERROR: Couldn't open file 'mods/Mine/mod.ini' for writing!"));
}

} // namespace
} // namespace koral::engine::testing
