// koral-tool bench: a stage run headless and unpaced like koral-tool run, with
// the engine's frame timing record switched on and the machine's counter in
// place of the fake one. Prints the start-up time, the stage load time and,
// per phase of the frame body, the median, 95th percentile and maximum of the
// wall time and the median and 95th percentile of the processor time. The
// hand-over to the window is a figure of its own, outside the frame body.
#include "commands.h"
#include "headless_game.h"

#include "ground/engine.h"
#include "ground/timing.h"
#include "host/host.h"
#include "platform/headless.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace koral::tool {

namespace {

const char* const BenchUsage =
    "usage: koral-tool bench GAME_DIR [--list L --pos P] [--frames N]\n"
    "  Runs the game in GAME_DIR headless and unpaced, as koral-tool run does (no input\n"
    "  held), and times it with the machine's counter. Prints:\n"
    "    start-up-ms     from the command's start to the end of the first present, then\n"
    "                    'cpu' and the process's processor time to the end of that frame\n"
    "                    body (a busy machine stretches the first, hardly the second)\n"
    "    engine-init-ms  the engine's start-up sequence alone\n"
    "    stage-load-ms   the first stage load (the stage loop's load state), then 'cpu'\n"
    "                    and the processor time of its whole frame body, and how many\n"
    "                    loads ran\n"
    "  then for each phase of the timed frame bodies (N each way, default 600; load\n"
    "  frames are not counted) the median, 95th percentile and maximum of its wall time\n"
    "  and the median and 95th percentile of the main thread's processor time, in\n"
    "  microseconds (the frames take turns, one timed by the wall counter, the next by\n"
    "  the processor clock too, so reading the latter never lands in a wall figure):\n"
    "    objects         object processing (the scripts' main subs)\n"
    "    layers          tile layer drawing\n"
    "    object-drawing  the draw lists\n"
    "    presentation    the frame's conversion through the palettes (8 to 32 bits)\n"
    "    audio-mixing    the mixer run for 1/60 s of samples\n"
    "    other           the rest of the frame body (input, camera, menus)\n"
    "    frame-body      the whole frame body including the mixing, without the hand-over\n"
    "    hand-over       the converted frame to the platform, apart from the frame body\n"
    "                    (headless: a copy kept in memory; a real window pays SDL's\n"
    "                    texture upload and present instead)\n"
    "  --list L --pos P time stage list L at position P (its load, then its frames)\n"
    "  --frames N       frame bodies to time (1 to 1000000)\n";

// Load frames run before giving up on reaching N timed frames (a game that
// keeps loading stages).
constexpr long LoadFrameLimit = 64;

struct BenchOptions {
    const char* GameDir = nullptr;
    long Frames = 600;
    long List = -1, Pos = -1;
};

int ParseOptions(int argc, char** argv, BenchOptions* o) {
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (!strcmp(a, "--frames")) {
            if (!ParseNumber(value(), 1, 1000000L, &o->Frames))
                return Fail("bench", "--frames needs a whole number 1 to 1000000");
        } else if (!strcmp(a, "--list")) {
            if (!ParseNumber(value(), 0, stage::STAGELIST_COUNT - 1, &o->List))
                return Fail("bench", "--list needs a stage list number 0 to 3");
        } else if (!strcmp(a, "--pos")) {
            if (!ParseNumber(value(), 0, 1000000L, &o->Pos))
                return Fail("bench", "--pos needs a stage position of 0 or more");
        } else if (a[0] == '-' && a[1]) {
            return Fail("bench", (std::string("unknown option ") + a).c_str());
        } else if (!o->GameDir) {
            o->GameDir = a;
        } else {
            return Fail("bench", (std::string("unexpected argument ") + a).c_str());
        }
    }
    if (!o->GameDir) return Fail("bench", "missing GAME_DIR (see --help)");
    if ((o->List < 0) != (o->Pos < 0)) return Fail("bench", "--list and --pos go together");
    return 0;
}

