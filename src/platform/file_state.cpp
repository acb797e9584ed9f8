// What a file on disk looks like from outside (its size and when it was last
// written), the same on every platform of this engine (POSIX stat), so both
// platform libraries build it: a headless run watches real files too.
#include "platform/platform.h"

#include <sys/stat.h>

namespace koral::platform {

bool QueryFileState(const char* path, FileState* state) {
    *state = FileState{};
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    state->Exists = true;
    state->Size = static_cast<int64_t>(st.st_size);
    state->Modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                      static_cast<int64_t>(st.st_mtim.tv_nsec);
    return true;
}

} // namespace koral::platform
