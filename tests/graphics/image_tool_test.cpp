// koral-tool image decode: size line, raw indices, errors.
#include "game_dir.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using koral::test::Bytes;

// Status is -1 when the shell could not be started or the tool did not exit normally, which no
// real exit code (0 to 255) can equal.
struct Result {
    int Status;
    std::string Out;
};

// The shell splits args, so a file name with spaces would need quotes. Error output is discarded,
// leaving Out to hold only what the tool prints on standard output.
Result RunTool(const std::string& args) {
    std::string cmd = std::string(KORAL_TOOL_PATH) + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    Result r{-1, ""};
    if (p == nullptr) return r;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) r.Out += buf;
    // Reading to the end first lets the tool finish writing before its wait status is collected.
    // That status is not the exit code itself and has to be unpacked.
    int st = pclose(p);
    r.Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// A file that cannot be opened gives an empty vector, which then fails the comparison in the test.
Bytes ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(ImageTool, DecodesEachFormat) {
    koral::test::GameDir dir;
    // Seven rows reach all four interlace passes (0; 4; 2, 6; 1, 3, 5), and MakeBmp stores the
    // 13-byte rows without padding.
    Bytes pixels = koral::test::TestPicture(13, 7, 8, 5);
    koral::test::GifOptions inter;
    inter.Interlaced = true;
    dir.Write("a.gif", koral::test::MakeGif(pixels, 13, 7, inter));
    dir.Write("a.bmp", koral::test::MakeBmp(pixels, 13, 7));
    // The stream is one literal 1, then 0xFF 2 5 for a run of five 2s, then 0xFF 0xFF as the end:
    // six pixels for 3 x 2.
    dir.Write("a.gfx", koral::test::MakeGfx(3, 2, {1, 0xFF, 2, 5, 0xFF, 0xFF}));
    dir.Write("pal.act", Bytes(768, 0x40));
    for (const char* name : {"a.gif", "a.bmp"}) {
        SCOPED_TRACE(name);
        Result r = RunTool(std::string("image decode ") + name + " --raw out.raw");
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Out, "13 7\n");
        EXPECT_EQ(ReadAll("out.raw"), pixels);
    }
    Result r = RunTool("image decode a.gfx --raw out.raw --png out.png --palette pal.act");
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "3 2\n");
    EXPECT_EQ(ReadAll("out.raw"), (Bytes{1, 2, 2, 2, 2, 2}));
    Bytes png = ReadAll("out.png");
    // Stops the test before png[1] is read from a missing or short file; a PNG signature is eight
    // bytes long.
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
}

// A bitmap the engine does not read fails with the reason, not as indices.
TEST(ImageTool, RefusedBitmapsNameTheReason) {
    koral::test::GameDir dir;
    const Bytes pixels = koral::test::TestPicture(4, 2, 8, 1);
    // The accepted form is 8 bits, compression 0 and a 40-byte header. The third case departs in
    // all three fields and expects the depth to be the one named.
    const struct {
        const char* Name;
        int Bits, Compression, HeaderSize;
        const char* Reason;
    } cases[] = {
        {"deep.bmp", 24, 0, 40, "24 bits per pixel"},
        {"rle.bmp", 8, 1, 40, "run-length compression"},
        {"fields.bmp", 32, 3, 124, "32 bits per pixel"},
        {"os2.bmp", 8, 0, 12, "an OS/2 header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        dir.Write(c.Name, koral::test::MakeBmp(pixels, 4, 2, c.Bits, c.Compression, c.HeaderSize));
        // RunTool drops error output, so this command is run by hand with both streams merged to
        // find the reason.
        const std::string cmd = std::string(KORAL_TOOL_PATH) + " image decode " + c.Name + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        const int st = pclose(p);
        EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 1);
        EXPECT_NE(out.find(std::string("BMP refused: ") + c.Reason), std::string::npos) << out;
    }
}

TEST(ImageTool, BadInputFailsWithOneLine) {
    koral::test::GameDir dir;
    dir.Write("flat.gfx", koral::test::MakeGfx(0, 3, {0xFF, 0xFF}));
    // A complete 13-byte header for a 1 x 1 picture with no colour table, followed by no image.
    dir.Write("none.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
    dir.Write("a.txt", Bytes{1, 2, 3});
    for (const char* args :
         {"image", "image decode", "image decode missing.gif", "image decode flat.gfx",
          "image decode none.gif", "image decode a.txt", "image decode flat.gfx --raw",
          "image decode flat.gfx --png x.png", "image decode flat.gfx --bogus 1"}) {
        SCOPED_TRACE(args);
        // Exactly 1 is required, so a tool killed by a signal, reported as -1, fails here too.
        EXPECT_EQ(RunTool(args).Status, 1);
    }
    EXPECT_EQ(RunTool("image --help").Status, 0);
}

} // namespace