// The rows printed per frame, in order: the phases of the frame body, the
// rest of it, the body itself, then the hand-over.
enum Row {
    ROW_OBJECTS,
    ROW_LAYERS,
    ROW_DRAWING,
    ROW_PRESENT,
    ROW_AUDIO,
    ROW_OTHER,
    ROW_BODY,
    ROW_HANDOVER,
    ROW_COUNT
};
const char* const RowNames[ROW_COUNT] = {
    "objects",      "layers", "object-drawing", "presentation",
    "audio-mixing", "other",  "frame-body",     "hand-over",
};
const engine::TimingPhase RowPhases[ROW_AUDIO + 1] = {
    engine::TIMING_OBJECTS, engine::TIMING_LAYERS, engine::TIMING_OBJECT_DRAWING,
    engine::TIMING_PRESENT, engine::TIMING_AUDIO,
};

// One frame's figure for a row: wall ticks and processor nanoseconds.
struct RowFigures {
    std::vector<uint64_t> Wall, Cpu;
};

double Microseconds(uint64_t ticks) {
    return double(ticks) * 1e6 / double(platform::GetPerformanceFrequency());
}

double CpuMilliseconds(std::clock_t ticks) {
    return double(ticks) * 1000.0 / CLOCKS_PER_SEC;
}

// Nearest-rank percentile (0 < p <= 100) of the values, which it sorts.
uint64_t Percentile(std::vector<uint64_t>* values, int p) {
    std::sort(values->begin(), values->end());
    size_t rank = (values->size() * p + 99) / 100;
    return (*values)[rank ? rank - 1 : 0];
}

} // namespace

