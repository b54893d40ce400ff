#pragma once

#include <SDL.h>

#include <cstring>

namespace testing_support {

// Typed text and key presses as SDL delivers them, for a main loop to pump.
inline void pushTextInput(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
}

inline void pushKeyDown(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

}  // namespace testing_support
