// The platform layer on SDL2, the real game's, with a headless switch for its
// own tests (see headless.h). Sound data is in sound_sdl.cpp.
#include "platform/platform.h"

#include "platform/headless.h"
#include "platform/injected.h"
#include "platform/sdl_audio_format.h"
#include "platform/x11_window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace koral::platform {

// Translate passes SDL's key symbols through unchanged, so these constants must stay equal to
// SDL's or key comparisons would silently miss.
static_assert(KEY_BACKSPACE == SDLK_BACKSPACE && KEY_ESCAPE == SDLK_ESCAPE, "key codes");
static_assert(KEY_F1 == SDLK_F1 && KEY_F2 == SDLK_F2 && KEY_F3 == SDLK_F3 && KEY_F4 == SDLK_F4,
              "key codes");
static_assert(KEY_F5 == SDLK_F5 && KEY_F11 == SDLK_F11 && KEY_F12 == SDLK_F12, "key codes");
static_assert(KEY_PAUSE == SDLK_PAUSE && KEY_INSERT == SDLK_INSERT, "key codes");
// KeyboardState can hand out SDL's own array, which callers index up to SCANCODE_COUNT.
static_assert(SCANCODE_COUNT == SDL_NUM_SCANCODES, "scancode table size");
static_assert(CONTROLLER_BUTTON_COUNT == SDL_CONTROLLER_BUTTON_MAX, "controller buttons");
// Axis numbers are cast straight to SDL's enum, with no table in between.
static_assert(static_cast<int>(AXIS_TRIGGER_RIGHT) ==
                  static_cast<int>(SDL_CONTROLLER_AXIS_TRIGGERRIGHT),
              "controller axes");

namespace {

// Chooses between SDL and the injected state throughout this namespace. InitPlatform turns it into
// driver hints, so it has to be settled before that call.
bool Headless = false;
bool Ready = false;

// Window, renderer, texture.
SDL_Window* Window = nullptr;
SDL_Renderer* Renderer = nullptr;
SDL_Texture* Texture = nullptr;
// The picture's own size, equal to the renderer's logical size; FitPicture measures the window
// against it.
int TextureWidth = 0, TextureHeight = 0;
uint32_t Presents = 0;
// Mirrors the renderer's current setting, so that FitPicture calls SDL only when it changes.
bool IntegerScale = false; // the picture is drawn at a whole multiple of its size

// Full screen without a window manager: the request is checked once the
// manager has had time to act; when the window still does not cover its
// display, a borderless window is laid over the display instead.
constexpr uint32_t FULL_SCREEN_WAIT_MS = 300;
bool FullScreenPending = false;
uint32_t FullScreenAsked = 0;
bool CoveringDisplay = false; // the borderless stand-in is in place
bool BorderedBeforeCover = true;

// Presses the event queue reported since the last ClearPresses.
uint8_t KeyPressed[SCANCODE_COUNT];
// One mask is shared by all controllers: a press on any of them sets the same bit.
uint32_t PadPressed = 0; // bit per controller button 0..20
// Injected state (the rest is in injected.cpp).
bool CursorShown = true;

// Virtual controllers: a joystick handle held open per attached device so
// their values can be set.
SDL_Joystick* Virtuals[VIRTUAL_CONTROLLER_COUNT];

// Audio.
SDL_AudioDeviceID AudioDevice = 0;
AudioCallback AudioFunc = nullptr;
void* AudioUser = nullptr;
bool AudioPaused = true;

} // namespace

// Call it before InitPlatform. Once the platform is ready, a change switches the branches here but
// no longer the video and audio drivers SDL has picked.
void UseHeadless(bool headless) {
    Headless = headless;
}
bool IsHeadless() {
    return Headless;
}