int CmdBench(int argc, char** argv) {
    // Everything is measured from here, the command's start.
    platform::UseRealCounter(true);
    const uint64_t commandStart = platform::GetPerformanceCounter();
    const std::clock_t cpuStart = std::clock();
    if (WantsHelp(argc, argv)) {
        fputs(BenchUsage, stdout);
        return 0;
    }
    BenchOptions o;
    if (int status = ParseOptions(argc, argv, &o)) return status;
    if (int status = EnterGameFolder("bench", o.GameDir)) return status;

    engine::ResetStartTiming(platform::GetPerformanceCounter, platform::GetThreadCpuNanoseconds);
    HeadlessStart start;
    start.List = o.List;
    start.Pos = o.Pos;
    const uint64_t initStart = platform::GetPerformanceCounter();
    if (int status = StartHeadlessEngine("bench", start)) return status;
    const uint64_t initTicks = platform::GetPerformanceCounter() - initStart;

    // Per row, one value per timed frame; reserved so the frame loop allocates nothing.
    RowFigures rows[ROW_COUNT];
    for (RowFigures& r : rows) {
        r.Wall.reserve(static_cast<size_t>(o.Frames));
        r.Cpu.reserve(static_cast<size_t>(o.Frames));
    }
    uint64_t firstLoad = 0;
    std::clock_t firstLoadCpu = 0, startUpCpu = -1;
    long loads = 0;
    long n = 0;
    // Reading the processor clock is a system call (about a microsecond), 30
    // of them a frame: the timed frames take turns, one reading only the wall
    // counter, the next also the processor clock, so no wall figure carries
    // that cost. Each column has its N frames.
    auto timed = [&rows]() {
        return long(std::min(rows[ROW_BODY].Wall.size(), rows[ROW_BODY].Cpu.size()));
    };
    while (timed() < o.Frames && n < 2 * o.Frames + LoadFrameLimit && engine::Engine.Running) {
        ++n;
        BeginHeadlessFrame(n, 0);
        const bool cpuFrame = rows[ROW_BODY].Cpu.size() < rows[ROW_BODY].Wall.size();
        engine::ResetFrameTiming(cpuFrame);
        const std::clock_t bodyCpu = std::clock();
        const uint64_t bodyThreadCpu = cpuFrame ? platform::GetThreadCpuNanoseconds() : 0;
        const uint64_t bodyStart = platform::GetPerformanceCounter();
        engine::RunFrameBody(engine::EngineFrameSteps);
        const engine::TimingMark audioStart = engine::BeginTiming();
        PumpHeadlessAudio(n);
        engine::EndTiming(engine::TIMING_AUDIO, audioStart);
        const uint64_t bodyEnd = platform::GetPerformanceCounter();
        const uint64_t bodyThreadCpuEnd = cpuFrame ? platform::GetThreadCpuNanoseconds() : 0;
        const std::clock_t bodyCpuEnd = std::clock();
        if (startUpCpu < 0 && engine::FrameTiming.FirstPresentEnd)
            startUpCpu = bodyCpuEnd - cpuStart;

        const uint64_t* t = engine::FrameTiming.Ticks;
        const uint64_t* cpu = engine::FrameTiming.CpuNanoseconds;
        if (t[engine::TIMING_STAGE_LOAD]) {
            if (!loads++) {
                firstLoad = t[engine::TIMING_STAGE_LOAD];
                firstLoadCpu = bodyCpuEnd - bodyCpu;
            }
            continue;
        }
        // The body is the whole span without the hand-over; what no phase
        // covers is "other".
        auto without = [](uint64_t whole, uint64_t part) {
            return whole > part ? whole - part : 0;
        };
        const uint64_t body = without(bodyEnd - bodyStart, t[engine::TIMING_HANDOVER]);
        const uint64_t bodyCpuNs =
            without(bodyThreadCpuEnd - bodyThreadCpu, cpu[engine::TIMING_HANDOVER]);
        // A frame's figures go to the wall or the processor column.
        const uint64_t* figure = cpuFrame ? cpu : t;
        const uint64_t whole = cpuFrame ? bodyCpuNs : body;
        auto column = [cpuFrame](RowFigures& row) -> std::vector<uint64_t>& {
            return cpuFrame ? row.Cpu : row.Wall;
        };
        uint64_t phases = 0;
        for (int r = 0; r <= ROW_AUDIO; ++r) {
            column(rows[r]).push_back(figure[RowPhases[r]]);
            phases += figure[RowPhases[r]];
        }
        column(rows[ROW_OTHER]).push_back(without(whole, phases));
        column(rows[ROW_BODY]).push_back(whole);
        column(rows[ROW_HANDOVER]).push_back(figure[engine::TIMING_HANDOVER]);
    }
    const uint64_t firstPresent = engine::FrameTiming.FirstPresentEnd;
    const int32_t list = stage::Stage.ActiveList, pos = stage::Stage.ListPos;
    const bool inStage = engine::Engine.Mode == engine::RunStage;
    engine::ResetStartTiming(nullptr);
    engine::ShutdownEngine(false);

    printf("game %s\n", o.GameDir);
    if (inStage)
        printf("stage list %d pos %d\n", list, pos);
    else
        printf("stage none (mode %d)\n", engine::Engine.Mode);
    printf("frames %ld\n", timed());
    if (firstPresent)
        printf("start-up-ms %.3f cpu %.3f\n", Microseconds(firstPresent - commandStart) / 1000.0,
               CpuMilliseconds(startUpCpu));
    else
        printf("start-up-ms none\n");
    printf("engine-init-ms %.3f\n", Microseconds(initTicks) / 1000.0);
    if (loads)
        printf("stage-load-ms %.3f cpu %.3f loads %ld\n", Microseconds(firstLoad) / 1000.0,
               CpuMilliseconds(firstLoadCpu), loads);
    else
        printf("stage-load-ms none loads 0\n");
    printf("%-15s %10s %10s %10s %14s %11s\n", "phase", "median-us", "p95-us", "max-us",
           "cpu-median-us", "cpu-p95-us");
    for (int r = 0; r < ROW_COUNT; ++r) {
        if (rows[r].Wall.empty() || rows[r].Cpu.empty()) {
            printf("%-15s %10s %10s %10s %14s %11s\n", RowNames[r], "-", "-", "-", "-", "-");
            continue;
        }
        const double median = Microseconds(Percentile(&rows[r].Wall, 50));
        const double p95 = Microseconds(Percentile(&rows[r].Wall, 95));
        const double max = Microseconds(rows[r].Wall.back());
        const double cpuMedian = double(Percentile(&rows[r].Cpu, 50)) / 1000.0;
        const double cpuP95 = double(Percentile(&rows[r].Cpu, 95)) / 1000.0;
        printf("%-15s %10.1f %10.1f %10.1f %14.1f %11.1f\n", RowNames[r], median, p95, max,
               cpuMedian, cpuP95);
    }
    if (timed() < o.Frames)
        return Fail("bench", engine::Engine.Running ? "the game kept loading stages"
                                                    : "the game quit before N frames");
    return 0;
}

} // namespace koral::tool
