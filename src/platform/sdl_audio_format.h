#pragma once
// SDL's record of an audio format (rate, sample format, channels, buffer
// size), named once here for the code that hands formats to SDL or gets them
// back: the audio device and WAV parsing.

#include <SDL.h>

#include <type_traits>

namespace koral::platform {

// The record SDL_LoadWAV_RW fills (and SDL_OpenAudioDevice takes).
using SdlAudioFormat =
    std::remove_pointer_t<decltype(SDL_LoadWAV_RW(nullptr, 0, nullptr, nullptr, nullptr))>;

} // namespace koral::platform
