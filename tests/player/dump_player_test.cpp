// koral-tool run --dump-player: a stage whose act places the player start;
// after the run every field of player record 0 is printed.
#include "common/game_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

void Text(std::string* out, const std::string& s) {
    out->push_back(char(s.size()));
    *out += s;
}

// One stage list entry: folder "Test", act 1.
std::string GameConfig() {
    std::string b;
    Text(&b, "Player Dump");
    Text(&b, "");
    Text(&b, "");
    b.append(4, '\0'); // scripts, variables, sound effects, players
    b.push_back(1);
    Text(&b, "Test");
    Text(&b, "1");
    Text(&b, "TEST STAGE");
    b.push_back(0);
    b.append(3, '\0');
    return b;
}

// An act of 2 x 2 empty chunks with the player start at (100, 50).
std::string Act() {
    std::string b;
    Text(&b, "TEST");
    b += std::string("\0\1\2\3", 4); // layer slots
    b.push_back(0);                  // plane split
    b.push_back(2);
    b.push_back(2);
    b.append(2 * 2 * 2, '\0'); // chunk numbers
    b.push_back(0);            // no type names
    b += std::string("\0\1", 2);
    b += std::string("\1\0\0\x64\0\x32", 6); // type 1, property 0, x 100, y 50
    return b;
}

std::string RunTool(const fs::path& dir, const std::string& args) {
    const std::string command =
        std::string(KORAL_TOOL_PATH) + " run " + dir.string() + " " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    if (!pipe) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return out;
}

} // namespace

TEST(DumpPlayer, PrintsEveryFieldOfPlayerZero) {
    const koral::testing::GameFolder folder("player");
    const fs::path dir = folder.Path();
    folder.Write("Data/Game/GameConfig.bin", GameConfig());
    folder.Write("Data/Stages/Test/Act1.bin", Act());
    // Masks of 1024 tiles on two paths with no solid column: nothing collides.
    folder.Write("Data/Stages/Test/CollisionMasks.bin", std::string(1024 * 2 * 15, '\0'));

    const std::string out = RunTool(dir, "--list 0 --pos 0 --frames 3 --dump-player");
    std::map<std::string, std::string> fields;
    size_t start = 0, lines = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        if (line.rfind("player ", 0) != 0) continue;
        ++lines;
        const size_t space = line.find(' ', 7);
        fields[line.substr(7, space - 7)] = line.substr(space + 1);
    }
    EXPECT_EQ(lines, 53u) << out;
    EXPECT_EQ(fields.size(), 53u);
    // The act's player start and its constants; no script moves the player.
    EXPECT_EQ(fields["XPos"], std::to_string(100 * 65536));
    EXPECT_EQ(fields["YPos"], std::to_string(50 * 65536));
    EXPECT_EQ(fields["TopSpeed"], std::to_string(0x60000));
    EXPECT_EQ(fields["JumpStrength"], std::to_string(0x68000));
    EXPECT_EQ(fields["Gravity"], "1");
    EXPECT_EQ(fields["Visible"], "1");
    EXPECT_EQ(fields["Flailing0"], "0");
    EXPECT_EQ(fields["Flailing2"], "0");
    EXPECT_EQ(fields["CollisionMode"], "0");

    EXPECT_EQ(RunTool(dir, "--list 0 --pos 0 --frames 1").find("player "), std::string::npos);
}
