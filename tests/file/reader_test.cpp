// The main file reader and the stream reader, from the pack and from Data/.
#include "file_fixture.h"

#include <cstring>

namespace koral::file::testing {
namespace {

const std::vector<uint8_t> Config = Pattern(300, 1);
const std::vector<uint8_t> Act = Pattern(20000, 2); // spans several 8192-byte chunks
const std::vector<uint8_t> Music = Pattern(5000, 3);
const std::vector<uint8_t> Sound = Pattern(700, 4);
const std::vector<uint8_t> Tiles = Pattern(900, 5);

std::vector<PackSource> GameFiles() {
    return {{"Data/Game/GameConfig.bin", Config}, {"Data/Game/Empty.bin", {}},
            {"Data/Music/Theme.ogg", Music},      {"Data/SoundFX/Jump.WAV", Sound},
            {"Data/Stages/Zone1/Act1.bin", Act},  {"Data/Stages/Zone1/Tiles.gif", Tiles}};
}

std::vector<uint8_t> ReadAll(int32_t size) {
    std::vector<uint8_t> v(static_cast<size_t>(size));
    ReadDataFile(v.data(), size);
    return v;
}

// Runs each test once reading from the pack and once from the Data/ folder.
class ReaderTest : public ScratchFolder, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        if (GetParam()) {
            UsePack(GameFiles());
        } else {
            for (const PackSource& f : GameFiles()) WriteBytes(f.Path, f.Data);
        }
    }
};

TEST_P(ReaderTest, DeliversEveryFileAsStored) {
    for (const PackSource& f : GameFiles()) {
        if (IsStoredPlain(f.Path.c_str())) continue;
        FileCursor info;
        ASSERT_TRUE(OpenDataFile(f.Path.c_str(), &info)) << f.Path;
        EXPECT_EQ(info.Size, static_cast<int32_t>(f.Data.size()));
        EXPECT_EQ(info.Packed, GetParam());
        EXPECT_EQ(ReadAll(info.Size), f.Data) << f.Path;
        EXPECT_TRUE(AtEndOfDataFile());
        CloseDataFile();
    }
}

TEST_P(ReaderTest, SnapshotResumesAtTheNextByteAcrossANestedLoad) {
    // Snapshots taken in the first chunk, at a chunk boundary and in a later chunk.
    for (int32_t taken : {3, 8192, 12000}) {
        FileCursor info, snapshot;
        ASSERT_TRUE(OpenDataFile("Data/Stages/Zone1/Act1.bin", &info));
        ReadAll(taken);
        SavePosition(&snapshot);
        CloseDataFile();
        ASSERT_TRUE(OpenDataFile("Data/Game/GameConfig.bin", &info));
        EXPECT_EQ(ReadAll(10), std::vector<uint8_t>(Config.begin(), Config.begin() + 10));
        CloseDataFile();
        RestorePosition(&snapshot);
        EXPECT_EQ(DataFilePosition(), taken);
        std::vector<uint8_t> rest = ReadAll(static_cast<int32_t>(Act.size()) - taken);
        EXPECT_EQ(rest, std::vector<uint8_t>(Act.begin() + taken, Act.end())) << taken;
        EXPECT_TRUE(AtEndOfDataFile());
    }
}

TEST_P(ReaderTest, SeekAndPositionAreInsideTheFile) {
    FileCursor info;
    ASSERT_TRUE(OpenDataFile("Data/Stages/Zone1/Act1.bin", &info));
    EXPECT_EQ(DataFilePosition(), 0);
    SeekDataFile(15000);
    EXPECT_EQ(DataFilePosition(), 15000);
    uint8_t b = 0;
    ReadDataFile(&b, 1);
    EXPECT_EQ(b, Act[15000]);
    SeekDataFile(-5); // clamped to the start, never before the file
    ReadDataFile(&b, 1);
    EXPECT_EQ(b, Act[0]);
}

