#pragma once
// The content builder: turns a game's editable sources (text descriptions,
// pixel art or indexed PNG images, scripts, sound and music descriptions) into
// the engine's binary data files. Every writer here is deterministic: the
// same sources always give the same bytes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace koral::forge {

namespace fs = std::filesystem;

// A growing byte buffer with the engine's integer and text encodings.
struct Bytes {
    std::vector<uint8_t> Data;
    void U8(int v) { Data.push_back(static_cast<uint8_t>(v)); }
    void U16BE(int v) { U8(v >> 8), U8(v); }
    void U16LE(int v) { U8(v), U8(v >> 8); }
    void U32BE(int64_t v) { U8(int(v >> 24)), U8(int(v >> 16)), U8(int(v >> 8)), U8(int(v)); }
    void U32LE(int64_t v) { U8(int(v)), U8(int(v >> 8)), U8(int(v >> 16)), U8(int(v >> 24)); }
    // A length byte followed by the characters (at most 255).
    void Text(const std::string& s);
    void Append(const std::vector<uint8_t>& b) { Data.insert(Data.end(), b.begin(), b.end()); }
};

// Errors are collected with their source position; the build fails when any exist.
struct Diagnostics {
    std::vector<std::string> Messages;
    void Error(const std::string& where, const std::string& message) {
        if (Messages.size() < 50)
            Messages.push_back(where + ": " + message);
        else if (Messages.size() == 50)
            Messages.push_back("(more errors not shown)");
    }
    bool Ok() const { return Messages.empty(); }
    // Warnings are printed but do not fail the build.
    std::vector<std::string> Warnings;
    void Warn(const std::string& where, const std::string& message) {
        if (Warnings.size() < 50) Warnings.push_back(where + ": warning: " + message);
    }
};

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes, Diagnostics* diag);
bool ReadFileBytes(const fs::path& path, std::vector<uint8_t>* out);

// ---- Text sources ---------------------------------------------------------------
// Line-based: blank lines and comments are ignored (a comment starts at a
// token beginning with ';', so '#' is free for map rows and "#40A040");
// tokens are separated by blanks, "double quotes" keep blanks in a token.
struct SourceLine {
    int Number;
    std::vector<std::string> Tokens;
    std::string Raw; // the line as written (for pixel rows and map rows)
};
struct SourceFile {
    std::string Name;
    std::vector<SourceLine> Lines;
    std::string Where(const SourceLine& line) const {
        return Name + ":" + std::to_string(line.Number);
    }
};
bool ReadSource(const fs::path& path, SourceFile* out, Diagnostics* diag);
bool ParseInt(const std::string& token, int64_t* value);

// ---- Images ------------------------------------------------------------------
struct IndexedImage {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Pixels; // palette indices, row-major
};
using Palette = std::vector<uint8_t>; // 768 bytes: 256 RGB triples

// An indexed image from a ".png" (8-bit palette PNG, indices kept) or a ".txt"
// pixel-art description (see demo/README.md).
bool ReadImage(const fs::path& path, IndexedImage* out, Diagnostics* diag);
// Pixel art held in an already-read source, from line `first` up to the line
// "end"; `next` receives the line after it. Keys: "key <char> <index>".
bool ReadPixelRows(const SourceFile& src, size_t first, const std::map<char, int>& keys, int width,
                   IndexedImage* out, size_t* next, Diagnostics* diag);

// A GIF file (one image, 256-colour global table, not interlaced).
std::vector<uint8_t> EncodeGif(const IndexedImage& image, const Palette& palette);
// Just the GIF-coded image data: minimum code size and sub-blocks (for video frames).
std::vector<uint8_t> EncodeLzwData(const IndexedImage& image);

// ---- Palettes ------------------------------------------------------------------
// "INDEX R G B" lines (or "INDEX #RRGGBB"); unlisted entries are black.
bool ReadPalette(const fs::path& path, Palette* out, Diagnostics* diag);

// ---- The builders --------------------------------------------------------------
struct Game; // the game description, shared by the builders
bool BuildGameConfig(const fs::path& source, const fs::path& out, Diagnostics* diag);
bool BuildStage(const fs::path& stageDir, const fs::path& dataDir, const fs::path& gameSource,
                Diagnostics* diag);
// Writes the text act act<actId>.txt of a stage folder (or, for the ID
// "backgrounds", its backgrounds.txt) as a map-editor map `outMap` (.tmx or
// .tmj) with the stage's tiles as "tiles.tsx" and "tiles.png" beside it; the
// map builds to the same files as the text.
bool ConvertActToTiled(const fs::path& stageDir, const fs::path& gameSource,
                       const std::string& actId, const fs::path& outMap, Diagnostics* diag);
bool BuildAnimation(const fs::path& source, const fs::path& out, Diagnostics* diag);
bool BuildSoundEffect(const fs::path& source, const fs::path& out, Diagnostics* diag);
bool BuildMusic(const fs::path& source, const fs::path& out, Diagnostics* diag);
bool BuildVideo(const fs::path& source, const fs::path& out, Diagnostics* diag);
// The developer menu's built-in font draws with these master palette entries
// (the menu clears the screen to entry 240 under it).
constexpr int SYSTEM_FONT_NORMAL = 9, SYSTEM_FONT_SELECTED = 10, SYSTEM_FONT_SHADOW = 11;
std::vector<uint8_t> BuildSystemFont(const Palette& palette);
// Warns for each of the entries above that the master palette leaves black.
void CheckSystemFontColours(const std::string& where, const Palette& master, Diagnostics* diag);

// Builds every data file of a game source tree (game.txt, palettes/, sprites/,
// animations/, scripts/, stages/, sfx/, music/, video/) into dataDir
// ("<out>/Data").
// With `wanted`, only the sources it accepts are built (a stage by its
// folder), and game.txt and the palettes are read but not written.
using SourceFilter = std::function<bool(const fs::path& source)>;
bool BuildGameTree(const fs::path& sourceDir, const fs::path& dataDir, Diagnostics* diag,
                   const SourceFilter& wanted = nullptr);

} // namespace koral::forge
