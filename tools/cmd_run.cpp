// koral-tool run: the engine headless and deterministic. The headless
// platform (no SDL), the injected clock and keyboard, the audio callback run
// once per frame body; the engine's own start-up, frame bodies and shutdown.
#include "commands.h"
#include "headless_game.h"
#include "png_file.h"

#include "ground/engine.h"
#include "host/host.h"
#include "host/recorder.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "subsystems/audio/audio.h"
#include "subsystems/audio/music.h"
#include "subsystems/audio/wav_capture.h"
#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/display.h"
#include "subsystems/graphics/menus.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/input/input.h"
#include "subsystems/player/player.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// In an address-sanitizer build freed blocks wait in the sanitizer's
// quarantine, which the resident size counts; the sanitizer's own count of
// live heap bytes says what the program still holds.
#if defined(__SANITIZE_ADDRESS__)
#define KORAL_RUN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORAL_RUN_ASAN 1
#endif
#endif
#ifdef KORAL_RUN_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace koral::tool {

namespace fs = std::filesystem;

namespace {

const char* const RunUsage =
    "usage: koral-tool run GAME_DIR [--frames N] [--input MOVIE] [--player P] [--list L --pos P]\n"
    "                      [--hash]\n"
    "                      [--png DIR [--png-every K]] [--save] [--dump-state] [--dump-globals]\n"
    "                      [--dump-player] [--wav OUT] [--random-input SEED [--random-keys]]\n"
    "                      [--report-stages] [--report-memory N] [--record MOVIE]\n"
    "  Runs the game in GAME_DIR (its working directory) headless and unpaced: the engine's\n"
    "  start-up, N frame bodies (default 60) and shutdown.\n"
    "  --input MOVIE    lines '<count> <buttons> [keys]': buttons '-' or letters of UDLRABCS\n"
    "                   held for count frames ('#' starts a comment); nothing is held after\n"
    "                   it. Keys, each a token: developer keys held as long (pressed on the\n"
    "                   run's first frame, let go after its last): F1 F2 F3 F4 F11 F12 Esc\n"
    "                   Backspace Insert Pause. A line 'start PLAYER LIST POS' (PLAYER -1:\n"
    "                   none) stands for --player, --list and --pos where they are not given\n"
    "  --player P       after start-up load player P's assets, as the developer menu's\n"
    "                   player select does\n"
    "  --list L --pos P start stage list L at position P (the stage loop's load state)\n"
    "  --hash           after each frame print 'frame <n> <FNV-1a 64 of the frame buffer>'\n"
    "  --png DIR        write DIR/frame-<n>.png of the last frame, or every K frames\n"
    "  --save           write settings.ini and the mod.ini files at exit\n"
    "  --dump-state     print 'state <name> <value>' lines after the last frame\n"
    "  --dump-globals   print 'global <name> <value>' for every global variable, in table order,\n"
    "                   after the last frame\n"
    "  --dump-player    print 'player <field> <value>' for every field of player 0, in record\n"
    "                   order, after the last frame\n"
    "  --wav OUT        write everything mixed to OUT, 16-bit stereo at the device rate: after\n"
    "                   each frame body the mixer runs for the samples that frame covers\n"
    "                   (device rate / RefreshRate, the remainder carried)\n"
    "  --random-input SEED\n"
    "                   instead of a movie, pseudo-random buttons from SEED (0 to 2^64-1),\n"
    "                   the same for the same seed: each pick is held for 1 to 30 frames\n"
    "                   (Start alone for 1 to 4); Right is picked most (about 2 in 3),\n"
    "                   then A (jump, about 1 in 2), Left, Start, Down, B, C and Up, so the\n"
    "                   player gets through menus and moves on through the stages\n"
    "  --random-keys    with --random-input, a pick now and then also presses F3 (next\n"
    "                   stage, 2 in 100 picks), F2 (previous) or F1 (first stage), which\n"
    "                   act when the DevMenu setting is on; the other picks stay the same\n"
    "  --report-stages  print 'stage <n> list <L> pos <P> <name>' each time a frame body\n"
    "                   begins a stage load (n = that frame)\n"
    "  --report-memory N\n"
    "                   print 'memory <n> VmRSS <kB> VmHWM <kB> heap <kB>' after every N-th\n"
    "                   frame and after the last: this process's resident and peak resident\n"
    "                   size, and the heap bytes in use (allocated, not freed; in an address\n"
    "                   sanitizer build its own count, since its quarantine of freed blocks\n"
    "                   is resident)\n"
    "  --record MOVIE   write the buttons of every frame body as a movie (what koral\n"
    "                   --record writes), with a start line for --player, --list, --pos\n";

// One run of frames of a movie: `Count` frames with the buttons in `Mask`
// (bit i = button i in engine order) held, and the developer keys above them
// (bit BUTTON_COUNT + k = DeveloperKeys[k]).
struct MovieRun {
    long Count;
    unsigned Mask;
};

// A movie's "start PLAYER LIST POS" line (all -1 without one).
struct MovieStart {
    long Player = -1, List = -1, Pos = -1;
};

// The developer keys a movie can name, one token each, in mask order.
struct DeveloperKey {
    const char* Token;
    int32_t Key;
};
constexpr DeveloperKey DeveloperKeys[] = {
    {"F1", platform::KEY_F1},         {"F2", platform::KEY_F2},
    {"F3", platform::KEY_F3},         {"F4", platform::KEY_F4},
    {"F11", platform::KEY_F11},       {"F12", platform::KEY_F12},
    {"Esc", platform::KEY_ESCAPE},    {"Backspace", platform::KEY_BACKSPACE},
    {"Insert", platform::KEY_INSERT}, {"Pause", platform::KEY_PAUSE},
};
constexpr int DEVELOPER_KEY_COUNT = sizeof(DeveloperKeys) / sizeof(DeveloperKeys[0]);
constexpr unsigned DeveloperKeyBit(int k) {
    return 1u << (input::BUTTON_COUNT + k);
}

// The developer keys of `mask` as key events, before the frame's events are
// polled: a key goes down on the first frame that holds it and up after the
// last. `held` keeps the keys down from frame to frame.
void PressDeveloperKeys(unsigned mask, unsigned* held) {
    for (int k = 0; k < DEVELOPER_KEY_COUNT; ++k) {
        const unsigned bit = DeveloperKeyBit(k);
        if ((mask & bit) == (*held & bit)) continue;
        platform::Event e{};
        e.Type = mask & bit ? platform::EventType::KeyDown : platform::EventType::KeyUp;
        e.Key = DeveloperKeys[k].Key;
        platform::PushEvent(e);
    }
    *held = mask;
}

// --random-input: runs of buttons picked from a 64-bit generator (xorshift64*
// seeded through splitmix64), each held for a random short span. The odds
// favour what moves a player on: Right and A most, Start now and then for
// the menus and the pause screen.
struct RandomInput {
    uint64_t State;
    unsigned Mask;
    long Left; // frames the current mask is still held
};

void SeedRandomInput(RandomInput* r, uint64_t seed) {
    uint64_t z = seed + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    r->State = (z ^ (z >> 31)) | 1; // never zero
    r->Mask = 0;
    r->Left = 0;
}

uint32_t NextRandom(RandomInput* r) {
    r->State ^= r->State >> 12;
    r->State ^= r->State << 25;
    r->State ^= r->State >> 27;
    return static_cast<uint32_t>((r->State * 0x2545f4914f6cdd1dULL) >> 32);
}

// True with a chance of `percent` in 100.
bool RandomChance(RandomInput* r, uint32_t percent) {
    return NextRandom(r) % 100 < percent;
}

// Buttons held in the next frame (bit i = button i in engine order UDLRABCS).
// With `keys`, a pick now and then also presses a developer key that changes
// the stage (F3 the next, F2 the previous, F1 the first), which takes the
// player to stages the buttons alone never reach; without, the picks are
// exactly those of the plain mode.
unsigned RandomButtons(RandomInput* r, bool keys) {
    enum : unsigned { Up = 1, Down = 2, Left = 4, Right = 8, A = 16, B = 32, C = 64, Start = 128 };
    if (r->Left <= 0) {
        unsigned mask = 0;
        if (RandomChance(r, 65))
            mask |= Right;
        else if (RandomChance(r, 40))
            mask |= Left;
        if (RandomChance(r, 45)) mask |= A;
        if (RandomChance(r, 8)) mask |= Down;
        if (RandomChance(r, 4)) mask |= Up;
        if (RandomChance(r, 6)) mask |= B;
        if (RandomChance(r, 4)) mask |= C;
        r->Left = 1 + static_cast<long>(NextRandom(r) % 30);
        if (RandomChance(r, 8)) {
            mask = Start; // a short press on its own: into the game, or pause and resume
            r->Left = 1 + static_cast<long>(NextRandom(r) % 4);
        }
        if (keys) {
            const uint32_t pick = NextRandom(r) % 1000;
            if (pick < 20)
                mask |= DeveloperKeyBit(2); // F3
            else if (pick < 24)
                mask |= DeveloperKeyBit(1); // F2
            else if (pick < 26)
                mask |= DeveloperKeyBit(0); // F1
        }
        r->Mask = mask;
    }
    --r->Left;
    return r->Mask;
}

// This process's resident size and its peak, in kB, from /proc/self/status
// (-1 where it cannot be read).
void ReadMemory(long* rss, long* peak) {
    *rss = *peak = -1;
    FILE* f = fopen("/proc/self/status", "rb");
    if (!f) return;
    char line[256];
    while (fgets(line, sizeof(line), f)) {
        if (!strncmp(line, "VmRSS:", 6)) *rss = strtol(line + 6, nullptr, 10);
        if (!strncmp(line, "VmHWM:", 6)) *peak = strtol(line + 6, nullptr, 10);
    }
    fclose(f);
}

// Heap bytes in use now, in kB: allocated and not yet freed.
long HeapInUse() {
#ifdef KORAL_RUN_ASAN
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    struct mallinfo2 m = mallinfo2();
    return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
#endif
}

// --report-stages: a line when frame body n is about to load a stage.
void ReportStageLoad(long n) {
    if (engine::Engine.Mode != engine::RunStage || stage::StageState != stage::StageLoad) return;
    const stage::StageValues& st = stage::Stage;
    const bool inList = st.ActiveList >= 0 && st.ActiveList < stage::STAGELIST_COUNT &&
                        st.ListPos >= 0 && st.ListPos < stage::StageLists[st.ActiveList].Count;
    printf("stage %ld list %d pos %d %s\n", n, st.ActiveList, st.ListPos,
           inList ? stage::StageLists[st.ActiveList].Entries[st.ListPos].Name : "-");
}

// Reads a movie file; false with `error` set on the first bad line.
bool ReadMovie(const char* path, std::vector<MovieRun>* runs, MovieStart* start,
               std::string* error) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        *error = std::string("cannot open movie ") + path;
        return false;
    }
    std::string line;
    int number = 0;
    bool ok = true;
    int c = 0;
    while (ok && c != EOF) {
        line.clear();
        while ((c = fgetc(f)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        // Tokens separated by blanks.
        std::vector<std::string> tokens;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && isspace(static_cast<unsigned char>(line[i]))) ++i;
            size_t start = i;
            while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) ++i;
            if (i > start) tokens.push_back(line.substr(start, i - start));
        }
        if (tokens.empty()) continue;
        std::string where = std::string(path) + " line " + std::to_string(number) + ": ";
        MovieRun run{0, 0};
        if (tokens[0] == "start") {
            if (tokens.size() != 4 || !runs->empty() ||
                !ParseNumber(tokens[1].c_str(), -1, 255, &start->Player) ||
                !ParseNumber(tokens[2].c_str(), 0, stage::STAGELIST_COUNT - 1, &start->List) ||
                !ParseNumber(tokens[3].c_str(), 0, 1000000L, &start->Pos)) {
                *error = where + "expected 'start PLAYER LIST POS' before the first frames";
                ok = false;
            }
            continue;
        }
        if (tokens.size() < 2 || !ParseNumber(tokens[0].c_str(), 1, 100000000L, &run.Count)) {
            *error = where + "expected '<count> <buttons> [keys]' with a count of at least 1";
            ok = false;
            break;
        }
        if (tokens[1] != "-") {
            for (char b : tokens[1]) {
                const char* letters = "UDLRABCS";
                const char* at = strchr(letters, b);
                if (!at || !b) {
                    *error = where + "buttons are '-' or letters of UDLRABCS";
                    ok = false;
                    break;
                }
                run.Mask |= 1u << (at - letters);
            }
        }
        for (size_t t = 2; ok && t < tokens.size(); ++t) {
            int k = 0;
            while (k < DEVELOPER_KEY_COUNT && tokens[t] != DeveloperKeys[k].Token) ++k;
            if (k == DEVELOPER_KEY_COUNT) {
                *error = where + "unknown key '" + tokens[t] +
                         "' (keys are F1 F2 F3 F4 F11 F12 Esc Backspace Insert Pause)";
                ok = false;
                break;
            }
            run.Mask |= DeveloperKeyBit(k);
        }
        if (ok) runs->push_back(run);
    }
    fclose(f);
    return ok;
}