TEST_P(ReaderTest, ReadsPastTheEndDeliverZeros) {
    // In the pack the next bytes belong to other files; they never show through.
    FileCursor info;
    ASSERT_TRUE(OpenDataFile("Data/Game/GameConfig.bin", &info));
    std::vector<uint8_t> got = ReadAll(info.Size + 50);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + info.Size), Config);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + info.Size, got.end()), std::vector<uint8_t>(50));
    SeekDataFile(info.Size + 1000);
    EXPECT_EQ(ReadAll(4), std::vector<uint8_t>(4));

    // An empty file opens and reads as zeros.
    ASSERT_TRUE(OpenDataFile("Data/Game/Empty.bin", &info));
    EXPECT_EQ(info.Size, 0);
    EXPECT_TRUE(AtEndOfDataFile());
    EXPECT_EQ(ReadAll(3), std::vector<uint8_t>(3));
}

TEST_P(ReaderTest, UnsafeAndMissingPathsAreNotFound) {
    WriteBytes("outside.bin", Config); // beside Data/, where a ".." would reach
    FileCursor info;
    for (const char* path :
         {"Data/../outside.bin", "Data/Game/../../outside.bin", "..\\outside.bin", "/etc/hostname",
          "\\Data\\Game\\GameConfig.bin", "C:/Data/Game/GameConfig.bin", "", "Data/Game/",
          "Data/Game/Missing.bin", "Data/Nowhere/GameConfig.bin"}) {
        EXPECT_FALSE(OpenDataFile(path, &info)) << path;
        StreamFile stream = {};
        EXPECT_FALSE(OpenStream(path, &stream)) << path;
        EXPECT_EQ(stream.Handle, nullptr);
    }
    std::string longName = "Data/Game/" + std::string(300, 'a');
    EXPECT_FALSE(OpenDataFile(longName.c_str(), &info));
    // Reading with no file open delivers zeros.
    EXPECT_EQ(ReadAll(4), std::vector<uint8_t>(4));
}

TEST_P(ReaderTest, StreamReaderDeliversMusicAsStoredAndSeeksInsideTheFile) {
    StreamFile s = {};
    // Letter case matters only on a case-sensitive file system, not in the pack.
    ASSERT_TRUE(OpenStream(GetParam() ? "data/music/THEME.OGG" : "Data/Music/Theme.ogg", &s));
    EXPECT_EQ(s.PackedSize, static_cast<int32_t>(Music.size()));
    EXPECT_EQ(s.Packed, GetParam());
    std::vector<uint8_t> got(Music.size() + 10, 0xEE);
    EXPECT_EQ(ReadStream(&s, got.data(), static_cast<int32_t>(got.size())),
              static_cast<int32_t>(Music.size()));
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + Music.size()), Music);
    EXPECT_EQ(got.back(), 0); // the part not delivered is zero
    EXPECT_EQ(TellStream(&s), static_cast<int32_t>(Music.size()));
    EXPECT_EQ(ReadStream(&s, got.data(), 4), 0);

    EXPECT_EQ(SeekStream(&s, -100, STREAM_END), 0);
    EXPECT_EQ(TellStream(&s), static_cast<int32_t>(Music.size()) - 100);
    uint8_t b = 0;
    EXPECT_EQ(ReadStream(&s, &b, 1), 1);
    EXPECT_EQ(b, Music[Music.size() - 100]);
    EXPECT_EQ(SeekStream(&s, 10, STREAM_SET), 0);
    EXPECT_EQ(SeekStream(&s, 5, STREAM_CUR), 0);
    ReadStream(&s, &b, 1);
    EXPECT_EQ(b, Music[15]);
    // Before the file's start is refused: in a pack that is another file's data.
    EXPECT_EQ(SeekStream(&s, -1, STREAM_SET), -1);
    EXPECT_EQ(TellStream(&s), 16);
    EXPECT_EQ(CloseStream(&s), 0);
    EXPECT_EQ(s.Handle, nullptr);
}

