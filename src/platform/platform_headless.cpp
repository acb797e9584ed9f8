// The headless platform: no SDL, no window, no device. The frame buffer is
// memory, the clock, keys, mouse, events and controllers are injected, and the
// audio callback runs only when the caller pumps it (see headless.h). The
// injected state both platforms share is in injected.cpp, sound data in
// sound_headless.cpp.
#include "platform/platform.h"

#include "platform/headless.h"
#include "platform/injected.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace koral::platform {

namespace {

bool Ready = false;
char ErrorText[256] = "";

// The window: its size; what it shows is the kept frame (injected.cpp).
bool Window = false;
int WindowWidth = 0, WindowHeight = 0;
uint32_t Presents = 0;
bool CursorShown = true;

// The device events of the virtual controllers (the "system queue", taken
// after the injected events).
constexpr int DEVICE_EVENT_COUNT = 64;
Event DeviceEvents[DEVICE_EVENT_COUNT];
int DeviceEventHead = 0, DeviceEventCount = 0;

// Virtual controllers. Values set by the caller take effect at the next poll,
// as a real device's state is read when events are pumped.
constexpr int AXIS_COUNT = 6;
struct VirtualController {
    bool Attached;
    int32_t InstanceId;
    uint32_t Serial;   // attach order: device indices follow it
    int32_t OpenCount; // OpenController calls not yet closed
    uint8_t Buttons[CONTROLLER_BUTTON_COUNT], PendingButtons[CONTROLLER_BUTTON_COUNT];
    int16_t Axes[AXIS_COUNT], PendingAxes[AXIS_COUNT];
};
VirtualController Controllers[VIRTUAL_CONTROLLER_COUNT];
int32_t NextInstanceId = 0;
uint32_t NextSerial = 0;

// Audio: the device record. The lock is a plain recursive mutex: the holding
// thread may take it again, as with a real device.
bool AudioDevice = false;
AudioCallback AudioFunc = nullptr;
void* AudioUser = nullptr;
bool AudioPaused = true;
std::recursive_mutex AudioMutex;

void PostDeviceEvent(const Event& event) {
    DeviceEvents[(DeviceEventHead + DeviceEventCount) % DEVICE_EVENT_COUNT] = event;
    ++DeviceEventCount;
}

bool TakeDeviceEvent(Event* event) {
    if (DeviceEventCount == 0) return false;
    *event = DeviceEvents[DeviceEventHead];
    DeviceEventHead = (DeviceEventHead + 1) % DEVICE_EVENT_COUNT;
    --DeviceEventCount;
    return true;
}

VirtualController* FindController(int32_t instanceId) {
    for (VirtualController& c : Controllers)
        if ((c.Attached || c.OpenCount > 0) && c.InstanceId == instanceId) return &c;
    return nullptr;
}

// The device index of an attached controller: how many attached before it.
int32_t DeviceIndex(const VirtualController& controller) {
    int32_t index = 0;
    for (const VirtualController& c : Controllers)
        if (c.Attached && c.Serial < controller.Serial) ++index;
    return index;
}

void RefreshControllers() {
    for (VirtualController& c : Controllers) {
        if (!c.Attached) continue;
        memcpy(c.Buttons, c.PendingButtons, sizeof(c.Buttons));
        memcpy(c.Axes, c.PendingAxes, sizeof(c.Axes));
    }
}

} // namespace

// Also sound_headless.cpp's: the text LastError returns.
void SetHeadlessError(const char* text) {
    snprintf(ErrorText, sizeof(ErrorText), "%s", text);
}

void UseHeadless(bool) {}
bool IsHeadless() {
    return true;
}

bool InitPlatform() {
    if (Ready) return true;
    Ready = true;
    Presents = 0;
    return true;
}

void ShutdownPlatform() {
    CloseAudio();
    CloseWindow();
    memset(Controllers, 0, sizeof(Controllers));
    Ready = false;
    DeviceEventHead = DeviceEventCount = 0;
    injected::Reset();
    CursorShown = true;
}

// Nothing here is shown to a person: no display, no message box.
bool FallbackVideoDriver() {
    return false;
}

bool DesktopPresent() {
    return false;
}

void ShowErrorMessage(const char*, const char*) {}

bool PlatformReady() {
    return Ready;
}

const char* LastError() {
    return ErrorText;
}

// ---- Window and present -----------------------------------------------------

