// The manual and the format reference quote the tools: these tests rebuild the
// quoted text (usage lines, hex dumps) and compare, so the docs cannot drift.
#include "common/game_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using koral::testing::ReadFile;
using koral::testing::WriteFile;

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
    const std::string doc = ReadFile(std::string(KORAL_SOURCE_DIR) + "/docs/tools.md");
    ASSERT_FALSE(doc.empty());
    const std::string tool = KORAL_TOOL_PATH;
    EXPECT_EQ(FencedBlockAfter(doc, "usage: koral-tool"), RunCapture(tool + " --help"));
    for (const char* cmd : {"forge", "pack", "script", "image", "stage", "mods", "run", "bench"}) {
        SCOPED_TRACE(cmd);
        std::string help = RunCapture(tool + " " + cmd + " --help");
        EXPECT_FALSE(help.empty());
        EXPECT_EQ(FencedBlockAfter(doc, std::string("usage: ") + cmd), help)
            << "run scripts/update-docs-tools.sh";
    }
}

// The dump `xxd` prints for `length` bytes of `bytes` from `offset` (all of
// them when length is -1): 16 bytes a line, in pairs, then the printable text.
std::string XxdDump(const std::string& bytes, size_t offset, long length) {
    size_t end = length < 0 ? bytes.size() : std::min(bytes.size(), offset + length);
    std::string out;
    char buf[32];
    for (size_t line = offset; line < end; line += 16) {
        snprintf(buf, sizeof buf, "%08zx:", line);
        out += buf;
        std::string text;
        for (size_t i = 0; i < 16; ++i) {
            if (i % 2 == 0) out += ' ';
            if (line + i < end) {
                unsigned char c = static_cast<unsigned char>(bytes[line + i]);
                snprintf(buf, sizeof buf, "%02x", c);
                out += buf;
                text += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '.';
            } else {
                out += "  ";
            }
        }
        out += "  " + text + "\n";
    }
    return out;
}

