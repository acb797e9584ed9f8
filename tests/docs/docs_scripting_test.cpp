// docs/scripting.md against the engine: its generated tables must be what
// `koral-tool script vocab --markdown` prints now, every ```koral example
// must compile without a single complaint from `koral-tool script check`, and
// every ```koral-fragment excerpt must compile as the text says and, where its
// effect shows in variables, do what the text says in a running game.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "docs_blocks.h"

namespace fs = std::filesystem;

namespace {

const char* const BeginMarker = "<!-- vocab:begin -->";
const char* const EndMarker = "<!-- vocab:end -->";

std::string ScriptingDoc() {
    return koral::docs::ReadText(fs::path(KORAL_SOURCE_DIR) / "docs" / "scripting.md");
}

// Runs koral-tool with args; stdout and stderr together into *output.
int RunTool(const std::string& args, std::string* output) {
    std::string command = std::string(KORAL_TOOL_PATH) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char chunk[4096];
    size_t n;
    output->clear();
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) output->append(chunk, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text between the markers, without the blank lines the update script
// puts around the tables.
std::string GeneratedSection(const std::string& doc, bool* found) {
    size_t begin = doc.find(BeginMarker);
    size_t end = doc.find(EndMarker);
    *found = begin != std::string::npos && end != std::string::npos && end > begin;
    if (!*found) return "";
    begin += strlen(BeginMarker);
    std::string section = doc.substr(begin, end - begin);
    size_t first = section.find_first_not_of('\n');
    size_t last = section.find_last_not_of('\n');
    if (first == std::string::npos) return "";
    return section.substr(first, last - first + 1) + "\n";
}

struct Example {
    int Line; // line of the opening fence in docs/scripting.md
    std::string Text;
};

// Every fenced block opened with exactly ```koral (```koral-fragment blocks
// are excerpts and are not compiled).
std::vector<Example> CompilableExamples(const std::string& doc) {
    std::vector<Example> examples;
    std::istringstream lines(doc);
    std::string line;
    int number = 0;
    Example* open = nullptr;
    while (std::getline(lines, line)) {
        ++number;
        if (open) {
            if (line.rfind("```", 0) == 0)
                open = nullptr;
            else
                open->Text += line + "\n";
        } else if (line == "```koral") {
            examples.push_back({number, ""});
            open = &examples.back();
        }
    }
    return examples;
}

TEST(ScriptingDoc, GeneratedTablesMatchTheEngineVocabulary) {
    std::string tables;
    ASSERT_EQ(RunTool("script vocab --markdown", &tables), 0) << tables;
    bool found = false;
    std::string committed = GeneratedSection(ScriptingDoc(), &found);
    ASSERT_TRUE(found) << "docs/scripting.md lacks the vocab:begin / vocab:end markers";
    EXPECT_EQ(committed, tables)
        << "docs/scripting.md is out of date: run scripts/update-docs.sh and commit the result";
}

TEST(ScriptingDoc, VocabRefusesUnknownOptions) {
    std::string output;
    EXPECT_EQ(RunTool("script vocab --html", &output), 1);
    EXPECT_NE(output.find("--html"), std::string::npos) << output;
}

TEST(ScriptingDoc, EveryKoralExampleCompilesCleanly) {
    std::vector<Example> examples = CompilableExamples(ScriptingDoc());
    ASSERT_FALSE(examples.empty()) << "no ```koral block found in docs/scripting.md";
    const koral::testing::GameFolder folder("docscript");
    for (const Example& example : examples) {
        const fs::path file = folder / ("example-" + std::to_string(example.Line) + ".txt");
        koral::testing::WriteFile(file, example.Text);
        std::string output;
        int status = RunTool("script check " + file.string(), &output);
        EXPECT_EQ(status, 0) << "the ```koral block at docs/scripting.md:" << example.Line
                             << " does not compile cleanly:\n"
                             << output;
        EXPECT_EQ(output, "") << "docs/scripting.md:" << example.Line;
    }
}

// What the test wraps around an excerpt, and what it expects of it.
struct FragmentCase {
    const char* Name;                    // the "<!-- fragment: NAME -->" marker before the block
    const char* Aliases;                 // lines before the sub
    const char* Before;                  // lines before the excerpt, inside the sub
    const char* After;                   // lines after it: store what it did in ResultA..ResultC
    std::vector<std::string> Complaints; // what `script check` says, without "file:line: "
    std::vector<std::pair<std::string, int>> Results; // globals after the run; none: not run
};

const std::vector<FragmentCase>& FragmentCases() {
    static const std::vector<FragmentCase> cases = {
        {"write-back",
         "",
         "Object.XPos = 0x18000\n",
         "ResultA = Object.XPos\nResultB = TempValue0\n",
         {},
         {{"ResultA", 0x10000}, {"ResultB", 1}}},
        {"write-back-order",
         "",
         "ArrayPos0 = 10\nObject[10].Value0 = 20\nObject[20].Value0 = 5\n",
         "ResultA = ArrayPos0\nResultB = Object[20].Value0\nResultC = Object[10].Value0\n",
         {},
         {{"ResultA", 20}, {"ResultB", 20}, {"ResultC", 20}}},
        {"if-assignment",
         "",
         "Object.State = 0\n",
         "endif\nResultA = Object.Type\nResultB = Object.State\n",
         {"'ifObject.State=2' has no comparison ('=' alone is an assignment)",
          "unknown variable 'ifObject.State'"},
         {{"ResultA", 2}, {"ResultB", 0}}},
        {"name-rule", "", "TempValue0 = 0\n", "ResultA = TempValue0\n", {}, {{"ResultA", 2}}},
        {"strings", "", "", "", {"string without a closing quote"}, {}},
        {"activity-window", "", "", "endif\n", {}, {}},
        {"temp-object",
         "#alias 2:TYPE_SPARK\n",
         "Object.Direction = 1\n",
         "ResultA = Object[TempObjectPos].Type\nResultB = Object[TempObjectPos].Direction\n",
         {},
         {{"ResultA", 2}, {"ResultB", 1}}},
    };
    return cases;
}

// The excerpt after "<!-- fragment: NAME -->", or "<missing>".
std::string FragmentText(const std::string& doc, const std::string& name) {
    const std::string marker = "<!-- fragment: " + name + " -->\n```koral-fragment\n";
    size_t at = doc.find(marker);
    if (at == std::string::npos) return "<missing>";
    at += marker.size();
    size_t end = doc.find("```", at);
    return end == std::string::npos ? "<missing>" : doc.substr(at, end - at);
}

// A one-stage game whose object (type 3, after an empty type 2) runs the
// excerpt once, on its first frame, between the case's lines.
void WriteProbeGame(const fs::path& src, const FragmentCase& c, const std::string& excerpt) {
    using koral::testing::WriteFile;
    WriteFile(src / "game.txt", "title \"Probe\"\n"
                                "script Global/Empty.txt\n"
                                "script Global/Probe.txt\n"
                                "variable Done 0\n"
                                "variable ResultA 0\n"
                                "variable ResultB 0\n"
                                "variable ResultC 0\n"
                                "stage presentation Lab 1 \"LAB\" 0\n");
    WriteFile(src / "scripts/Global/Empty.txt", "subObjectMain\nendsub\n");
    WriteFile(src / "scripts/Global/Probe.txt",
              std::string(c.Aliases) + "subObjectMain\nif Done == 0\nDone = 1\n" + c.Before +
                  excerpt + c.After + "endif\nendsub\n");
    WriteFile(src / "stages/Lab/stage.txt", "globals yes\n");
    WriteFile(src / "stages/Lab/tiles.txt", "key g 128\n");
    WriteFile(src / "stages/Lab/act1.txt",
              "title \"LAB-1\"\nslots 0 9 9 9\nmap\n.\nend\nobject Probe 0 160 120\n");
}

TEST(ScriptingDoc, EveryExcerptCompilesAndBehavesAsDescribed) {
    const std::string doc = ScriptingDoc();
    int blocks = 0;
    for (size_t at = doc.find("```koral-fragment\n"); at != std::string::npos;
         at = doc.find("```koral-fragment\n", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, static_cast<int>(FragmentCases().size()))
        << "every ```koral-fragment block needs a <!-- fragment: NAME --> line and a case here";

    const std::string tool = KORAL_TOOL_PATH;
    for (const FragmentCase& c : FragmentCases()) {
        SCOPED_TRACE(c.Name);
        const std::string excerpt = FragmentText(doc, c.Name);
        ASSERT_NE(excerpt, "<missing>");
        const koral::testing::GameFolder folder("fragment");
        const fs::path dir = folder.Path();
        WriteProbeGame(dir / "src", c, excerpt);
        std::string printed;
        ASSERT_EQ(koral::docs::RunIn(dir, tool + " forge src out", &printed), 0) << printed;

        const int status = koral::docs::RunIn(
            dir,
            tool +
                " script check src/scripts/Global/Probe.txt --config out/Data/Game/GameConfig.bin",
            &printed);
        std::vector<std::string> complaints;
        std::istringstream lines(printed);
        std::string line;
        while (std::getline(lines, line)) {
            size_t colon = line.find(": ");
            complaints.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
        }
        EXPECT_EQ(complaints, c.Complaints) << printed;
        EXPECT_EQ(status, c.Complaints.empty() ? 0 : 1);

        if (!c.Results.empty()) {
            ASSERT_EQ(
                koral::docs::RunIn(
                    dir, tool + " run out --list 0 --pos 0 --frames 2 --dump-globals", &printed),
                0)
                << printed;
            for (const auto& [name, value] : c.Results)
                EXPECT_NE(printed.find("global " + name + " " + std::to_string(value) + "\n"),
                          std::string::npos)
                    << name << " should be " << value << "\n"
                    << printed;
        }
    }
}

} // namespace
