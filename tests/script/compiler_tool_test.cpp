// koral-tool script compile / check / grammar, run as a separate process.
#include "common/game_folder.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

// Status is the exit status, or -1 when the tool could not be started or did not exit normally, a
// value that no expected status here equals.
struct Result {
    int Status;
    std::string Output;
};

// The command goes through a shell, so arguments are split at blanks, and 2>&1 puts error messages
// into the same Output as normal ones.
Result RunTool(const std::string& arguments) {
    std::string command = std::string(KORAL_TOOL_PATH) + " script " + arguments + " 2>&1";
    Result result = {-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) result.Output.append(chunk, n);
    // The pipe has been read to its end by now. Waiting for the child earlier could hang, since it
    // blocks once the pipe is full.
    int status = pclose(pipe);
    // WEXITSTATUS means something only after a normal exit; a tool ended by a signal gives -1.
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Writes a file into a folder the program's tests share; returns its path.
std::string WriteTemp(const std::string& name, const std::string& bytes) {
    // Static, so the folder lives until the process ends and the returned paths stay valid while
    // the tool reads them.
    static const koral::testing::GameFolder folder("script-tool");
    folder.Write(name, bytes);
    return (folder / name).string();
}

TEST(ScriptTool, CompilePrintsWordsJumpsAndTheEntriesTheFileSet) {
    std::string script = WriteTemp("a.txt", "subObjectDraw\n"
                                            "if Score > 1\n"
                                            "endif\n"
                                            "endsub\n"
                                            "subPlayerState7\n"
                                            "endsub\n");
    // Game configuration: title, second text, description, one global script,
    // two global variables (Lives, Score).
    std::string config = std::string("\x01T", 2) + std::string("\x00\x00", 2) +
                         std::string("\x01\x01S", 3) +
                         std::string("\x02\x05Lives\x00\x00\x00\x03\x05Score\x00\x00\x00\x00", 21);
    // The pieces above are given with explicit lengths because a plain literal would end at its
    // first zero byte. The last one has 21 bytes: the count, then for each variable a length byte,
    // five letters and four value bytes, 1 + 2 * 10.
    std::string configPath = WriteTemp("GameConfig.bin", config);
    Result r = RunTool("compile " + script + " --config " + configPath);
    EXPECT_EQ(r.Status, 0) << r.Output;
    // Score is the second global, so the if compares variable 55 at index 1 with 1 and takes words
    // 0 to 9. The endif is word 10 and the End 11, which gives the record 10 11. The player sub is
    // the single End at 12, and its jump base is 2, behind that record. Entries the file did not
    // set are not printed.
    EXPECT_EQ(r.Output, "code 13\n"
                        "20 2 0 1 1 0 1 55 2 1 26 0 0\n"
                        "jump 2\n"
                        "10 11\n"
                        "ObjectDraw 0 0\n"
                        "PlayerState 7 12 2\n");
    // With nothing compiled the word lists are empty, but their lines are still printed.
    Result empty = RunTool("compile " + WriteTemp("empty.txt", ""));
    EXPECT_EQ(empty.Output, "code 0\n\njump 0\n\n");
}

TEST(ScriptTool, CheckListsEveryIgnoredLineAndFailsOnAny) {
    std::string good = WriteTemp("good.txt", "subObjectMain\nTempValue0 = 1\nendsub\n");
    std::string bad = WriteTemp("bad.txt", "subObjectMain\n"
                                           "if TempValue0 = 1\n"
                                           "endif\n"
                                           "Nope(2)\n"
                                           "endsub\n");
    EXPECT_EQ(RunTool("check " + good).Status, 0);
    // One bad file among several is enough for status 1.
    Result r = RunTool("check " + good + " " + bad);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Output.find(bad + ":2: "), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find(bad + ":3: endif without an open if"), std::string::npos);
    EXPECT_NE(r.Output.find(bad + ":4: unknown function 'Nope'"), std::string::npos);
    // The file without problems must not be mentioned at all.
    EXPECT_EQ(r.Output.find(good), std::string::npos);
}

TEST(ScriptTool, BadArgumentsGiveOneLineAndStatusOne) {
    const char* cases[] = {"",
                           "frobnicate x",
                           "compile",
                           "compile /nonexistent/file.txt",
                           "compile a b",
                           "check --bogus x",
                           "check x --format xml",
                           "compile x --format json",
                           "grammar x",
                           "compile x --config"};
    // The message has to start at the first character of the output, so nothing, not even a usage
    // text, may come before it. The wording after the prefix is left open.
    for (const char* arguments : cases) {
        Result r = RunTool(arguments);
        EXPECT_EQ(r.Status, 1) << arguments;
        EXPECT_EQ(r.Output.find("koral-tool script: "), 0u) << arguments << ": " << r.Output;
    }
    EXPECT_EQ(RunTool("--help").Status, 0);
}