// Builds the worked example of docs/formats.md from the sources it quotes
// ("<!-- source: PATH -->" blocks) with forge and pack, then checks every
// "<!-- hex: FILE [OFFSET LENGTH] -->" block against the bytes written. Then
// the game runs one frame with --save, and every "<!-- written: FILE -->"
// block must be the text the engine wrote there (settings.ini, mod.ini).
//
// The music example quotes only the first Ogg page (the identification
// header): it depends on the track's rate, channels and quality alone. The
// later pages carry libvorbis's vendor string and its floating-point encoder
// output, which differ between libvorbis builds, so a doc quoting them would
// fail on another machine.
TEST(FormatsReference, HexExamplesAreWhatTheToolsWrite) {
    const std::string doc = ReadFile(std::string(KORAL_SOURCE_DIR) + "/docs/formats.md");
    ASSERT_FALSE(doc.empty());
    const koral::testing::GameFolder folder("docs");
    const fs::path dir = folder.Path();

    int sources = 0;
    for (size_t at = doc.find("<!-- source: "); at != std::string::npos;
         at = doc.find("<!-- source: ", at + 1)) {
        size_t end = doc.find(" -->", at);
        std::string path = doc.substr(at + 13, end - at - 13);
        WriteFile(dir / "src" / path, FencedBlockAfter(doc, "source: " + path));
        ++sources;
    }
    ASSERT_GT(sources, 0);
    const std::string tool = KORAL_TOOL_PATH;
    const std::string src = (dir / "src").string(), out = (dir / "out").string();
    ASSERT_EQ(std::system((tool + " forge '" + src + "' '" + out + "' >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((tool + " pack build '" + out + "' '" + out + "/Data.bin'").c_str()), 0);

    std::vector<std::string> checked;
    for (size_t at = doc.find("<!-- hex: "); at != std::string::npos;
         at = doc.find("<!-- hex: ", at + 1)) {
        std::string marker = doc.substr(at + 5, doc.find(" -->", at) - at - 5);
        std::istringstream fields(marker.substr(5));
        std::string file;
        size_t offset = 0;
        long length = -1;
        fields >> file >> offset >> length;
        SCOPED_TRACE(marker);
        std::string bytes = ReadFile(out + "/" + file);
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(FencedBlockAfter(doc, marker), XxdDump(bytes, offset, length));
        checked.push_back(file);
    }
    // The first Ogg page is 27 header bytes, one segment-table byte and the
    // 30-byte identification header; quoting more would tie the doc to one
    // libvorbis build (see above).
    EXPECT_NE(doc.find("<!-- hex: Data/Music/Theme.ogg 0 58 -->"), std::string::npos);

    const std::string run = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + tool + " run '" + out +
                            "' --frames 1 --save >/dev/null 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0);
    for (size_t at = doc.find("<!-- written: "); at != std::string::npos;
         at = doc.find("<!-- written: ", at + 1)) {
        std::string marker = doc.substr(at + 5, doc.find(" -->", at) - at - 5);
        std::string file = marker.substr(9);
        SCOPED_TRACE(marker);
        std::string text = ReadFile(out + "/" + file);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(FencedBlockAfter(doc, marker), text)
            << "run scripts/update-docs-formats.py after a deliberate change";
        checked.push_back(file);
    }

    for (const char* file :
         {"Data/Game/GameConfig.bin", "Data/Stages/Field/StageConfig.bin",
          "Data/Stages/Field/Act1.bin", "Data/Stages/Field/Backgrounds.bin",
          "Data/Stages/Field/128x128Tiles.bin", "Data/Stages/Field/CollisionMasks.bin",
          "Data/Animations/Hero.ani", "Data/Palettes/MasterPalette.act", "Data/Sprites/Intro.kov",
          "Data/SoundFX/Global/Jump.wav", "Data/Music/Theme.ogg", "Data.bin", "settings.ini",
          "mods/Night/mod.ini"})
        EXPECT_NE(std::find(checked.begin(), checked.end(), file), checked.end()) << file;
}

// The bytes an `xxd -a` dump shows: "OFFSET: HEX...  TEXT" lines, where a
// line "*" repeats the line before it up to the next line's offset.
std::string UndoXxd(const std::string& dump) {
    std::string bytes, previous;
    bool repeat = false;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "*") {
            repeat = true;
            continue;
        }
        const size_t offset = std::stoul(line.substr(0, line.find(':')), nullptr, 16);
        while (repeat && bytes.size() + previous.size() <= offset) bytes += previous;
        repeat = false;
        // The hex part: 8 groups of 4 digits after "OFFSET: ", ending at two blanks.
        const size_t from = line.find(": ") + 2;
        const std::string hex = line.substr(from, line.find("  ", from) - from);
        std::string row;
        for (size_t i = 0; i + 1 < hex.size();) {
            if (hex[i] == ' ') {
                ++i;
                continue;
            }
            row += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            i += 2;
        }
        bytes += row;
        previous = row;
    }
    return bytes;
}

// Every "<!-- decodes: FILE WIDTH HEIGHT PIXELS -->" block is a sheet the
// engine's decoder must read as WIDTH x HEIGHT with those pixel indices (hex).
TEST(FormatsReference, SheetExamplesDecodeAsDescribed) {
    const std::string doc = ReadFile(std::string(KORAL_SOURCE_DIR) + "/docs/formats.md");
    const koral::testing::GameFolder folder("sheets");
    const fs::path dir = folder.Path();
    int examples = 0;
    for (size_t at = doc.find("<!-- decodes: "); at != std::string::npos;
         at = doc.find("<!-- decodes: ", at + 1), ++examples) {
        const std::string marker = doc.substr(at + 5, doc.find(" -->", at) - at - 5);
        SCOPED_TRACE(marker);
        std::istringstream fields(marker.substr(9));
        std::string file, pixels;
        int width = 0, height = 0;
        fields >> file >> width >> height >> pixels;
        WriteFile(dir / file, UndoXxd(FencedBlockAfter(doc, marker)));
        const std::string printed =
            RunCapture(std::string(KORAL_TOOL_PATH) + " image decode '" + (dir / file).string() +
                       "' --raw '" + (dir / "pixels.raw").string() + "'");
        EXPECT_EQ(printed, std::to_string(width) + " " + std::to_string(height) + "\n");
        std::string raw = ReadFile((dir / "pixels.raw").string()), shown;
        for (unsigned char c : raw) {
            char hex[3];
            snprintf(hex, sizeof hex, "%02x", c);
            shown += hex;
        }
        EXPECT_EQ(shown, pixels);
    }
    EXPECT_GT(examples, 0);
}

// The anchor a Markdown renderer gives a heading: lower case, blanks to
// hyphens, other punctuation dropped.
std::string HeadingAnchor(const std::string& heading) {
    std::string anchor;
    for (char c : heading) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

bool HasHeading(const std::string& doc, const std::string& anchor) {
    std::istringstream lines(doc);
    std::string line;
    while (std::getline(lines, line)) {
        size_t hashes = line.find_first_not_of('#');
        if (hashes == 0 || hashes == std::string::npos || line[hashes] != ' ') continue;
        if (HeadingAnchor(line.substr(hashes + 1)) == anchor) return true;
    }
    return false;
}

// Every relative link and picture of the README and the five documents
// leads to a file that exists, and every #anchor to a heading of it.
TEST(DocLinks, EveryLinkLeadsToAFileAndHeading) {
    const fs::path root(KORAL_SOURCE_DIR);
    const std::string readme = ReadFile((root / "README.md").string());
    for (const char* doc : {"docs/tutorial.md", "docs/scripting.md", "docs/formats.md",
                            "docs/tools.md", "docs/architecture.md"})
        EXPECT_NE(readme.find(std::string("](") + doc + ")"), std::string::npos)
            << "README.md does not link " << doc;
    for (const char* name : {"README.md", "docs/tutorial.md", "docs/scripting.md",
                             "docs/formats.md", "docs/tools.md", "docs/architecture.md"}) {
        const fs::path path = root / name;
        const std::string doc = ReadFile(path.string());
        ASSERT_FALSE(doc.empty()) << name;
        for (size_t at = doc.find("]("); at != std::string::npos; at = doc.find("](", at + 1)) {
            const size_t end = doc.find(')', at);
            if (end == std::string::npos) break;
            const std::string target = doc.substr(at + 2, end - at - 2);
            if (target.rfind("http", 0) == 0 || target.find(' ') != std::string::npos) continue;
            SCOPED_TRACE(std::string(name) + " -> " + target);
            const size_t hash = target.find('#');
            const std::string file = target.substr(0, hash);
            const fs::path linked = file.empty() ? path : path.parent_path() / file;
            ASSERT_TRUE(fs::exists(linked));
            if (hash != std::string::npos) {
                EXPECT_TRUE(HasHeading(ReadFile(linked.string()), target.substr(hash + 1)));
            }
        }
    }
}

} // namespace
