// koral-tool pack: build, list and extract data packs.
#include "commands.h"

#include "data/pack.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace koral::tool {

namespace fs = std::filesystem;

namespace {

// Builds, lists and extracts data packs, leaving the pack format itself to the file:: functions.
// Build loads every file into memory and hands the whole set to file::WritePack. List and Extract
// both start with OpenPack, which returns an open file together with its index; Extract then seeks
// to each entry's data and writes it below the output folder.
const char* const PackUsage =
    "usage: koral-tool pack build SRC_DIR OUT.bin     pack every file below SRC_DIR/Data\n"
    "       koral-tool pack list PACK.bin             one line per file: <path>\\t<size>\n"
    "       koral-tool pack extract PACK.bin OUT_DIR  write the files as the engine reads them\n";

bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>* data) {
    FILE* f = fopen(path.string().c_str(), "rb");
    if (!f) return false;
    data->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) data->insert(data->end(), chunk, chunk + n);
    // fread returns 0 both at the end of the file and on an error, so ferror has to tell the two
    // apart.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

int Build(const char* srcDir, const char* outPath) {
    fs::path data = fs::path(srcDir) / "Data";
    std::error_code ec;
    if (!fs::is_directory(data, ec))
        return Fail("pack", ("no Data folder in " + std::string(srcDir)).c_str());
    std::vector<file::PackSource> files;
    for (fs::recursive_directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // Entry names are relative to Data and then get the prefix back, with forward slashes on
        // every platform: SRC/Data/Sprites/a.gif is stored as Data/Sprites/a.gif.
        std::string rel = it->path().lexically_relative(data).generic_string();
        file::PackSource src{"Data/" + rel, {}};
        if (!ReadWholeFile(it->path(), &src.Data))
            return Fail("pack", ("cannot read " + it->path().string()).c_str());
        files.push_back(std::move(src));
    }
    // A walk that broke off must not turn into a pack with files missing, so this comes before
    // WritePack.
    if (ec) return Fail("pack", ("cannot list " + data.string() + ": " + ec.message()).c_str());
    std::string error;
    if (!file::WritePack(std::move(files), outPath, &error)) return Fail("pack", error.c_str());
    return 0;
}

// On success the caller owns the returned file and must close it. On failure the result is null,
// error holds the reason and nothing stays open.
FILE* OpenPack(const char* path, std::vector<file::PackIndexEntry>* entries, std::string* error) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        *error = std::string("cannot open ") + path;
        return nullptr;
    }
    if (!file::ReadPackIndex(f, entries, error)) {
        *error = std::string(path) + ": " + *error;
        fclose(f);
        return nullptr;
    }
    return f;
}

int List(const char* packPath) {
    std::vector<file::PackIndexEntry> entries;
    std::string error;
    FILE* f = OpenPack(packPath, &entries, &error);
    if (!f) return Fail("pack", error.c_str());
    fclose(f);
    for (const file::PackIndexEntry& e : entries) printf("%s\t%u\n", e.Path.c_str(), e.Size);
    return 0;
}

// A pack entry may only name a file below the output folder.
bool IsSafeEntryPath(const std::string& path) {
    // Refuses rooted names, and colons because of Windows drive letters.
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    // Runs one step past the last character so that the final part is checked too. Both slashes
    // separate parts on every platform. "Data/../x" fails at its second part and "Data//x" at the
    // empty one.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            std::string part = path.substr(start, i - start);
            if (part == ".." || (part.empty() && i != path.size()) || part == ".") return false;
            start = i + 1;
        }
    }
    // "Data/" gets through the loop, because its empty part lies at the very end; a name must end
    // in a file, so it is refused here.
    return path.back() != '/' && path.back() != '\\';
}

// Stops at the first entry that fails; files written before it stay in the output folder.
int Extract(const char* packPath, const char* outDir) {
    std::vector<file::PackIndexEntry> entries;
    std::string error;
    FILE* f = OpenPack(packPath, &entries, &error);
    if (!f) return Fail("pack", error.c_str());
    int result = 0;
    std::vector<uint8_t> data;
    for (const file::PackIndexEntry& e : entries) {
        if (!IsSafeEntryPath(e.Path)) {
            result = Fail("pack", ("refusing entry outside the output folder: " + e.Path).c_str());
            break;
        }
        data.resize(e.Size);
        if (fseek(f, static_cast<long>(e.Offset), SEEK_SET) != 0 ||
            (e.Size > 0 && fread(data.data(), 1, e.Size, f) != e.Size)) {
            result = Fail("pack", ("truncated data of " + e.Path).c_str());
            break;
        }
        // Entries not stored plain have every bit inverted, so inverting again restores them: 0xBE
        // becomes 0x41.
        if (!file::IsStoredPlain(e.Path.c_str()))
            for (uint8_t& b : data) b = static_cast<uint8_t>(~b);
        fs::path out = fs::path(outDir) / e.Path;
        std::error_code ec;
        fs::create_directories(out.parent_path(), ec);
        FILE* o = fopen(out.string().c_str(), "wb");
        bool ok = o && (data.empty() || fwrite(data.data(), 1, data.size(), o) == data.size());
        // Closing comes before the test of ok, so a short write does not leave the file open.
        if (o) ok = (fclose(o) == 0) && ok;
        if (!ok) {
            result = Fail("pack", ("cannot write " + out.string()).c_str());
            break;
        }
    }
    // Failures inside the loop break out instead of returning, so the pack is closed here in every
    // case.
    fclose(f);
    return result;
}

} // namespace

int CmdPack(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        fputs(PackUsage, stdout);
        return 0;
    }
    // The argument count must match exactly, so a known word with too many or too few arguments
    // also reaches the message below.
    if (argc == 3 && !strcmp(argv[0], "build")) return Build(argv[1], argv[2]);
    if (argc == 2 && !strcmp(argv[0], "list")) return List(argv[1]);
    if (argc == 3 && !strcmp(argv[0], "extract")) return Extract(argv[1], argv[2]);
    return Fail("pack",
                "expected build SRC_DIR OUT.bin, list PACK.bin or extract PACK.bin OUT_DIR");
}

} // namespace koral::tool
