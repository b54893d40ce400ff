#pragma once

#include <SDL.h>

#include "engine/framework/App.h"

namespace framework {

// The desktop keyboard in terms of the framework's key codes: letters, digits
// (main row and keypad), function keys, arrows, the editing and modifier keys,
// the keypad operators, and the media and volume keys. KEY_NONE for the rest.
class KeyTable {
public:
    static App::KeyType fromSDL(SDL_Keycode key);
};

}  // namespace framework
