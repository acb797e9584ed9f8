// koral-tool forge: builds a game's data folder. Until the demo game has its
// own sources, "forge demo" writes the smallest game the engine starts: a
// game configuration with a title and empty lists, and a master palette.
#include "commands.h"
#include "forge/forge.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace koral::tool {

namespace fs = std::filesystem;

namespace {

// Builds a game's data folder, or converts one act to an editor map, depending on the arguments
// CmdForge sees. Tree builds go to forge::BuildGameTree and conversions to
// forge::ConvertActToTiled; both collect what they have to say in a Diagnostics object, which is
// printed to stderr once the call returns. Watch mode repeats the tree build in an endless loop
// and chooses what to rebuild by comparing two snapshots of the source folder. A source folder
// without game.txt takes a separate path: its two files are assembled as byte vectors in memory
// and written out directly.
const char* const ForgeUsage =
    "usage: koral-tool forge SOURCE_DIR OUT_DIR\n"
    "  Builds OUT_DIR/Data/ (and OUT_DIR/mods/) from a game's sources: game.txt, palettes/,\n"
    "  sprites/, animations/, scripts/, stages/<Folder>/, sfx/, music/, video/, mods/<Mod>/\n"
    "  (see demo/README.md).\n"
    "  A SOURCE_DIR without game.txt builds a minimal game: a configuration and a palette.\n"
    "usage: koral-tool forge --watch SOURCE_DIR OUT_DIR\n"
    "  Builds as above, then looks at SOURCE_DIR every half second and rebuilds only what\n"
    "  changed: a file's own output, a stage folder's files, everything after game.txt or a\n"
    "  palette. Prints 'built' and 'rebuilt PATH...' lines and any errors; runs until stopped.\n"
    "usage: koral-tool forge tiled STAGE_DIR ACT_ID|backgrounds|tiles OUT\n"
    "  Writes the text act STAGE_DIR/act<ACT_ID>.txt (or STAGE_DIR/backgrounds.txt) as a\n"
    "  map for the map editor: OUT (.tmx or .tmj) and, beside it, the stage's tiles as\n"
    "  tiles.tsx and tiles.png. The game description is STAGE_DIR/../../game.txt. Put the\n"
    "  map in the stage folder in place of the text file and it builds to the same files.\n"
    "  'tiles' writes only the tileset OUT (.tsx) and tiles.png, after tiles.txt changed.\n";

// Every file below dir with its change time and size.
using Snapshot = std::map<fs::path, std::pair<fs::file_time_type, uintmax_t>>;
// The keys start with dir exactly as it was passed in, which is why ForgeWatch can compare them
// with paths such as source / "game.txt". An error while walking ends the loop and returns what
// was gathered so far.
Snapshot TakeSnapshot(const fs::path& dir) {
    Snapshot snap;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A separate error code per file, because the loop condition tests ec: a file that cannot
        // be examined must not end the walk.
        std::error_code fe;
        if (!it->is_regular_file(fe)) continue;
        // If the file vanishes just before this line, the calls give the library's error values
        // instead of throwing, and that stamp differs from a real one on the next pass.
        snap[it->path()] = {it->last_write_time(fe), it->file_size(fe)};
    }
    return snap;
}

