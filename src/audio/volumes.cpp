#include "audio/internal.h"

namespace koral::audio {

// Full volume until the settings' volumes are connected.
int32_t SfxVolumePercent() {
    return 100;
}
int32_t BgmVolumePercent() {
    return 100;
}

} // namespace koral::audio
