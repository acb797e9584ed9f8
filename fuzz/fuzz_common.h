#pragma once
// What every harness shares: a private working folder (the engine reads and
// writes relative paths), the log evaluated but thrown away, and a data file
// served to the file reader from the fuzzer's buffer instead of the disk.

#include "data/reader.h"
#include "ground/engine.h"
#include "ground/log.h"
#include "subsystems/audio/audio.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace koral::fuzz {

// Once per process, from LLVMFuzzerInitialize below: every log line is
// formatted (its arguments are read) and then dropped, unless KORAL_FUZZ_LOG
// is set; the engine's tables start as at engine start.
inline void StartHarness() {
    static bool started = false;
    if (started) return;
    started = true;
    engine::EngineDebugMode = true;
    if (!getenv("KORAL_FUZZ_LOG")) {
        engine::SetLogFilePath("/dev/null");
        if (!freopen("/dev/null", "w", stdout)) abort();
    }
    engine::Engine.PackInUse = false;
    engine::ScreenWidth = 320;
    engine::ScreenMidX = 160;
    engine::BuildTrigTables();
}

// The path an argument names, made absolute against the starting folder.
inline std::string AbsoluteArgument(const std::string& prefix, const char* path,
                                    const std::string& cwd) {
    return prefix + (path[0] == '/' ? std::string(path) : cwd + "/" + path);
}

} // namespace koral::fuzz

// The engine reads and writes relative paths: each harness runs in a fresh
// folder under $TMPDIR (or /tmp) so that nothing is found there by accident.
// The corpus folders, dictionary and artifact prefix named on the command
// line are made absolute first, and crash files go to the starting folder.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    using koral::fuzz::AbsoluteArgument;
    char here[4096];
    if (!getcwd(here, sizeof(here))) abort();
    const std::string cwd = here;
    // The new arguments live as long as the process.
    static std::vector<std::string> texts;
    static std::vector<char*> args;
    texts.reserve(static_cast<size_t>(*argc) + 1);
    bool artifactPrefix = false;
    for (int i = 0; i < *argc; ++i) {
        const char* a = (*argv)[i];
        static const char* const PathOptions[] = {
            "-dict=", "-artifact_prefix=", "-exact_artifact_path="};
        std::string out = a;
        if (i > 0 && a[0] != '-') out = AbsoluteArgument("", a, cwd);
        for (const char* option : PathOptions) {
            size_t length = strlen(option);
            if (strncmp(a, option, length) == 0 && a[length]) {
                out = AbsoluteArgument(option, a + length, cwd);
                if (option[1] == 'a') artifactPrefix = true;
            }
        }
        texts.push_back(out);
    }
    if (!artifactPrefix) texts.push_back("-artifact_prefix=" + cwd + "/");
    for (std::string& t : texts) args.push_back(&t[0]);
    args.push_back(nullptr);
    *argc = static_cast<int>(texts.size());
    *argv = args.data();

    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/koral-fuzz-XXXXXX";
    if (!mkdtemp(&folder[0]) || chdir(folder.c_str()) != 0) abort();
    static std::string workFolder = folder;
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(workFolder, ignored);
    });
    koral::fuzz::StartHarness();
    return 0;
}

namespace koral::fuzz {

// Serves `path` from the fuzzer's bytes for this run (the buffer lives until
// the harness returns).
inline void ServeInput(const char* path, const uint8_t* data, size_t size) {
    file::ServeFileFromMemory(path, data, static_cast<int32_t>(size));
}

// After the run: nothing is served and the reader's file is closed.
inline void EndRun() {
    file::CloseDataFile();
    file::ServeFileFromMemory(nullptr, nullptr, 0);
}

// The offline mixer, opened on the first call; later calls only change the
// device rate effects and music convert to (0 keeps 44100 Hz).
inline void UseOfflineAudio(int32_t frequency = 0) {
    static bool open = false;
    if (!open) {
        audio::InitAudioOffline(44100);
        open = true;
    }
    audio::ObtainedFormat.Frequency = frequency > 0 ? frequency : 44100;
}

// One of the device rates the sound harnesses convert to, picked by the
// input's size, so that every rate is reached from every input.
inline int32_t DeviceRateFor(size_t size) {
    static const int32_t Rates[] = {44100, 48000, 22050};
    return Rates[size % 3];
}

// Writes the bytes to a file of the working folder (loaders that read with
// the C library directly, such as the INI reader).
inline void WriteInputFile(const char* path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path, "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

} // namespace koral::fuzz
