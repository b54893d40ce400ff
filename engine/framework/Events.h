#pragma once

#include "engine/framework/App.h"
#include "engine/framework/TouchEvent.h"
#include "engine/lang/event/Events.h"

namespace gr {
class Context;
}

// The global framework events: any object observes input and the life cycle
// through them without going through the application. All are called
// synchronously on the main thread. Inline, so their ids are drawn before the
// static objects of any file that includes this header.
namespace framework {

// true when the frame loop starts, false when it stops; right after App::activate.
inline const lang::event::Event<void(bool)> ACTIVATE;
// Right after App::focus, with the same value.
inline const lang::event::Event<void(bool)> FOCUS;
// Every frame after App::update: the clamped time step and the context.
inline const lang::event::Event<void(float, gr::Context*)> UPDATE;
inline const lang::event::Event<void(int, int)> RESIZE;
// After App::pointerMoved, in whole pixels.
inline const lang::event::Event<void(int, int)> POINTER_MOVED;
// After App::touchBegan, App::touchMoved and App::touchEnded (ended and cancelled).
inline const lang::event::Event<void(const TouchEvent&)> TOUCH_BEGAN;
inline const lang::event::Event<void(const TouchEvent&)> TOUCH_MOVED;
inline const lang::event::Event<void(const TouchEvent&)> TOUCH_ENDED;
// Game controllers: the player-index event first, then the plain one.
inline const lang::event::Event<void(App::KeyType)> KEY_DOWN;
inline const lang::event::Event<void(App::KeyType)> KEY_UP;
inline const lang::event::Event<void(App::KeyType, int)> PLAYER_KEY_DOWN;
inline const lang::event::Event<void(App::KeyType, int)> PLAYER_KEY_UP;
// Axis, value, player index.
inline const lang::event::Event<void(App::ControllerAxis, float, int)> CONTROLLER_AXIS;

}  // namespace framework
