// docs/tutorial.md, followed as a reader would: every file it gives is written
// into a fresh folder and every command it shows runs there, in order. The
// tutorial keeps working as long as this passes. The README's summary of the
// same steps then runs in the folder the tutorial left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../docs/docs_blocks.h"

namespace fs = std::filesystem;

namespace {

struct TutorialFile {
    std::string Path;
    std::string Text;
};

struct Tutorial {
    std::vector<TutorialFile> Files;
    std::vector<std::string> Commands;    // one per line of the sh blocks
    int Untested = 0;                     // blocks that are neither a file nor sh commands
    std::vector<std::string> Uncaptioned; // files whose path the reader does not see
};

// Files come as a line "<!-- file: PATH -->" and the fenced block after it;
// commands are the lines of the ```sh blocks.
Tutorial ReadTutorial(const std::string& markdown) {
    Tutorial t;
    std::istringstream in(markdown);
    std::string line, previous, pendingPath;
    const std::string marker = "<!-- file: ";
    while (previous = line, std::getline(in, line)) {
        if (line.rfind(marker, 0) == 0) {
            size_t end = line.find(" -->");
            pendingPath = line.substr(marker.size(), end - marker.size());
            // The marker is hidden in the rendered page: the line above it
            // must show the path.
            if (previous != "File `" + pendingPath + "`:") t.Uncaptioned.push_back(pendingPath);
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

// The command lines of the sh block after the line `marker` (none when the
// marker is missing).
std::vector<std::string> CommandsAfter(const std::string& markdown, const std::string& marker) {
    std::vector<std::string> commands;
    size_t at = markdown.find("\n" + marker + "\n```sh\n");
    if (at == std::string::npos) return commands;
    std::istringstream in(markdown.substr(markdown.find("```sh\n", at) + 6));
    std::string line;
    while (std::getline(in, line) && line != "```")
        if (!line.empty() && line[0] != '#') commands.push_back(line);
    return commands;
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
    // Runs the reader's commands in order in the folder; each must exit 0.
    // Playing in a window is the reader's last step, not the test's.
    void RunCommands(const std::vector<std::string>& commands) {
        for (const std::string& command : commands) {
            // Besides the tool, a reader only moves files (mv) and plays.
            if (command.find("build/koral-tool") == std::string::npos &&
                command.rfind("mv ", 0) != 0) {
                EXPECT_NE(command.find("../build/koral)"), std::string::npos)
                    << "a command this test does not know: " << command;
                std::cout << "[ not run ] opens a window: " << command << "\n";
                continue;
            }
            std::string printed;
            ASSERT_EQ(koral::docs::RunIn(dir_, WithThisBuild(command), &printed), 0)
                << command << "\n"
                << printed;
            if (command.find(" run ") != std::string::npos) runOutput_ = printed;
            if (command.find(" pack build ") != std::string::npos) packed_ = true;
        }
    }

    koral::testing::GameFolder folder_{"tutorial"};
    const fs::path dir_ = folder_.Path();
    std::string runOutput_;
    bool packed_ = false;
};

TEST_F(TutorialTest, EveryStepWorksOnAFreshFolder) {
    const Tutorial t =
        ReadTutorial(koral::docs::ReadText(fs::path(KORAL_SOURCE_DIR) / "docs/tutorial.md"));
    ASSERT_GE(t.Files.size(), 8u);
    ASSERT_GE(t.Commands.size(), 4u);
    EXPECT_EQ(t.Untested, 0) << "every block of the tutorial is a file to save or commands to run";
    for (const std::string& path : t.Uncaptioned)
        ADD_FAILURE() << "no visible line \"File `" << path << "`:\" above its block";

    for (const TutorialFile& f : t.Files) {
        const fs::path relative(f.Path);
        ASSERT_FALSE(relative.is_absolute()) << f.Path;
        ASSERT_EQ(*relative.begin(), "mygame") << f.Path;
        ASSERT_FALSE(fs::exists(dir_ / relative)) << "given twice: " << f.Path;
        folder_.Write(relative, f.Text);
    }

    ASSERT_NO_FATAL_FAILURE(RunCommands(t.Commands));
    ASSERT_FALSE(runOutput_.empty());
    ASSERT_TRUE(packed_);

    // What the tutorial says the run shows: the hero standing on the grass
    // after walking through two gems, and a picture of the last frame.
    EXPECT_NE(runOutput_.find("player Gravity 0\n"), std::string::npos) << runOutput_;
    EXPECT_NE(runOutput_.find("global Gems 2\n"), std::string::npos) << runOutput_;
    const fs::path png = dir_ / "shots/frame-170.png";
    ASSERT_TRUE(fs::exists(png));
    EXPECT_GT(fs::file_size(png), 100u);
    EXPECT_GT(fs::file_size(dir_ / "out/Data.bin"), 0u);

    // The README's summary of the same steps runs in the folder the tutorial
    // left.
    const std::vector<std::string> readme =
        CommandsAfter(koral::docs::ReadText(fs::path(KORAL_SOURCE_DIR) / "README.md"),
                      "<!-- run: in the tutorial's folder -->");
    ASSERT_GE(readme.size(), 4u);
    packed_ = false;
    RunCommands(readme);
    EXPECT_TRUE(packed_);
}

} // namespace
