// The settings file: defaults, reading at start-up, writing at exit.
#include "host/settings.h"

#include "ground/engine.h"
#include "ground/ini.h"
#include "ground/log.h"
#include "ground/text.h"
#include "platform/platform.h"
#include "subsystems/input/input.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace koral::engine {

namespace {

// One document, used once at start-up and once at exit.
IniDocument SettingsDocument;

const char* const ButtonKeys[input::BUTTON_COUNT] = {"Up", "Down", "Left", "Right",
                                                     "A",  "B",    "C",    "Start"};

const char* const KeyboardComment =
    "Keyboard Mappings for P1 (Based on: https://wiki.libsdl.org/SDL2/SDL_Scancode)";
const char* const ControllerComment = "Controller Mappings for P1 (Based on: "
                                      "https://wiki.libsdl.org/SDL2/SDL_GameControllerButton)";

// Fills the document with every setting in file order; with `comments` each
// key gets its comment, otherwise only the two mapping sections do.
void BuildDocument(IniDocument* doc, bool comments) {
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

    doc->StoreFloat("Audio", "BGMVolume", BGMVolume.load() / 100.0);
    doc->StoreFloat("Audio", "SFXVolume", SFXVolume.load() / 100.0);

    doc->StoreComment("Keyboard 1", "IK1Comment", KeyboardComment);
    for (int i = 0; i < input::BUTTON_COUNT; ++i)
        doc->StoreInt("Keyboard 1", ButtonKeys[i], input::ButtonTable[i].KeyCode);
    doc->StoreComment("Controller 1", "IC1Comment", ControllerComment);
    for (int i = 0; i < input::BUTTON_COUNT; ++i)
        doc->StoreInt("Controller 1", ButtonKeys[i], input::ButtonTable[i].PadButton);
}

// What a setting's value must look like to be read at all.
enum ValueKind { WHOLE_NUMBER, NUMBER, TRUE_OR_FALSE };

bool SkipBlanks(const char** s) {
    while (**s == ' ' || **s == '\t') ++*s;
    return true;
}

bool Digits(const char** s) {
    const char* start = *s;
    while (**s >= '0' && **s <= '9') ++*s;
    return *s > start;
}

// The whole value (blanks around it allowed) is one number of the kind:
// "-12", "+3"; "1.5", ".5", "2.", "1e-3"; or exactly true, false, 1 or 0.
bool WellFormed(const char* value, ValueKind kind) {
    if (kind == TRUE_OR_FALSE)
        return !strcmp(value, "true") || !strcmp(value, "false") || !strcmp(value, "1") ||
               !strcmp(value, "0");
    const char* s = value;
    SkipBlanks(&s);
    if (*s == '+' || *s == '-') ++s;
    bool digits = Digits(&s);
    if (kind == NUMBER) {
        if (*s == '.') {
            ++s;
            digits = Digits(&s) || digits;
        }
        if (digits && (*s == 'e' || *s == 'E')) {
            ++s;
            if (*s == '+' || *s == '-') ++s;
            if (!Digits(&s)) return false;
        }
    }
    SkipBlanks(&s);
    return digits && *s == 0;
}

// True when (section, key) is missing or its value is well formed; a value
// that is not counts as no value, so the default holds, with a log line
// naming the key and the line.
bool Readable(const IniDocument& doc, const char* section, const char* key, ValueKind kind) {
    for (int i = 0; i < doc.Count; ++i) {
        const IniEntry& e = doc.Entries[i];
        if (strcmp(e.Section, section) != 0 || strcmp(e.Key, key) != 0) continue;
        if (WellFormed(e.Value, kind)) return true;
        static const char* const kinds[] = {"a whole number", "a number", "true or false"};
        WriteErrorLog("%s line %d: %s=%s is not %s; the default is used", SETTINGS_FILE, e.Line,
                      key, e.Value, kinds[kind]);
        return false;
    }
    return true;
}

bool ReadInt(const IniDocument& doc, const char* section, const char* key, int32_t* out) {
    return Readable(doc, section, key, WHOLE_NUMBER) && doc.FindInt(section, key, out);
}
bool ReadFloat(const IniDocument& doc, const char* section, const char* key, double* out) {
    return Readable(doc, section, key, NUMBER) && doc.FindFloat(section, key, out);
}
bool ReadBool(const IniDocument& doc, const char* section, const char* key, bool* out) {
    return Readable(doc, section, key, TRUE_OR_FALSE) && doc.FindBool(section, key, out);
}

// Why an existing settings file cannot be read as text: it does not open, a
// read fails, or it holds a zero byte. Null when it reads.
const char* UnreadableReason(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return strerror(errno);
    char buffer[4096];
    size_t n;
    bool zero = false;
    while (!zero && (n = fread(buffer, 1, sizeof(buffer), f)) > 0) zero = memchr(buffer, 0, n);
    const char* reason = ferror(f) ? strerror(errno) : zero ? "not a text file" : nullptr;
    fclose(f);
    return reason;
}

// An unreadable settings file is about to be replaced: it is kept beside the
// new one as "settings.ini.bak" (a second name for it, else a rename). False
// when it could not be kept; it must then not be replaced.
bool KeepUnreadableFile(const char* path, const char* reason) {
    char backup[INI_PATH_SIZE];
    snprintf(backup, sizeof(backup), "%s.bak", path);
    unlink(backup);
    if (link(path, backup) == 0 || rename(path, backup) == 0) {
        WriteErrorLog("%s could not be read (%s); it is kept as %s and the defaults are used", path,
                      reason, backup);
        return true;
    }
    WriteErrorLog("%s could not be read (%s) nor kept as %s (%s); it is left as it is and the "
                  "settings of this run are not saved",
                  path, reason, backup, strerror(errno));
    return false;
}

// Cleared when an unreadable settings file could not be kept aside.
bool MayReplaceFile = true;

int32_t Clamp(const char* key, int32_t value, int32_t low, int32_t high) {
    if (value >= low && value <= high) return value;
    int32_t clamped = value < low ? low : high;
    WriteLog("settings: %s %d is outside %d..%d; using %d", key, value, low, high, clamped);
    return clamped;
}

} // namespace