INSTANTIATE_TEST_SUITE_P(PackAndFolder, ReaderTest, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Pack" : "Folder"; });

using PackTest = ScratchFolder;

TEST_F(PackTest, LookupMatchesLettersInEitherCaseAndStaysInsideItsDirectory) {
    UsePack(GameFiles());
    struct Case {
        const char* Path;
        bool Found;
    } cases[] = {
        {"DATA/game/gameCONFIG.bin", true},
        {"Data/Stages/Zone1/Tiles.gif", true}, // last file of the last directory
        {"data/stages/zone1/act1.BIN", true},
        {"Data/Game/Theme.ogg", false},     // in the next directory, not in this one
        {"Data/Game/GameConfig.bi", false}, // lengths differ
        {"Data/Stages/Zone1/Act2.bin", false},
        {"Data/Game@GameConfig.bin", false}, // '@' and '`' differ by 32, '/' and 'O' do not
        {"Data/Stages/Zone1", false},
    };
    for (const Case& c : cases) {
        FileCursor info;
        EXPECT_EQ(OpenDataFile(c.Path, &info), c.Found) << c.Path;
    }
}

TEST_F(PackTest, SoundEffectsAreStoredUnchangedSoTheMainReaderInvertsThem) {
    UsePack(GameFiles());
    FileCursor info;
    ASSERT_TRUE(OpenDataFile("Data/SoundFX/Jump.wav", &info));
    std::vector<uint8_t> got = ReadAll(info.Size);
    for (size_t i = 0; i < Sound.size(); ++i) ASSERT_EQ(got[i], static_cast<uint8_t>(~Sound[i]));
}

TEST_F(PackTest, AtEndBecomesTrueExactlyAfterTheLastByteThoughThePackContinues) {
    UsePack(GameFiles());
    FileCursor info;
    ASSERT_TRUE(OpenDataFile("Data/Game/GameConfig.bin", &info));
    EXPECT_EQ(info.ChunkStart, info.PackedOffset);
    ReadAll(info.Size - 1);
    EXPECT_FALSE(AtEndOfDataFile());
    ReadAll(1);
    EXPECT_TRUE(AtEndOfDataFile());
}

TEST_F(PackTest, NotFoundIsLogged) {
    UsePack(GameFiles());
    CaptureLog();
    FileCursor info;
    EXPECT_FALSE(OpenDataFile("Data/../Data.bin", &info));
    EXPECT_FALSE(OpenDataFile("Data/Game/Missing.bin", &info));
    EXPECT_TRUE(OpenDataFile("Data/Game/GameConfig.bin", &info));
    std::string log = ReadText("log.txt");
    EXPECT_NE(log.find("Couldn't load file 'Data/../Data.bin'"), std::string::npos) << log;
    EXPECT_NE(log.find("Couldn't load file 'Data/Game/Missing.bin'"), std::string::npos) << log;
    EXPECT_NE(log.find("Loaded File 'Data/Game/GameConfig.bin'"), std::string::npos) << log;
}

// A pack beyond 32-bit offsets cannot be read; the reason is said once, on
// standard error, instead of every file going missing without a word. The
// file is sparse: nothing near 2 GB is written.
TEST_F(PackTest, APackOverTwoGigabytesIsNamedAsTheCause) {
    UsePack(GameFiles());
    std::filesystem::resize_file("Data.bin", (uint64_t(1) << 31) + 100);
    ::testing::internal::CaptureStderr();
    FileCursor info;
    EXPECT_FALSE(OpenDataFile("Data/Game/GameConfig.bin", &info));
    EXPECT_FALSE(OpenDataFile("Data/Game/GameConfig.bin", &info));
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(DataPackProblem(), nullptr);
    const std::string problem = DataPackProblem();
    EXPECT_NE(problem.find("'Data.bin' holds 2147483748 bytes"), std::string::npos) << problem;
    EXPECT_NE(problem.find("more than the 2 GB"), std::string::npos) << problem;
    EXPECT_EQ(err, problem + "\n");
    // A pack that fits says nothing.
    UsePack(GameFiles());
    SetDataPackName("Data.bin");
    EXPECT_TRUE(OpenDataFile("Data/Game/GameConfig.bin", &info));
    EXPECT_EQ(DataPackProblem(), nullptr);
}

// Damaged packs: every lookup fails cleanly and nothing outside the pack is read.
TEST_F(PackTest, DamagedPacksFindNothingOutsideThemselves) {
    std::string error;
    ASSERT_TRUE(
        WritePack({{"Data/Game/A.bin", Pattern(40, 9)}, {"Data/Game/B.bin", Pattern(40, 8)}},
                  "Good.bin", &error));
    const std::vector<uint8_t> good = ReadBytes("Good.bin");
    auto put32 = [](std::vector<uint8_t>* v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i) (*v)[at + i] = static_cast<uint8_t>(x >> (8 * i));
    };
    const size_t dirOffsetAt = 5 + 1 + strlen("Data/Game/");
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"header cut", {good.begin(), good.begin() + 3}});
    cases.push_back({"directory table cut", {good.begin(), good.begin() + 10}});
    cases.push_back({"data cut inside B", {good.begin(), good.end() - 10}});
    std::vector<uint8_t> v = good;
    put32(&v, 0, 0x7FFFFFF0);
    cases.push_back({"data offset beyond the end", v});
    v = good;
    put32(&v, dirOffsetAt, 0x10000000);
    cases.push_back({"directory offset beyond the end", v});
    v = good;
    v[4] = 200; // more directories than the table holds
    cases.push_back({"directory count too large", v});
    v = good;
    put32(&v, good.size() - 40 - 4, 0xFFFFFFF0); // B's size
    cases.push_back({"file size beyond the end", v});
    v = good;
    v[5] = 250; // directory name length: runs over the whole table
    cases.push_back({"directory name of 250 characters", v});

    for (const Case& c : cases) {
        WriteBytes("Data.bin", c.Bytes);
        engine::Engine.PackInUse = true;
        FileCursor info;
        EXPECT_FALSE(OpenDataFile("Data/Game/B.bin", &info)) << c.Name;
        StreamFile s = {};
        EXPECT_FALSE(OpenStream("Data/Game/B.bin", &s)) << c.Name;
    }
    // A 79-character name is inside the format, 80 is not.
    std::string name79 = "Data/Game/" + std::string(79, 'x');
    std::string name80 = "Data/Game/" + std::string(80, 'x');
    EXPECT_TRUE(WritePack({{name79, {1}}}, "Data.bin", &error)) << error;
    EXPECT_FALSE(WritePack({{name80, {1}}}, "Other.bin", &error));
    FileCursor info;
    EXPECT_TRUE(OpenDataFile(name79.c_str(), &info));
    EXPECT_FALSE(OpenDataFile(name80.c_str(), &info));
}

