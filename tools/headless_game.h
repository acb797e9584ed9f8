#pragma once
// The headless engine as koral-tool run and koral-tool bench drive it: the
// game folder as working directory, the headless platform (no SDL), the
// injected clock and keyboard, and the audio callback run by hand once per
// frame body.

namespace koral::tool {

// Parses a whole decimal number in low..high; false for anything else.
bool ParseNumber(const char* text, long low, long high, long* out);

// Makes `dir` the working directory; 0, or the exit status after one error
// line naming `command`.
int EnterGameFolder(const char* command, const char* dir);

// What runs before the first frame body.
struct HeadlessStart {
    long Player = -1;         // >= 0: load that player's assets
    long List = -1, Pos = -1; // >= 0: start that stage (the stage loop's load state)
    bool Save = false;        // shutdown on failure writes the settings
};

// The engine's start-up on the headless platform, then the chosen player and
// stage. 0, or the exit status after one error line (the engine shut down).
int StartHeadlessEngine(const char* command, const HeadlessStart& start);

// Before frame body n (1-based): the buttons of `mask` (bit i = button i in
// engine order) held on their keys, the clock at n / 60 s, the event queue
// drained into Engine.Running.
void BeginHeadlessFrame(long n, unsigned mask);

// After frame body n: the audio callback for the samples that frame covers
// (device rate / 60, the remainder carried), into the platform's buffer.
void PumpHeadlessAudio(long n);

} // namespace koral::tool
