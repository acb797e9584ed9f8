// docs/tutorial.md, followed as a reader would: every file it gives is written
// into a fresh folder and every command it shows runs there, in order. The
// tutorial keeps working as long as this passes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TutorialFile {
    std::string Path;
    std::string Text;
};

struct Tutorial {
    std::vector<TutorialFile> Files;
    std::vector<std::string> Commands; // one per line of the sh blocks
    int Untested = 0;                  // blocks that are neither a file nor sh commands
};

// Files come as a line "<!-- file: PATH -->" and the fenced block after it;
// commands are the lines of the ```sh blocks.
Tutorial ReadTutorial(const std::string& markdown) {
    Tutorial t;
    std::istringstream in(markdown);
    std::string line, pendingPath;
    const std::string marker = "<!-- file: ";
    while (std::getline(in, line)) {
        if (line.rfind(marker, 0) == 0) {
            size_t end = line.find(" -->");
            pendingPath = line.substr(marker.size(), end - marker.size());
            continue;
        }
        if (line.rfind("```", 0) != 0) {
            pendingPath.clear();
            continue;
        }
        const bool shell = line == "```sh";
        std::string body;
        while (std::getline(in, line) && line != "```") body += line + "\n";
        if (!pendingPath.empty()) {
            t.Files.push_back({pendingPath, body});
        } else if (shell) {
            std::istringstream lines(body);
            std::string command;
            while (std::getline(lines, command))
                if (!command.empty() && command[0] != '#') t.Commands.push_back(command);
        } else {
            ++t.Untested;
        }
        pendingPath.clear();
    }
    return t;
}

std::string ReadText(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The command as the test runs it: koral-tool from this build instead of the
// reader's build/ folder.
std::string WithThisBuild(std::string command) {
    const std::string tool = "build/koral-tool", path = KORAL_TOOL_PATH;
    for (size_t at = command.find(tool); at != std::string::npos;
         at = command.find(tool, at + path.size()))
        command.replace(at, tool.size(), path);
    return command;
}

class TutorialTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "koral-tutorial-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(TutorialTest, EveryStepWorksOnAFreshFolder) {
    const Tutorial t = ReadTutorial(ReadText(fs::path(KORAL_SOURCE_DIR) / "docs/tutorial.md"));
    ASSERT_GE(t.Files.size(), 8u);
    ASSERT_GE(t.Commands.size(), 4u);
    EXPECT_EQ(t.Untested, 0) << "every block of the tutorial is a file to save or commands to run";

    for (const TutorialFile& f : t.Files) {
        const fs::path relative(f.Path);
        ASSERT_FALSE(relative.is_absolute()) << f.Path;
        ASSERT_EQ(*relative.begin(), "mygame") << f.Path;
        ASSERT_FALSE(fs::exists(dir_ / relative)) << "given twice: " << f.Path;
        fs::create_directories((dir_ / relative).parent_path());
        std::ofstream(dir_ / relative, std::ios::binary) << f.Text;
    }

    std::string runOutput;
    bool ranHeadless = false, packed = false;
    for (const std::string& command : t.Commands) {
        // Playing in a window is the reader's last step, not the test's.
        if (command.find("build/koral-tool") == std::string::npos) {
            EXPECT_NE(command.find("../build/koral"), std::string::npos)
                << "a command this test does not know: " << command;
            continue;
        }
        const fs::path output = dir_ / "command.out";
        const std::string shell =
            "cd '" + dir_.string() + "' && " + WithThisBuild(command) + " > command.out 2>&1";
        const int status = system(shell.c_str());
        const std::string printed = ReadText(output);
        ASSERT_EQ(status, 0) << command << "\n" << printed;
        if (command.find(" run ") != std::string::npos) {
            runOutput = printed;
            ranHeadless = true;
        }
        if (command.find(" pack build ") != std::string::npos) packed = true;
    }
    ASSERT_TRUE(ranHeadless);
    ASSERT_TRUE(packed);

    // What the tutorial says the run shows: the hero standing on the grass
    // after walking through two gems, and a picture of the last frame.
    EXPECT_NE(runOutput.find("player Gravity 0\n"), std::string::npos) << runOutput;
    EXPECT_NE(runOutput.find("global Gems 2\n"), std::string::npos) << runOutput;
    const fs::path png = dir_ / "shots/frame-170.png";
    ASSERT_TRUE(fs::exists(png));
    EXPECT_GT(fs::file_size(png), 100u);
    EXPECT_GT(fs::file_size(dir_ / "out/Data.bin"), 0u);
}

} // namespace
