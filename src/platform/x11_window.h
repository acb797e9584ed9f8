#pragma once
// Where a window really is on an X server, as the server has it (SDL keeps
// the size it asked for, which a missing window manager may never grant).

struct SDL_Window;

namespace koral::platform {

// The window's position on the screen and its size; false when the window
// is not on X11 (or the server cannot say).
bool X11WindowBounds(SDL_Window* window, int* x, int* y, int* width, int* height);

} // namespace koral::platform
