// koral-tool script compile / check, run as a separate process.
#include <cstdio>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct Result {
    int Status;
    std::string Output;
};

Result RunTool(const std::string& arguments) {
    std::string command = std::string(KORAL_TOOL_PATH) + " script " + arguments + " 2>&1";
    Result result = {-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) result.Output.append(chunk, n);
    int status = pclose(pipe);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string WriteTemp(const std::string& name, const std::string& bytes) {
    std::string path = "/tmp/koral-script-tool-" + std::to_string(getpid()) + "-" + name;
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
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
    std::string configPath = WriteTemp("GameConfig.bin", config);
    Result r = RunTool("compile " + script + " --config " + configPath);
    EXPECT_EQ(r.Status, 0) << r.Output;
    EXPECT_EQ(r.Output, "code 13\n"
                        "20 2 0 1 1 0 1 55 2 1 26 0 0\n"
                        "jump 2\n"
                        "10 11\n"
                        "ObjectDraw 0 0\n"
                        "PlayerState 7 12 2\n");
    Result empty = RunTool("compile " + WriteTemp("empty.txt", ""));
    EXPECT_EQ(empty.Output, "code 0\n\njump 0\n\n");
    unlink(script.c_str());
    unlink(configPath.c_str());
}

TEST(ScriptTool, CheckListsEveryIgnoredLineAndFailsOnAny) {
    std::string good = WriteTemp("good.txt", "subObjectMain\nTempValue0 = 1\nendsub\n");
    std::string bad = WriteTemp("bad.txt", "subObjectMain\n"
                                           "if TempValue0 = 1\n"
                                           "endif\n"
                                           "Nope(2)\n"
                                           "endsub\n");
    EXPECT_EQ(RunTool("check " + good).Status, 0);
    Result r = RunTool("check " + good + " " + bad);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Output.find(bad + ":2: "), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find(bad + ":3: endif without an open if"), std::string::npos);
    EXPECT_NE(r.Output.find(bad + ":4: unknown function 'Nope'"), std::string::npos);
    EXPECT_EQ(r.Output.find(good), std::string::npos);
    unlink(good.c_str());
    unlink(bad.c_str());
}

TEST(ScriptTool, BadArgumentsGiveOneLineAndStatusOne) {
    const char* cases[] = {"",
                           "frobnicate x",
                           "compile",
                           "compile /nonexistent/file.txt",
                           "compile a b",
                           "check --bogus x",
                           "compile x --config"};
    for (const char* arguments : cases) {
        Result r = RunTool(arguments);
        EXPECT_EQ(r.Status, 1) << arguments;
        EXPECT_EQ(r.Output.find("koral-tool script: "), 0u) << arguments << ": " << r.Output;
    }
    EXPECT_EQ(RunTool("--help").Status, 0);
}

} // namespace