// Every single-byte corruption and every truncation of a small pack: lookups
// either fail or find a file lying wholly inside the pack, and reading it
// never goes past its end (run under the address sanitizer to see the rest).
TEST_F(PackTest, CorruptedAndTruncatedPacksStayInBounds) {
    std::string error;
    const std::vector<PackSource> files = {{"Data/A/One.bin", Pattern(9, 1)},
                                           {"Data/A/Two.bin", Pattern(5, 2)},
                                           {"Data/B/Three.ogg", Pattern(7, 3)},
                                           {"Data/C/Four.bin", Pattern(6, 4)}};
    ASSERT_TRUE(WritePack(files, "Good.bin", &error));
    const std::vector<uint8_t> good = ReadBytes("Good.bin");
    std::vector<std::vector<uint8_t>> variants;
    for (size_t i = 0; i < good.size(); ++i) {
        for (int value : {0x00, 0xFF, good[i] + 1, good[i] ^ 0x20}) {
            std::vector<uint8_t> v = good;
            v[i] = static_cast<uint8_t>(value);
            variants.push_back(v);
        }
        variants.push_back(std::vector<uint8_t>(good.begin(), good.begin() + i));
    }
    engine::Engine.PackInUse = true;
    uint8_t bytes[64];
    for (const std::vector<uint8_t>& v : variants) {
        WriteBytes("Data.bin", v);
        for (const PackSource& f : files) {
            FileCursor info;
            if (OpenDataFile(f.Path.c_str(), &info)) {
                ASSERT_GE(info.PackedOffset, PACK_HEADER_SIZE);
                ASSERT_LE(static_cast<size_t>(info.PackedOffset) + info.Size, v.size());
                ReadDataFile(bytes, std::min<int32_t>(info.Size + 8, sizeof(bytes)));
            }
            StreamFile s = {};
            if (OpenStream(f.Path.c_str(), &s)) {
                ASSERT_LE(static_cast<size_t>(s.PackedOffset) + s.PackedSize, v.size());
                ASSERT_LE(ReadStream(&s, bytes, sizeof(bytes)), s.PackedSize);
                CloseStream(&s);
            }
        }
    }
}

} // namespace
} // namespace koral::file::testing
