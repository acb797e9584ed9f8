// Data pack lookup: a file in a pack of 2,000 files.
#include "data/pack.h"
#include "data/reader.h"
#include "ground/engine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Writes a pack of `dirs` folders of `perDir` files (64 bytes each) once per
// layout and returns its path.
std::string MakePack(int dirs, int perDir) {
    std::string path = "/tmp/koral-pack-bench-" + std::to_string(getpid()) + "-" +
                       std::to_string(dirs) + "x" + std::to_string(perDir) + ".bin";
    std::vector<koral::file::PackSource> files;
    for (int d = 0; d < dirs; ++d)
        for (int f = 0; f < perDir; ++f)
            files.push_back({"Data/Folder" + std::to_string(1000 + d) + "/File" +
                                 std::to_string(10000 + f) + ".bin",
                             std::vector<uint8_t>(64, static_cast<uint8_t>(f))});
    std::string error;
    if (!koral::file::WritePack(files, path.c_str(), &error))
        fprintf(stderr, "%s\n", error.c_str());
    return path;
}

// The last file of the last folder: the longest directory scan and file scan.
std::string LastFile(int dirs, int perDir) {
    return "Data/Folder" + std::to_string(1000 + dirs - 1) + "/File" +
           std::to_string(10000 + perDir - 1) + ".bin";
}

void BM_PackLookup(benchmark::State& state) {
    int dirs = static_cast<int>(state.range(0)), perDir = 2000 / dirs;
    std::string pack = MakePack(dirs, perDir), want = LastFile(dirs, perDir);
    FILE* f = fopen(pack.c_str(), "rb");
    fseek(f, 0, SEEK_END);
    int64_t size = ftell(f);
    int32_t offset = 0, length = 0;
    for (auto _ : state) {
        bool found = koral::file::LookUpPackFile(f, size, want.c_str(), &offset, &length);
        benchmark::DoNotOptimize(found);
    }
    fclose(f);
    remove(pack.c_str());
}
BENCHMARK(BM_PackLookup)->Arg(1)->Arg(20);

// The whole open through the main reader: opening the pack plus the lookup.
void BM_OpenDataFileFromPack(benchmark::State& state) {
    int dirs = static_cast<int>(state.range(0)), perDir = 2000 / dirs;
    std::string pack = MakePack(dirs, perDir), want = LastFile(dirs, perDir);
    koral::file::SetDataPackName(pack.c_str());
    koral::engine::Engine.PackInUse = true;
    koral::file::FileCursor info;
    for (auto _ : state) {
        bool found = koral::file::OpenDataFile(want.c_str(), &info);
        benchmark::DoNotOptimize(found);
    }
    koral::file::CloseDataFile();
    koral::engine::Engine.PackInUse = false;
    remove(pack.c_str());
}
BENCHMARK(BM_OpenDataFileFromPack)->Arg(1)->Arg(20);

} // namespace
