#pragma once

#include <string>
#include <vector>

#include "engine/pf/Keyboard.h"

namespace pf {

// Records what the inputs asked of the keyboard; refuses when told to.
// Tests type through pushed SDL events or TextInput's field directly.
class ScriptedKeyboard : public Keyboard {
public:
    bool show() override {
        calls.push_back("show");
        shown = available;
        return available;
    }
    void hide() override {
        calls.push_back("hide");
        shown = false;
    }

    bool available = true;
    bool shown = false;
    std::vector<std::string> calls;
};

}  // namespace pf
