#include "engine/pf/Keyboard.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/SDLKeyboard.h"

namespace pf {

lang::Ptr<Keyboard> Keyboard::get() {
    return serviceSlot<Keyboard, SDLKeyboard>().get();
}

void Keyboard::set(lang::Ptr<Keyboard> keyboard) {
    serviceSlot<Keyboard, SDLKeyboard>().set(std::move(keyboard));
}

}  // namespace pf
