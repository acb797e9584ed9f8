// The demo in a real window: the engine runs for a few seconds on an X server
// (Xvfb) and a screenshot of the screen must show something besides black;
// the session, recorded with --record, replays in the runner.
// Skipped where Xvfb or xwd is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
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
    const fs::path work = fs::absolute("demo-window-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(work, ec);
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
    fs::remove_all(work, ec);
}

} // namespace