// Buttons held at frame n (1-based).
unsigned MovieButtons(const std::vector<MovieRun>& runs, long frame) {
    long start = 1;
    for (const MovieRun& r : runs) {
        if (frame < start + r.Count) return r.Mask;
        start += r.Count;
    }
    return 0;
}

uint64_t FrameHash() {
    uint64_t h = 0xcbf29ce484222325ULL;
    const size_t size = static_cast<size_t>(engine::ScreenWidth) * engine::SCREEN_HEIGHT;
    for (size_t i = 0; i < size; ++i) {
        h ^= graphics::FrameBuffer[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

// The last presented frame as 8-bit RGB rows (black before the first).
std::vector<uint8_t> PresentedRgb(int* width, int* height) {
    int w = 0, h = 0, pitch = 0;
    platform::TextureFormat format = platform::TextureFormat::RGB888;
    const auto* pixels =
        static_cast<const uint8_t*>(platform::LastPresentedFrame(&w, &h, &pitch, &format));
    if (!pixels) {
        w = engine::ScreenWidth;
        h = engine::SCREEN_HEIGHT;
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 0);
    for (int y = 0; pixels && y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* out = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            const uint8_t* in = pixels + static_cast<size_t>(y) * pitch;
            if (format == platform::TextureFormat::RGB565) {
                unsigned v = in[x * 2] | (in[x * 2 + 1] << 8);
                unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
                out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
                out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
                out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
            } else {
                uint32_t v = static_cast<uint32_t>(in[x * 4]) | (in[x * 4 + 1] << 8) |
                             (in[x * 4 + 2] << 16) | (static_cast<uint32_t>(in[x * 4 + 3]) << 24);
                out[0] = static_cast<uint8_t>(v >> 16);
                out[1] = static_cast<uint8_t>(v >> 8);
                out[2] = static_cast<uint8_t>(v);
            }
        }
    }
    *width = w;
    *height = h;
    return rgb;
}

void DumpState() {
    const engine::EngineState& e = engine::Engine;
    printf("state Mode %d\n", e.Mode);
    printf("state StageState %d\n", stage::StageState);
    printf("state Stage.ActiveList %d\n", stage::Stage.ActiveList);
    printf("state Stage.ListPos %d\n", stage::Stage.ListPos);
    printf("state XScrollOffset %d\n", stage::XScrollOffset);
    printf("state YScrollOffset %d\n", stage::YScrollOffset);
    printf("state FadeActive %d\n", graphics::FadeActive);
    printf("state WaterLine %d\n", graphics::WaterLine);
    printf("state FramesPerPass %d\n", e.FramesPerPass);
    printf("state StepMode %d\n", e.StepMode ? 1 : 0);
    printf("state MusicState %d\n", audio::MusicState);
    printf("state Music.CurrentTrack %d\n", audio::Music.CurrentTrack.load());
    printf("state Music.Volume %d\n", audio::Music.Volume.load());
    for (int c = 0; c < audio::CHANNEL_COUNT; ++c)
        printf("state Channel%d.SfxId %d\n", c, audio::Channels[c].SfxId);
    // The developer menu: its screen (kept in StageState while it runs, -1
    // in any other mode) and both text menus' selections.
    printf("state DevMenu.Screen %d\n", e.Mode == engine::DeveloperMenu ? stage::StageState : -1);
    for (int m = 0; m < graphics::MENU_COUNT; ++m) {
        printf("state Menu%d.FirstSelection %d\n", m, graphics::MenuBoxes[m].FirstSelection);
        printf("state Menu%d.SecondSelection %d\n", m, graphics::MenuBoxes[m].SecondSelection);
    }
}

// The game configuration's global variables as the scripts left them.
void DumpGlobals() {
    const int32_t count = stage::GlobalValues.Count;
    for (int32_t i = 0; i < count && i < stage::GLOBALVAR_COUNT; ++i)
        printf("global %s %d\n", stage::GlobalValues.Names[i], stage::GlobalValues.Values[i]);
}

// Every field of player record 0, one line each, in record order.
void DumpPlayer() {
    player::PlayerField fields[player::PLAYER_FIELD_COUNT];
    const int n =
        player::ListPlayerFields(player::PlayerList[0], fields, player::PLAYER_FIELD_COUNT);
    for (int i = 0; i < n; ++i) printf("player %s %d\n", fields[i].Name, fields[i].Value);
}

struct RunOptions {
    const char* GameDir = nullptr;
    long Frames = 60;
    const char* Movie = nullptr;
    long List = -1, Pos = -1;
    long Player = -1;
    bool Hash = false;
    const char* PngDir = nullptr;
    long PngEvery = 0; // 0: only the last frame
    bool Save = false;
    bool DumpState = false;
    bool DumpGlobals = false;
    const char* Wav = nullptr;
    bool DumpPlayer = false;
    bool RandomInput = false;
    bool RandomKeys = false;
    uint64_t Seed = 0;
    bool ReportStages = false;
    long ReportMemory = 0; // 0: no memory lines
    const char* Record = nullptr;
};

bool ParseSeed(const char* text, uint64_t* out) {
    if (!text || !*text || *text == '-' || *text == '+') return false;
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(text, &end, 10);
    if (errno || *end) return false;
    *out = static_cast<uint64_t>(v);
    return true;
}

// Parses the arguments; returns 0 when they are good, else the exit status.
int ParseOptions(int argc, char** argv, RunOptions* o) {
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (!strcmp(a, "--frames")) {
            if (!ParseNumber(value(), 0, 100000000L, &o->Frames))
                return Fail("run", "--frames needs a whole number of 0 or more");
        } else if (!strcmp(a, "--input")) {
            if (!(o->Movie = value())) return Fail("run", "--input needs a movie file");
        } else if (!strcmp(a, "--player")) {
            if (!ParseNumber(value(), 0, 255, &o->Player))
                return Fail("run", "--player needs a player number 0 to 255");
        } else if (!strcmp(a, "--list")) {
            if (!ParseNumber(value(), 0, stage::STAGELIST_COUNT - 1, &o->List))
                return Fail("run", "--list needs a stage list number 0 to 3");
        } else if (!strcmp(a, "--pos")) {
            if (!ParseNumber(value(), 0, 1000000L, &o->Pos))
                return Fail("run", "--pos needs a stage position of 0 or more");
        } else if (!strcmp(a, "--hash")) {
            o->Hash = true;
        } else if (!strcmp(a, "--png")) {
            if (!(o->PngDir = value())) return Fail("run", "--png needs a folder");
        } else if (!strcmp(a, "--png-every")) {
            if (!ParseNumber(value(), 1, 100000000L, &o->PngEvery))
                return Fail("run", "--png-every needs a whole number of 1 or more");
        } else if (!strcmp(a, "--save")) {
            o->Save = true;
        } else if (!strcmp(a, "--dump-state")) {
            o->DumpState = true;
        } else if (!strcmp(a, "--dump-globals")) {
            o->DumpGlobals = true;
        } else if (!strcmp(a, "--dump-player")) {
            o->DumpPlayer = true;
        } else if (!strcmp(a, "--wav")) {
            if (!(o->Wav = value())) return Fail("run", "--wav needs an output file");
        } else if (!strcmp(a, "--random-input")) {
            if (!ParseSeed(value(), &o->Seed))
                return Fail("run", "--random-input needs a seed, a whole number 0 to 2^64-1");
            o->RandomInput = true;
        } else if (!strcmp(a, "--random-keys")) {
            o->RandomKeys = true;
        } else if (!strcmp(a, "--report-stages")) {
            o->ReportStages = true;
        } else if (!strcmp(a, "--report-memory")) {
            if (!ParseNumber(value(), 1, 100000000L, &o->ReportMemory))
                return Fail("run", "--report-memory needs a whole number of 1 or more");
        } else if (!strcmp(a, "--record")) {
            if (!(o->Record = value())) return Fail("run", "--record needs a movie file");
        } else if (a[0] == '-' && a[1]) {
            return Fail("run", (std::string("unknown option ") + a).c_str());
        } else if (!o->GameDir) {
            o->GameDir = a;
        } else {
            return Fail("run", (std::string("unexpected argument ") + a).c_str());
        }
    }
    if (!o->GameDir) return Fail("run", "missing GAME_DIR (see --help)");
    if ((o->List < 0) != (o->Pos < 0)) return Fail("run", "--list and --pos go together");
    if (o->PngEvery && !o->PngDir) return Fail("run", "--png-every needs --png DIR");
    if (o->Movie && o->RandomInput)
        return Fail("run", "--input and --random-input do not go together");
    if (o->RandomKeys && !o->RandomInput) return Fail("run", "--random-keys needs --random-input");
    return 0;
}

} // namespace