WindowResult OpenWindow(const WindowDesc& desc) {
    CloseWindow();
    if (!Ready || desc.LogicalWidth <= 0 || desc.LogicalHeight <= 0) {
        SetHeadlessError("no window: the platform is not initialised or the size is empty");
        return WindowResult::NoWindow;
    }
    if (!injected::OpenFrame(desc)) {
        SetHeadlessError("out of memory for the frame buffer");
        return WindowResult::NoTexture;
    }
    Window = true;
    WindowWidth = desc.Width;
    WindowHeight = desc.Height;
    return WindowResult::Ok;
}

bool WindowOpen() {
    return Window;
}

// The frame is kept as it is: no renderer, no stretch to the window's size.
void PresentPixels(const void* pixels, int pitch) {
    if (!Window) return;
    injected::KeepFrame(pixels, pitch);
    ++Presents;
}

uint32_t PresentCount() {
    return Presents;
}

void SetFullScreen(bool) {}
void SetBorderless(bool) {}

void SetWindowSize(int width, int height) {
    if (!Window) return;
    WindowWidth = width;
    WindowHeight = height;
}

void CentreWindow() {}
void RestoreWindow() {}
void SetWindowTitle(const char*) {}

void GetWindowSize(int* width, int* height) {
    if (width) *width = Window ? WindowWidth : 0;
    if (height) *height = Window ? WindowHeight : 0;
}

bool CheckDisplayMode() {
    return Window;
}

void CloseWindow() {
    Window = false;
    WindowWidth = WindowHeight = 0;
    injected::CloseFrame();
}

// ---- Events -----------------------------------------------------------------

bool PollEvent(Event* event) {
    if (injected::TakeEvent(event)) return true;
    if (!Ready) return false;
    RefreshControllers();
    return TakeDeviceEvent(event);
}

// ---- Keyboard, mouse ---------------------------------------------------------

const uint8_t* KeyboardState() {
    return injected::Keys;
}

void GetMousePosition(int* x, int* y) {
    if (x) *x = injected::MouseX;
    if (y) *y = injected::MouseY;
}

// Injected events carry no scancodes and headless runs hold keys through the
// injected state, so there is no press to keep between frames.
const uint8_t* KeyPresses() {
    static const uint8_t None[SCANCODE_COUNT] = {};
    return None;
}

bool PadButtonPressed(int) {
    return false;
}

void ClearPresses() {}

void ShowCursor(bool visible) {
    CursorShown = visible;
}

bool CursorVisible() {
    return CursorShown;
}

// ---- Game controllers ---------------------------------------------------------

int32_t OpenController(int32_t deviceIndex) {
    if (!Ready) return -1;
    for (VirtualController& c : Controllers) {
        if (!c.Attached || DeviceIndex(c) != deviceIndex) continue;
        ++c.OpenCount;
        return c.InstanceId;
    }
    return -1;
}

bool CloseController(int32_t instanceId) {
    VirtualController* c = Ready ? FindController(instanceId) : nullptr;
    if (!c || c->OpenCount <= 0) return false;
    --c->OpenCount;
    return true;
}

bool ControllerButton(int32_t instanceId, int button) {
    if (!Ready || button < 0 || button >= CONTROLLER_BUTTON_COUNT) return false;
    const VirtualController* c = FindController(instanceId);
    return c && c->OpenCount > 0 && c->Attached && c->Buttons[button] != 0;
}

int16_t ControllerAxisValue(int32_t instanceId, int axis) {
    if (!Ready || axis < 0 || axis >= AXIS_COUNT) return 0;
    const VirtualController* c = FindController(instanceId);
    return c && c->OpenCount > 0 && c->Attached ? c->Axes[axis] : 0;
}

// The name a mapping's "platform:" field gives this system.
#if defined(_WIN32)
constexpr char PLATFORM_NAME[] = "Windows";
#elif defined(__APPLE__)
constexpr char PLATFORM_NAME[] = "Mac OS X";
#else
constexpr char PLATFORM_NAME[] = "Linux";
#endif