int ForgeWatch(const fs::path& source, const fs::path& out) {
    // Taken before the first build, so a file saved while that build runs already differs from its
    // stamp here and is rebuilt on the first pass.
    Snapshot seen = TakeSnapshot(source);
    // Each run gets fresh diagnostics and only prints them. A build with errors therefore leaves
    // the loop running, and old messages do not come back after the next save.
    auto build = [&](const forge::SourceFilter& wanted) {
        forge::Diagnostics diag;
        forge::BuildGameTree(source, out / "Data", &diag, wanted);
        for (const std::string& m : diag.Messages) fprintf(stderr, "%s\n", m.c_str());
    };
    build(nullptr);
    puts("built");
    // Stdout is usually block-buffered when it goes to a pipe, so without the flush a program
    // reading these lines would wait for them.
    fflush(stdout);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Snapshot now = TakeSnapshot(source);
        std::vector<fs::path> changed;
        for (const auto& [path, stamp] : now) {
            auto it = seen.find(path);
            // Any difference in time or size counts, not just a newer time, so putting back an
            // older copy of a file also triggers a rebuild.
            if (it == seen.end() || it->second != stamp) changed.push_back(path);
        }
        // Replaced before the build starts, so edits made during the build show up as changes on
        // the next pass. The paths in changed are copies and survive the move.
        seen = std::move(now);
        if (changed.empty()) continue;
        // The game description and the palettes reach every output.
        bool everything = false;
        // The parent_path test matches files directly inside palettes/, not those in folders below
        // it.
        for (const fs::path& p : changed)
            everything =
                everything || p == source / "game.txt" || p.parent_path() == source / "palettes";
        // An empty filter means a full build. Otherwise a path is wanted if it changed itself or
        // is a folder above a changed file: a change to src/stages/A/act1.txt selects src/stages/A
        // as well. The added slash keeps src/stages/A from matching a file in src/stages/AB. The
        // lambda refers to changed, so it must not be kept beyond this pass.
        build(everything ? forge::SourceFilter() : [&changed](const fs::path& p) {
            const std::string folder = p.string() + "/";
            for (const fs::path& c : changed)
                if (c == p || c.string().rfind(folder, 0) == 0) return true;
            return false;
        });
        printf("rebuilt");
        for (const fs::path& p : changed) printf(" %s", p.string().c_str());
        printf("\n");
        fflush(stdout);
    }
}

// Expects argv with the word "tiled" already removed, so argv[0] is the stage folder.
int ForgeTiled(int argc, char** argv) {
    if (argc != 3)
        return Fail("forge", "expected: forge tiled STAGE_DIR ACT_ID|backgrounds|tiles OUT");
    const fs::path stage = argv[0], out = argv[2];
    // strcmp gives 0 for equal strings, so the first branch is the one for "tiles" and demands
    // .tsx; an act id or "backgrounds" needs .tmx or .tmj. The comparison is case-sensitive.
    if (!strcmp(argv[1], "tiles") ? out.extension() != ".tsx"
                                  : out.extension() != ".tmx" && out.extension() != ".tmj")
        return Fail("forge", "a map's name ends in .tmx (XML) or .tmj (JSON), a tileset's in .tsx");
    forge::Diagnostics diag;
    // For a stage folder demo/stages/Forest the description path leads to demo/game.txt.
    forge::ConvertActToTiled(stage, stage / ".." / ".." / "game.txt", argv[1], out, &diag);
    for (const std::string& m : diag.Messages) fprintf(stderr, "%s\n", m.c_str());
    if (!diag.Ok()) return Fail("forge", "the act was not converted (reasons above)");
    return 0;
}

// An error from create_directories is not looked at here, because the fopen that follows fails if
// the folder is absent.
bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    FILE* f = fopen(path.string().c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, since buffered bytes may fail to reach the disk only then.
    return (fclose(f) == 0) && ok;
}

// Writes one length byte and then the characters without a terminator: "Koral" becomes 5 and five
// letters, "" a single 0. Text must stay within 255 bytes for the length to fit.
void PutText(std::vector<uint8_t>* out, const char* text) {
    size_t n = strlen(text);
    out->push_back(static_cast<uint8_t>(n));
    out->insert(out->end(), text, text + n);
}

// Title, second text, description, then empty sections: no global scripts,
// variables, sound effects or players, and four empty stage lists.
std::vector<uint8_t> MinimalGameConfig() {
    std::vector<uint8_t> c;
    PutText(&c, "Koral");
    PutText(&c, "");
    PutText(&c, "A minimal Koral game: configuration and palette only.");
    // Each zero byte stands for an empty section or list. The three texts take 6, 1 and 54 bytes,
    // so the whole configuration is 69 bytes long.
    for (int section = 0; section < 4; ++section) c.push_back(0);
    for (int list = 0; list < 4; ++list) c.push_back(0);
    return c;
}