int CmdRun(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        fputs(RunUsage, stdout);
        return 0;
    }
    RunOptions o;
    if (int status = ParseOptions(argc, argv, &o)) return status;

    // Everything named on the command line is read before the game folder
    // becomes the working directory.
    std::vector<MovieRun> movie;
    MovieStart movieStart;
    std::string error;
    if (o.Movie && !ReadMovie(o.Movie, &movie, &movieStart, &error))
        return Fail("run", error.c_str());
    // The movie's start point where the command line names none.
    if (o.Player < 0) o.Player = movieStart.Player;
    if (o.List < 0) o.List = movieStart.List, o.Pos = movieStart.Pos;
    fs::path recordPath;
    if (o.Record) recordPath = fs::absolute(o.Record);
    std::error_code ec;
    fs::path pngDir;
    if (o.PngDir) {
        pngDir = fs::absolute(o.PngDir, ec);
        fs::create_directories(pngDir, ec);
        if (ec || !fs::is_directory(pngDir, ec))
            return Fail("run", (std::string("cannot create folder ") + o.PngDir).c_str());
    }
    fs::path wavPath;
    if (o.Wav) wavPath = fs::absolute(o.Wav, ec);
    if (int status = EnterGameFolder("run", o.GameDir)) return status;

    // The engine's start-up on the headless platform, the chosen player and stage.
    HeadlessStart start;
    start.Player = o.Player;
    start.List = o.List;
    start.Pos = o.Pos;
    start.Save = o.Save;
    if (int status = StartHeadlessEngine("run", start)) return status;
    if (o.Record &&
        !engine::StartRecording(recordPath.string().c_str(), static_cast<int32_t>(o.Player),
                                static_cast<int32_t>(o.List), static_cast<int32_t>(o.Pos))) {
        engine::ShutdownEngine(o.Save);
        return Fail("run", (std::string("cannot write ") + o.Record).c_str());
    }

    // Audio: the callback runs for one frame's worth of samples per frame body.
    const long frequency = audio::ObtainedFormat.Frequency;
    // --wav: the runner mixes each frame body's samples itself and keeps them.
    audio::WavCapture capture = {};
    if (o.Wav && !audio::BeginWavCapture(&capture, wavPath.string().c_str(), frequency,
                                         engine::Engine.RefreshRate)) {
        engine::ShutdownEngine(o.Save);
        return Fail("run", (std::string("cannot write ") + o.Wav).c_str());
    }
    bool wavFailed = false;

    bool pngFailed = false;
    RandomInput random = {};
    SeedRandomInput(&random, o.Seed);
    unsigned heldKeys = 0;
    for (long n = 1; n <= o.Frames; ++n) {
        // The movie's (or the generator's) buttons on their keys, the developer
        // keys as events, the clock, the events.
        const unsigned mask =
            o.RandomInput ? RandomButtons(&random, o.RandomKeys) : MovieButtons(movie, n);
        PressDeveloperKeys(mask, &heldKeys);
        BeginHeadlessFrame(n, mask);
        if (o.ReportStages) ReportStageLoad(n);
        engine::RunFrameBody(engine::EngineFrameSteps);
        if (o.Wav) {
            if (!audio::CaptureFrameAudio(&capture)) wavFailed = true;
        } else {
            PumpHeadlessAudio(n);
        }

        if (o.Hash) printf("frame %ld %016llx\n", n, static_cast<unsigned long long>(FrameHash()));
        bool last = n == o.Frames || !engine::Engine.Running;
        if (o.ReportMemory && (n % o.ReportMemory == 0 || last)) {
            long rss = 0, peak = 0;
            ReadMemory(&rss, &peak);
            printf("memory %ld VmRSS %ld VmHWM %ld heap %ld\n", n, rss, peak, HeapInUse());
            fflush(stdout);
        }
        if (o.PngDir && (o.PngEvery ? n % o.PngEvery == 0 : last)) {
            int w = 0, h = 0;
            std::vector<uint8_t> rgb = PresentedRgb(&w, &h);
            std::string path = (pngDir / ("frame-" + std::to_string(n) + ".png")).string();
            if (!WritePngRgb(path.c_str(), rgb.data(), w, h)) pngFailed = true;
        }
        if (!engine::Engine.Running) break; // the game quit
    }
    platform::ClearKeyStates();

    if (o.DumpState) DumpState();
    if (o.DumpGlobals) DumpGlobals();
    if (o.DumpPlayer) DumpPlayer();
    fflush(stdout);
    if (o.Wav && !audio::EndWavCapture(&capture)) wavFailed = true;
    const bool saved = engine::ShutdownEngine(o.Save);
    if (!saved) return Fail("run", "settings.ini or a mod.ini could not be written (--save)");
    if (pngFailed) return Fail("run", "a PNG file could not be written");
    if (wavFailed) return Fail("run", (std::string("writing ") + o.Wav + " failed").c_str());
    return 0;
}

} // namespace koral::tool
