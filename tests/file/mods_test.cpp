// Mods: the scan, the redirect lookup through both readers, mod.ini writing.
#include "file_fixture.h"

#include <cstring>

namespace koral::file::testing {
namespace {

// Writes the characters as they stand, with no terminator and no change to line ends, so a test
// controls every byte the scan sees.
void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Looks a mod up by its exact folder name, so the tests need not assume the order in which the
// scan lists folders. Callers index ModList with the result directly, so the folder must be one
// that the last scan accepted; -1 means it was not.
int ModIndex(const char* folder) {
    for (int m = 0; m < ModCount; ++m)
        if (!strcmp(ModList[m].FolderName, folder)) return m;
    return -1;
}

// Opens and reads a whole file through the shared reader and leaves info filled, so the caller can
// check where the bytes came from. A failed open gives an empty vector, the same as an empty file
// would, so failures are tested with OpenDataFile itself.
std::vector<uint8_t> ReadOpened(const char* path, FileCursor* info) {
    std::vector<uint8_t> v;
    if (!OpenDataFile(path, info)) return v;
    v.resize(static_cast<size_t>(info->Size));
    ReadDataFile(v.data(), info->Size);
    return v;
}

using ModsTest = ScratchFolder;

// Scans folders with partial, sectioned, full and blank descriptions, then writes them back to
// show that the file is built from the fields in ModList and not edited in place.
TEST_F(ModsTest, DescriptionsDefaultsAndTheRewrittenFile) {
    WriteText("mods/OnlyActive/mod.ini", "Active=true\n");
    WriteText("mods/Sectioned/mod.ini", "[Info]\nName=Hidden\nActive=true\n");
    WriteText("mods/Full/mod.ini",
              "Name=Full Mod\nDescription=Does it all\nAuthor=Ann\nVersion=2.1\nActive=false\n"
              "Extra=kept out\n[Old]\nKey=1\n");
    WriteText("mods/Blank/mod.ini", "Name=\nAuthor=Bo\n");
    std::filesystem::create_directories("mods/NoIni/Data");
    std::filesystem::create_directories("mods/IniIsAFolder/mod.ini");
    WriteText("mods/stray.txt", "not a folder");
    ScanMods();
    // Six folders and a stray file give four mods: NoIni has no mod.ini, and in IniIsAFolder that
    // name is a folder, so neither counts.
    ASSERT_EQ(ModCount, 4);

    const ModEntry& a = ModList[ModIndex("OnlyActive")];
    EXPECT_STREQ(a.Name, "Unnamed Mod");
    EXPECT_STREQ(a.Author, "Unknown Author");
    EXPECT_STREQ(a.Version, "1.0.0");
    EXPECT_STREQ(a.Description, "");
    EXPECT_TRUE(a.Active);
    const ModEntry& s = ModList[ModIndex("Sectioned")];
    EXPECT_STREQ(s.Name, "Unnamed Mod"); // keys under a header do not count
    EXPECT_FALSE(s.Active);
    const ModEntry& f = ModList[ModIndex("Full")];
    EXPECT_STREQ(f.Name, "Full Mod");
    EXPECT_STREQ(f.Description, "Does it all");
    EXPECT_STREQ(f.Author, "Ann");
    EXPECT_STREQ(f.Version, "2.1");
    EXPECT_FALSE(f.Active);
    const ModEntry& b = ModList[ModIndex("Blank")];
    EXPECT_STREQ(b.Name, "Unnamed Mod"); // an empty value keeps the default
    EXPECT_STREQ(b.Author, "Bo");

    ModList[ModIndex("Full")].Active = true; // toggled in the developer menu
    WriteModFiles();
    // The defaults filled in by the scan are now written out, in a fixed order of five keys
    // followed by a blank line.
    EXPECT_EQ(ReadText("mods/OnlyActive/mod.ini"), "Name=Unnamed Mod\nDescription=\n"
                                                   "Author=Unknown Author\nVersion=1.0.0\n"
                                                   "Active=true\n\n");
    // The [Info] header and its keys are gone. Active=true stood under the header and was not
    // taken, so the field's false is what gets written.
    EXPECT_EQ(ReadText("mods/Sectioned/mod.ini"), "Name=Unnamed Mod\nDescription=\n"
                                                  "Author=Unknown Author\nVersion=1.0.0\n"
                                                  "Active=false\n\n");
    // Extra and the [Old] section have no field to live in and are dropped, while the Active flag
    // changed in memory reaches the file.
    EXPECT_EQ(ReadText("mods/Full/mod.ini"), "Name=Full Mod\nDescription=Does it all\nAuthor=Ann\n"
                                             "Version=2.1\nActive=true\n\n");
    EXPECT_FALSE(std::filesystem::exists("mods/NoIni/mod.ini"));
    EXPECT_FALSE(std::filesystem::exists("mods/Full/mod.ini.tmp"));
}

// Follows one path through two mods and the pack as mods are switched off, then checks that
// snapshots and streams obey the same redirects.
TEST_F(ModsTest, FirstActiveModWinsInAnyLetterCaseAndPackedGamesReadItPlainly) {
    const std::vector<uint8_t> game = Pattern(50, 1), first = Pattern(60, 2),
                               second = Pattern(70, 3), music = Pattern(90, 4);
    // The same title path exists in the pack and in both mods, each with a different pattern and
    // length, so the bytes read show which source answered.
    UsePack({{"Data/Sprites/Title.gif", game}, {"Data/Game/GameConfig.bin", game}});
    WriteText("mods/One/mod.ini", "Active=true\n");
    WriteText("mods/Two/mod.ini", "Active=true\n");
    WriteBytes("mods/One/Data/Sprites/Title.gif", first);
    WriteBytes("mods/Two/Data/SPRITES/title.GIF", second);
    WriteBytes("mods/Two/Data/Music/Theme.ogg", music);
    ScanMods();
    ASSERT_EQ(ModCount, 2);
    // The key is the lower-cased data path, whatever the spelling on disk.
    EXPECT_EQ(ModList[ModIndex("Two")].Redirects.count("data/sprites/title.gif"), 1u);

    // The earlier mod in the list wins; deactivating it lets the other through.
    const int earlier = ModIndex("One") < ModIndex("Two") ? ModIndex("One") : ModIndex("Two");
    // Which folder comes first in the list is left open; the expected bytes are chosen from the
    // indexes the scan gave.
    const std::vector<uint8_t>& earlierBytes = earlier == ModIndex("One") ? first : second;
    const std::vector<uint8_t>& laterBytes = earlier == ModIndex("One") ? second : first;
    FileCursor info;
    EXPECT_EQ(ReadOpened("DATA/sprites/TITLE.gif", &info), earlierBytes);
    EXPECT_TRUE(info.FromMod);
    EXPECT_FALSE(info.Packed);
    // Serving a loose mod file must not switch the pack off, or the game's own files would no
    // longer be found afterwards.
    EXPECT_TRUE(engine::Engine.PackInUse);
    ModList[earlier].Active = false;
    EXPECT_EQ(ReadOpened("Data/Sprites/Title.gif", &info), laterBytes);
    for (int m = 0; m < ModCount; ++m) ModList[m].Active = false;
    EXPECT_EQ(ReadOpened("Data/Sprites/Title.gif", &info), game);
    EXPECT_TRUE(info.Packed);

    // A snapshot of a mod file comes back from the mod while the pack is in use.
    ModList[ModIndex("Two")].Active = true;
    // Two is the only active mod from here on, so the title comes from its 70-byte file.
    ASSERT_TRUE(OpenDataFile("Data/Sprites/Title.gif", &info));
    uint8_t bytes[5];
    ReadDataFile(bytes, 5);
    FileCursor snapshot;
    SavePosition(&snapshot);
    // Opening a packed file moves the shared reader away from the mod file, so the restore has to
    // go back to a different source as well as to a position.
    EXPECT_EQ(ReadOpened("Data/Game/GameConfig.bin", &info), game);
    RestorePosition(&snapshot);
    ReadDataFile(bytes, 1);
    // Five bytes were read before the snapshot, so the next one is at index 5: 3 + 5 * 7 = 38 in
    // the second pattern. The game's pattern has 1 + 35 = 36 there, so reading the pack by mistake
    // would show.
    EXPECT_EQ(bytes[0], second[5]);

    // The stream reader follows the same redirects.
    StreamFile s = {};
    ASSERT_TRUE(OpenStream("data/music/theme.ogg", &s));
    EXPECT_TRUE(s.FromMod);
    std::vector<uint8_t> got(music.size());
    EXPECT_EQ(ReadStream(&s, got.data(), static_cast<int32_t>(got.size())),
              static_cast<int32_t>(music.size()));
    EXPECT_EQ(got, music);
    CloseStream(&s);

    // A mod file removed after the scan fails; the game's copy is not tried instead.
    std::filesystem::remove("mods/Two/Data/SPRITES/title.GIF");
    // The redirect made by the scan still names the removed file, and the lookup stops at it.
    EXPECT_FALSE(OpenDataFile("Data/Sprites/Title.gif", &info));
}

TEST_F(ModsTest, KeysAreRelativeToTheModsOwnDataFolder) {
    // A folder whose name ends in "Data" still maps its files to their data paths.
    WriteText("mods/SuperData/mod.ini", "Active=true\n");
    WriteBytes("mods/SuperData/Data/Stages/Zone1/Act1.bin", {1, 2, 3});
    // A second Data folder further down must stay in the key. Cutting at the last "Data/" would
    // give data/deep.act, and cutting at the first would stop inside SuperData and give
    // data/data/palettes/data/deep.act.
    WriteBytes("mods/SuperData/Data/Palettes/Data/Deep.act", {4});
    ScanMods();
    ASSERT_EQ(ModCount, 1);
    const auto& r = ModList[0].Redirects;
    ASSERT_EQ(r.size(), 2u);
    // The key is lower-cased but the target keeps its spelling on disk, which a case-sensitive
    // file system needs to open it.
    EXPECT_EQ(r.at("data/stages/zone1/act1.bin"), "mods/SuperData/Data/Stages/Zone1/Act1.bin");
    EXPECT_EQ(r.count("data/palettes/data/deep.act"), 1u);
    FileCursor info;
    EXPECT_EQ(ReadOpened("Data/Stages/Zone1/Act1.bin", &info), std::vector<uint8_t>({1, 2, 3}));
}

TEST_F(ModsTest, LinksLeadingOutsideTheModAreNotFollowed) {
    WriteBytes("secret/Key.bin", {9});
    WriteText("mods/Linky/mod.ini", "Active=true\n");
    WriteBytes("mods/Linky/Data/Own.bin", {1});
    // The targets are built from Dir because a relative target would be resolved from the link's
    // own folder, leaving a dangling link that proves nothing.
    std::filesystem::create_symlink(Dir / "secret/Key.bin", "mods/Linky/Data/Key.bin");
    std::filesystem::create_directory_symlink(Dir / "secret", "mods/Linky/Data/Dir");
    ScanMods();
    ASSERT_EQ(ModCount, 1);
    // A single entry rules out both the linked file and anything reached through the linked
    // folder.
    EXPECT_EQ(ModList[0].Redirects.size(), 1u);
    EXPECT_EQ(ModList[0].Redirects.count("data/own.bin"), 1u);
}

TEST_F(ModsTest, MoreModFoldersThanTheTableAreIgnoredWithALogLine) {
    CaptureLog();
    for (int i = 0; i < MOD_COUNT + 3; ++i)
        WriteText("mods/Mod" + std::to_string(i) + "/mod.ini", "Active=true\n");
    ScanMods();
    EXPECT_EQ(ModCount, MOD_COUNT);
    std::string log = ReadText("log.txt");
    size_t lines = 0;
    // Each of the three folders past the table logs its own line. Stepping one past each match
    // keeps find from returning the same one again.
    for (size_t at = 0; (at = log.find("Mods: more than 256 mods", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 3u);
}

TEST_F(ModsTest, ToolListsModsAndTheirFiles) {
    WriteText("game/mods/Alpha/mod.ini", "Name=Alpha Mod\nAuthor=Ann\nActive=true\n");
    WriteBytes("game/mods/Alpha/Data/Sprites/Hero.GIF", {1});
    std::string out;
    ASSERT_EQ(RunTool("mods game --files", &out), 0);
    // Fields are separated by tabs. A file line starts with a tab, then gives the lookup key and
    // the path relative to the game folder, without the leading game/.
    EXPECT_EQ(out, "Alpha\tAlpha Mod\tAnn\t1.0.0\tactive\n"
                   "\tdata/sprites/hero.gif\tmods/Alpha/Data/Sprites/Hero.GIF\n");
    ASSERT_EQ(RunTool("mods game", &out), 0);
    EXPECT_EQ(out, "Alpha\tAlpha Mod\tAnn\t1.0.0\tactive\n");
    // A missing argument and a folder that does not exist both end with status 1.
    EXPECT_EQ(RunTool("mods"), 1);
    EXPECT_EQ(RunTool("mods missing-folder"), 1);
}

TEST_F(ModsTest, NoModsFolderMeansNoMods) {
    // The name exists but cannot be listed as a folder, which the scan has to treat like no mods
    // at all.
    WriteText("mods", "a file, not a folder");
    ScanMods();
    EXPECT_EQ(ModCount, 0);
    EXPECT_TRUE(WriteModFiles()); // nothing to write, nothing breaks
}

// One mod.ini that cannot be replaced (its temporary name is taken by a
// folder) keeps its old file and makes the result false; the other mods are
// still written. A mod folder name of the longest accepted length still fits
// the writer's path.
TEST_F(ModsTest, AModFileThatCannotBeWrittenIsKeptAndReported) {
    // One character short of the field size leaves room for the terminator, so this is the longest
    // name that fits.
    const std::string longName(MOD_TEXT_SIZE - 1, 'L');
    WriteText("mods/Blocked/mod.ini", "Name=Old\n");
    // The file inside keeps the folder from being empty, so it cannot simply be removed to free
    // the temporary name.
    WriteText("mods/Blocked/mod.ini.tmp/inside", "x");
    WriteText("mods/Fine/mod.ini", "Name=Fine\n");
    WriteText("mods/" + longName + "/mod.ini", "Name=Long\n");
    ScanMods();
    ASSERT_EQ(ModCount, 3);
    // None of the files has an Active key yet, so finding Active=true later proves that a file was
    // rewritten.
    for (int m = 0; m < ModCount; ++m) ModList[m].Active = true;
    CaptureLog();
    EXPECT_FALSE(WriteModFiles());
    EXPECT_EQ(ReadText("mods/Blocked/mod.ini"), "Name=Old\n");
    EXPECT_NE(ReadText("mods/Fine/mod.ini").find("Active=true"), std::string::npos);
    EXPECT_NE(ReadText("mods/" + longName + "/mod.ini").find("Active=true"), std::string::npos);
    EXPECT_NE(
        ReadText("log.txt").find("ERROR: Couldn't open file 'mods/Blocked/mod.ini' for writing!"),
        std::string::npos);
}

// mod.ini files of random keys, values and bytes, with values far longer than
// the fields: every text stays terminated inside its field and the files the
// engine writes back scan again.
TEST_F(ModsTest, RandomDescriptionsStayInsideTheirFields) {
    const char* const pieces[] = {"Name=", "Description=", "Author=", "Version=", "Active=", "true",
                                  "false", "[Info]\n",     "\n",      "\r\n",     "=",       ";",
                                  " ",     "\xff",         "Mod"};
    const int count = sizeof(pieces) / sizeof(pieces[0]);
    // The seed is fixed, so each run draws from the same number sequence. The shift drops the low
    // bits, which repeat quickly in a generator of this kind.
    uint32_t seed = 321;
    auto next = [&]() { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 40; ++round) {
        for (int m = 0; m < 5; ++m) {
            std::string text;
            // The count is drawn once, before the loop, and gives 5 to 64 pieces.
            for (int i = 0, n = 5 + static_cast<int>(next() % 60); i < n; ++i) {
                // About one piece in ten is a run of up to 699 copies of one byte. The byte is 1
                // to 255, never zero, so the run itself cannot end the text early.
                if (next() % 10 == 0)
                    text += std::string(next() % 700, static_cast<char>(1 + next() % 255));
                else
                    text += pieces[next() % count];
            }
            WriteText("mods/M" + std::to_string(m) + "/mod.ini", text);
        }
        ScanMods();
        ASSERT_LE(ModCount, MOD_COUNT);
        for (int m = 0; m < ModCount; ++m) {
            const ModEntry& e = ModList[m];
            for (const char* field : {e.Name, e.Description, e.Author, e.Version, e.FolderName})
                ASSERT_LT(strnlen(field, MOD_TEXT_SIZE), size_t(MOD_TEXT_SIZE));
        }
        WriteModFiles();
        ScanMods();
        // Each round overwrites the same five folders, so the count stays at five as long as every
        // file written back is still accepted as a mod.
        ASSERT_EQ(ModCount, 5);
    }
}

} // namespace
} // namespace koral::file::testing
