// The game configuration file: sections, list mapping, limits.
#include "subsystems/stage/game_config.h"

#include "data/reader.h"
#include "file/file_fixture.h"
#include "ground/text.h"

#include <cstring>
#include <string>
#include <vector>

namespace koral::stage {
namespace {

using file::testing::ReadText;
using file::testing::WriteBytes;

// Builds a configuration file section by section.
struct ConfigBytes {
    std::vector<uint8_t> Bytes;
    ConfigBytes& Byte(int b) {
        Bytes.push_back(static_cast<uint8_t>(b));
        return *this;
    }
    // Stores the length in one byte ahead of the characters, with no terminator. Byte keeps the
    // low eight bits, so a text of 256 characters would announce length 0 while its characters
    // still follow; keep texts to 255 or fewer.
    ConfigBytes& Text(const std::string& s) {
        Byte(static_cast<int>(s.size()));
        Bytes.insert(Bytes.end(), s.begin(), s.end());
        return *this;
    }
    ConfigBytes& Raw(std::initializer_list<int> bytes) {
        for (int b : bytes) Byte(b);
        return *this;
    }
};

// A stage row in file order: three texts, then the highlight byte. Highlight is an int so that a
// test can pass values other than 0 and 1 and see how they are read.
struct Stage {
    std::string Folder, Act, Name;
    int Highlight;
};

// Writes the sections in the order the reader takes them. The script, sound and player sections
// are fixed, so tests vary the title, the variables and the stage lists. The lists go out in file
// order (presentation, regular, special, bonus), and a caller must pass four, with {} for an empty
// one, since nothing here pads a missing list.
ConfigBytes MakeConfig(const std::string& title, const std::vector<std::string>& varNames,
                       const std::vector<std::vector<int>>& varValues,
                       const std::vector<std::vector<Stage>>& lists) {
    ConfigBytes c;
    c.Text(title).Text("Second").Text("A game about testing.");
    c.Byte(2).Text("Global/Ring.txt").Text("Global/Monitor.txt");
    c.Byte(static_cast<int>(varNames.size()));
    for (size_t i = 0; i < varNames.size(); ++i) {
        c.Text(varNames[i]);
        // The value follows its name as raw bytes with the highest first, four to a variable: 00
        // 00 01 00 is 256. varValues needs an entry for each name, or this index runs past its
        // end.
        for (int b : varValues[i]) c.Byte(b);
    }
    c.Byte(1).Text("Global/Jump.wav");
    c.Byte(2).Text("Hero.ani").Text("Players/Hero.txt").Text("HERO");
    c.Text("Pal.ani").Text("Players/Pal.txt").Text("PAL");
    for (const auto& list : lists) {
        c.Byte(static_cast<int>(list.size()));
        for (const Stage& s : list) c.Text(s.Folder).Text(s.Act).Text(s.Name).Byte(s.Highlight);
    }
    return c;
}

// Numbers folders from 0 and acts from 1: Stages("Green", 5) ends with folder Green4, act 5 and
// the shared name Green Zone. A count of 0 gives an empty list.
std::vector<Stage> Stages(const std::string& prefix, int count) {
    std::vector<Stage> v;
    for (int i = 0; i < count; ++i)
        v.push_back({prefix + std::to_string(i), std::to_string(i + 1), prefix + " Zone", 0});
    return v;
}

class GameConfigTest : public file::testing::ScratchFolder {
protected:
    void Write(const ConfigBytes& c) { WriteBytes(GAME_CONFIG_PATH, c.Bytes); }
    void PresetState() {
        engine::CopyText(State.GameTitle, sizeof(State.GameTitle), "Before");
        StageLists[1].Count = 4;
    }
    // A new fixture object gives each test an empty State, but StageLists, GlobalValues and
    // GameConfig are globals and can carry over what an earlier test read.
    engine::EngineState State = {};
};

TEST_F(GameConfigTest, ReadsEverySectionAndMapsTheFileListsToEngineLists) {
    // The counts 2, 5, 1 and 3 differ, so two lists stored in each other's place would fail the
    // checks below.
    std::vector<std::vector<Stage>> lists = {Stages("Title", 2), Stages("Green", 5),
                                             Stages("Special", 1), Stages("Bonus", 3)};
    lists[1][4].Highlight = 2;
    Write(MakeConfig("Koral Test", {"Score", "Lives", "Ring"},
                     {{0xFF, 0xFF, 0xFF, 0xFE}, {0x00, 0x00, 0x01, 0x00}, {0x80, 0, 0, 0}}, lists));
    ASSERT_TRUE(ReadGameConfig(&State));

    EXPECT_STREQ(State.GameTitle, "Koral Test");
    EXPECT_STREQ(State.GameDescription, "A game about testing.");
    ASSERT_EQ(GlobalValues.Count, 3);
    EXPECT_STREQ(GlobalValues.Names[1], "Lives");
    EXPECT_EQ(GlobalValues.Values[0], -2);
    EXPECT_EQ(GlobalValues.Values[1], 256);
    EXPECT_EQ(GlobalValues.Values[2], INT32_MIN);

    EXPECT_EQ(StageLists[PRESENTATION_STAGE].Count, 2);
    EXPECT_EQ(StageLists[REGULAR_STAGE].Count, 5);
    EXPECT_EQ(StageLists[BONUS_STAGE].Count, 3);
    EXPECT_EQ(StageLists[SPECIAL_STAGE].Count, 1);
    // The folder names confirm that the contents moved with the counts: the file's third list went
    // to SPECIAL_STAGE and its fourth to BONUS_STAGE.
    EXPECT_STREQ(StageLists[SPECIAL_STAGE].Entries[0].Folder, "Special0");
    EXPECT_STREQ(StageLists[BONUS_STAGE].Entries[2].Folder, "Bonus2");
    const StageListEntry& e = StageLists[REGULAR_STAGE].Entries[4];
    EXPECT_STREQ(e.Folder, "Green4");
    EXPECT_STREQ(e.ActId, "5");
    EXPECT_STREQ(e.Name, "Green Zone");
    EXPECT_EQ(e.Highlighted, 1); // a highlight byte of 2 reads as 1
    EXPECT_EQ(StageLists[REGULAR_STAGE].Entries[0].Highlighted, 0);
    EXPECT_STREQ(StageListNames[SPECIAL_STAGE], "Special Stages");
}

TEST_F(GameConfigTest, RereadingRestoresStartValuesAndClearsNothingElse) {
    Write(
        MakeConfig("One", {"A", "B"}, {{0, 0, 0, 7}, {0, 0, 0, 9}}, {Stages("P", 3), {}, {}, {}}));
    ASSERT_TRUE(ReadGameConfig(&State));
    GlobalValues.Values[0] = 1234; // a script changed it

    // Smaller than the first file where it matters: one variable instead of two, one stage instead
    // of three. The empty title must replace "One" rather than count as absent.
    Write(MakeConfig("", {"A"}, {{0, 0, 0, 7}}, {Stages("Q", 1), {}, {}, {}}));
    ASSERT_TRUE(ReadGameConfig(&State));
    EXPECT_STREQ(State.GameTitle, "");
    EXPECT_EQ(GlobalValues.Count, 1);
    EXPECT_EQ(GlobalValues.Values[0], 7);
    EXPECT_EQ(GlobalValues.Values[1], 9); // beyond the count: kept
    EXPECT_EQ(StageLists[0].Count, 1);
    EXPECT_STREQ(StageLists[0].Entries[0].Folder, "Q0");
    EXPECT_STREQ(StageLists[0].Entries[2].Folder, "P2"); // beyond the count: kept
    for (int l = 1; l < STAGELIST_COUNT; ++l) EXPECT_EQ(StageLists[l].Count, 0);
}

TEST_F(GameConfigTest, MissingFileChangesNothing) {
    PresetState();
    EXPECT_FALSE(ReadGameConfig(&State));
    EXPECT_STREQ(State.GameTitle, "Before");
    EXPECT_EQ(StageLists[1].Count, 4);
}

TEST_F(GameConfigTest, StringsLongerThanTheirFieldsAreCutAndTheRestStillReads) {
    CaptureLog();
    std::string title(100, 'T'), name(40, 'n'), folder(70, 'f');
    Write(MakeConfig(title, {name, "Next"}, {{0, 0, 0, 1}, {0, 0, 0, 2}},
                     {{{folder, "1", "Long", 1}, {"Short", "2", "Fine", 0}}, {}, {}, {}}));
    ASSERT_TRUE(ReadGameConfig(&State));
    EXPECT_EQ(std::string(State.GameTitle), title.substr(0, 63));
    EXPECT_EQ(std::string(GlobalValues.Names[0]), name.substr(0, 31));
    // The reader must skip the 9 characters of the 40 that do not fit; otherwise they would be
    // taken for the value and shift what follows.
    EXPECT_EQ(GlobalValues.Values[0], 1);
    EXPECT_STREQ(GlobalValues.Names[1], "Next");
    EXPECT_EQ(GlobalValues.Values[1], 2);
    EXPECT_EQ(std::string(StageLists[0].Entries[0].Folder), folder.substr(0, 63));
    EXPECT_STREQ(StageLists[0].Entries[1].Folder, "Short");
    EXPECT_STREQ(StageLists[0].Entries[1].Name, "Fine");
    EXPECT_NE(ReadText("log.txt").find("text of 100 characters cut to 63"), std::string::npos);
}

TEST_F(GameConfigTest, TruncatedFileReadsTheMissingPartAsZeros) {
    ConfigBytes full = MakeConfig("Cut", {"A"}, {{0, 0, 0, 5}}, {Stages("P", 3), {}, {}, {}});
    ConfigBytes cut;
    // The three closing list counts are 3 bytes and a stage row here is 13, so the other 17 take
    // the third row and the last 4 bytes of the second. The count byte 3 survives; the third
    // folder reads a length of 0 and comes out empty.
    cut.Bytes.assign(full.Bytes.begin(), full.Bytes.end() - 20); // inside the first list
    Write(cut);
    ASSERT_TRUE(ReadGameConfig(&State));
    EXPECT_STREQ(State.GameTitle, "Cut");
    EXPECT_EQ(GlobalValues.Values[0], 5);
    EXPECT_EQ(StageLists[0].Count, 3);
    EXPECT_STREQ(StageLists[0].Entries[2].Folder, "");
    EXPECT_EQ(StageLists[1].Count, 0);
}

// One read keeps the sections the other loaders take; a later read that
// fails leaves them as they were.
TEST_F(GameConfigTest, TheRecordKeepsWhatOtherLoadersTake) {
    Write(MakeConfig("Walk", {"A", "B"}, {{0, 0, 0, 1}, {0, 0, 0, 2}},
                     {Stages("P", 1), Stages("R", 2), {}, {}}));
    ASSERT_TRUE(ReadGameConfig(&State));
    ASSERT_EQ(GameConfig.ScriptCount, 2);
    EXPECT_STREQ(GameConfig.Scripts[1], "Global/Monitor.txt");
    ASSERT_EQ(GameConfig.SoundEffectCount, 1);
    EXPECT_STREQ(GameConfig.SoundEffects[0], "Global/Jump.wav");
    ASSERT_EQ(GameConfig.PlayerCount, 2);
    EXPECT_STREQ(GameConfig.Players[1].Animation, "Pal.ani");
    EXPECT_STREQ(GameConfig.Players[1].Script, "Players/Pal.txt");
    EXPECT_STREQ(GameConfig.Players[1].Name, "PAL");
    // The menu rows by file list: the regular list is file list 1.
    EXPECT_EQ(GameConfig.StageRowCount[0], 1);
    ASSERT_EQ(GameConfig.StageRowCount[1], 2);
    EXPECT_STREQ(GameConfig.StageRows[1][1].Name, StageLists[REGULAR_STAGE].Entries[1].Name);
    std::filesystem::remove(GAME_CONFIG_PATH);
    EXPECT_FALSE(ReadGameConfig(&State));
    EXPECT_EQ(GameConfig.PlayerCount, 2);
}

// A stage name longer than the stage list's field keeps the menu's longer
// one, and the highlight byte as the file has it.
TEST_F(GameConfigTest, MenuRowsKeepLongNamesAndTheHighlightByte) {
    const std::string name(100, 'N');
    Write(MakeConfig("Rows", {}, {}, {{{"F", "1", name, 7}}, {}, {}, {}}));
    ASSERT_TRUE(ReadGameConfig(&State));
    // Both copies come from the same 100 characters: the stage list cuts them to its field less
    // the terminator and turns 7 into 1, while the menu row below keeps both unchanged.
    EXPECT_EQ(strlen(StageLists[PRESENTATION_STAGE].Entries[0].Name), size_t(STAGE_TEXT_SIZE - 1));
    EXPECT_EQ(StageLists[PRESENTATION_STAGE].Entries[0].Highlighted, 1);
    EXPECT_EQ(GameConfig.StageRows[0][0].Name, name);
    EXPECT_EQ(GameConfig.StageRows[0][0].Highlight, 7);
}

// The minimal game written by koral-tool forge reads from its folder and its pack.
TEST_F(GameConfigTest, ForgedMinimalGameReadsFromFolderAndPack) {
    std::string tool = KORAL_TOOL_PATH;
    // Runs before the change of folder, since game and Data.bin are relative paths; the pack ends
    // up beside the game folder, hence ../Data.bin below.
    ASSERT_EQ(system((tool + " forge demo game >/dev/null").c_str()), 0);
    ASSERT_EQ(system((tool + " pack build game Data.bin >/dev/null").c_str()), 0);
    std::filesystem::current_path(Dir / "game");
    // The folder round has to come first: the packed round deletes Data, after which a read has to
    // go through the pack.
    for (bool packed : {false, true}) {
        if (packed) {
            file::SetDataPackName("../Data.bin");
            std::filesystem::remove_all("Data");
        }
        engine::Engine.PackInUse = packed;
        State = {};
        ASSERT_TRUE(ReadGameConfig(&State)) << packed;
        EXPECT_STREQ(State.GameTitle, "Koral");
        EXPECT_EQ(GlobalValues.Count, 0);
        for (int l = 0; l < STAGELIST_COUNT; ++l) EXPECT_EQ(StageLists[l].Count, 0);
        file::FileCursor info;
        ASSERT_TRUE(file::OpenDataFile("Data/Palettes/MasterPalette.act", &info));
        EXPECT_EQ(info.Size, 768);
        uint8_t first[3] = {1, 1, 1};
        file::ReadDataFile(first, 3);
        EXPECT_EQ(first[0] | first[1] | first[2], 0); // entry 0 is black
    }
}

// Cut, overwritten and random configurations read without leaving a table:
// every count stays within its limit and every text is terminated.
TEST_F(GameConfigTest, DamagedFilesKeepEveryCountWithinItsTable) {
    const ConfigBytes good = MakeConfig("Seeded", {"A", "B"}, {{0, 0, 0, 1}, {0, 0, 0, 2}},
                                        {Stages("P", 2), Stages("R", 3), {}, Stages("B", 1)});
    // A fixed seed repeats the same 300 files on each run, so a failing round can be reproduced.
    uint32_t seed = 99;
    auto next = [&]() { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 300; ++round) {
        ConfigBytes c;
        // Rounds rotate through three kinds of damage, 100 each. This one keeps a prefix of 0 to
        // size - 1 bytes, so the file loses at least its last byte.
        if (round % 3 == 0) {
            c.Bytes.assign(good.Bytes.begin(), good.Bytes.begin() + next() % good.Bytes.size());
        } else if (round % 3 == 1) {
            c = good;
            for (int k = 0; k < 4; ++k) c.Bytes[next() % c.Bytes.size()] = uint8_t(next());
        } else {
            c.Bytes.resize(next() % 2000);
            for (uint8_t& b : c.Bytes) b = uint8_t(next());
        }
        Write(c);
        // The result is ignored because a damaged file may read or fail; what counts is the state
        // of the tables afterwards. They are not reset between rounds.
        ReadGameConfig(&State);
        ASSERT_GE(GlobalValues.Count, 0);
        ASSERT_LE(GlobalValues.Count, GLOBALVAR_COUNT);
        for (int l = 0; l < STAGELIST_COUNT; ++l) {
            ASSERT_GE(StageLists[l].Count, 0);
            ASSERT_LE(StageLists[l].Count, STAGELIST_SIZE);
        }
        // strnlen returns the full size when it finds no terminator, so a smaller result proves
        // there is one.
        ASSERT_LT(strnlen(State.GameTitle, sizeof(State.GameTitle)), sizeof(State.GameTitle));
        for (int32_t* count :
             {&GameConfig.ScriptCount, &GameConfig.SoundEffectCount, &GameConfig.PlayerCount,
              &GameConfig.StageRowCount[0], &GameConfig.StageRowCount[3]}) {
            ASSERT_GE(*count, 0);
            ASSERT_LE(*count, CONFIG_LIST_SIZE);
        }
        // Comes after the count check, which stops the test at a bad count before it is used as a
        // loop limit.
        for (int32_t i = 0; i < GameConfig.PlayerCount; ++i)
            ASSERT_LT(strnlen(GameConfig.Players[i].Name, PLAYER_TEXT_SIZE),
                      size_t(PLAYER_TEXT_SIZE));
    }
}

} // namespace
} // namespace koral::stage
