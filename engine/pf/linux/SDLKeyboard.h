#pragma once

#include "engine/pf/Keyboard.h"

namespace pf {

// SDL's text entry: SDL_StartTextInput and SDL_StopTextInput; the typed
// text arrives as SDL_TEXTINPUT events in the host's loop.
class SDLKeyboard : public Keyboard {
public:
    bool show() override;
    void hide() override;
};

}  // namespace pf
