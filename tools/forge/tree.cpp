// Walks a game's source tree and builds every data file it describes.
#include "forge/forge.h"

#include <algorithm>
#include <system_error>

namespace koral::forge {

namespace {

// Regular files below dir, sorted, so builds are deterministic.
std::vector<fs::path> FilesBelow(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return files;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

fs::path WithExtension(fs::path p, const char* extension) {
    p.replace_extension(extension);
    return p;
}

} // namespace

bool BuildGameTree(const fs::path& sourceDir, const fs::path& dataDir, Diagnostics* diag,
                   const SourceFilter& wanted) {
    bool ok = true;
    // A partial build skips what it does not want; the game description and
    // the palettes, which everything depends on, only come with a whole one.
    auto skip = [&](const fs::path& p) { return wanted && !wanted(p); };
    const fs::path game = sourceDir / "game.txt";
    if (fs::exists(game) && !wanted)
        ok = BuildGameConfig(game, dataDir / "Game" / "GameConfig.bin", diag) && ok;

    // Palettes: palettes/<name>.txt -> Palettes/<name>.act
    Palette master(768, 0);
    for (const fs::path& p : FilesBelow(sourceDir / "palettes")) {
        Palette palette;
        if (!ReadPalette(p, &palette, diag)) {
            ok = false;
            continue;
        }
        if (p.stem() == "MasterPalette") master = palette;
        if (wanted) continue;
        ok = WriteFile(dataDir / "Palettes" / WithExtension(p.filename(), ".act"), palette, diag) &&
             ok;
    }

    // The developer menu's font, unless the game brings its own.
    if (!wanted && fs::exists(sourceDir / "palettes") &&
        !fs::exists(sourceDir / "sprites" / "SystemText.txt")) {
        CheckSystemFontColours((sourceDir / "palettes" / "MasterPalette.txt").string(), master,
                               diag);
        ok = WriteFile(dataDir / "Game" / "SystemText.gif", BuildSystemFont(master), diag) && ok;
    }

    // Sprites: sprites/<path>.txt|.png -> Sprites/<path>.gif
    for (const fs::path& p : FilesBelow(sourceDir / "sprites")) {
        if (skip(p)) continue;
        IndexedImage image;
        if (!ReadImage(p, &image, diag)) {
            ok = false;
            continue;
        }
        fs::path rel = fs::relative(p, sourceDir / "sprites");
        fs::path out = rel == "SystemText.txt" ? dataDir / "Game" / "SystemText.gif"
                                               : dataDir / "Sprites" / WithExtension(rel, ".gif");
        ok = WriteFile(out, EncodeGif(image, master), diag) && ok;
    }

    // Animations: animations/<name>.txt -> Animations/<name>.ani
    for (const fs::path& p : FilesBelow(sourceDir / "animations"))
        if (!skip(p))
            ok = BuildAnimation(p, dataDir / "Animations" / WithExtension(p.filename(), ".ani"),
                                diag) &&
                 ok;

    // Scripts are copied as they are.
    for (const fs::path& p : FilesBelow(sourceDir / "scripts")) {
        if (skip(p)) continue;
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(p, &bytes)) {
            diag->Error(p.string(), "cannot read the file");
            ok = false;
            continue;
        }
        ok = WriteFile(dataDir / "Scripts" / fs::relative(p, sourceDir / "scripts"), bytes, diag) &&
             ok;
    }

    // Sound effects: sfx/<path>.txt -> SoundFX/<path>.wav
    for (const fs::path& p : FilesBelow(sourceDir / "sfx"))
        if (!skip(p))
            ok = BuildSoundEffect(p,
                                  dataDir / "SoundFX" /
                                      WithExtension(fs::relative(p, sourceDir / "sfx"), ".wav"),
                                  diag) &&
                 ok;

    // Music: music/<path>.txt -> Music/<path>.ogg
    for (const fs::path& p : FilesBelow(sourceDir / "music"))
        if (!skip(p))
            ok = BuildMusic(p,
                            dataDir / "Music" /
                                WithExtension(fs::relative(p, sourceDir / "music"), ".ogg"),
                            diag) &&
                 ok;

    // Videos: video/<path>.txt -> Sprites/<path>.kov (a sheet name ending in 'v'
    // opens a video).
    for (const fs::path& p : FilesBelow(sourceDir / "video"))
        if (!skip(p))
            ok = BuildVideo(p,
                            dataDir / "Sprites" /
                                WithExtension(fs::relative(p, sourceDir / "video"), ".kov"),
                            diag) &&
                 ok;

    // Stages: one folder each.
    std::error_code ec;
    if (fs::is_directory(sourceDir / "stages", ec)) {
        std::vector<fs::path> stages;
        for (const auto& e : fs::directory_iterator(sourceDir / "stages"))
            if (e.is_directory()) stages.push_back(e.path());
        std::sort(stages.begin(), stages.end());
        for (const fs::path& s : stages)
            if (!skip(s)) ok = BuildStage(s, dataDir, game, diag) && ok;
    }
    return ok;
}

} // namespace koral::forge
