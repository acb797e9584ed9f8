#pragma once
// A scratch game folder for the file tests: the fixture works inside a
// temporary game folder and puts the reader and mods back afterwards.

#include "common/game_folder.h"
#include "data/mods.h"
#include "data/pack.h"
#include "data/reader.h"
#include "ground/engine.h"
#include "ground/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace koral::file::testing {

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    koral::testing::WriteFile(path, bytes);
}
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    return koral::testing::ReadFileBytes(path);
}
inline std::string ReadText(const std::string& path) {
    return koral::testing::ReadFile(path);
}

// Runs koral-tool with the arguments in the current folder; returns the exit
// status, with standard output in *out and standard error in "tool.err".
inline int RunTool(const std::string& args, std::string* out = nullptr) {
    std::string cmd = std::string(KORAL_TOOL_PATH) + " " + args + " >tool.out 2>tool.err";
    int status = system(cmd.c_str());
    if (out) *out = ReadText("tool.out");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        Folder.Enter();
        engine::Engine.PackInUse = false;
        SetDataPackName("Data.bin");
        ResetMods();
    }
    void TearDown() override {
        CloseDataFile();
        engine::Engine.PackInUse = false;
        engine::EngineDebugMode = false;
        ResetMods();
    }
    static void ResetMods() {
        for (int i = 0; i < MOD_COUNT; ++i) {
            ModList[i].Redirects.clear();
            ModList[i].Active = false;
        }
        ModCount = 0;
    }
    // Writes the files as a pack named Data.bin and switches the readers to it.
    void UsePack(const std::vector<PackSource>& files) {
        std::string error;
        ASSERT_TRUE(WritePack(files, "Data.bin", &error)) << error;
        engine::Engine.PackInUse = true;
    }
    // Message log into a file of the scratch folder.
    void CaptureLog() {
        engine::SetLogFilePath("log.txt");
        engine::EngineDebugMode = true;
    }

    koral::testing::GameFolder Folder{"file"};
    const std::filesystem::path Dir = Folder.Path();
};

} // namespace koral::file::testing
