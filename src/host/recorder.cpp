// Recorded play. A movie is the runner's input format: optional "start
// PLAYER LIST POS" (the point the movie starts from), then one line per
// stretch of frames, "COUNT BUTTONS" with the held buttons as letters of
// UDLRABCS ('-' for none).
#include "host/recorder.h"

#include "ground/engine.h"
#include "ground/log.h"
#include "ground/text.h"
#include "host/devmenu.h"
#include "host/host.h"
#include "subsystems/input/input.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace koral::engine {

namespace {

struct Recording {
    FILE* Movie;
    char Path[RECORD_PATH_SIZE];
    bool Pending;  // RecordSession: open at the first frame body
    unsigned Mask; // the buttons of the stretch being counted
    long Count;    // its frames so far
    long Frames;   // frames recorded
    int32_t Next;  // number of the key's next recording file
};
Recording Rec = {nullptr, "", false, 0, 0, 0, 1};

void WriteStretch() {
    if (!Rec.Movie || Rec.Count == 0) return;
    char buttons[input::BUTTON_COUNT + 1];
    int n = 0;
    for (int b = 0; b < input::BUTTON_COUNT; ++b)
        if (Rec.Mask & (1u << b)) buttons[n++] = "UDLRABCS"[b];
    if (n == 0) buttons[n++] = '-';
    buttons[n] = 0;
    fprintf(Rec.Movie, "%ld %s\n", Rec.Count, buttons);
    Rec.Count = 0;
}

bool OpenMovie(int32_t player, int32_t list, int32_t pos) {
    Rec.Movie = fopen(Rec.Path, "wb");
    if (!Rec.Movie) return false;
    fprintf(Rec.Movie, "# recorded play: koral-tool run GAME_DIR --input %s replays it\n",
            Rec.Path);
    if (list >= 0) fprintf(Rec.Movie, "start %d %d %d\n", player, list, pos);
    Rec.Mask = 0;
    Rec.Count = 0;
    Rec.Frames = 0;
    return true;
}

} // namespace

bool RecordSession(const char* path) {
    Rec.Pending = CopyText(Rec.Path, sizeof Rec.Path, path);
    return Rec.Pending;
}

bool StartRecording(const char* path, int32_t player, int32_t list, int32_t pos) {
    StopRecording();
    if (!CopyText(Rec.Path, sizeof Rec.Path, path) || !OpenMovie(player, list, pos)) {
        fprintf(stderr, "koral: cannot write the recording %s\n", path);
        return false;
    }
    return true;
}

void ToggleRecording() {
    if (Rec.Movie) {
        WriteLog("recording stopped after %ld frames: %s", Rec.Frames, Rec.Path);
        StopRecording();
        return;
    }
    if (Engine.Mode != RunStage) {
        WriteLog("recording starts in a stage; choose one first");
        return;
    }
    snprintf(Rec.Path, sizeof Rec.Path, "recording-%d.txt", Rec.Next++);
    if (!OpenMovie(devmenu::LastPlayerLoaded, stage::Stage.ActiveList, stage::Stage.ListPos)) {
        fprintf(stderr, "koral: cannot write the recording %s\n", Rec.Path);
        WriteLog("cannot write the recording %s", Rec.Path);
        return;
    }
    // The stage afresh, as the runner starts it: the global values and the
    // random generator as at start-up, a full load of the current stage.
    stage::ReadGameConfig(&Engine);
    stage::LastStageFolder[0] = 0;
    stage::RequestStageLoad();
    std::srand(1);
    WriteLog("recording %s", Rec.Path);
}

void RecordFrameButtons() {
    if (Rec.Pending) {
        Rec.Pending = false;
        if (!OpenMovie(-1, -1, -1))
            fprintf(stderr, "koral: cannot write the recording %s\n", Rec.Path);
    }
    if (!Rec.Movie) return;
    unsigned mask = 0;
    for (int b = 0; b < input::BUTTON_COUNT; ++b)
        if (input::ButtonTable[b].Held) mask |= 1u << b;
    if (mask != Rec.Mask) {
        WriteStretch();
        Rec.Mask = mask;
    }
    ++Rec.Count;
    ++Rec.Frames;
}

void StopRecording() {
    if (!Rec.Movie) return;
    WriteStretch();
    if (fclose(Rec.Movie) != 0)
        fprintf(stderr, "koral: the recording %s is incomplete\n", Rec.Path);
    Rec.Movie = nullptr;
}

} // namespace koral::engine
