#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/framework/App.h"

namespace framework {

class GLView;

// Turns the window's input into calls of the application and the global touch
// events: SDL fingers and the left mouse button are touches in pixels (mouse
// events SDL makes from touches are ignored); the gesture's first touch moves
// the pointer and holds key 57 "LBUTTON"; keyboard keys reach the key slots
// through the key table. Main thread only; does nothing while no application
// exists.
class ViewController {
public:
    explicit ViewController(GLView* view);

    // true when the event was input for the view.
    bool handleEvent(const SDL_Event& e);

    // Forgets the single touch (the frame loop does this at every start and stop).
    void resetTouches() { m_singleTouch = -1; }
    // The view went away (hidden or minimised): the application's touches are
    // cleared, the pointer key released, and the touches held are forgotten,
    // since their releases may never reach the window.
    void viewDidDisappear();

    // A touch of the platform, by its own key (finger or mouse). A press of
    // a finger or button that is already held means its release was never
    // seen: the old touch ends where it was last, then the new one begins.
    struct PlatformTouch {
        SDL_TouchID device;
        SDL_FingerID finger;
        uint32_t id;  // the id the application sees, for the touch's life
        float x, y;   // where it was last
    };
    const std::vector<PlatformTouch>& getLiveTouches() const { return m_live; }

private:
    enum Phase { BEGAN, MOVED, ENDED };
    void touch(Phase phase, SDL_TouchID device, SDL_FingerID finger, float x, float y);
    void key(SDL_Keycode sym, bool down);
    bool isOurWindow(uint32_t windowID) const;
    float pointsToPixels() const;

    GLView* m_view;
    std::vector<PlatformTouch> m_live;
    int64_t m_singleTouch = -1;  // the application id of the single touch, or -1
    uint32_t m_nextId = 1;
};

}  // namespace framework
