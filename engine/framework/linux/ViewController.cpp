/*
 * Turns SDL input into application calls and global touch events. handleEvent filters the event
 * and scales its position to pixels, then hands fingers and the left button to touch() and
 * keyboard keys to key(). touch() tracks what is held in m_live, reports each phase first to the
 * application and then as a global event, and lets one touch, named by m_singleTouch, also act as
 * the pointer. viewDidDisappear drops that state when releases can no longer be relied on.
 */
#include "engine/framework/linux/ViewController.h"

#include "engine/framework/Events.h"
#include "engine/framework/linux/GLView.h"
#include "engine/framework/linux/KeyTable.h"

namespace framework {

namespace {

// The mouse as one more touch device.
constexpr SDL_TouchID kMouseDevice = -1000;

// The single touch moves the pointer and holds key 57 (the operation first,
// then the state, so the application sees the key still up in keyDown).
void pointerMoved(App& app, float x, float y) {
    app.pointerMoved(x, y);
    lang::event::call(POINTER_MOVED, static_cast<int>(x), static_cast<int>(y));
}

// Moves first, so the position is current when keyDown arrives. It also serves every later move of
// the single touch, where the isKeyDown test keeps the key from being pressed again.
void pointerDown(App& app, float x, float y) {
    pointerMoved(app, x, y);
    if (!app.isKeyDown(App::KEY_LBUTTON)) {
        app.keyDown(App::KEY_LBUTTON);
        app.setKeyState(App::KEY_LBUTTON, true);
    }
}

void pointerKeyUp(App& app) {
    if (app.isKeyDown(App::KEY_LBUTTON)) {
        app.keyUp(App::KEY_LBUTTON);
        app.setKeyState(App::KEY_LBUTTON, false);
    }
}

}  // namespace

ViewController::ViewController(GLView* view) : m_view(view) {}

// An event with window ID 0 names no window and is accepted, as is every event when there is no
// view to compare with.
bool ViewController::isOurWindow(uint32_t windowID) const {
    return windowID == 0 || !m_view || windowID == m_view->getWindowID();
}

float ViewController::pointsToPixels() const {
    return m_view ? m_view->getContentScale() : 1.0f;
}

bool ViewController::handleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (!isOurWindow(e.tfinger.windowID)) return false;
            // SDL gives finger positions as fractions of the window, so 0.5 on a backing width of
            // 800 becomes pixel 400.
            const float w = m_view ? static_cast<float>(m_view->getBackingWidth()) : 1.0f;
            const float h = m_view ? static_cast<float>(m_view->getBackingHeight()) : 1.0f;
            const Phase phase = e.type == SDL_FINGERDOWN ? BEGAN : e.type == SDL_FINGERUP ? ENDED : MOVED;
            touch(phase, e.tfinger.touchId, e.tfinger.fingerId, e.tfinger.x * w, e.tfinger.y * h);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL also reports touches as mouse events; those come as fingers already.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
            if (!isOurWindow(e.button.windowID)) return false;
            touch(e.type == SDL_MOUSEBUTTONDOWN ? BEGAN : ENDED, kMouseDevice, 0,
                  static_cast<float>(e.button.x) * pointsToPixels(), static_cast<float>(e.button.y) * pointsToPixels());
            return true;
        case SDL_MOUSEMOTION:
            // Motion without the left button held is hovering, which has no counterpart among
            // touches.
            if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK)) return false;
            if (!isOurWindow(e.motion.windowID)) return false;
            touch(MOVED, kMouseDevice, 0, static_cast<float>(e.motion.x) * pointsToPixels(),
                  static_cast<float>(e.motion.y) * pointsToPixels());
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Auto-repeat counts as handled but goes no further.
            if (e.key.repeat) return true;
            key(e.key.keysym.sym, e.type == SDL_KEYDOWN);
            return true;
        default:
            return false;
    }
}

void ViewController::touch(Phase phase, SDL_TouchID device, SDL_FingerID finger, float x, float y) {
    App* app = App::getInstance();
    if (!app) return;

    std::size_t index = m_live.size();
    for (std::size_t i = 0; i < m_live.size(); ++i) {
        if (m_live[i].device == device && m_live[i].finger == finger) index = i;
    }
    if (phase == BEGAN) {
        // The position is copied because the nested call erases the entry from m_live. If the
        // stale touch was the single one, that call also frees m_singleTouch, so the new press can
        // take over the pointer.
        if (index != m_live.size()) {
            // Held already: its release never came, so it ends before the new press.
            const PlatformTouch stale = m_live[index];
            touch(ENDED, device, finger, stale.x, stale.y);
            index = m_live.size();
        }
        // Ids are handed out for the touch's life and never 0.
        m_live.push_back(PlatformTouch{device, finger, m_nextId, x, y});
        m_nextId = m_nextId == UINT32_MAX ? 1 : m_nextId + 1;
        index = m_live.size() - 1;
    } else if (index == m_live.size()) {
        return;  // a touch we never saw begin
    }

    m_live[index].x = x;
    m_live[index].y = y;
    const TouchEvent record{x, y, m_live[index].id};
    // The 64-bit comparison keeps -1 distinct from every 32-bit id.
    const bool single = m_singleTouch == static_cast<int64_t>(record.id);
    switch (phase) {
        case BEGAN:
            app->touchBegan(record);
            lang::event::call(TOUCH_BEGAN, record);
            // Only a press can claim the pointer. If touches 1 and 2 are held and 1 lifts, 2 does
            // not inherit it; the next press does.
            if (m_singleTouch < 0) {
                m_singleTouch = record.id;
                pointerDown(*app, x, y);
            }
            break;
        case MOVED:
            app->touchMoved(record);
            lang::event::call(TOUCH_MOVED, record);
            if (single) pointerDown(*app, x, y);
            break;
        case ENDED:
            // The entry goes before the callbacks run, so they no longer find this touch among the
            // live ones; record is a copy and stays valid.
            m_live.erase(m_live.begin() + static_cast<std::ptrdiff_t>(index));
            app->touchEnded(record);
            lang::event::call(TOUCH_ENDED, record);
            if (single) {
                m_singleTouch = -1;
                // The pointer reaches its last position before the key goes up, so the release is
                // seen where the touch ended.
                pointerMoved(*app, x, y);
                pointerKeyUp(*app);
            }
            break;
    }
}

void ViewController::key(SDL_Keycode sym, bool down) {
    App* app = App::getInstance();
    const App::KeyType k = KeyTable::fromSDL(sym);
    if (!app || k == App::KEY_NONE) return;
    // Comparing with the application's own key state drops a second press, and a release of a key
    // it does not hold.
    if (down && !app->isKeyDown(k)) {
        app->keyDown(k);
        app->setKeyState(k, true);
    } else if (!down && app->isKeyDown(k)) {
        app->keyUp(k);
        app->setKeyState(k, false);
    }
}

// With m_live empty, a late move or release matches no entry and is ignored by touch(). m_nextId
// runs on, so new touches do not restart at the old ids.
void ViewController::viewDidDisappear() {
    m_live.clear();
    App* app = App::getInstance();
    if (!app) return;
    app->clearTouches();
    if (m_singleTouch >= 0) {
        m_singleTouch = -1;
        pointerKeyUp(*app);
    }
}

}  // namespace framework
