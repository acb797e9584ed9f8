// docs/tools.md, run as a reader would: in a fresh folder holding the
// tutorial's game sources, every example block marked "<!-- run -->" runs in
// document order, each command with the tool from this build, and must exit
// as the doc says (0 unless it shows "# (exit status N)") and print what the
// doc shows after it. A shell block must say whether it runs: the ones that
// open a window carry "<!-- not run: REASON -->" and are listed when skipped.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "docs_blocks.h"

namespace fs = std::filesystem;
using koral::docs::DocFile;

namespace {

struct Step {
    int Line = 0;                   // line of the command in docs/tools.md
    std::string Command;            // continuation lines joined
    std::vector<std::string> Shown; // the "# ..." lines after it, without "# "
    int Status = 0;
};

struct Manual {
    std::vector<Step> Steps;
    std::vector<std::string> NotRun; // "line N: reason"
    std::vector<int> Unmarked;       // lines of sh blocks with no run marker
};

Manual ReadManual(const std::string& markdown) {
    Manual m;
    std::istringstream in(markdown);
    std::string line, marker;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("<!-- ", 0) == 0) {
            marker = line;
            continue;
        }
        if (line.rfind("```", 0) != 0) {
            if (!line.empty()) marker.clear();
            continue;
        }
        const bool shell = line == "```sh";
        const int open = number;
        std::vector<std::pair<int, std::string>> body;
        while (std::getline(in, line) && (++number, line != "```")) body.push_back({number, line});
        if (shell && marker == "<!-- run -->") {
            for (size_t i = 0; i < body.size(); ++i) {
                const std::string& text = body[i].second;
                if (text.empty()) continue;
                if (text[0] == '#') {
                    if (m.Steps.empty()) continue;
                    std::string shown = text.size() > 2 ? text.substr(2) : "";
                    int status = 0;
                    if (sscanf(shown.c_str(), "(exit status %d)", &status) == 1)
                        m.Steps.back().Status = status;
                    else
                        m.Steps.back().Shown.push_back(shown);
                    continue;
                }
                Step step;
                step.Line = body[i].first;
                step.Command = text;
                while (!step.Command.empty() && step.Command.back() == '\\' && i + 1 < body.size())
                    step.Command.back() = ' ', step.Command += body[++i].second;
                m.Steps.push_back(step);
            }
        } else if (shell && marker.rfind("<!-- not run: ", 0) == 0) {
            m.NotRun.push_back("docs/tools.md:" + std::to_string(open) + ": " +
                               marker.substr(14, marker.size() - 14 - 4));
        } else if (shell) {
            m.Unmarked.push_back(open);
        }
        marker.clear();
    }
    return m;
}

// The command with "koral-tool" (at the start or after a blank) replaced by
// this build's tool.
std::string WithThisBuild(const std::string& command) {
    std::string out;
    const std::string name = "koral-tool ";
    for (size_t i = 0; i < command.size();) {
        if (command.compare(i, name.size(), name) == 0 && (i == 0 || command[i - 1] == ' ')) {
            out += std::string(KORAL_TOOL_PATH) + " ";
            i += name.size();
        } else {
            out += command[i++];
        }
    }
    return out;
}

// Whether the printed lines match the shown ones: "..." alone stands for any
// number of lines, a shown line ending in "..." for a line starting with what
// comes before it, one starting with "..." for a line ending with the rest.
bool LinesMatch(const std::vector<std::string>& shown, size_t s,
                const std::vector<std::string>& printed, size_t p) {
    if (s == shown.size()) return p == printed.size();
    if (shown[s] == "...") {
        for (size_t skip = p; skip <= printed.size(); ++skip)
            if (LinesMatch(shown, s + 1, printed, skip)) return true;
        return false;
    }
    if (p == printed.size()) return false;
    const std::string& want = shown[s];
    const std::string& got = printed[p];
    bool same = got == want;
    if (want.size() > 3 && want.compare(want.size() - 3, 3, "...") == 0)
        same = got.rfind(want.substr(0, want.size() - 3), 0) == 0;
    else if (want.size() > 3 && want.compare(0, 3, "...") == 0)
        same = got.size() >= want.size() - 3 &&
               got.compare(got.size() - (want.size() - 3), want.size() - 3, want, 3) == 0;
    return same && LinesMatch(shown, s + 1, printed, p + 1);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

TEST(ToolsManual, ShownOutputMatchingHandlesEllipses) {
    const std::vector<std::string> printed = {"a 1", "b", "c", "d 4"};
    struct Case {
        std::vector<std::string> Shown;
        bool Match;
    } cases[] = {
        {{"a 1", "b", "c", "d 4"}, true},
        {{"a 1", "...", "d 4"}, true},
        {{"a ...", "..."}, true},
        {{"...", "c", "d ..."}, true},
        {{"a 1", "b"}, false},
        {{"a 1", "...", "c"}, false},
        {{"b", "..."}, false},
        {{"a 2...", "..."}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(LinesMatch(c.Shown, 0, printed, 0), c.Match);
}

TEST(ToolsManual, EveryExampleRunsAsShown) {
    const fs::path source(KORAL_SOURCE_DIR);
    const Manual manual = ReadManual(koral::docs::ReadText(source / "docs/tools.md"));
    EXPECT_TRUE(manual.Unmarked.empty())
        << "a sh block of docs/tools.md (first at line "
        << (manual.Unmarked.empty() ? 0 : manual.Unmarked[0])
        << ") has neither <!-- run --> nor <!-- not run: REASON --> before it";
    for (const std::string& skipped : manual.NotRun) std::cout << "[ not run ] " << skipped << "\n";

    const koral::testing::GameFolder folder("toolsdoc");
    const fs::path dir = folder.Path();
    std::vector<DocFile> files =
        koral::docs::FileBlocks(koral::docs::ReadText(source / "docs/tutorial.md"));
    for (const DocFile& f :
         koral::docs::FileBlocks(koral::docs::ReadText(source / "docs/tools.md")))
        files.push_back(f);
    ASSERT_FALSE(files.empty());
    for (const DocFile& f : files) folder.Write(f.Path, f.Text);

    std::vector<std::string> used;
    for (const Step& step : manual.Steps) {
        SCOPED_TRACE("docs/tools.md:" + std::to_string(step.Line) + ": " + step.Command);
        std::string printed;
        const int status = koral::docs::RunIn(dir, WithThisBuild(step.Command), &printed);
        ASSERT_EQ(status, step.Status) << printed;
        if (!step.Shown.empty()) {
            std::string shown;
            for (const std::string& s : step.Shown) shown += s + "\n";
            EXPECT_TRUE(LinesMatch(step.Shown, 0, Lines(printed), 0))
                << "the doc shows:\n"
                << shown << "the command printed:\n"
                << printed;
        }
        std::istringstream words(step.Command);
        std::string first, second;
        words >> first >> second;
        if (first == "koral-tool") used.push_back(second);
    }
    for (const char* command :
         {"forge", "pack", "script", "image", "stage", "mods", "run", "bench"})
        EXPECT_NE(std::find(used.begin(), used.end(), command), used.end())
            << "no example runs koral-tool " << command;
}

} // namespace
