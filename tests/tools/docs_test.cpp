// The manual and the format reference quote the tools: these tests rebuild the
// quoted text (usage lines, hex dumps) and compare, so the docs cannot drift.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The body of the fenced block that follows the line "<!-- MARKER -->", or
// "<missing>" when the marker or its block is absent.
std::string FencedBlockAfter(const std::string& doc, const std::string& marker) {
    size_t at = doc.find("<!-- " + marker + " -->\n");
    if (at == std::string::npos) return "<missing>";
    size_t open = doc.find("```", at);
    if (open == std::string::npos) return "<missing>";
    size_t body = doc.find('\n', open);
    if (body == std::string::npos) return "<missing>";
    ++body;
    size_t close = doc.find("\n```", body - 1);
    if (close == std::string::npos) return "<missing>";
    return doc.substr(body, close + 1 - body);
}

std::string RunCapture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

TEST(ToolsManual, UsageBlocksAreTheToolsOwnHelp) {
    const std::string doc = ReadText(std::string(KORAL_SOURCE_DIR) + "/docs/tools.md");
    ASSERT_FALSE(doc.empty());
    const std::string tool = KORAL_TOOL_PATH;
    EXPECT_EQ(FencedBlockAfter(doc, "usage: koral-tool"), RunCapture(tool + " --help"));
    for (const char* cmd : {"forge", "pack", "script", "image", "stage", "mods", "run"}) {
        SCOPED_TRACE(cmd);
        std::string help = RunCapture(tool + " " + cmd + " --help");
        EXPECT_FALSE(help.empty());
        EXPECT_EQ(FencedBlockAfter(doc, std::string("usage: ") + cmd), help)
            << "run scripts/update-docs-tools.sh";
    }
}

} // namespace
