#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// The keyboard that types into the active text input. Main thread.
class Keyboard : public lang::Object {
public:
    // Starts text entry; whether the keyboard now types into the input.
    virtual bool show() = 0;
    virtual void hide() = 0;

    // The keyboard in use; null restores the desktop one.
    static lang::Ptr<Keyboard> get();
    static void set(lang::Ptr<Keyboard> keyboard);
};

}  // namespace pf
