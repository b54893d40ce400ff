#include "engine/framework/linux/KeyTable.h"

namespace framework {

App::KeyType KeyTable::fromSDL(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<App::KeyType>(App::KEY_A + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<App::KeyType>(App::KEY_0 + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<App::KeyType>(App::KEY_F1 + (key - SDLK_F1));
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<App::KeyType>(App::KEY_1 + (key - SDLK_KP_1));
    switch (key) {
        case SDLK_KP_0:
            return App::KEY_0;
        case SDLK_PAGEDOWN:
            return App::KEY_PAGEDOWN;
        case SDLK_PAGEUP:
            return App::KEY_PAGEUP;
        case SDLK_HOME:
            return App::KEY_HOME;
        case SDLK_END:
            return App::KEY_END;
        case SDLK_INSERT:
            return App::KEY_INSERT;
        case SDLK_DELETE:
            return App::KEY_DELETE;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return App::KEY_RETURN;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return App::KEY_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return App::KEY_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT:
            return App::KEY_ALT;
        case SDLK_TAB:
            return App::KEY_TAB;
        case SDLK_SPACE:
            return App::KEY_SPACE;
        case SDLK_BACKSPACE:
            return App::KEY_BACKSPACE;
        case SDLK_PAUSE:
            return App::KEY_PAUSE;
        case SDLK_ESCAPE:
            return App::KEY_ESCAPE;
        case SDLK_LEFT:
            return App::KEY_LEFT;
        case SDLK_RIGHT:
            return App::KEY_RIGHT;
        case SDLK_UP:
            return App::KEY_UP;
        case SDLK_DOWN:
            return App::KEY_DOWN;
        case SDLK_KP_MULTIPLY:
            return App::KEY_MULTIPLY;
        case SDLK_KP_PLUS:
            return App::KEY_ADD;
        case SDLK_KP_MINUS:
            return App::KEY_SUBTRACT;
        case SDLK_KP_DIVIDE:
            return App::KEY_DIVIDE;
        case SDLK_ASTERISK:
            return App::KEY_ASTERISK;
        case SDLK_HASH:
            return App::KEY_HASH;
        case SDLK_MINUS:
            return App::KEY_DASH;
        case SDLK_CLEAR:
        case SDLK_KP_CLEAR:
            return App::KEY_CLEAR;
        case SDLK_AC_BACK:
            return App::KEY_BACK;
        case SDLK_MENU:
        case SDLK_APPLICATION:
            return App::KEY_MENU;
        case SDLK_VOLUMEUP:
            return App::KEY_VOLUME_UP;
        case SDLK_VOLUMEDOWN:
            return App::KEY_VOLUME_DOWN;
        case SDLK_AUDIOFASTFORWARD:
            return App::KEY_FASTFORWARD;
        case SDLK_AUDIOREWIND:
            return App::KEY_REWIND;
        default:
            return App::KEY_NONE;
    }
}

}  // namespace framework
