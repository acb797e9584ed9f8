// The developer reload: the once-a-second look at the stage's files, the
// trial compile and the reload in place.
#include "host/reload.h"

#include "data/reader.h"
#include "data/watch.h"
#include "ground/engine.h"
#include "ground/log.h"
#include "ground/text.h"
#include "platform/platform.h"
#include "subsystems/graphics/notice.h"
#include "subsystems/stage/stage.h"

#include <cstdio>
#include <cstring>

namespace koral::engine {

namespace {

bool Looking = false; // the first running frame has set LastLook
uint32_t LastLook = 0;
char Complaint[LOG_MESSAGE_SIZE];
// The stage folder the complaint is about: another stage's load drops it.
char ComplaintFolder[stage::STAGE_PATH_SIZE];

void SetComplaint(const char* text) {
    CopyText(Complaint, sizeof(Complaint), text);
    CopyText(ComplaintFolder, sizeof(ComplaintFolder), text[0] ? stage::LastStageFolder : "");
    graphics::SetScreenNotice(Complaint);
}

} // namespace

void SetUpReloadWatch() {
    file::WatchLoadedFiles(Engine.DevMenu && !Engine.PackInUse);
    Looking = false;
    SetComplaint("");
}

const char* ReloadComplaint() {
    return Complaint;
}

void CheckForEditedFiles() {
    if (!file::WatchingLoadedFiles()) return;
    if (stage::StageState != stage::StageRunning && stage::StageState != stage::StagePaused) return;
    const uint32_t now = platform::GetTicks();
    if (!Looking) {
        Looking = true;
        LastLook = now;
        return;
    }
    if (now - LastLook < RELOAD_CHECK_INTERVAL) return;
    LastLook = now;
    if (Complaint[0] && std::strcmp(ComplaintFolder, stage::LastStageFolder) != 0) SetComplaint("");

    const char* changed = file::FindChangedFile();
    if (!changed) return;
    char what[file::FILE_PATH_SIZE];
    CopyText(what, sizeof(what), changed);
    // What is on the disk now is what this look has seen.
    file::RestampWatchedFiles();

    char complaint[LOG_MESSAGE_SIZE];
    if (!stage::CheckStageScripts(complaint, sizeof(complaint))) {
        // Once on standard error, on the screen until it is fixed.
        if (std::strcmp(complaint, Complaint) != 0) {
            fprintf(stderr, "koral: not reloaded: %s\n", complaint);
            WriteLog("Not reloaded after '%s' changed: %s", what, complaint);
        }
        SetComplaint(complaint);
        return;
    }
    SetComplaint("");
    stage::ReloadStageInPlace();
    WriteLog("Reloaded the stage after '%s' changed", what);
}

} // namespace koral::engine
