// The platform contract in headless mode: an injected clock, keyboard and event
// queue, virtual game controllers, a kept frame and a pumped audio callback.
// Built twice: on the headless platform, and on the SDL one (dummy drivers,
// SDL's virtual joysticks read through its game-controller layer).
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform = koral::platform;

namespace {

// Each test runs between its own InitPlatform and ShutdownPlatform, with headless mode chosen
// before the platform starts. If the start fails, the ASSERT in SetUp skips the test body, but
// TearDown still runs, so ShutdownPlatform is also called after a failed start.
class HeadlessPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UseHeadless(true);
        ASSERT_TRUE(platform::InitPlatform()) << platform::LastError();
    }
    void TearDown() override { platform::ShutdownPlatform(); }

    // Drains the whole queue (as the engine does once per pass, so that SDL
    // pumps fresh device state next time), keeping the first event of a type.
    static bool NextOfType(platform::EventType type, platform::Event* out) {
        platform::Event e;
        bool found = false;
        // Events of other types are thrown away, so a test that needs two types from one batch
        // cannot call this twice. When nothing matches, *out is left as it was.
        while (platform::PollEvent(&e))
            if (e.Type == type && !found) {
                *out = e;
                found = true;
            }
        return found;
    }
};

// Delay moves the injected clock forward instead of waiting: 1000 + 16 + 0 = 1016.
TEST_F(HeadlessPlatform, ClockIsInjectedAndDelayNeverSleeps) {
    platform::SetTicks(1000);
    platform::Delay(16);
    platform::Delay(0);
    EXPECT_EQ(platform::GetTicks(), 1016u);
}

TEST_F(HeadlessPlatform, CounterFollowsTheInjectedClockUntilTheRealOneIsAsked) {
    // The fake: the injected clock in microseconds, the same on every run.
    platform::SetTicks(1234);
    // A million counts per second make 1,000 counts per millisecond, so 1234 ms reads as 1,234,000
    // and a delay of 16 ms adds 16,000.
    EXPECT_EQ(platform::GetPerformanceFrequency(), 1000000u);
    EXPECT_EQ(platform::GetPerformanceCounter(), 1234000u);
    platform::Delay(16);
    EXPECT_EQ(platform::GetPerformanceCounter(), 1250000u);
    // The machine's counter (koral-tool bench) moves on its own; the clock does not.
    platform::UseRealCounter(true);
    EXPECT_GT(platform::GetPerformanceFrequency(), 0u);
    const uint64_t a = platform::GetPerformanceCounter();
    uint64_t b = a;
    // A coarse counter may give the same value on successive reads, so it is read until it
    // changes. The limit makes a counter that stands still fail the test instead of hanging it.
    for (int i = 0; i < 1000000 && b == a; ++i) b = platform::GetPerformanceCounter();
    EXPECT_GT(b, a);
    EXPECT_EQ(platform::GetTicks(), 1250u);
    platform::UseRealCounter(false);
    // Back on the injected clock, the counter resumes from its 1250 ms, untouched by the time
    // spent on the real one.
    EXPECT_EQ(platform::GetPerformanceCounter(), 1250000u);
}

// Pushed events come out ahead of those the platform queues itself, so two polls are enough and
// nothing has to be drained first.
TEST_F(HeadlessPlatform, InjectedEventsComeFirstAndInOrder) {
    platform::PushEvent({platform::EventType::KeyDown, platform::KEY_F1, 0});
    platform::PushEvent({platform::EventType::KeyUp, platform::KEY_BACKSPACE, 0});
    platform::Event e;
    ASSERT_TRUE(platform::PollEvent(&e));
    EXPECT_EQ(e.Type, platform::EventType::KeyDown);
    EXPECT_EQ(e.Key, platform::KEY_F1);
    ASSERT_TRUE(platform::PollEvent(&e));
    EXPECT_EQ(e.Type, platform::EventType::KeyUp);
    EXPECT_EQ(e.Key, platform::KEY_BACKSPACE);
}

TEST_F(HeadlessPlatform, FullEventQueueRefusesInsteadOfOverwriting) {
    // The keys count up from 0, so the first event polled shows which entry survived: a queue that
    // overwrote its oldest entry would not give 0. A refused push returns false and its event is
    // lost.
    for (int i = 0; i < platform::EVENT_QUEUE_SIZE; ++i)
        ASSERT_TRUE(platform::PushEvent({platform::EventType::KeyDown, i, 0}));
    EXPECT_FALSE(platform::PushEvent({platform::EventType::KeyDown, 9999, 0}));
    platform::Event e;
    ASSERT_TRUE(platform::PollEvent(&e));
    EXPECT_EQ(e.Key, 0); // the oldest survives
}

TEST_F(HeadlessPlatform, KeyStateIsInjectedAndOutOfRangeScancodesIgnored) {
    platform::SetKeyState(82, true);
    // -1 and SCANCODE_COUNT lie just outside the two ends of the table, so storing either would
    // write beyond it.
    platform::SetKeyState(-1, true);
    platform::SetKeyState(platform::SCANCODE_COUNT, true);
    const uint8_t* keys = platform::KeyboardState();
    EXPECT_EQ(keys[82], 1);
    EXPECT_EQ(keys[81], 0);
    platform::ClearKeyStates();
    EXPECT_EQ(platform::KeyboardState()[82], 0);
}