// Whether a line of a mapping file is a mapping for this system: a 32-digit
// hexadecimal GUID, a name, at least one binding, and no "platform:" field
// naming another system.
static bool MappingLine(const char* line) {
    int digits = 0;
    while (digits < 32 && isxdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    if (digits != 32 || line[32] != ',') return false;
    const char* name = line + 33;
    const char* bindings = strchr(name, ',');
    if (!bindings || bindings == name || !strchr(bindings + 1, ':')) return false;
    const char* platform = strstr(bindings, "platform:");
    if (!platform) return true;
    platform += strlen("platform:");
    const size_t length = strlen(PLATFORM_NAME);
    return strncmp(platform, PLATFORM_NAME, length) == 0 &&
           (platform[length] == ',' || platform[length] == 0);
}

// Headless there is no mapping database (virtual controllers already have the
// standard layout): the file's mappings for this system are counted, as a
// real platform adds them, and then forgotten.
int AddControllerMappings(const char* path) {
    if (!Ready) return -1;
    FILE* f = fopen(path, "rb");
    if (!f) return -1;
    int count = 0;
    char line[1024];
    while (fgets(line, sizeof(line), f)) {
        line[strcspn(line, "\r\n")] = 0;
        if (MappingLine(line)) ++count;
    }
    fclose(f);
    return count;
}

int32_t AttachVirtualController() {
    if (!Ready) return -1;
    for (VirtualController& c : Controllers) {
        if (c.Attached || c.OpenCount > 0) continue;
        if (DeviceEventCount >= DEVICE_EVENT_COUNT) break;
        c = VirtualController{};
        c.Attached = true;
        c.InstanceId = NextInstanceId++;
        c.Serial = NextSerial++;
        PostDeviceEvent({EventType::ControllerAdded, 0, DeviceIndex(c)});
        return c.InstanceId;
    }
    SetHeadlessError("no room for another virtual controller");
    return -1;
}

bool DetachVirtualController(int32_t instanceId) {
    VirtualController* c = FindController(instanceId);
    if (!c || !c->Attached || DeviceEventCount >= DEVICE_EVENT_COUNT) return false;
    c->Attached = false;
    memset(c->Buttons, 0, sizeof(c->Buttons));
    memset(c->Axes, 0, sizeof(c->Axes));
    PostDeviceEvent({EventType::ControllerRemoved, 0, instanceId});
    return true;
}

bool SetVirtualButton(int32_t instanceId, int button, bool down) {
    VirtualController* c = FindController(instanceId);
    if (!c || !c->Attached || button < 0 || button >= CONTROLLER_BUTTON_COUNT) return false;
    c->PendingButtons[button] = down ? 1 : 0;
    return true;
}

bool SetVirtualAxis(int32_t instanceId, int axis, int16_t value) {
    VirtualController* c = FindController(instanceId);
    if (!c || !c->Attached || axis < 0 || axis >= AXIS_COUNT) return false;
    // A trigger reads 0 .. 32767.
    if ((axis == AXIS_TRIGGER_LEFT || axis == AXIS_TRIGGER_RIGHT) && value < 0) value = 0;
    c->PendingAxes[axis] = value;
    return true;
}

// ---- Time -------------------------------------------------------------------

uint32_t GetTicks() {
    return injected::Clock;
}

void Delay(uint32_t milliseconds) {
    injected::Clock += milliseconds;
}

uint64_t GetPerformanceCounter() {
    if (!injected::RealCounter) return uint64_t(injected::Clock) * 1000u;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

uint64_t GetPerformanceFrequency() {
    return injected::RealCounter ? 1000000000u : 1000000u;
}

// ---- Audio device -----------------------------------------------------------

bool OpenAudio(const AudioFormat& want, AudioCallback callback, void* user, AudioFormat* have) {
    if (!Ready) {
        SetHeadlessError("platform not initialised");
        return false;
    }
    CloseAudio();
    AudioDevice = true;
    AudioFunc = callback;
    AudioUser = user;
    AudioPaused = true;
    if (have) *have = want;
    return true;
}

bool AudioOpen() {
    return AudioDevice;
}

void PauseAudio(bool paused) {
    AudioPaused = paused;
}

// The lock is taken with or without a device, so a lock and its unlock always
// pair up, even when the device opens or closes in between.
void LockAudio() {
    AudioMutex.lock();
}

void UnlockAudio() {
    AudioMutex.unlock();
}

const uint8_t* PumpAudio(int length) {
    if (!AudioDevice) return nullptr;
    uint8_t* buffer = injected::PumpBuffer(length);
    if (!buffer) return nullptr;
    if (!AudioPaused && AudioFunc) {
        std::lock_guard<std::recursive_mutex> lock(AudioMutex);
        AudioFunc(AudioUser, buffer, length);
    }
    return buffer;
}

void CloseAudio() {
    AudioDevice = false;
    AudioFunc = nullptr;
    AudioUser = nullptr;
    AudioPaused = true;
    injected::FreePumpBuffer();
}

} // namespace koral::platform