bool InitPlatform() {
    if (Ready) return true;
    if (Headless) {
        // The driver hints have to be in place before SDL_Init, which is where SDL picks its
        // drivers.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        // No window ever has the focus here; controllers must still report.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    }
    // Virtual joysticks report the game-controller layout through SDL itself.
    if (SDL_Init(SDL_INIT_EVERYTHING) != 0) {
        // Without haptics or sensors the engine still runs.
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS | SDL_INIT_TIMER |
                     SDL_INIT_GAMECONTROLLER) != 0)
            return false;
    }
    // This can only be asked after SDL_Init, when a driver has been chosen. The error text is set
    // after SDL_Quit so that nothing done while quitting can replace what LastError returns.
    if (FallbackVideoDriver()) {
        SDL_Quit();
        SDL_SetError("no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is "
                     "set, or no video driver can reach it)");
        return false;
    }
    Ready = true;
    Presents = 0;
    return true;
}

bool FallbackVideoDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL names no driver while its video subsystem is not running, and that does not count as a
    // fallback.
    if (!driver) return false;
    if (strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0) return false;
    // Asked for (headless runs, SDL_VIDEODRIVER): a window nobody sees is wanted.
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // The hint may be a comma-separated list, hence the substring search: with "x11,dummy" the
    // dummy driver counts as asked for.
    return !asked || !strstr(asked, driver);
}

bool DesktopPresent() {
    if (Headless) return false;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked && (strstr(asked, "dummy") || strstr(asked, "offscreen"))) return false;
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as not set.
    return (x && *x) || (wayland && *wayland);
}

void ShowErrorMessage(const char* title, const char* message) {
    if (!DesktopPresent()) return;
    // Window may be null here, for instance when start-up failed; the box then simply has no
    // parent.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, Window);
}

// The audio device, window and joystick handles belong to SDL, so they are closed before SDL_Quit.
// The Headless switch survives, so a later InitPlatform starts in the same mode.
void ShutdownPlatform() {
    CloseAudio();
    CloseWindow();
    // The loop variable is a reference to the pointer, so that setting it to null empties the slot
    // in the array.
    for (SDL_Joystick*& j : Virtuals) {
        if (!j) continue;
        SDL_JoystickClose(j);
        j = nullptr;
    }
    if (Ready) SDL_Quit();
    Ready = false;
    injected::Reset();
    ClearPresses();
    CursorShown = true;
}

bool PlatformReady() {
    return Ready;
}

const char* LastError() {
    const char* e = SDL_GetError();
    return e ? e : "";
}

// ---- Window and present -----------------------------------------------------

// The picture at the largest whole scale that fits the window, centred with
// black around it; a window smaller than the picture itself gets the nearest
// fit that keeps its shape instead.
static void FitPicture() {
    int w = 0, h = 0;
    // The output size is in real pixels, which can exceed the window size on a high-DPI display.
    if (SDL_GetRendererOutputSize(Renderer, &w, &h) != 0) return;
    // Both sides must fit. A 640x480 picture in 1920x1080 pixels gives true, and SDL then draws it
    // at 2x, 1280x960, because 1080 / 480 is only 2.25. At 600x480 the width is too small, so
    // whole scaling goes off and the picture shrinks to fit.
    const bool whole = w >= TextureWidth && h >= TextureHeight;
    if (whole == IntegerScale) return;
    SDL_RenderSetIntegerScale(Renderer, whole ? SDL_TRUE : SDL_FALSE);
    IntegerScale = whole;
}

// A full-screen request nobody carried out (no window manager): the window
// becomes a borderless one covering its display.
static void KeepFullScreen() {
    // The unsigned subtraction survives the tick counter's wrap: asked 100 ms before the wrap and
    // checked 200 ms after it, the difference is still 300 and the wait is over.
    if (!FullScreenPending || SDL_GetTicks() - FullScreenAsked < FULL_SCREEN_WAIT_MS) return;
    // Cleared before the checks below, so each request is examined once. Whatever makes them
    // return early, nothing is tried again until SetFullScreen(true) is called.
    FullScreenPending = false;
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(Window);
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
    // SDL keeps the size it asked for; the X server knows what was granted.
    int x = 0, y = 0, w = 0, h = 0;
    if (!X11WindowBounds(Window, &x, &y, &w, &h)) return;
    if (x <= bounds.x && y <= bounds.y && w >= bounds.w && h >= bounds.h) return;
    // Must be read before the border is removed below; SetFullScreen(false) uses it to give back
    // the border only to a window that had one.
    BorderedBeforeCover = !(SDL_GetWindowFlags(Window) & SDL_WINDOW_BORDERLESS);
    // Full screen is left first, because SDL does not apply border and size changes to the visible
    // window while that state is on.
    SDL_SetWindowFullscreen(Window, 0);
    SDL_SetWindowBordered(Window, SDL_FALSE);
    SDL_SetWindowPosition(Window, bounds.x, bounds.y);
    SDL_SetWindowSize(Window, bounds.w, bounds.h);
    CoveringDisplay = true;
}

