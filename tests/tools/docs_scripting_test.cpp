// docs/scripting.md against the engine: its generated tables must be what
// `koral-tool script vocab --markdown` prints now, and every ```koral example
// must compile without a single complaint from `koral-tool script check`.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// GeneratedSection looks for these exact strings and takes the first match of each, so a change in
// spacing or case hides the tables from the test.
const char* const BeginMarker = "<!-- vocab:begin -->";
const char* const EndMarker = "<!-- vocab:end -->";

// A file that can't be opened gives an empty string, not an error. The tests notice it later, as
// missing markers or an empty list of examples.
std::string ReadText(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    return text.str();
}

std::string ScriptingDoc() {
    return ReadText(fs::path(KORAL_SOURCE_DIR) / "docs" / "scripting.md");
}

// Runs koral-tool with args; stdout and stderr together into *output.
int RunTool(const std::string& args, std::string* output) {
    // popen captures stdout alone. Without the redirect, complaints on stderr would escape the
    // check for empty output.
    std::string command = std::string(KORAL_TOOL_PATH) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // -1 can't be mistaken for an exit code, which is 0 to 255. A tool killed by a signal gives
    // the same value below.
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
    // Step past the marker itself, so the section starts with the text behind it.
    begin += strlen(BeginMarker);
    std::string section = doc.substr(begin, end - begin);
    size_t first = section.find_first_not_of('\n');
    size_t last = section.find_last_not_of('\n');
    // A section of nothing but newlines is empty, yet *found stays true: the markers are there.
    if (first == std::string::npos) return "";
    // Exactly one newline ends the result: "\n\n| a |\n\n" becomes "| a |\n". The comparison with
    // the tool's output is exact, so this newline counts.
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
            // A prefix test: any line that starts with three backticks closes the block, whatever
            // follows them.
            if (line.rfind("```", 0) == 0)
                open = nullptr;
            else
                open->Text += line + "\n";
        } else if (line == "```koral") {
            examples.push_back({number, ""});
            // The pointer stays valid because nothing is pushed while a block is open; the next
            // push_back, which may move the elements, comes only after the fence has closed.
            open = &examples.back();
        }
    }
    // A block whose closing fence is missing is kept, with the text up to the end of the document.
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
    // Exactly 1 is a refusal by the tool; a crash would give -1 from RunTool.
    EXPECT_EQ(RunTool("script vocab --html", &output), 1);
    EXPECT_NE(output.find("--html"), std::string::npos) << output;
}

TEST(ScriptingDoc, EveryKoralExampleCompilesCleanly) {
    std::vector<Example> examples = CompilableExamples(ScriptingDoc());
    ASSERT_FALSE(examples.empty()) << "no ```koral block found in docs/scripting.md";
    fs::path dir = fs::temp_directory_path() / ("koral-docscript-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const Example& example : examples) {
        // The fence's line number makes each name unique and leads from a tool message back to the
        // example.
        fs::path file = dir / ("example-" + std::to_string(example.Line) + ".txt");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the tool reads it.
        std::ofstream(file, std::ios::binary) << example.Text;
        std::string output;
        int status = RunTool("script check " + file.string(), &output);
        EXPECT_EQ(status, 0) << "the ```koral block at docs/scripting.md:" << example.Line
                             << " does not compile cleanly:\n"
                             << output;
        // Exit status 0 is not enough: a warning that leaves the status at 0 fails here.
        EXPECT_EQ(output, "") << "docs/scripting.md:" << example.Line;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
