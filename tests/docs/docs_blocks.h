#pragma once
// Reading the docs as the tests run them: whole files, the file blocks a doc
// gives ("<!-- file: PATH -->" and the fenced block after it), and shell
// commands with their output.

#include "common/game_folder.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace koral::docs {

inline std::string ReadText(const std::filesystem::path& path) {
    return koral::testing::ReadFile(path);
}

struct DocFile {
    std::string Path;
    std::string Text;
};

// Every "<!-- file: PATH -->" line directly followed by a fenced block, in
// document order, with the block's text.
inline std::vector<DocFile> FileBlocks(const std::string& markdown) {
    std::vector<DocFile> files;
    std::istringstream in(markdown);
    std::string line, pending;
    const std::string marker = "<!-- file: ";
    while (std::getline(in, line)) {
        if (line.rfind(marker, 0) == 0) {
            pending = line.substr(marker.size(), line.find(" -->") - marker.size());
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            std::string body;
            while (std::getline(in, line) && line != "```") body += line + "\n";
            if (!pending.empty()) files.push_back({pending, body});
        }
        pending.clear();
    }
    return files;
}

// Runs `command` with /bin/sh in `folder`, headless, in the C locale; its
// stdout and stderr together go to *output. Returns the exit status (-1 when
// the shell did not exit normally).
inline int RunIn(const std::filesystem::path& folder, const std::string& command,
                 std::string* output) {
    const std::filesystem::path out = folder / ".command-output";
    // The braces and the newline keep a trailing "# comment" of the command
    // from swallowing the redirection.
    const std::string shell = "cd '" + folder.string() +
                              "' && export LC_ALL=C SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                              "&& { " +
                              command + "\n} > '" + out.string() + "' 2>&1";
    const int status = std::system(shell.c_str());
    *output = ReadText(out);
    std::error_code ec;
    std::filesystem::remove(out, ec);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace koral::docs