// 256 RGB triples: a 16-step grey ramp, a 6 x 6 x 6 colour cube, then a
// 24-step grey ramp. Entry 0 is black.
std::vector<uint8_t> MasterPalette() {
    std::vector<uint8_t> p;
    auto put = [&p](int r, int g, int b) {
        p.push_back(static_cast<uint8_t>(r));
        p.push_back(static_cast<uint8_t>(g));
        p.push_back(static_cast<uint8_t>(b));
    };
    // The factor 17 spreads 16 steps over the full range, as 15 * 17 = 255.
    for (int i = 0; i < 16; ++i) put(i * 17, i * 17, i * 17);
    // Cube colours start at entry 16 and blue changes fastest, so a colour sits at 16 + 36r + 6g +
    // b: r=1, g=2, b=3 is entry 67 with the value (51, 102, 153).
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) put(r * 51, g * 51, b * 51);
    // Fills entries 232 to 255 with greys from 8 to 238, which completes 768 bytes.
    for (int i = 0; i < 24; ++i) put(8 + i * 10, 8 + i * 10, 8 + i * 10);
    return p;
}

int ForgeDemo(const char* outDir) {
    fs::path data = fs::path(outDir) / "Data";
    if (!WriteFile(data / "Game" / "GameConfig.bin", MinimalGameConfig()) ||
        !WriteFile(data / "Palettes" / "MasterPalette.act", MasterPalette()))
        return Fail("forge", ("cannot write below " + data.string()).c_str());
    return 0;
}

} // namespace

// The subcommand words are tested before the plain two-folder form, so a source folder itself
// called "tiled" has to be given as ./tiled.
int CmdForge(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        fputs(ForgeUsage, stdout);
        return 0;
    }
    if (argc >= 1 && !strcmp(argv[0], "tiled")) return ForgeTiled(argc - 1, argv + 1);
    if (argc >= 1 && !strcmp(argv[0], "--watch")) {
        if (argc != 3) return Fail("forge", "expected: forge --watch SOURCE_DIR OUT_DIR");
        if (!fs::exists(fs::path(argv[1]) / "game.txt"))
            return Fail("forge", "--watch needs a game's sources (a folder with game.txt)");
        // Output inside the sources would be seen as a change, over and over.
        std::error_code ec;
        // weakly_canonical also accepts an output folder that does not exist yet. With the slash
        // on both sides, /g/src refuses /g/src and /g/src/out but allows /g/src2.
        const std::string src = fs::weakly_canonical(argv[1], ec).string() + "/";
        if ((fs::weakly_canonical(argv[2], ec).string() + "/").rfind(src, 0) == 0)
            return Fail("forge", "--watch writes outside SOURCE_DIR; give another OUT_DIR");
        return ForgeWatch(argv[1], argv[2]);
    }
    if (argc != 2) return Fail("forge", "expected: forge SOURCE_DIR OUT_DIR");
    const fs::path source = argv[0], out = argv[1];
    // A source folder without a game description builds the minimal game.
    if (!fs::exists(source / "game.txt")) return ForgeDemo(argv[1]);
    // Shared by the game and its mods: the builds run one after another, and errors from any of
    // them decide the result at the end.
    forge::Diagnostics diag;
    forge::BuildGameTree(source, out / "Data", &diag);
    // Mods: mods/<Mod>/ holds a mod.ini and sources laid out like the game's.
    std::error_code ec;
    if (fs::is_directory(source / "mods", ec)) {
        for (const auto& e : fs::directory_iterator(source / "mods")) {
            if (!e.is_directory()) continue;
            const fs::path modOut = out / "mods" / e.path().filename();
            std::vector<uint8_t> ini;
            // A mod.ini that cannot be read is simply not copied; the mod's sources are still
            // built.
            if (forge::ReadFileBytes(e.path() / "mod.ini", &ini))
                forge::WriteFile(modOut / "mod.ini", ini, &diag);
            forge::BuildGameTree(e.path(), modOut / "Data", &diag);
        }
    }
    for (const std::string& w : diag.Warnings) fprintf(stderr, "%s\n", w.c_str());
    for (const std::string& m : diag.Messages) fprintf(stderr, "%s\n", m.c_str());
    if (!diag.Ok()) return Fail("forge", "the game sources have errors (listed above)");
    return 0;
}

} // namespace koral::tool
