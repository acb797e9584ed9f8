#pragma once
// The process entry. Where SDL supplies the real entry point (on Windows, which
// hands the command line over as UTF-8 arguments), its header renames main;
// elsewhere, and in the headless build, main is main.
#ifdef KORAL_PLATFORM_SDL
#include <SDL_main.h>
#endif
