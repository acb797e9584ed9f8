#pragma once
// The settings file "settings.ini": read once at start-up, rewritten from the
// current values at exit. Main thread only; the volumes are also read by the
// audio thread (atomics).

#include <atomic>
#include <cstdint>

namespace koral::engine {

constexpr const char* SETTINGS_FILE = "settings.ini";
constexpr const char* CONTROLLER_DB_FILE = "controllerdb.txt";

// Working ranges of the window settings; a value outside is clamped with a
// log line. A RefreshRate of 0 or below is kept: the loop then runs unpaced.
constexpr int32_t SCREEN_WIDTH_MIN = 64;
constexpr int32_t SCREEN_WIDTH_MAX = 1024;
constexpr int32_t WINDOW_SCALE_MIN = 1;
constexpr int32_t WINDOW_SCALE_MAX = 8;
constexpr int32_t REFRESH_RATE_MAX = 1000;

// Start-up, before the mods are scanned: reads "settings.ini" into the
// engine record, the volumes and the button mappings, or sets the defaults
// and creates the file when there is none; derives ScreenMidX; adds the
// mappings of "controllerdb.txt" when present (needs InitPlatform first).
void LoadSettings();

// Shutdown, after the render device is gone: writes every setting with its
// comment to "settings.ini" (through a temporary file).
bool SaveSettings();

// Sets every setting to its default (ColourMode: 1, as for a file lacking
// the key; LoadSettings uses 0 when there is no file at all).
void SetDefaultSettings();

// A volume setting (1.0 = full) to a percentage: trunc(v * 100 + 1e-9),
// clamped to 0..100.
int32_t VolumePercent(double value);

} // namespace koral::engine
