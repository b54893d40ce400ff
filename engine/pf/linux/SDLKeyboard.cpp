/*
 * Turns SDL's text input on and off, reporting whether it started.
 */
#include "engine/pf/linux/SDLKeyboard.h"

#include <SDL.h>

namespace pf {

bool SDLKeyboard::show() {
    SDL_StartTextInput();
    return SDL_IsTextInputActive() == SDL_TRUE;
}

void SDLKeyboard::hide() {
    SDL_StopTextInput();
}

}  // namespace pf