TEST_F(HeadlessPlatform, VirtualControllerReportsButtonsAndAxesAfterAPoll) {
    int32_t id = platform::AttachVirtualController();
    ASSERT_GE(id, 0) << platform::LastError();
    platform::Event added;
    ASSERT_TRUE(NextOfType(platform::EventType::ControllerAdded, &added));
    // The Device of the added event is what OpenController takes; the later calls use the id it
    // returns, which must match the one from the attach.
    int32_t opened = platform::OpenController(added.Device);
    ASSERT_EQ(opened, id);

    ASSERT_TRUE(platform::SetVirtualButton(id, 11, true)); // d-pad up
    platform::SetVirtualAxis(id, platform::AXIS_LEFT_X, -32768);
    platform::SetVirtualAxis(id, platform::AXIS_TRIGGER_RIGHT, 32767);
    platform::Event e;
    // The loop has no body because polling itself brings in the new button and axis values; reads
    // made before it could still show the old state.
    while (platform::PollEvent(&e)) {
    }
    EXPECT_TRUE(platform::ControllerButton(id, 11));
    EXPECT_FALSE(platform::ControllerButton(id, 0));
    EXPECT_FALSE(platform::ControllerButton(id, 21)); // beyond SDL's buttons
    EXPECT_EQ(platform::ControllerAxisValue(id, platform::AXIS_LEFT_X), -32768);
    EXPECT_EQ(platform::ControllerAxisValue(id, platform::AXIS_TRIGGER_RIGHT), 32767);
    EXPECT_EQ(platform::ControllerAxisValue(id, platform::AXIS_TRIGGER_LEFT), 0);

    ASSERT_TRUE(platform::DetachVirtualController(id));
    platform::Event removed;
    ASSERT_TRUE(NextOfType(platform::EventType::ControllerRemoved, &removed));
    EXPECT_EQ(removed.Device, id);
    // Detaching does not close the controller: it still has to be closed once, and only a second
    // close reports false.
    EXPECT_TRUE(platform::CloseController(id));
    EXPECT_FALSE(platform::CloseController(id));
}

TEST_F(HeadlessPlatform, ControllerMappingsFromAMissingFileAreRefused) {
    EXPECT_EQ(platform::AddControllerMappings("no-such-controllerdb.txt"), -1);
}

TEST_F(HeadlessPlatform, WindowOnDummyDriverPresentsAndKeepsTheFrame) {
    // The window is 640 x 480 while the picture presented to it is 320 x 240, so the two sizes
    // must not be mixed up.
    platform::WindowDesc desc{"test", 640, 480, 320, 240, platform::TextureFormat::RGB565, false};
    ASSERT_EQ(platform::OpenWindow(desc), platform::WindowResult::Ok) << platform::LastError();
    int w = 0, h = 0;
    platform::GetWindowSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(platform::LastPresentedFrame(nullptr, nullptr, nullptr, nullptr), nullptr);
    // Static storage starts at zero, so the one pixel set stands out, and it keeps 153,600 bytes
    // off the stack.
    static uint16_t frame[240][320];
    frame[10][20] = 0xF800;
    // The pitch is in bytes: 320 pixels of two bytes make 640.
    platform::PresentPixels(frame, 320 * 2);
    int pitch = 0;
    platform::TextureFormat format;
    const auto* kept =
        static_cast<const uint8_t*>(platform::LastPresentedFrame(&w, &h, &pitch, &format));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(format, platform::TextureFormat::RGB565);
    uint16_t px;
    // The position uses the pitch that was returned, since the kept copy need not have the rows of
    // the source: row 10 x pitch + column 20 x 2 bytes. memcpy reads the pixel whatever its
    // alignment.
    memcpy(&px, kept + 10 * pitch + 20 * 2, 2);
    EXPECT_EQ(px, 0xF800);
    EXPECT_EQ(platform::PresentCount(), 1u);
    platform::CloseWindow();
    platform::PresentPixels(frame, 320 * 2); // no window: nothing happens
    EXPECT_EQ(platform::PresentCount(), 1u);
}

// Handed to the callback as its user pointer, so it must outlive the open audio device.
struct PumpCount {
    int Calls;
    int Bytes;
};
void CountingCallback(void* user, uint8_t* stream, int length) {
    auto* c = static_cast<PumpCount*>(user);
    c->Calls++;
    c->Bytes += length;
    // 7 tells the callback's output apart from the zeros of silence.
    memset(stream, 7, static_cast<size_t>(length));
}

TEST_F(HeadlessPlatform, AudioCallbackRunsOnlyWhenPumpedAndUnpaused) {
    PumpCount count{0, 0};
    platform::AudioFormat want{44100, 0x8010 /* AUDIO_S16LSB */, 2, 1024}, have{};
    ASSERT_TRUE(platform::OpenAudio(want, CountingCallback, &count, &have))
        << platform::LastError();
    EXPECT_EQ(have.Frequency, 44100);
    // The length is in bytes, not sample frames: 64 bytes are 16 frames of two 16-bit channels.
    // The device starts paused, so the buffer comes back silent without the callback being run.
    const uint8_t* out = platform::PumpAudio(64);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 0); // paused: silence
    EXPECT_EQ(count.Calls, 0);
    platform::PauseAudio(false);
    out = platform::PumpAudio(64);
    // The last byte shows that the whole buffer was filled, not just its start.
    EXPECT_EQ(out[63], 7);
    EXPECT_EQ(count.Calls, 1);
    EXPECT_EQ(count.Bytes, 64);
    platform::CloseAudio();
    EXPECT_EQ(platform::PumpAudio(64), nullptr);
}

} // namespace
