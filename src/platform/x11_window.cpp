// The X server's own view of an SDL window (see x11_window.h). Kept apart
// from the rest of the platform layer: Xlib's headers define names (None,
// Bool, Status) that clash with ours.
#include "platform/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace koral::platform {

bool X11WindowBounds(SDL_Window* window, int* x, int* y, int* width, int* height) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(KORAL_HAVE_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return false;
    ::Window child;
    if (!XTranslateCoordinates(display, info.info.x11.window, attributes.root, 0, 0, x, y, &child))
        return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
#else
    (void)window, (void)x, (void)y, (void)width, (void)height;
    return false;
#endif
}

} // namespace koral::platform
