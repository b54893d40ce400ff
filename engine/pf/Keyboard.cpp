/*
 * Defines Keyboard's service slot, with SDLKeyboard as the desktop default.
 */
#include "engine/pf/Keyboard.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/SDLKeyboard.h"

namespace pf {

PF_DEFINE_SERVICE_SLOT(Keyboard, SDLKeyboard)

}  // namespace pf