WindowResult OpenWindow(const WindowDesc& desc) {
    // There is one window at a time, so reopening first releases the old handles. A failure
    // further down leaves what was already created in the globals for CloseWindow.
    CloseWindow();
    // SDL reads the vsync hint when the renderer is created and the scale quality when the texture
    // is, so both are set before either exists.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, desc.VSync ? "1" : "0");
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    SDL_SetHint(SDL_HINT_WINRT_HANDLE_BACK_BUTTON, "1");
    Window = SDL_CreateWindow(desc.Title ? desc.Title : "", SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, desc.Width, desc.Height,
                              SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (!Window) return WindowResult::NoWindow;
    Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_ACCELERATED);
    // The dummy video driver has no accelerated renderer; headless runs use
    // the software one, which draws the same pictures.
    if (!Renderer && Headless) Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
    if (!Renderer) return WindowResult::NoRenderer;
    // From here on drawing is in logical units; SDL scales them to the window and centres the
    // result.
    SDL_RenderSetLogicalSize(Renderer, desc.LogicalWidth, desc.LogicalHeight);
    TextureWidth = desc.LogicalWidth;
    TextureHeight = desc.LogicalHeight;
    // A new renderer starts with whole scaling off. A stale true from the previous window would
    // make FitPicture skip the call that turns it on.
    IntegerScale = false;
    FullScreenPending = CoveringDisplay = false;
    // Needs the renderer and the texture size set above.
    FitPicture();
    SDL_SetRenderDrawBlendMode(Renderer, SDL_BLENDMODE_BLEND);
    Uint32 format =
        desc.Format == TextureFormat::RGB565 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    Texture = SDL_CreateTexture(Renderer, format, SDL_TEXTUREACCESS_STREAMING, desc.LogicalWidth,
                                desc.LogicalHeight);
    // The renderer exists at this point, so WindowOpen is true even after NoTexture, and
    // PresentPixels then presents a cleared window.
    if (!Texture) return WindowResult::NoTexture;
    // Headless: a copy of every presented frame is kept.
    if (Headless) injected::OpenFrame(desc);
    return WindowResult::Ok;
}

bool WindowOpen() {
    return Window != nullptr && Renderer != nullptr;
}

void PresentPixels(const void* pixels, int pitch) {
    if (!Window || !Renderer) return;
    // The delayed full-screen check has no timer of its own: it runs from here, so it happens only
    // while frames are being presented.
    if (!Headless) KeepFullScreen();
    // Repeated for each frame because the window is resizable and may have crossed the size at
    // which whole scaling fits.
    FitPicture();
    SDL_RenderClear(Renderer);
    if (pixels && Texture) {
        void* dst = nullptr;
        int dstPitch = 0;
        // If the lock fails, the texture's earlier contents are drawn, while the new pixels still
        // go to KeepFrame and the frame is still counted.
        if (SDL_LockTexture(Texture, nullptr, &dst, &dstPitch) == 0) {
            const uint8_t* src = static_cast<const uint8_t*>(pixels);
            // SDL chooses the texture's pitch, which may include padding, so rows are copied
            // singly. With a source pitch of 640 and a texture pitch of 768, each row copies 640
            // bytes and then steps on by its own pitch.
            int row = pitch < dstPitch ? pitch : dstPitch;
            for (int y = 0; y < TextureHeight; ++y)
                memcpy(static_cast<uint8_t*>(dst) + static_cast<size_t>(y) * dstPitch,
                       src + static_cast<size_t>(y) * pitch, static_cast<size_t>(row));
            SDL_UnlockTexture(Texture);
        }
        // Costs nothing in a normal run: only a headless OpenWindow opens a frame here, and
        // without one the call returns at once.
        injected::KeepFrame(pixels, pitch);
    }
    SDL_SetRenderTarget(Renderer, nullptr);
    // The null rectangles mean the whole texture over the whole logical area, so the scale
    // FitPicture chose applies.
    if (Texture) SDL_RenderCopy(Renderer, Texture, nullptr, nullptr);
    SDL_RenderPresent(Renderer);
    ++Presents;
}

