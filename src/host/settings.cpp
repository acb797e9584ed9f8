// The settings file: defaults, reading at start-up, writing at exit.
#include "host/settings.h"

#include "ground/engine.h"
#include "ground/ini.h"
#include "ground/log.h"
#include "ground/text.h"
#include "platform/platform.h"
#include "subsystems/input/input.h"

#include <cmath>
#include <cstdio>

namespace koral::engine {

namespace {

// One document, used once at start-up and once at exit.
IniDocument SettingsDocument;

// Indexed in step with input::ButtonTable, so the order here must match that table's. The same
// eight names are the keys of both the "Keyboard 1" and the "Controller 1" section, for writing
// and for reading; renaming one would make files already written lose that mapping to its default.
const char* const ButtonKeys[input::BUTTON_COUNT] = {"Up", "Down", "Left", "Right",
                                                     "A",  "B",    "C",    "Start"};

const char* const KeyboardComment =
    "Keyboard Mappings for P1 (Based on: https://wiki.libsdl.org/SDL2/SDL_Scancode)";
const char* const ControllerComment = "Controller Mappings for P1 (Based on: "
                                      "https://wiki.libsdl.org/SDL2/SDL_GameControllerButton)";

// Fills the document with every setting in file order; with `comments` each
// key gets its comment, otherwise only the two mapping sections do.
void BuildDocument(IniDocument* doc, bool comments) {
    // The document is shared by start-up and exit, so what an earlier read or build left in it
    // goes first. The written file therefore holds the settings stored below, not whatever else
    // the file read at start-up contained.
    doc->Clear();
    auto comment = [doc, comments](const char* section, const char* key, const char* text) {
        if (comments) doc->StoreComment(section, key, text);
    };
    comment("Dev", "DevMenuComment", "Enable this flag to activate dev menu via the ESC key");
    doc->StoreBool("Dev", "DevMenu", Engine.DevMenu);
    comment("Dev", "DebugModeComment",
            "Enable this flag to activate features used for debugging the engine (may result in "
            "slightly slower game speed)");
    doc->StoreBool("Dev", "EngineDebugMode", EngineDebugMode.load());
    comment("Dev", "SCComment", "Sets the starting category ID");
    doc->StoreInt("Dev", "StartingCategory", Engine.StartingCategory);
    comment("Dev", "SSComment", "Sets the starting scene ID");
    doc->StoreInt("Dev", "StartingScene", Engine.StartingScene);
    comment("Dev", "FFComment",
            "Determines how fast the game will be when fastforwarding is active");
    doc->StoreInt("Dev", "FastForwardSpeed", Engine.FastForwardSpeed);
    comment("Dev", "DataFileComment", "Determines what ZELM file will be loaded");
    doc->StoreText("Dev", "DataFile", Engine.DataFile);

    comment("Window", "FSComment", "Determines if the window will be fullscreen or not");
    doc->StoreBool("Window", "FullScreen", Engine.FullScreen);
    comment("Window", "BLComment", "Determines if the window will be borderless or not");
    doc->StoreBool("Window", "Borderless", Engine.Borderless);
    comment("Window", "VSComment", "Determines if VSync will be active or not");
    doc->StoreBool("Window", "VSync", Engine.VSync);
    comment("Window", "ESComment",
            "Determines if Enhanced Scaling will be active or not. Only affects non-multiple "
            "resolutions.");
    doc->StoreBool("Window", "EnhancedScaling", Engine.EnhancedScaling);
    comment("Window", "WSComment", "How big the window will be");
    doc->StoreInt("Window", "WindowScale", Engine.WindowScale);
    comment("Window", "SWComment", "How wide the base screen will be in pixels");
    doc->StoreInt("Window", "ScreenWidth", ScreenWidth);
    comment("Window", "RRComment", "Determines the target FPS");
    doc->StoreInt("Window", "RefreshRate", Engine.RefreshRate);
    comment("Window", "CMComment",
            "Determines the output colour mode (0 = 8-bit, 1 = 16-bit, 2 = 32-bit)");
    doc->StoreInt("Window", "ColourMode", Engine.ColourMode);

    // The volumes are held as whole percentages and written as fractions of 1.0. Dividing by 100.0
    // rather than 100 keeps the fraction: 55 becomes 0.55, where integer division would give 0.
    doc->StoreFloat("Audio", "BGMVolume", BGMVolume.load() / 100.0);
    doc->StoreFloat("Audio", "SFXVolume", SFXVolume.load() / 100.0);

    doc->StoreComment("Keyboard 1", "IK1Comment", KeyboardComment);
    for (int i = 0; i < input::BUTTON_COUNT; ++i)
        doc->StoreInt("Keyboard 1", ButtonKeys[i], input::ButtonTable[i].KeyCode);
    doc->StoreComment("Controller 1", "IC1Comment", ControllerComment);
    for (int i = 0; i < input::BUTTON_COUNT; ++i)
        doc->StoreInt("Controller 1", ButtonKeys[i], input::ButtonTable[i].PadButton);
}

// Both bounds are inclusive, and a value inside them comes back without a log line. With the range
// 1..8, a WindowScale of 12 is logged and becomes 8, and 0 becomes 1.
int32_t Clamp(const char* key, int32_t value, int32_t low, int32_t high) {
    if (value >= low && value <= high) return value;
    int32_t clamped = value < low ? low : high;
    WriteLog("settings: %s %d is outside %d..%d; using %d", key, value, low, high, clamped);
    return clamped;
}

} // namespace

// Works in double until the range is settled. For example 0.29 * 100 comes out just under 29 and
// would truncate to 28; with the bias it gives 29. A setting of 1.5 makes 150 and ends as 100.
int32_t VolumePercent(double value) {
    // The small bias keeps every percentage written at exit (p / 100 with
    // "%f") reading back as p; the clamp happens before any conversion.
    double percent = std::trunc(value * 100.0 + 1e-9);
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also ends as 0. A plain "percent < 0.0" would let NaN through to the integer cast, where the
    // result is undefined.
    if (!(percent >= 0.0)) return 0;
    if (percent > 100.0) return 100;
    return static_cast<int32_t>(percent);
}

// Runs before the file is looked at, so it decides what a missing key means. ScreenMidX is not set
// here; LoadSettings derives it once the final width is known.
void SetDefaultSettings() {
    Engine.DevMenu = false;
    EngineDebugMode.store(false);
    Engine.StartingCategory = 0;
    Engine.StartingScene = 0;
    Engine.FastForwardSpeed = 8;
    CopyText(Engine.DataFile, sizeof(Engine.DataFile), "Data.bin");
    Engine.FullScreen = false;
    Engine.Borderless = false;
    Engine.VSync = false;
    Engine.EnhancedScaling = true;
    Engine.WindowScale = 2;
    ScreenWidth = 320;
    Engine.RefreshRate = 60;
    Engine.ColourMode = 1;
    BGMVolume.store(100);
    SFXVolume.store(100);
    for (int i = 0; i < input::BUTTON_COUNT; ++i) {
        input::ButtonTable[i].KeyCode = input::DefaultKeyCodes[i];
        input::ButtonTable[i].PadButton = input::DefaultPadButtons[i];
    }
}

// Works in layers: defaults first, then the keys found in the file over them, then range checks on
// the result. The derived screen middle and the extra controller mappings follow whether or not
// there was a settings file.
void LoadSettings() {
    SetDefaultSettings();
    IniDocument& doc = SettingsDocument;
    // Opened only to learn whether the file is there, and closed again before ReadFrom is given
    // the name. A file that cannot be opened takes the same branch as a missing one.
    FILE* probe = fopen(SETTINGS_FILE, "rb");
    if (probe) {
        fclose(probe);
        doc.ReadFrom(SETTINGS_FILE);
        // A missing key keeps its default.
        bool debug = false;
        // EngineDebugMode is atomic, so the value is read into a plain bool and stored only when
        // the key was found; storing it regardless would replace the default with the local's
        // initial value.
        if (doc.FindBool("Dev", "EngineDebugMode", &debug)) EngineDebugMode.store(debug);
        doc.FindBool("Dev", "DevMenu", &Engine.DevMenu);
        doc.FindInt("Dev", "StartingCategory", &Engine.StartingCategory);
        doc.FindInt("Dev", "StartingScene", &Engine.StartingScene);
        doc.FindInt("Dev", "FastForwardSpeed", &Engine.FastForwardSpeed);
        doc.FindText("Dev", "DataFile", Engine.DataFile, sizeof(Engine.DataFile));
        doc.FindBool("Window", "FullScreen", &Engine.FullScreen);
        doc.FindBool("Window", "Borderless", &Engine.Borderless);
        doc.FindBool("Window", "VSync", &Engine.VSync);
        doc.FindBool("Window", "EnhancedScaling", &Engine.EnhancedScaling);
        doc.FindInt("Window", "WindowScale", &Engine.WindowScale);
        doc.FindInt("Window", "ScreenWidth", &ScreenWidth);
        doc.FindInt("Window", "RefreshRate", &Engine.RefreshRate);
        // FindInt fills an int32_t, so the value goes through a local before it is narrowed to
        // eight bits.
        int32_t colourMode = 0;
        if (doc.FindInt("Window", "ColourMode", &colourMode))
            Engine.ColourMode = static_cast<uint8_t>(colourMode);
        // One local serves both volumes, since each store happens only after its own key was
        // found.
        double volume = 0;
        if (doc.FindFloat("Audio", "BGMVolume", &volume)) BGMVolume.store(VolumePercent(volume));
        if (doc.FindFloat("Audio", "SFXVolume", &volume)) SFXVolume.store(VolumePercent(volume));
        for (int i = 0; i < input::BUTTON_COUNT; ++i) {
            input::ButtonState& b = input::ButtonTable[i];
            doc.FindInt("Keyboard 1", ButtonKeys[i], &b.KeyCode);
            doc.FindInt("Controller 1", ButtonKeys[i], &b.PadButton);
            // Checked for each button separately, so one bad code falls back to its own default
            // and the other mappings stay. The log line comes before the reset because it prints
            // the rejected value.
            if (b.KeyCode < 0 || b.KeyCode >= platform::SCANCODE_COUNT) {
                WriteLog("settings: Keyboard 1 %s %d is not a scancode; using %d", ButtonKeys[i],
                         b.KeyCode, input::DefaultKeyCodes[i]);
                b.KeyCode = input::DefaultKeyCodes[i];
            }
            if (b.PadButton < 0 || b.PadButton >= input::PAD_BUTTON_LIMIT) {
                WriteLog("settings: Controller 1 %s %d is not a button id; using %d", ButtonKeys[i],
                         b.PadButton, input::DefaultPadButtons[i]);
                b.PadButton = input::DefaultPadButtons[i];
            }
        }
        // Values the engine cannot work with are brought into range.
        ScreenWidth = Clamp("ScreenWidth", ScreenWidth, SCREEN_WIDTH_MIN, SCREEN_WIDTH_MAX);
        Engine.WindowScale =
            Clamp("WindowScale", Engine.WindowScale, WINDOW_SCALE_MIN, WINDOW_SCALE_MAX);
        // Only the upper limit is enforced: 5000 becomes 1000, while 0 and negative values stay as
        // they are, because FramePacingDelay answers them with no wait. The lower bound of 1
        // passed to Clamp never applies here, as the value is already above the maximum.
        if (Engine.RefreshRate > REFRESH_RATE_MAX)
            Engine.RefreshRate = Clamp("RefreshRate", Engine.RefreshRate, 1, REFRESH_RATE_MAX);
        else if (Engine.RefreshRate <= 0)
            WriteLog("settings: RefreshRate %d: the frame loop runs unpaced", Engine.RefreshRate);
    } else {
        // No file: the defaults, with ColourMode 0, written out at once.
        Engine.ColourMode = 0;
        // Built after ColourMode has been set to 0, so the new file carries 0 and the next start
        // reads that instead of the default of 1.
        BuildDocument(&doc, false);
        doc.WriteTo(SETTINGS_FILE);
    }

    // Screen values derived from the width.
    ScreenMidX = ScreenWidth / 2;

    // Extra controller mappings.
    FILE* db = fopen(CONTROLLER_DB_FILE, "rb");
    // The mapping file is optional: without it start-up simply goes on. A negative count from the
    // platform layer is passed over without a log line.
    if (db) {
        fclose(db);
        int count = platform::AddControllerMappings(CONTROLLER_DB_FILE);
        if (count >= 0)
            WriteLog("loaded %d controller mappings from '%s'\n", count, CONTROLLER_DB_FILE);
    }
}

// Rebuilds the document from the live values, so a setting clamped at start-up or changed during
// the run is saved as it now stands. ShutdownEngine folds the result into its own return value.
bool SaveSettings() {
    BuildDocument(&SettingsDocument, true);
    return SettingsDocument.WriteTo(SETTINGS_FILE);
}

} // namespace koral::engine
