// The data pack: the index walk the tools use, then the engine's lookup and
// reads through both readers, for every name the index lists and a few the
// demo game asks for.
#include "fuzz_common.h"

#include "data/pack.h"

#include <string>
#include <vector>

namespace {

constexpr const char* PACK = "Data.bin";
// Names any game looks up, found or not.
const char* const KnownNames[] = {"Data/Game/GameConfig.bin", "Data/Stages/Meadow/Act1.bin",
                                  "Data/Music/Title.ogg", "Data/Scripts/Players/Player.txt"};
// Files whose names the index lists; more are not opened (each open re-walks
// the pack).
constexpr size_t OPEN_LIMIT = 16;

void ReadThrough(const char* path) {
    using namespace koral::file;
    uint8_t buffer[4096];
    FileCursor info;
    if (OpenDataFile(path, &info)) {
        ReadDataFile(buffer, sizeof(buffer));
        // A nested load in the middle of the file, then back.
        FileCursor snapshot;
        SavePosition(&snapshot);
        CloseDataFile();
        RestorePosition(&snapshot);
        SeekDataFile(info.Size / 2);
        while (!AtEndOfDataFile() && DataFilePosition() < (1 << 20))
            ReadDataFile(buffer, sizeof(buffer));
        CloseDataFile();
    }
    StreamFile stream = {};
    if (OpenStream(path, &stream)) {
        ReadStream(&stream, buffer, sizeof(buffer));
        SeekStream(&stream, -16, STREAM_END);
        ReadStream(&stream, buffer, 64);
        SeekStream(&stream, 1, STREAM_CUR);
        TellStream(&stream);
        CloseStream(&stream);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koral;
    file::SetDataPackName(PACK);
    fuzz::ServeInput(PACK, data, size);

    // The tools' index walk, from the same bytes.
    std::vector<file::PackIndexEntry> entries;
    std::string error;
    FILE* pack = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (pack) {
        file::ReadPackIndex(pack, &entries, &error);
        fclose(pack);
    }

    engine::Engine.PackInUse = true;
    for (const char* name : KnownNames) ReadThrough(name);
    for (size_t i = 0; i < entries.size() && i < OPEN_LIMIT; ++i)
        ReadThrough(entries[i].Path.c_str());
    engine::Engine.PackInUse = false;
    fuzz::EndRun();
    return 0;
}