uint32_t PresentCount() {
    return Presents;
}

void SetFullScreen(bool on) {
    if (!Window) return;
    if (on) {
        SDL_RestoreWindow(Window);
        SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        FullScreenPending = !CoveringDisplay;
        FullScreenAsked = SDL_GetTicks();
    } else {
        FullScreenPending = false;
        SDL_SetWindowFullscreen(Window, 0);
        // The border is touched only if KeepFullScreen took it away. A window put into full screen
        // by SDL itself keeps the border setting it had.
        if (CoveringDisplay)
            SDL_SetWindowBordered(Window, BorderedBeforeCover ? SDL_TRUE : SDL_FALSE);
        CoveringDisplay = false;
    }
}

void SetBorderless(bool on) {
    if (!Window) return;
    SDL_RestoreWindow(Window);
    SDL_SetWindowBordered(Window, on ? SDL_FALSE : SDL_TRUE);
}

void SetWindowSize(int width, int height) {
    if (Window) SDL_SetWindowSize(Window, width, height);
}

void CentreWindow() {
    if (Window) SDL_SetWindowPosition(Window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void RestoreWindow() {
    if (Window) SDL_RestoreWindow(Window);
}

void SetWindowTitle(const char* title) {
    if (Window) SDL_SetWindowTitle(Window, title ? title : "");
}

void GetWindowSize(int* width, int* height) {
    int w = 0, h = 0;
    if (Window) SDL_GetWindowSize(Window, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

bool CheckDisplayMode() {
    if (!Window) return false;
    // Only whether SDL can report the mode matters; the mode itself is dropped.
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(Window);
    if (display < 0) return false;
    return SDL_GetCurrentDisplayMode(display, &mode) == 0;
}

// Destroying a renderer also destroys its textures, so the texture has to go first or its pointer
// would be freed twice. The handles are set to null, which makes repeated calls harmless;
// OpenWindow and ShutdownPlatform call this whether or not a window exists.
void CloseWindow() {
    if (Texture) SDL_DestroyTexture(Texture);
    if (Renderer) SDL_DestroyRenderer(Renderer);
    if (Window) SDL_DestroyWindow(Window);
    Texture = nullptr;
    Renderer = nullptr;
    Window = nullptr;
    FullScreenPending = CoveringDisplay = false;
    injected::CloseFrame();
}

// ---- Events -----------------------------------------------------------------

// Keeps a key or controller-button press until the next input read.
static void RecordPress(const SDL_Event& e) {
    // Repeats are left out here although Translate still reports them as KeyDown, so a held key
    // gives one recorded press but many events.
    if (e.type == SDL_KEYDOWN && !e.key.repeat) {
        const int code = e.key.keysym.scancode;
        if (code >= 0 && code < SCANCODE_COUNT) KeyPressed[code] = 1;
    } else if (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button < CONTROLLER_BUTTON_COUNT) {
        // Button 3, for example, sets bit 3, value 8. The range test above keeps the shift within
        // the mask.
        PadPressed |= 1u << e.cbutton.button;
    }
}

// Fills every field of the result and returns true even for events the engine has no type for.
// Those come out as Other, so a loop on PollEvent does not stop while SDL still has events
// waiting.
static bool Translate(const SDL_Event& e, Event* out) {
    out->Type = EventType::Other;
    out->Key = 0;
    out->Device = 0;
    switch (e.type) {
    case SDL_QUIT:
        out->Type = EventType::Quit;
        break;
    case SDL_APP_TERMINATING:
        out->Type = EventType::Terminating;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MAXIMIZED) out->Type = EventType::WindowMaximized;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) out->Type = EventType::WindowClose;
        break;
    case SDL_KEYDOWN:
        out->Type = EventType::KeyDown;
        out->Key = e.key.keysym.sym;
        RecordPress(e);
        break;
    case SDL_KEYUP:
        out->Type = EventType::KeyUp;
        out->Key = e.key.keysym.sym;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        // No event type exists for controller buttons: the caller sees Other, and the press is
        // found through PadButtonPressed.
        RecordPress(e);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        out->Type = EventType::ControllerAdded;
        // SDL uses this one field for two kinds of number: a device index here, fit for
        // OpenController, and an instance id on removal, fit for CloseController.
        out->Device = e.cdevice.which;
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        out->Type = EventType::ControllerRemoved;
        out->Device = e.cdevice.which;
        break;
    default:
        break;
    }
    return true;
}

bool PollEvent(Event* event) {
    // Injected events are delivered even before InitPlatform. They skip Translate and so leave no
    // trace in KeyPresses or PadButtonPressed.
    if (injected::TakeEvent(event)) return true;
    if (!Ready) return false;
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    return Translate(e, event);
}

// ---- Keyboard, mouse ---------------------------------------------------------

const uint8_t* KeyboardState() {
    // The caller gets a pointer to a live table, not a snapshot: SDL's array changes as events are
    // pumped, and the injected one as SetKeyState is called.
    if (Headless || !Ready) return injected::Keys;
    int count = 0;
    const uint8_t* state = SDL_GetKeyboardState(&count);
    return (state && count >= SCANCODE_COUNT) ? state : injected::Keys;
}

const uint8_t* KeyPresses() {
    return KeyPressed;
}

bool PadButtonPressed(int button) {
    // The range is tested before the shift, since shifting by a negative or too large count is
    // undefined.
    return button >= 0 && button < CONTROLLER_BUTTON_COUNT && (PadPressed >> button) & 1u;
}

void ClearPresses() {
    memset(KeyPressed, 0, sizeof(KeyPressed));
    PadPressed = 0;
}

void GetMousePosition(int* x, int* y) {
    int mx = injected::MouseX, my = injected::MouseY;
    // Starts from the injected position, which SDL overwrites only in a normal, initialised run.
    if (!Headless && Ready) SDL_GetMouseState(&mx, &my);
    if (x) *x = mx;
    if (y) *y = my;
}

void ShowCursor(bool visible) {
    CursorShown = visible;
    if (Ready) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool CursorVisible() {
    return CursorShown;
}

// ---- Game controllers ---------------------------------------------------------

int32_t OpenController(int32_t deviceIndex) {
    if (!Ready) return -1;
    // Headless runs see only virtual controllers, so a pad plugged into the
    // machine cannot change a run.
    if (Headless && !SDL_JoystickIsVirtual(deviceIndex)) return -1;
    // SDL counts the opens of a device, so opening it twice takes two CloseController calls. The
    // handle is not stored here; later calls find it again by instance id.
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) return -1;
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
}

bool CloseController(int32_t instanceId) {
    if (!Ready) return false;
    SDL_GameController* pad = SDL_GameControllerFromInstanceID(instanceId);
    if (!pad) return false;
    SDL_GameControllerClose(pad);
    return true;
}

bool ControllerButton(int32_t instanceId, int button) {
    if (!Ready || button < 0 || button >= CONTROLLER_BUTTON_COUNT) return false;
    SDL_GameController* pad = SDL_GameControllerFromInstanceID(instanceId);
    if (!pad) return false;
    return SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(button)) != 0;
}

int16_t ControllerAxisValue(int32_t instanceId, int axis) {
    if (!Ready || axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return 0;
    SDL_GameController* pad = SDL_GameControllerFromInstanceID(instanceId);
    if (!pad) return 0;
    return SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(axis));
}

int AddControllerMappings(const char* path) {
    if (!Ready) return -1;
    SDL_RWops* rw = SDL_RWFromFile(path, "rb");
    if (!rw) return -1;
    // The 1 makes SDL close the file itself, whether or not it accepts the mappings.
    return SDL_GameControllerAddMappingsFromRW(rw, 1);
}

static int VirtualSlot(int32_t instanceId) {
    for (int i = 0; i < VIRTUAL_CONTROLLER_COUNT; ++i)
        if (Virtuals[i] && SDL_JoystickInstanceID(Virtuals[i]) == instanceId) return i;
    return -1;
}

int32_t AttachVirtualController() {
    if (!Ready) return -1;
    // Searching for -1, the id SDL gives for an invalid handle, matches no healthy slot. The
    // result is then -1 and the loop takes the first empty slot, stopping as soon as one is found.
    int slot = VirtualSlot(-1);
    for (int i = 0; i < VIRTUAL_CONTROLLER_COUNT && slot < 0; ++i)
        if (!Virtuals[i]) slot = i;
    if (slot < 0) return -1;
    SDL_VirtualJoystickDesc desc;
    // Fields not set below must be zero: the structure also holds optional callbacks, which SDL
    // would call if they were not null.
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // One bit per button and axis that exists: 21 buttons give 0x1FFFFF and 6 axes give 0x3F.
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Koral virtual controller";
    int deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    if (deviceIndex < 0) return -1;
    // Values can only be set through an open handle, so it is kept in Virtuals until the
    // controller is detached. If opening fails, the device just attached is taken away again.
    SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
    if (!joystick) {
        SDL_JoystickDetachVirtual(deviceIndex);
        return -1;
    }
    Virtuals[slot] = joystick;
    // Triggers rest at the bottom of their range.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    // Left at 0, the middle of the raw range, a trigger would read as about half pulled.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    return SDL_JoystickInstanceID(joystick);
}

bool DetachVirtualController(int32_t instanceId) {
    int slot = VirtualSlot(instanceId);
    if (slot < 0) return false;
    SDL_JoystickClose(Virtuals[slot]);
    Virtuals[slot] = nullptr;
    // Device indices shift as devices come and go, so the current one is looked up from the
    // instance id. The slot is already free by then, even if the device is no longer listed and
    // the result is false.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == instanceId)
            return SDL_JoystickDetachVirtual(i) == 0;
    return false;
}

bool SetVirtualButton(int32_t instanceId, int button, bool down) {
    int slot = VirtualSlot(instanceId);
    if (slot < 0) return false;
    // SDL only stores the value; it shows in ControllerButton after the next joystick update,
    // which PollEvent brings about when it reaches SDL's queue.
    return SDL_JoystickSetVirtualButton(Virtuals[slot], button, down ? 1 : 0) == 0;
}

bool SetVirtualAxis(int32_t instanceId, int axis, int16_t value) {
    int slot = VirtualSlot(instanceId);
    if (slot < 0) return false;
    int raw = value;
    // The controller reads a trigger's full joystick range as 0..32767 (the
    // ends exactly, values between to within one step).
    if (axis == AXIS_TRIGGER_LEFT || axis == AXIS_TRIGGER_RIGHT)
        raw = value <= 0 ? -32768 : value >= 32767 ? 32767 : value * 2 - 32767;
    // Stick values pass through unchanged. For a trigger, 1 becomes -32765, 16384 becomes 1 and
    // 32766 becomes 32765, so the result fits 16 bits.
    return SDL_JoystickSetVirtualAxis(Virtuals[slot], axis, static_cast<Sint16>(raw)) == 0;
}

// ---- Time -------------------------------------------------------------------

uint32_t GetTicks() {
    // The injected clock stands still between SetTicks and Delay calls, so headless code that
    // waits for time to pass must move it.
    return (Headless || !Ready) ? injected::Clock : SDL_GetTicks();
}

void Delay(uint32_t milliseconds) {
    if (Headless || !Ready)
        injected::Clock += milliseconds;
    else
        SDL_Delay(milliseconds);
}

uint64_t GetPerformanceCounter() {
    // Milliseconds to microseconds, widened first: a clock of 5,000,000 gives 5,000,000,000, which
    // would not fit 32 bits.
    if (Headless && !injected::RealCounter) return uint64_t(injected::Clock) * 1000u;
    return SDL_GetPerformanceCounter();
}

uint64_t GetPerformanceFrequency() {
    // The condition must match the one in GetPerformanceCounter, or counts would be divided by the
    // wrong rate. For the same reason, a count taken before UseRealCounter cannot be compared with
    // one taken after it.
    if (Headless && !injected::RealCounter) return 1000000u;
    return SDL_GetPerformanceFrequency();
}

// ---- Audio device -----------------------------------------------------------

static void SDLCALL AudioTrampoline(void*, Uint8* stream, int length) {
    // SDL calls this on its own audio thread, so AudioFunc and AudioUser change only while no
    // device is open.
    if (AudioFunc) AudioFunc(AudioUser, stream, length);
}

bool OpenAudio(const AudioFormat& want, AudioCallback callback, void* user, AudioFormat* have) {
    if (!Ready) {
        SDL_SetError("platform not initialised");
        return false;
    }
    CloseAudio();
    SdlAudioFormat wanted, obtained;
    SDL_zero(wanted);
    SDL_zero(obtained);
    wanted.freq = want.Frequency;
    wanted.format = want.Format;
    wanted.channels = want.Channels;
    wanted.samples = want.Samples;
    wanted.callback = AudioTrampoline;
    // Stored before the device opens, so both are in place before SDL can call AudioTrampoline; a
    // failed open takes them back.
    AudioFunc = callback;
    AudioUser = user;
    // Null picks the default output. The final 0 allows no deviation from the wanted format, so
    // SDL converts if the hardware differs.
    AudioDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (AudioDevice == 0) {
        AudioFunc = nullptr;
        AudioUser = nullptr;
        return false;
    }
    AudioPaused = true;
    if (have) {
        have->Frequency = obtained.freq;
        have->Format = obtained.format;
        have->Channels = obtained.channels;
        have->Samples = obtained.samples;
    }
    return true;
}

bool AudioOpen() {
    return AudioDevice != 0;
}

void PauseAudio(bool paused) {
    AudioPaused = paused;
    // Headless, SDL's device is never started, so the callback runs from PumpAudio alone; the flag
    // above decides there whether it does.
    if (AudioDevice && !Headless) SDL_PauseAudioDevice(AudioDevice, paused ? 1 : 0);
}

void LockAudio() {
    if (AudioDevice) SDL_LockAudioDevice(AudioDevice);
}

void UnlockAudio() {
    if (AudioDevice) SDL_UnlockAudioDevice(AudioDevice);
}

const uint8_t* PumpAudio(int length) {
    if (!AudioDevice || length <= 0) return nullptr;
    uint8_t* buffer = injected::PumpBuffer(length);
    if (!buffer) return nullptr;
    // While paused, the caller still gets the buffer, holding just the zeros PumpBuffer wrote. It
    // stays valid until a longer pump or CloseAudio.
    if (!AudioPaused && AudioFunc) {
        // Holds the device lock around the callback, as SDL does on its audio thread, so code
        // between LockAudio and UnlockAudio is kept apart from it in both modes.
        SDL_LockAudioDevice(AudioDevice);
        AudioFunc(AudioUser, buffer, length);
        SDL_UnlockAudioDevice(AudioDevice);
    }
    return buffer;
}

void CloseAudio() {
    // Closing waits for a running callback to end; only then can the function and its user pointer
    // be cleared without the audio thread seeing it.
    if (AudioDevice) SDL_CloseAudioDevice(AudioDevice);
    AudioDevice = 0;
    AudioFunc = nullptr;
    AudioUser = nullptr;
    AudioPaused = true;
    injected::FreePumpBuffer();
}

} // namespace koral::platform