TEST(ScriptTool, CheckInJsonReportsWhatTheTextReportSays) {
    std::string good = WriteTemp("good.txt", "subObjectMain\nTempValue0 = 1\nendsub\n");
    // A name that is not UTF-8 still gives JSON that parses.
    std::string bad = WriteTemp("bad.txt", "subObjectMain\n"
                                           "endif\n"
                                           "N\xffpe(2)\n"
                                           "endsub\n");
    // The option stands after the file here and before the files further down; both orders have to
    // work.
    Result clean = RunTool("check " + good + " --format json");
    EXPECT_EQ(clean.Status, 0);
    EXPECT_EQ(nlohmann::json::parse(clean.Output), nlohmann::json::array());

    Result text = RunTool("check " + good + " " + bad);
    Result json = RunTool("check --format json " + good + " " + bad);
    EXPECT_EQ(json.Status, 1);
    // With exceptions off, bad JSON gives a discarded value, so the assertion below can show the
    // output instead of the test ending in a throw.
    nlohmann::json list = nlohmann::json::parse(json.Output, nullptr, false);
    ASSERT_TRUE(list.is_array()) << json.Output;
    // Each entry is put back into the file:line: message form of the text report, so the two
    // reports can be compared as a whole, order included.
    std::string rebuilt;
    for (const auto& p : list) {
        EXPECT_EQ(p.at("severity"), "error");
        rebuilt += p.at("file").get<std::string>() + ":" + std::to_string(p.at("line").get<int>()) +
                   ": " + p.at("message").get<std::string>() + "\n";
    }
    EXPECT_EQ(list.size(), 2u);
    // The same problems as the text report, the byte that is not UTF-8 replaced.
    std::string expected = std::regex_replace(text.Output, std::regex("\xff"), "\xef\xbf\xbd");
    EXPECT_EQ(rebuilt, expected);
}

// The grammar in editors/ is the tool's output, and its patterns find the
// language's parts where a reader sees them. Patterns are tried as ECMAScript
// expressions with case kept (the editor's engine also ignores letter case).
TEST(ScriptTool, TheEditorGrammarIsTheToolsOutputAndFindsTheLanguagesParts) {
    Result grammar = RunTool("grammar");
    ASSERT_EQ(grammar.Status, 0);
    std::ifstream file(std::string(KORAL_SOURCE_DIR) + "/editors/koral.tmLanguage.json");
    std::stringstream committed;
    committed << file.rdbuf();
    // Compared character for character, so a change to the tool's language tables needs the
    // committed file written again with the command shown.
    EXPECT_EQ(grammar.Output, committed.str())
        << "run: build/koral-tool script grammar > editors/koral.tmLanguage.json";

    // Every pattern with the scope it gives (capture scopes count too).
    std::vector<std::pair<std::regex, std::string>> patterns;
    // Walks nested pattern lists. It is a std::function because a lambda held in an auto variable
    // cannot call itself by name.
    std::function<void(const nlohmann::json&)> collect = [&](const nlohmann::json& rule) {
        if (rule.contains("patterns"))
            for (const auto& r : rule.at("patterns")) collect(r);
        if (!rule.contains("match")) return;
        std::string match = rule.at("match");
        // ECMAScript expressions have no inline case switch, so each "(?i:" becomes a plain group
        // "(?:". The loop ends because the replacement does not contain the text searched for.
        for (size_t at; (at = match.find("(?i:")) != std::string::npos;)
            match.replace(at, 4, "(?:");
        std::regex re(match);
        if (rule.contains("name")) patterns.push_back({re, rule.at("name")});
        // One entry for each capture, all with the same expression. The capture number is not
        // kept, so the check below accepts a part found in any group of the match.
        if (rule.contains("captures"))
            for (const auto& [k, v] : rule.at("captures").items())
                patterns.push_back({re, v.at("name")});
    };
    nlohmann::json g = nlohmann::json::parse(grammar.Output);
    for (const auto& [name, rule] : g.at("repository").items()) collect(rule);

    // Part is the exact text one match or group must cover, leading blanks included where the
    // pattern takes them in, as in "    if".
    struct Case {
        const char *Line, *Part, *Scope;
    };
    const Case cases[] = {
        {"    Object[+1].XPos += 0x10000 // move", "Object[+1].XPos", "variable.language.koral"},
        {"    Object[+1].XPos += 0x10000 // move", "0x10000", "constant.numeric.koral"},
        {"    Object[+1].XPos += 0x10000 // move", "+=", "keyword.operator.koral"},
        {"    Object[+1].XPos += 0x10000 // move", "// move", "comment.line.double-slash.koral"},
        {"    TempValue0 = -7", "TempValue0", "variable.language.koral"},
        {"    TempValue0 = -7", "-7", "constant.numeric.koral"},
        {"    DrawSpriteFX(0, FX_ROTATE, Object.XPos, Object.YPos)", "DrawSpriteFX",
         "support.function.koral"},
        {"    DrawSpriteFX(0, FX_ROTATE, Object.XPos, Object.YPos)", "FX_ROTATE",
         "constant.language.koral"},
        {"    LoadSpriteSheet(\"Title Art.gif\")", "\"Title Art.gif\"",
         "string.quoted.double.koral"},
        {"    if Object.State == 1", "    if", "keyword.control.koral"},
        {"    endif", "    endif", "keyword.control.koral"},
        {"endsub", "endsub", "keyword.control.koral"},
        {"subObjectMain", "subObjectMain", "entity.name.function.koral"},
        {"subPlayerState 7", "subPlayerState", "entity.name.function.koral"},
        {"#alias Object.Value0:Timer", "#alias", "keyword.other.alias.koral"},
        {"#alias Object.Value0:Timer", "Timer", "entity.name.constant.koral"},
    };
    for (const Case& c : cases) {
        // Kept in a variable of its own because the regex iterators point into it.
        const std::string line = c.Line;
        // The first place where the part occurs: "0x10000" is at 23 in the first sample line. A
        // match elsewhere in the line, or one longer or shorter than the part, does not count.
        const size_t at = line.find(c.Part);
        bool found = false;
        for (const auto& [re, scope] : patterns) {
            if (scope != c.Scope) continue;
            for (auto m = std::sregex_iterator(line.begin(), line.end(), re);
                 m != std::sregex_iterator(); ++m)
                for (size_t k = 0; k < m->size(); ++k)
                    found =
                        found || (static_cast<size_t>(m->position(k)) == at && m->str(k) == c.Part);
        }
        EXPECT_TRUE(found) << c.Scope << " for '" << c.Part << "' in: " << line;
    }
}

} // namespace