int32_t VolumePercent(double value) {
    // The small bias keeps every percentage written at exit (p / 100 with
    // "%f") reading back as p; the clamp happens before any conversion.
    double percent = std::trunc(value * 100.0 + 1e-9);
    if (!(percent >= 0.0)) return 0;
    if (percent > 100.0) return 100;
    return static_cast<int32_t>(percent);
}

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

void LoadSettings() {
    SetDefaultSettings();
    MayReplaceFile = true;
    IniDocument& doc = SettingsDocument;
    FILE* probe = fopen(SETTINGS_FILE, "rb");
    const int probeError = probe ? 0 : errno;
    if (probe) {
        fclose(probe);
        doc.ReadFrom(SETTINGS_FILE);
        // It is rewritten at exit: a file that is not text is kept aside first.
        if (const char* reason = UnreadableReason(SETTINGS_FILE))
            MayReplaceFile = KeepUnreadableFile(SETTINGS_FILE, reason);
        // A missing key keeps its default.
        bool debug = false;
        // A value that is not what its key holds counts as missing too.
        if (ReadBool(doc, "Dev", "EngineDebugMode", &debug)) EngineDebugMode.store(debug);
        ReadBool(doc, "Dev", "DevMenu", &Engine.DevMenu);
        ReadInt(doc, "Dev", "StartingCategory", &Engine.StartingCategory);
        ReadInt(doc, "Dev", "StartingScene", &Engine.StartingScene);
        ReadInt(doc, "Dev", "FastForwardSpeed", &Engine.FastForwardSpeed);
        doc.FindText("Dev", "DataFile", Engine.DataFile, sizeof(Engine.DataFile));
        ReadBool(doc, "Window", "FullScreen", &Engine.FullScreen);
        ReadBool(doc, "Window", "Borderless", &Engine.Borderless);
        ReadBool(doc, "Window", "VSync", &Engine.VSync);
        ReadBool(doc, "Window", "EnhancedScaling", &Engine.EnhancedScaling);
        ReadInt(doc, "Window", "WindowScale", &Engine.WindowScale);
        ReadInt(doc, "Window", "ScreenWidth", &ScreenWidth);
        ReadInt(doc, "Window", "RefreshRate", &Engine.RefreshRate);
        int32_t colourMode = 0;
        if (ReadInt(doc, "Window", "ColourMode", &colourMode))
            Engine.ColourMode = static_cast<uint8_t>(colourMode);
        double volume = 0;
        if (ReadFloat(doc, "Audio", "BGMVolume", &volume)) BGMVolume.store(VolumePercent(volume));
        if (ReadFloat(doc, "Audio", "SFXVolume", &volume)) SFXVolume.store(VolumePercent(volume));
        for (int i = 0; i < input::BUTTON_COUNT; ++i) {
            input::ButtonState& b = input::ButtonTable[i];
            ReadInt(doc, "Keyboard 1", ButtonKeys[i], &b.KeyCode);
            ReadInt(doc, "Controller 1", ButtonKeys[i], &b.PadButton);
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
        if (Engine.RefreshRate > REFRESH_RATE_MAX)
            Engine.RefreshRate = Clamp("RefreshRate", Engine.RefreshRate, 1, REFRESH_RATE_MAX);
        else if (Engine.RefreshRate <= 0)
            WriteLog("settings: RefreshRate %d: the frame loop runs unpaced", Engine.RefreshRate);
    } else {
        // No file: the defaults, with ColourMode 0, written out at once. A
        // file that is there but does not open is kept aside first.
        Engine.ColourMode = 0;
        struct stat st;
        if (probeError != ENOENT && lstat(SETTINGS_FILE, &st) == 0)
            MayReplaceFile = KeepUnreadableFile(SETTINGS_FILE, strerror(probeError));
        BuildDocument(&doc, false);
        if (MayReplaceFile) doc.WriteTo(SETTINGS_FILE);
    }

    // Screen values derived from the width.
    ScreenMidX = ScreenWidth / 2;

    // Extra controller mappings.
    FILE* db = fopen(CONTROLLER_DB_FILE, "rb");
    if (db) {
        fclose(db);
        int count = platform::AddControllerMappings(CONTROLLER_DB_FILE);
        if (count >= 0)
            WriteLog("loaded %d controller mappings from '%s'\n", count, CONTROLLER_DB_FILE);
    }
}

bool SaveSettings() {
    if (!MayReplaceFile) {
        WriteErrorLog("%s was not written: the unreadable file there could not be kept aside",
                      SETTINGS_FILE);
        return false;
    }
    BuildDocument(&SettingsDocument, true);
    return SettingsDocument.WriteTo(SETTINGS_FILE);
}

} // namespace koral::engine
