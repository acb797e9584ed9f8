// Scripts in a whole game run by koral-tool: a global object's startup sub
// changes global variables, and --dump-globals prints them in table order.
#include "common/game_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void Text(std::string* out, const std::string& s) {
    out->push_back(static_cast<char>(s.size()));
    *out += s;
}

void BigEndian(std::string* out, int32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<char>((v >> shift) & 0xFF));
}

// One global object script, the globals Score = 5 and Lives = 3, one stage.
std::string GameConfig() {
    std::string b;
    Text(&b, "Globals Test");
    Text(&b, "");
    Text(&b, "");
    b.push_back(1);
    Text(&b, "Counter.txt");
    b.push_back(2);
    Text(&b, "Score");
    BigEndian(&b, 5);
    Text(&b, "Lives");
    BigEndian(&b, 3);
    b.push_back(0); // sound effects
    b.push_back(0); // players
    const int counts[4] = {1, 0, 0, 0};
    for (int list = 0; list < 4; ++list) {
        b.push_back(static_cast<char>(counts[list]));
        for (int i = 0; i < counts[list]; ++i) {
            Text(&b, "Empty");
            Text(&b, "1");
            Text(&b, "EMPTY");
            b.push_back(0);
        }
    }
    return b;
}

// Asks for the global objects; no colours' worth of change, no scripts, no sounds.
std::string StageConfig() {
    std::string b(1, '\1');
    b.append(32 * 3, '\0');
    b.push_back(0);
    b.push_back(0);
    return b;
}

const char* const CounterScript = "// runs once per stage load\n"
                                  "subObjectStartup\n"
                                  "  Score += 37\n"
                                  "  Lives = Score\n"
                                  "  Lives -= 40 // 2\n"
                                  "endsub\n";

TEST(InterpreterRunTool, DumpGlobalsPrintsTheValuesScriptsLeft) {
    const koral::testing::GameFolder folder("globals");
    const fs::path dir = folder.Path();
    folder.Write("Data/Game/GameConfig.bin", GameConfig());
    folder.Write("Data/Stages/Empty/StageConfig.bin", StageConfig());
    folder.Write("Data/Scripts/Counter.txt", CounterScript);

    const std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") +
                            KORAL_TOOL_PATH + " run " + dir.string() +
                            " --list 0 --pos 0 --frames 3 --dump-globals >" +
                            (dir / "out.txt").string() + " 2>&1";
    const int status = std::system(cmd.c_str());
    const std::string out = folder.Read("out.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("global Score 42\nglobal Lives 2\n"), std::string::npos) << out;
}

} // namespace
