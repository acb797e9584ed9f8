// koral-tool pack: build, list and extract through the command line.
#include "file_fixture.h"

#include <algorithm>

namespace koral::file::testing {
namespace {

// Looks for the needle as one unbroken run of bytes. An empty needle would match any pack, so the
// patterns passed in must not be empty.
bool Contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

using PackToolTest = ScratchFolder;

TEST_F(PackToolTest, BuildListExtractRoundTripAndTheEngineReadsThePack) {
    const std::vector<uint8_t> config = Pattern(120, 1), wav = Pattern(64, 2), ogg = Pattern(80, 3);
    WriteBytes("src/Data/Game/GameConfig.bin", config);
    WriteBytes("src/Data/SoundFX/Jump.WAV", wav);
    WriteBytes("src/Data/Music/Theme.Ogg", ogg);
    // A file directly in Data/ makes the listing order visible: it comes before the files of the
    // subdirectories, although a plain sort of whole paths would put "Data/Game/" ahead of
    // "Data/Readme.txt".
    WriteBytes("src/Data/Readme.txt", {'h', 'i'});

    ASSERT_EQ(RunTool("pack build src Data.bin"), 0) << ReadText("tool.err");
    ASSERT_EQ(RunTool("pack build src Again.bin"), 0);
    const std::vector<uint8_t> pack = ReadBytes("Data.bin");
    EXPECT_EQ(pack, ReadBytes("Again.bin")); // deterministic
    // Sound and music are stored as they are; everything else inverted.
    EXPECT_TRUE(Contains(pack, wav));
    EXPECT_TRUE(Contains(pack, ogg));
    EXPECT_FALSE(Contains(pack, config));

    std::string listing;
    ASSERT_EQ(RunTool("pack list Data.bin", &listing), 0);
    EXPECT_EQ(listing, "Data/Readme.txt\t2\n"
                       "Data/Game/GameConfig.bin\t120\n"
                       "Data/Music/Theme.Ogg\t80\n"
                       "Data/SoundFX/Jump.WAV\t64\n");

    ASSERT_EQ(RunTool("pack extract Data.bin out"), 0) << ReadText("tool.err");
    EXPECT_EQ(ReadBytes("out/Data/Game/GameConfig.bin"), config);
    EXPECT_EQ(ReadBytes("out/Data/SoundFX/Jump.WAV"), wav);
    EXPECT_EQ(ReadBytes("out/Data/Music/Theme.Ogg"), ogg);

    // Switches the engine from loose files to the pack, so the tool's output is also checked by
    // the reader the game uses, which has to undo the inversion of GameConfig.bin.
    engine::Engine.PackInUse = true;
    FileCursor info;
    ASSERT_TRUE(OpenDataFile("Data/Game/GameConfig.bin", &info));
    std::vector<uint8_t> got(config.size());
    ReadDataFile(got.data(), info.Size);
    EXPECT_EQ(got, config);
}

TEST_F(PackToolTest, BadArgumentsAndDamagedPacksFailWithOneLine) {
    // A data offset of 64, a count of 3 directories and a name length of 10, but the file ends
    // after the name's first letter.
    WriteBytes("Broken.bin", {0x40, 0, 0, 0, 3, 10, 'D'});
    WriteBytes("src/Data/Game/" + std::string(85, 'x'), {1});
    std::string error;
    // WritePack accepts a path with "..", so the refusal expected below has to come from the
    // extract command.
    ASSERT_TRUE(WritePack({{"Data/../../Escaped.bin", {1}}}, "Escape.bin", &error));
    const char* cases[] = {"pack",
                           "pack frobnicate a b",
                           "pack build nowhere Out.bin",
                           "pack build src Out.bin", // a name of 80 characters or more
                           "pack list Missing.bin",
                           "pack list Broken.bin",
                           "pack extract Broken.bin out",
                           "pack extract Escape.bin out/inner"};
    // Exit code 1 alone is not enough: standard error must hold exactly one newline, so neither a
    // silent failure nor a longer message passes.
    for (const char* args : cases) {
        EXPECT_EQ(RunTool(args), 1) << args;
        std::string err = ReadText("tool.err");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << args << ": " << err;
    }
    EXPECT_FALSE(std::filesystem::exists("Escaped.bin"));
    EXPECT_EQ(RunTool("pack --help"), 0);
}

} // namespace
} // namespace koral::file::testing
