// The demo in a real window: the engine runs for a few seconds on an X server
// (Xvfb) and a screenshot of the screen must show something besides black;
// the session, recorded with --record, replays in the runner.
// Skipped where Xvfb or xwd is missing.
#include "common/demo_forge.h"
#include "common/game_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool Have(const char* program) {
    std::string command = std::string("command -v ") + program + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

uint32_t BigEndian32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}

// Starts a program with /bin/sh in its own process group; returns its id.
pid_t Start(const std::string& command) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// How long the engine may take to show its first picture. A sanitizer build
// starts several times slower (and the machine may be busy), so it gets longer.
#if defined(__SANITIZE_ADDRESS__)
constexpr int PICTURE_WAIT_SECONDS = 30;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int PICTURE_WAIT_SECONDS = 30;
#else
constexpr int PICTURE_WAIT_SECONDS = 10;
#endif
#else
constexpr int PICTURE_WAIT_SECONDS = 10;
#endif

// Share of the screenshot's pixel bytes that are not black (0 when the file
// is not a screenshot).
double LitShare(const fs::path& shot) {
    std::ifstream f(shot, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    if (bytes.size() <= 100) return 0;
    // XWD: header (its length first), a colour map of 12-byte entries, then the pixels.
    size_t pixels = BigEndian32(bytes, 0) + size_t(BigEndian32(bytes, 76)) * 12;
    if (pixels >= bytes.size()) return 0;
    size_t lit = 0;
    for (size_t i = pixels; i < bytes.size(); ++i)
        if (bytes[i] != 0) ++lit;
    return double(lit) / double(bytes.size() - pixels);
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

TEST(DemoWindow, ShowsAPictureUnderXvfb) {
    if (!Have("Xvfb") || !Have("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
    const fs::path tool = KORAL_TOOL_PATH;
    const fs::path engine = tool.parent_path() / "koral";
    ASSERT_TRUE(fs::exists(engine));
    const koral::testing::GameFolder folder("demo-window");
    const fs::path work = folder.Path();
    fs::create_directories(work / "game");
    const std::string q = "\"";
    ASSERT_EQ(std::system((q + tool.string() + q + " forge " + q + KORAL_SOURCE_DIR + "/demo" + q +
                           " " + q + (work / "folder").string() + q + " > /dev/null && " + q +
                           tool.string() + q + " pack build " + q + (work / "folder").string() + q +
                           " " + q + (work / "game/Data.bin").string() + q + " > /dev/null")
                              .c_str()),
              0);

    const std::string display = ":" + std::to_string(60 + getpid() % 200);
    pid_t server = Start("exec Xvfb " + display + " -screen 0 640x480x24 -br -nolisten tcp");
    // Wait for the server: up to five seconds until a screenshot works.
    const std::string probe = "DISPLAY=" + display + " xwd -root -silent > /dev/null 2>&1";
    for (int i = 0; i < 50 && std::system(probe.c_str()) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pid_t game =
        Start("cd " + q + (work / "game").string() + q + " && DISPLAY=" + display +
              " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy exec " + q + engine.string() + q +
              " --record " + q + (work / "session.txt").string() + q + " > /dev/null 2>&1");
    // Screenshots from 3 seconds on, until one shows the picture or the wait is over.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const fs::path shot = work / "screen.xwd";
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(PICTURE_WAIT_SECONDS - 3);
    int taken = 0;
    double lit = 0;
    for (;;) {
        taken = std::system(("DISPLAY=" + display + " xwd -root -silent > " + q + shot.string() +
                             q + " 2> /dev/null")
                                .c_str());
        lit = taken == 0 ? LitShare(shot) : 0;
        if (lit > 0.05 || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    Stop(game);
    Stop(server);

    ASSERT_EQ(taken, 0) << "xwd could not read the screen";
    EXPECT_GT(lit, 0.05) << "the screen is (almost) black";

    // The session was recorded (written out at the quit the signal asked
    // for) and the runner replays the movie.
    std::ifstream movie(work / "session.txt");
    std::string line;
    long frames = 0;
    while (std::getline(movie, line))
        if (!line.empty() && line[0] != '#') frames += std::atol(line.c_str());
    EXPECT_GT(frames, 0) << "the session's movie holds no frames";
    EXPECT_EQ(std::system(("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + q + tool.string() + q +
                           " run " + q + (work / "game").string() + q + " --input " + q +
                           (work / "session.txt").string() + q + " --frames " +
                           std::to_string(frames) + " > /dev/null")
                              .c_str()),
              0);
}

// The output of a shell command.
std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), p)) out += buffer;
    pclose(p);
    return out;
}

// A rectangle of the screen: left, top, right, bottom (inclusive).
using Box = std::array<int, 4>;

// The smallest box holding every lit (not black) pixel of a screenshot
// inside `area`; {-1, -1, -1, -1} when there is none or no screenshot.
Box LitBox(const fs::path& shot, const Box& area) {
    std::ifstream f(shot, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), {});
    Box box = {-1, -1, -1, -1};
    if (b.size() <= 100) return box;
    const int width = int(BigEndian32(b, 16)), height = int(BigEndian32(b, 20));
    const size_t bytesPerPixel = BigEndian32(b, 44) / 8, bytesPerLine = BigEndian32(b, 48);
    const size_t pixels = BigEndian32(b, 0) + size_t(BigEndian32(b, 76)) * 12;
    if (bytesPerPixel == 0) return box;
    for (int y = std::max(area[1], 0); y <= std::min(area[3], height - 1); ++y)
        for (int x = std::max(area[0], 0); x <= std::min(area[2], width - 1); ++x) {
            const size_t at = pixels + y * bytesPerLine + x * bytesPerPixel;
            if (at + bytesPerPixel > b.size()) return box;
            bool lit = false;
            for (size_t k = 0; k < bytesPerPixel; ++k) lit = lit || b[at + k] != 0;
            if (!lit) continue;
            if (box[0] < 0 || x < box[0]) box[0] = x;
            if (box[1] < 0 || y < box[1]) box[1] = y;
            box[2] = std::max(box[2], x);
            box[3] = std::max(box[3], y);
        }
    return box;
}

std::string Show(const Box& b) {
    return std::to_string(b[0]) + "," + std::to_string(b[1]) + " .. " + std::to_string(b[2]) + "," +
           std::to_string(b[3]);
}

// Full screen and any window size show the whole 320 x 240 picture at the
// largest whole scale that fits, centred with black around it, and a window
// smaller than the picture the nearest fit that keeps its shape. The X server
// runs without a window manager, so nothing but the engine places the window.
TEST(DemoWindow, FullScreenAndEverySizeShowTheWholePicture) {
    if (!Have("Xvfb") || !Have("xwd") || !Have("xdotool"))
        GTEST_SKIP() << "Xvfb, xwd or xdotool is not installed";
    const fs::path tool = KORAL_TOOL_PATH;
    const fs::path engine = tool.parent_path() / "koral";
    ASSERT_TRUE(fs::exists(engine));
    const koral::testing::GameFolder folder("demo-screens");
    const fs::path work = folder.Path();
    const std::string q = "\"";
    ASSERT_TRUE(koral::testing::ForgeAndPackDemo(work, [&](const std::string& args) {
        return std::system((q + tool.string() + q + " " + args + " > /dev/null").c_str());
    }));

    const std::string display = ":" + std::to_string(60 + (getpid() + 97) % 200);
    const std::string x = "DISPLAY=" + display + " ";
    pid_t server = Start("exec Xvfb " + display + " -screen 0 1024x768x24 -br -nolisten tcp");
    for (int i = 0; i < 50 && std::system((x + "xwd -root -silent > /dev/null 2>&1").c_str()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pid_t game = Start("cd " + q + (work / "pack").string() + q + " && " + x +
                       "SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy exec " + q + engine.string() + q +
                       " > /dev/null 2>&1");
    const fs::path shot = work / "screen.xwd";
    // Screenshots until the lit part of `area` is `want`, or the wait is over.
    auto waitFor = [&](const Box& area, const Box& want) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(PICTURE_WAIT_SECONDS);
        Box got;
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::system(
                (x + "xwd -root -silent > " + q + shot.string() + q + " 2> /dev/null").c_str());
            got = LitBox(shot, area);
        } while (got != want && std::chrono::steady_clock::now() < deadline);
        return got;
    };
    const Box screen = {0, 0, 1023, 767};
    // The engine's window: its place and size as the server has them.
    auto window = [&]() {
        std::string id = Output(x + "xdotool search --pid " + std::to_string(game) + " | head -1");
        id.erase(id.find_last_not_of("\n") + 1);
        std::string g = Output(x + "xdotool getwindowgeometry --shell " + id);
        auto value = [&](const char* key) {
            size_t at = g.find(std::string("\n") + key + "=");
            return at == std::string::npos ? -1 : std::atoi(g.c_str() + at + strlen(key) + 2);
        };
        g = "\n" + g;
        return std::make_pair(id, Box{value("X"), value("Y"), value("X") + value("WIDTH") - 1,
                                      value("Y") + value("HEIGHT") - 1});
    };

    // Windowed at scale 2: 640 x 480, centred on the screen, all picture.
    const Box windowed = {192, 144, 831, 623};
    EXPECT_EQ(waitFor(screen, windowed), windowed) << Show(LitBox(shot, screen));

    // F4: the whole screen; scale 3 (960 x 720) centred, black around.
    std::system((x + "xdotool mousemove 512 384 key F4").c_str());
    const Box full = {32, 24, 991, 743};
    Box got = waitFor(screen, full);
    EXPECT_EQ(got, full) << Show(got);

    // F4 again: back to the window.
    std::system((x + "xdotool key F4").c_str());
    got = waitFor(windowed, windowed);
    EXPECT_EQ(got, windowed) << Show(got);

    // 500 x 300: scale 1, centred in the window.
    auto [id, place] = window();
    std::system((x + "xdotool windowsize --sync " + id + " 500 300").c_str());
    place = window().second;
    const Box one = {place[0] + 90, place[1] + 30, place[0] + 409, place[1] + 269};
    got = waitFor(place, one);
    EXPECT_EQ(got, one) << Show(got) << " in " << Show(place);

    // 200 x 150, smaller than the picture: scaled down to fill it (same shape).
    std::system((x + "xdotool windowsize --sync " + id + " 200 150").c_str());
    place = window().second;
    got = waitFor(place, place);
    EXPECT_EQ(got, place) << Show(got);

    Stop(game);
    Stop(server);
}

} // namespace
